// The window's display: the same cell frames the terminal shows, drawn as
// pixels. The cell grid is laid out centred on the window; an RGBA image of
// the whole grid (`staging`) is repainted only where pixels can change, and
// only those rectangles are copied to the window's pixel surface and shown,
// so scattered changes cost what they change and an idle screen one
// comparison pass and a snapshot. Over a window its system fills black,
// until anything was shown, an image goes out as its lit cells alone: a
// page that fades in from black costs nothing at first.
//
//   DisplayAtlas    what the display needs of its glyph atlas
//   CountingAtlas   the rasteriser's glyph source: counts "atlas.hit"/"atlas.miss"
//   add_shown       the rectangles shown for the copied ones, joined when cheaper
//   WindowDisplay   `resize` to the window and zoom, and the seven display slots
//
// Timing scopes "present.rasterize", "present.snapshot", "present.acquire",
// "present.copy" and "present.flush".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/fb/atlas.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/host/window/surface.hpp"
#include "qartore/presentation/cell_layout.hpp"
#include "qartore/presentation/display.hpp"

namespace qartore::host::window {

// The window's glyph atlas as the display drives it: a lookup that tells a
// cached glyph from one drawn now, and a new cell size, which empties the
// cache. The program's is the engine's `AtlasCache` over the fonts
// (`FontAtlas`); tests give one of their own.
class DisplayAtlas {
 public:
  virtual ~DisplayAtlas() = default;
  virtual fb::atlas::Lookup lookup(std::string_view text, bool wide, bool bold) = 0;
  // Both at least 1; the same size keeps every glyph.
  virtual void set_cell_size(std::size_t width, std::size_t height) = 0;
  virtual std::size_t cell_width() const = 0;
  virtual std::size_t cell_height() const = 0;
};

// The engine's atlas over a font stack.
class FontAtlas final : public DisplayAtlas {
 public:
  explicit FontAtlas(fb::atlas::AtlasCache cache) : cache_(std::move(cache)) {}
  fb::atlas::Lookup lookup(std::string_view text, bool wide, bool bold) override {
    return cache_.lookup(text, wide, bold);
  }
  void set_cell_size(std::size_t width, std::size_t height) override { cache_.set_cell_size(width, height); }
  std::size_t cell_width() const override { return cache_.cell_width(); }
  std::size_t cell_height() const override { return cache_.cell_height(); }

 private:
  fb::atlas::AtlasCache cache_;
};

class CountingAtlas final : public fb::atlas::GlyphAtlas {
 public:
  explicit CountingAtlas(DisplayAtlas& atlas) : atlas_(atlas) {}
  fb::atlas::GlyphBitmap glyph(std::string_view text, bool wide, bool bold) override;
  std::size_t cell_width() const override { return atlas_.cell_width(); }
  std::size_t cell_height() const override { return atlas_.cell_height(); }

 private:
  DisplayAtlas& atlas_;
};

// What showing one more rectangle costs, counted in pixels: the platform
// sends each rectangle as a request of its own.
inline constexpr std::uint64_t shown_rect_cost = 2048;

// Adds a copied rectangle to the list to show, joined with one of the last
// few when their bounding box costs no more than showing both apart.
void add_shown(std::vector<SurfaceRect>& shown, SurfaceRect rect);

class WindowDisplay final : public presentation::Display {
 public:
  // A 1 × 1 grid of the atlas's cells, no previous frame, an empty image,
  // truecolor; the host resizes it to the window at once.
  WindowDisplay(std::unique_ptr<DisplayAtlas> atlas, std::unique_ptr<PixelSurface> surface, double scale_factor);

  // Lays the grid out on `width` × `height` physical pixels at the zoom
  // level (above 3 reads as 3) and the scale factor; a new cell size redraws
  // every glyph and repaints everything. True when the columns or rows changed.
  bool resize(std::uint32_t width, std::uint32_t height, std::size_t level);

  core::IoResult<void> present(const render::Buffer& frame) override;
  core::IoResult<presentation::DisplaySize> size() override;
  render::OutputColorMode color_capability() const override { return render::OutputColorMode::Truecolor; }
  render::OutputColorMode color_mode() const override { return color_mode_; }
  void set_color_mode(render::OutputColorMode mode) override;
  void invalidate() override { previous_.reset(); }
  core::IoResult<void> restore() override { return {}; }

  const presentation::CellLayout& layout() const { return layout_; }
  // As the window last reported it; each side may be 0.
  SurfaceSize physical_size() const { return physical_; }
  double scale_factor() const { return scale_factor_; }
  void set_scale_factor(double scale) { scale_factor_ = scale; }
  // The window lost its pixels: the next present shows the whole image.
  void exposed() { surface_->image_lost(); }

  // For tests and benchmarks: the image of the last frame (R, G, B, 255 per
  // pixel) and the parts behind the display.
  const std::vector<std::uint8_t>& staging() const { return staging_; }
  bool has_previous() const { return previous_.has_value(); }
  PixelSurface& surface() { return *surface_; }
  DisplayAtlas& atlas() { return *atlas_; }

 private:
  // Copies image rows and columns into the surface at the grid's offset.
  void copy_rows(const PixelView& view, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
                 std::size_t stride) const;

  std::unique_ptr<DisplayAtlas> atlas_;
  std::vector<std::uint8_t> staging_;
  std::optional<render::Buffer> previous_;
  std::vector<fb::raster::DamageRect> changed_;  // this present's repainted cells
  std::vector<SurfaceRect> shown_;               // and the rectangles shown for them
  std::unique_ptr<PixelSurface> surface_;
  presentation::CellLayout layout_;
  SurfaceSize surface_size_{1, 1};
  SurfaceSize physical_{0, 0};
  double scale_factor_ = 1.0;
  render::OutputColorMode color_mode_ = render::OutputColorMode::Truecolor;
  bool shown_anything_ = false;  // a pixel went to the window since it was made
};

}  // namespace qartore::host::window
