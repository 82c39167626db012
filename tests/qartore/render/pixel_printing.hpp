// Pictures for pixel-grid tests: a buffer as three sets of rows (the glyphs
// of frame_rows, then foreground and background letters per cell) and a pixel
// grid as rows of colour letters, one character per pixel.
#pragma once

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"
#include "cell_printing.hpp"

namespace qartore::render::pixel_printing {

inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kGreen{0, 255, 0};
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kYellow{255, 255, 0};

// "." none, a palette letter, "?" any other colour.
inline char letter(std::optional<Color> colour) {
  if (!colour) return '.';
  if (*colour == kRed) return 'R';
  if (*colour == kGreen) return 'G';
  if (*colour == kBlue) return 'B';
  if (*colour == kYellow) return 'Y';
  return '?';
}

struct ColourFrame {
  std::vector<std::string> glyphs;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
  friend bool operator==(const ColourFrame&, const ColourFrame&) = default;
};

inline void PrintTo(const ColourFrame& frame, std::ostream* os) {
  const auto rows = [os](const char* name, const std::vector<std::string>& lines) {
    *os << "\n  " << name << ":";
    for (const std::string& line : lines) *os << " \"" << line << "\"";
  };
  rows("glyphs", frame.glyphs);
  rows("fg", frame.fg);
  rows("bg", frame.bg);
}

inline ColourFrame colour_frame(const Buffer& buffer) {
  ColourFrame frame{frame_rows(buffer), {}, {}};
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string fg;
    std::string bg;
    for (const Cell& cell : buffer.row(y)) {
      fg += letter(cell.fg);
      bg += letter(cell.bg);
    }
    frame.fg.push_back(std::move(fg));
    frame.bg.push_back(std::move(bg));
  }
  return frame;
}

inline std::vector<std::string> pixel_rows(const PixelGrid& grid) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < grid.height(); ++y) {
    std::string row;
    for (std::int32_t x = 0; x < grid.width(); ++x) row += letter(grid.get(x, y));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline PixelGrid make_grid(std::int32_t width, std::int32_t height) {
  std::optional<PixelGrid> grid = PixelGrid::make(width, height);
  if (!grid) std::abort();
  return *std::move(grid);
}

}  // namespace qartore::render::pixel_printing
