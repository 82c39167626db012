/*
 * Gives the display a buffer to write and puts it on the window, either straight in SDL's window
 * surface or in a private surface that is blitted across when presented. `acquire` picks one of
 * the two on each call, and whether `own_` is set tells `show` which one holds the pixels, so a
 * present follows the `acquire` it belongs to. The whole-buffer and rectangle presents all end in
 * `show`. `holds_image_` ties the calls together: a new buffer or a changed window surface clears
 * it, and a successful full present sets it again.
 */
#include "qartore/host/window/surface.hpp"

#include <fmt/format.h>

#include "qartore/core/debug.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/host/window/x11.hpp"

namespace qartore::host::window {
namespace {

// SDL's text is copied into the error at once, since a later SDL call may replace it.
SurfaceError platform_error() { return SurfaceError{SurfaceError::Platform{SDL_GetError()}}; }

// `acquire` never locks, so a surface that needs locking is refused. The pitch is not compared,
// because `PixelView` carries it: an 800-pixel buffer on an 801-pixel window fails, padded rows do
// not.
bool writable_directly(const SDL_Surface* surface, SurfaceSize size) {
  return surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->w == static_cast<int>(size.width) &&
         surface->h == static_cast<int>(size.height) && !SDL_MUSTLOCK(surface);
}

}  // namespace

std::string SurfaceError::message() const {
  return std::visit(core::Overloaded{[](const SizeOutOfRange& e) {
                                       return fmt::format("surface size out of range: {}x{}", e.width, e.height);
                                     },
                                     [](const Platform& e) { return e.text; }},
                    value);
}

std::string SurfaceError::debug() const {
  return std::visit(core::Overloaded{[](const SizeOutOfRange& e) {
                                       return core::DebugRepr::record(
                                                  "SizeOutOfRange", {{"width", core::debug_repr(e.width)},
                                                                     {"height", core::debug_repr(e.height)}})
                                           .compact();
                                     },
                                     [](const Platform& e) {
                                       return core::DebugRepr::tuple("Platform", {core::debug_repr(e.text)}).compact();
                                     }},
                    value);
}

SurfaceResult<std::unique_ptr<SdlPixelSurface>> SdlPixelSurface::make(SDL_Window* window) {
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return std::unexpected(platform_error());
  auto made = std::make_unique<SdlPixelSurface>(window);
  // Where the window system keeps a black background of its own, a first
  // image that is mostly black (a page fading in) costs only its lit
  // pixels, not a copy of the whole window through memory the system
  // touches for the first time. SDL's surfaces start zeroed: black.
  made->fills_black_ = surface->format->format == SDL_PIXELFORMAT_RGB888 && clear_to_black(window);
  return made;
}

// Only the private surface is freed; the window's surface belongs to SDL.
SdlPixelSurface::~SdlPixelSurface() {
  if (own_ != nullptr) SDL_FreeSurface(own_);
}

// Allocates no pixels: it records the size and drops the old private surface, and the next
// `acquire` finds or creates the memory.
SurfaceResult<> SdlPixelSurface::make_buffer(SurfaceSize size) {
  size_ = size;
  holds_image_ = false;
  if (own_ != nullptr) {
    SDL_FreeSurface(own_);
    own_ = nullptr;
  }
  return {};
}

SurfaceResult<SDL_Surface*> SdlPixelSurface::window_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return std::unexpected(platform_error());
  // A surface SDL made anew shows nothing of ours.
  if (surface != last_window_surface_) holds_image_ = false;
  // Kept only for the comparison above, never read through, as SDL may have freed it since.
  last_window_surface_ = surface;
  return surface;
}

SurfaceResult<PixelView> SdlPixelSurface::acquire() {
  // Without an earlier `make_buffer` the buffer is 1 x 1; the result can be dropped because that
  // call has no failing path.
  if (!size_) make_buffer({1, 1});
  auto target = window_surface();
  if (!target) return std::unexpected(target.error());
  SDL_Surface* surface = *target;
  if (!writable_directly(surface, *size_)) {
    // An existing private surface has the right size already, since `make_buffer` frees it
    // whenever a size is set.
    if (own_ == nullptr) {
      own_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(size_->width), static_cast<int>(size_->height), 32,
                                            SDL_PIXELFORMAT_RGB888);
      if (own_ == nullptr) return std::unexpected(platform_error());
    }
    surface = own_;
  } else if (own_ != nullptr) {
    // The window's surface fits now. Leaving `own_` set would make `show` blit old pixels over the
    // ones about to be written.
    SDL_FreeSurface(own_);
    own_ = nullptr;
  }
  // SDL counts the pitch in bytes and the view in 32-bit words: 3200 bytes are 800 words.
  return PixelView{static_cast<std::uint32_t*>(surface->pixels), size_->width, size_->height,
                   static_cast<std::size_t>(surface->pitch) / 4};
}

SurfaceResult<> PixelSurface::present_rects(std::span<const SurfaceRect> rects) {
  for (const SurfaceRect& r : rects) {
    if (auto shown = present_rect(r.x, r.y, r.width, r.height); !shown) return shown;
  }
  return {};
}

SurfaceResult<> SdlPixelSurface::show(std::span<const SDL_Rect> rects) {
  if (own_ != nullptr) {
    // Fetching the surface may clear `holds_image_` if SDL has replaced it since `acquire`.
    auto target = window_surface();
    if (!target) return std::unexpected(target.error());
    if (rects.empty()) {
      SDL_Rect to{0, 0, own_->w, own_->h};
      if (SDL_BlitSurface(own_, nullptr, *target, &to) != 0) return std::unexpected(platform_error());
    }
    for (const SDL_Rect& rect : rects) {
      SDL_Rect to = rect;  // the blit clips it in place
      if (SDL_BlitSurface(own_, &rect, *target, &to) != 0) return std::unexpected(platform_error());
    }
  }
  const int shown = rects.empty() ? SDL_UpdateWindowSurface(window_)
                                  : SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  if (shown != 0) return std::unexpected(platform_error());
  return {};
}

SurfaceResult<> SdlPixelSurface::present_all() {
  auto shown = show({});
  if (!shown) return shown;
  // Set after `show`, which can clear the flag itself on the way.
  holds_image_ = true;
  return {};
}

// Leaves `holds_image_` as it was, since one rectangle says nothing about the rest of the window.
SurfaceResult<> SdlPixelSurface::present_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                              std::uint32_t height) {
  const SDL_Rect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
  return show(std::span(&rect, 1));
}

SurfaceResult<> SdlPixelSurface::present_rects(std::span<const SurfaceRect> rects) {
  // Needed because `show` takes an empty list to mean the whole buffer.
  if (rects.empty()) return {};
  sdl_rects_.clear();
  for (const SurfaceRect& r : rects) {
    sdl_rects_.push_back(
        {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)});
  }
  return show(sdl_rects_);
}

}  // namespace qartore::host::window
