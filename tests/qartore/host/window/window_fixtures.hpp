// Stand-ins for the window display's tests and benchmark:
//   FakeSurface      a pixel surface in memory that records what was asked of it,
//                    with guard words past each row so a write outside shows,
//                    and optionally the window it shows, filled black by its system
//   FakeAtlas        the rasteriser tests' glyphs, redrawn at each cell size,
//                    telling hits from misses
//   expected_surface the surface a whole present of a frame must leave
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qartore/fb/raster.hpp"
#include "qartore/host/window/display.hpp"
#include "qartore/render/buffer.hpp"
#include "tests/qartore/fb/test_atlas.hpp"

namespace qartore::host::window::testing {

inline constexpr std::uint32_t guard_word = 0xDEADBEEF;

class FakeSurface final : public PixelSurface {
 public:
  struct Rect {
    std::uint32_t x, y, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
  };

  std::optional<SurfaceSize> buffer_size() const override { return size; }
  SurfaceResult<> make_buffer(SurfaceSize s) override {
    ++makes;
    size = s;
    pitch = s.width + padding;
    words.assign(static_cast<std::size_t>(pitch) * s.height, guard_word);
    if (fills_black_) {
      // A new buffer is black too, as the window.
      for (std::uint32_t y = 0; y < s.height; ++y) std::fill_n(words.begin() + y * pitch, s.width, 0u);
      window.emplace(static_cast<std::size_t>(s.width) * s.height, 0u);
    }
    holds_image_ = false;
    return {};
  }
  SurfaceResult<PixelView> acquire() override {
    ++acquires;
    return PixelView{words.data(), size->width, size->height, pitch};
  }
  SurfaceResult<> present_all() override {
    if (failure) return std::unexpected(SurfaceError{SurfaceError::Platform{*failure}});
    ++fulls;
    holds_image_ = true;
    if (window) *window = visible();
    return {};
  }
  SurfaceResult<> present_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) override {
    if (failure) return std::unexpected(SurfaceError{SurfaceError::Platform{*failure}});
    rects.push_back({x, y, w, h});
    for (std::uint32_t row = y; window && row < y + h; ++row) {
      for (std::uint32_t column = x; column < x + w; ++column) {
        (*window)[static_cast<std::size_t>(row) * size->width + column] = words[row * pitch + column];
      }
    }
    return {};
  }

  // The surface also keeps what its window shows, from its next buffer on:
  // black as the window system fills it, until shown over.
  void fill_window_black() { fills_black_ = true; }
  // The system fills the exposed window black again.
  void expose_black() {
    image_lost();
    std::fill(window->begin(), window->end(), 0u);
  }

  // Whether a word past the end of some row was written.
  bool guards_intact() const {
    for (std::uint32_t y = 0; size && y < size->height; ++y) {
      for (std::uint32_t x = size->width; x < pitch; ++x) {
        if (words[static_cast<std::size_t>(y) * pitch + x] != guard_word) return false;
      }
    }
    return true;
  }
  // The visible words, row by row, without the guards.
  std::vector<std::uint32_t> visible() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t y = 0; size && y < size->height; ++y) {
      const auto* row = words.data() + static_cast<std::size_t>(y) * pitch;
      out.insert(out.end(), row, row + size->width);
    }
    return out;
  }
  // Touched: acquired or presented since the counters were taken.
  std::tuple<int, int, int, std::size_t> counters() const { return {makes, acquires, fulls, rects.size()}; }

  std::optional<SurfaceSize> size;
  std::uint32_t padding = 3;
  std::size_t pitch = 0;
  std::vector<std::uint32_t> words;
  int makes = 0;
  int acquires = 0;
  int fulls = 0;
  std::vector<Rect> rects;
  std::optional<std::string> failure;
  std::optional<std::vector<std::uint32_t>> window;  // as shown, once filled black
};

class FakeAtlas final : public DisplayAtlas {
 public:
  FakeAtlas(std::size_t width, std::size_t height) { set_cell_size(width, height); }

  fb::atlas::Lookup lookup(std::string_view text, bool wide, bool bold) override {
    const bool hit = !seen_.insert({std::string(text), wide, bold}).second;
    return {glyphs_->glyph(text, wide, bold), hit};
  }
  void set_cell_size(std::size_t width, std::size_t height) override {
    if (glyphs_ && width == cell_width() && height == cell_height()) return;
    ++size_changes;
    glyphs_ = std::make_unique<fb::testing::TestAtlas>(static_cast<std::int32_t>(width),
                                                       static_cast<std::int32_t>(height));
    seen_.clear();
  }
  std::size_t cell_width() const override { return glyphs_->cell_width(); }
  std::size_t cell_height() const override { return glyphs_->cell_height(); }

  int size_changes = 0;

 private:
  std::unique_ptr<fb::testing::TestAtlas> glyphs_;
  std::set<std::tuple<std::string, bool, bool>> seen_;
};

// What the surface must show after `frame` was presented whole at `layout`
// on a width × height surface: the rasteriser's image at the grid's offset,
// clipped to the surface, black everywhere else.
inline std::vector<std::uint32_t> expected_surface(const render::Buffer& frame, const presentation::CellLayout& layout,
                                                   std::uint32_t width, std::uint32_t height,
                                                   render::OutputColorMode mode = render::OutputColorMode::Truecolor) {
  fb::testing::TestAtlas atlas(static_cast<std::int32_t>(layout.cell_width),
                               static_cast<std::int32_t>(layout.cell_height));
  const std::size_t image_width = static_cast<std::size_t>(frame.width()) * layout.cell_width;
  const std::size_t image_height = static_cast<std::size_t>(frame.height()) * layout.cell_height;
  std::vector<std::uint8_t> image(image_width * image_height * 4);
  fb::raster::rasterize_changed(frame, nullptr, atlas, image, image_width * 4, mode);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height, 0);
  for (std::size_t y = 0; y < image_height; ++y) {
    const std::int64_t sy = layout.offset_y + static_cast<std::int64_t>(y);
    if (sy < 0 || sy >= height) continue;
    for (std::size_t x = 0; x < image_width; ++x) {
      const std::int64_t sx = layout.offset_x + static_cast<std::int64_t>(x);
      if (sx < 0 || sx >= width) continue;
      const std::uint8_t* p = &image[(y * image_width + x) * 4];
      out[static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx)] =
          (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
  }
  return out;
}

}  // namespace qartore::host::window::testing
