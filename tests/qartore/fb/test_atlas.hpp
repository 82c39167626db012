// A glyph source for the rasteriser's tests and benchmark: synthesised
// glyphs in the atlas's canvas geometry (narrow 2w × 2h with the cell in the
// middle, wide 2w × h), plus three hand-made canvases:
//   "O"  a narrow glyph whose ink overhangs its cell by up to half a cell
//   "W"  a wide glyph covering both its cells, with graded coverage
//   "E"  a colour image in the narrow canvas, partly transparent
//   "B"  in bold only: a solid block over the cell and half its right
//        neighbour (plain "B" draws nothing), as a bold face's wider ink
// Any other text draws nothing. Each canvas carries its ink box.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/fb/atlas.hpp"
#include "qartore/fb/synth.hpp"

namespace qartore::fb::testing {

class TestAtlas : public atlas::GlyphAtlas {
 public:
  TestAtlas(std::int32_t cell_width, std::int32_t cell_height) : w_(cell_width), h_(cell_height) {}

  atlas::GlyphBitmap glyph(std::string_view text, bool wide, bool bold) override {
    ++requests;
    auto& canvases = canvases_[(wide ? 2 : 0) + (bold ? 1 : 0)];
    auto found = canvases.find(text);
    if (found == canvases.end()) found = canvases.emplace(std::string(text), draw(text, wide, bold)).first;
    const Canvas& c = found->second;
    return {c.pixels, c.width, c.height, c.offset_x, c.offset_y, c.color, c.ink};
  }
  std::size_t cell_width() const override { return static_cast<std::size_t>(w_); }
  std::size_t cell_height() const override { return static_cast<std::size_t>(h_); }

  std::size_t requests = 0;

 private:
  struct Canvas {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    bool color = false;
    atlas::InkBox ink;
    void set(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
      if (x < 0 || y < 0 || x >= width || y >= height) return;
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  };

  Canvas draw(std::string_view text, bool wide, bool bold) const {
    Canvas c;
    c.width = 2 * w_;
    c.height = wide ? h_ : 2 * h_;
    const std::int32_t mx = wide ? 0 : w_ / 2;
    const std::int32_t my = wide ? 0 : h_ / 2;
    c.offset_x = -mx;
    c.offset_y = -my;
    c.pixels.assign(static_cast<std::size_t>(c.width * c.height * 4), 0);
    const char32_t g = first_char(text);
    if (text == "O") {
      // An ellipse reaching past the cell on every side, with soft edges.
      for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
          const double dx = (x + 0.5 - c.width / 2.0) / (c.width / 2.0);
          const double dy = (y + 0.5 - c.height / 2.0) / (c.height / 2.0);
          const double d = dx * dx + dy * dy;
          if (d < 1.0) c.set(x, y, 255, 255, 255, static_cast<std::uint8_t>(d < 0.6 ? 255 : 255 * (1.0 - d) / 0.4));
        }
      }
    } else if (text == "W") {
      for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
          if ((x + y) % 3 != 0) c.set(x, y, 255, 255, 255, static_cast<std::uint8_t>((x * 37 + y * 11) % 256));
        }
      }
    } else if (text == "B") {
      for (std::int32_t y = my; bold && y < my + h_; ++y) {
        for (std::int32_t x = mx; x < std::min(mx + w_ + w_ / 2, c.width); ++x) c.set(x, y, 255, 255, 255, 255);
      }
    } else if (text == "E") {
      c.color = true;
      for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
          c.set(x, y, static_cast<std::uint8_t>(x * 29), static_cast<std::uint8_t>(y * 13), 200,
                static_cast<std::uint8_t>((x * y * 7) % 256));
        }
      }
    } else if (const auto b = synth::synthesize(g, static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_))) {
      for (std::int32_t y = 0; y < h_; ++y) {
        for (std::int32_t x = 0; x < w_; ++x) {
          const std::uint8_t a = b->pixels[static_cast<std::size_t>(y * w_ + x)];
          if (a) c.set(mx + x, my + y, 255, 255, 255, a);
        }
      }
    }
    c.ink = ink_box(c);
    return c;
  }

  // The tightest box around the pixels with coverage (empty for a blank canvas).
  static atlas::InkBox ink_box(const Canvas& c) {
    atlas::InkBox box{c.width, c.height, 0, 0};
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        if (c.pixels[static_cast<std::size_t>((y * c.width + x) * 4 + 3)] == 0) continue;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
      }
    }
    return box;
  }

  static char32_t first_char(std::string_view text) {
    std::size_t pos = 0;
    const auto c = core::next_code_point(text, pos);
    return c ? *c : U' ';
  }

  std::int32_t w_;
  std::int32_t h_;
  // By (wide, bold); looked up by the text without building a key.
  std::map<std::string, Canvas, std::less<>> canvases_[4];
};

}  // namespace qartore::fb::testing
