// Seeded random cells and pictures for tests that hold a fast drawing path
// against the single-cell writes it stands for: narrow and wide glyphs at
// any column (the edges included), colour-only, depth- or modifier-only and
// blank cells, with colours present or not.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "qartore/render/buffer.hpp"

namespace qartore::render {

class RandomCells {
 public:
  explicit RandomCells(std::uint32_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::int32_t between(std::int32_t lo, std::int32_t hi) {
    return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng_);
  }

  std::optional<Color> maybe_color() {
    if (below(3) == 0) return std::nullopt;
    return Color{static_cast<std::uint8_t>(below(4) * 60), static_cast<std::uint8_t>(below(4) * 60),
                 static_cast<std::uint8_t>(below(4) * 60)};
  }

  Modifier modifier() { return Modifier::from_bits(static_cast<std::uint8_t>(below(8))); }

  // Any cell, whatever it would do to a pair: the glyph kind is uniform over
  // Empty, Narrow, Wide and Continuation, so every sequence turns up.
  Cell any_cell() {
    Cell c;
    switch (below(4)) {
      case 0:
        break;
      case 1:
        c.glyph = Glyph::narrow(std::string(1, static_cast<char>('a' + below(26))));
        break;
      case 2:
        c.glyph = Glyph::wide(std::string(1, static_cast<char>('A' + below(26))));
        break;
      default:
        c.glyph = Glyph::continuation();
        break;
    }
    c.fg = maybe_color();
    c.bg = maybe_color();
    c.depth = between(-3, 3);
    c.modifier = modifier();
    return c;
  }

  // A picture drawn through the ordinary writes, so its pairs are whole:
  // about one cell in `wide_in` is a wide glyph, others are narrow, colour
  // only or left blank.
  Buffer picture(std::int32_t w, std::int32_t h, int wide_in = 4) {
    Buffer b = Buffer::make(w, h).value();
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        if (below(5) == 0) continue;
        Cell c = any_cell();
        if (below(wide_in) == 0) c.glyph = Glyph::wide(std::string(1, static_cast<char>('A' + below(26))));
        else if (c.glyph.is_wide()) c.glyph = Glyph();
        (void)b.write_cell(x, y, std::move(c));
      }
    }
    return b;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace qartore::render
