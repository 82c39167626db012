// The window's pixel surface: a buffer of 32-bit pixels 0x00RRGGBB that the
// window display writes and then shows whole or by one rectangle. It knows
// whether the window still shows the image last presented from it, so that
// the display can copy only what changed while it does and everything after
// it does not (a new buffer, a window that lost its pixels to an expose).
//
//   SurfaceError     a size out of range or SDL's failure to present
//   PixelView        the writable buffer: pixels, size and row pitch
//   SurfaceRect      a rectangle of the buffer to show
//   PixelSurface     the interface the display draws through
//   SdlPixelSurface  over an SDL window's surface
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qartore::host::window {

struct SurfaceSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

struct SurfaceError {
  // A surface larger than signed 32-bit pixel positions can address.
  struct SizeOutOfRange {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SizeOutOfRange&, const SizeOutOfRange&) = default;
  };
  // The window library could not give or show the buffer; its text.
  struct Platform {
    std::string text;
    friend bool operator==(const Platform&, const Platform&) = default;
  };
  std::variant<SizeOutOfRange, Platform> value;

  // "surface size out of range: {w}x{h}", or the platform's text.
  std::string message() const;
  // SizeOutOfRange { width: w, height: h }, Platform("...").
  std::string debug() const;
  friend bool operator==(const SurfaceError&, const SurfaceError&) = default;
};

template <typename T = void>
using SurfaceResult = std::expected<T, SurfaceError>;

// Rows of `pitch` words, the first `width` of each the image.
struct PixelView {
  std::uint32_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t pitch = 0;
  std::uint32_t* row(std::uint32_t y) const { return pixels + static_cast<std::size_t>(y) * pitch; }
};

struct SurfaceRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SurfaceRect&, const SurfaceRect&) = default;
};

class PixelSurface {
 public:
  virtual ~PixelSurface() = default;

  // The buffer's size; none before the first `make_buffer`.
  virtual std::optional<SurfaceSize> buffer_size() const = 0;
  // A new buffer of the size (each side at least 1); it holds no image.
  virtual SurfaceResult<> make_buffer(SurfaceSize size) = 0;
  // The buffer to write; valid until the next call on the surface.
  virtual SurfaceResult<PixelView> acquire() = 0;
  // Shows the whole buffer; the window then holds its image.
  virtual SurfaceResult<> present_all() = 0;
  // Shows one rectangle of the buffer, inside it.
  virtual SurfaceResult<> present_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                       std::uint32_t height) = 0;
  // Shows several rectangles of the buffer, each inside it, as one update
  // where the platform allows; by default one `present_rect` each, stopping
  // at the first failure.
  virtual SurfaceResult<> present_rects(std::span<const SurfaceRect> rects);

  // Whether the window shows what was last presented, so that presenting
  // only a changed rectangle leaves it whole.
  bool holds_image() const { return holds_image_; }
  // The window lost its pixels (it was exposed again after being covered or
  // unmapped): the next present must show the whole image.
  void image_lost() { holds_image_ = false; }
  // Whether the window system filled the window black when it was made,
  // and fills black every part of it exposed later, and every new buffer
  // starts black: until something is shown, showing an image needs only
  // its pixels that are not black, and the buffer's other pixels match the
  // window.
  bool fills_black() const { return fills_black_; }
  // Only the image's pixels that are not black were shown, over a window
  // that showed black alone: it holds the image.
  void shown_over_black() { holds_image_ = true; }

 protected:
  bool holds_image_ = false;
  bool fills_black_ = false;
};

// Over the window's own surface when it has the 0x00RRGGBB format and the
// buffer's size; otherwise over a surface of its own in that format, blitted
// (converted and clipped) to the window's when presented. The window must
// outlive it.
class SdlPixelSurface final : public PixelSurface {
 public:
  // Fails with SDL's text when the window has no software surface.
  static SurfaceResult<std::unique_ptr<SdlPixelSurface>> make(SDL_Window* window);
  explicit SdlPixelSurface(SDL_Window* window) : window_(window) {}
  SdlPixelSurface(const SdlPixelSurface&) = delete;
  SdlPixelSurface& operator=(const SdlPixelSurface&) = delete;
  ~SdlPixelSurface() override;

  std::optional<SurfaceSize> buffer_size() const override { return size_; }
  SurfaceResult<> make_buffer(SurfaceSize size) override;
  SurfaceResult<PixelView> acquire() override;
  SurfaceResult<> present_all() override;
  SurfaceResult<> present_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
  SurfaceResult<> present_rects(std::span<const SurfaceRect> rects) override;

 private:
  // The window's surface as it is now; SDL makes a new one after a resize.
  SurfaceResult<SDL_Surface*> window_surface();
  // Shows the rectangles, or the whole buffer when there are none.
  SurfaceResult<> show(std::span<const SDL_Rect> rects);

  SDL_Window* window_;
  std::optional<SurfaceSize> size_;
  SDL_Surface* last_window_surface_ = nullptr;
  SDL_Surface* own_ = nullptr;  // when the window's surface cannot be written directly
  std::vector<SDL_Rect> sdl_rects_;  // present_rects' list, kept for its storage
};

}  // namespace qartore::host::window
