// Pictures and a frame printer for the transition tests: `from` is all "a" on
// one colour, `to` all "b" on another, and a frame prints as rows of
// "glyphs|foregrounds|backgrounds", one letter per cell colour.
#pragma once

#include <string>
#include <vector>

#include "cell_printing.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/transition.hpp"

namespace qartore::render::transition_test {

inline constexpr Color from_bg{10, 0, 0};
inline constexpr Color to_bg{0, 10, 0};
inline constexpr Color accent_fg{1, 1, 1};
inline constexpr Color accent_bg{2, 2, 2};

// A picture of `width` × `height` cells, each `text` on `bg`.
inline Buffer filled(std::int32_t width, std::int32_t height, const char* text, Color bg) {
  Buffer b = Buffer::make(width, height).value();
  b.fill(Cell::narrow(text, std::nullopt, bg, 0));
  return b;
}

// "-" no colour, "A" from's background, "B" to's, "1" and "2" the accents,
// "w" white, "k" black, "?" anything else.
inline char color_letter(const std::optional<Color>& c) {
  if (!c) return '-';
  if (*c == from_bg) return 'A';
  if (*c == to_bg) return 'B';
  if (*c == accent_fg) return '1';
  if (*c == accent_bg) return '2';
  if (*c == Color{255, 255, 255}) return 'w';
  if (*c == Color{0, 0, 0}) return 'k';
  return '?';
}

inline std::vector<std::string> describe(const Buffer& b) {
  std::vector<std::string> rows = frame_rows(b);
  for (std::int32_t y = 0; y < b.height(); ++y) {
    std::string fg, bg;
    for (const Cell& cell : b.row(y)) {
      fg += color_letter(cell.fg);
      bg += color_letter(cell.bg);
    }
    rows[static_cast<std::size_t>(y)] += "|" + fg + "|" + bg;
  }
  return rows;
}

inline Transition at_step(TransitionStyle style, std::uint16_t step, std::uint32_t seed = 0) {
  Transition t = Transition::make(accent_fg, accent_bg, style);
  t.step = step;
  t.seed = seed;
  return t;
}

}  // namespace qartore::render::transition_test
