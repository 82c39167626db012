// Readable failure output for cells and buffers, a buffer as text rows ("."
// an Empty cell, "+" a Continuation, otherwise the glyph's text), its colours
// as text rows, and the other way round, a small picture from text rows.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"

namespace qartore::render {

inline void PrintTo(const Glyph& g, std::ostream* os) { *os << core::debug(g); }
inline void PrintTo(const Cell& c, std::ostream* os) { *os << core::debug(c); }
inline void PrintTo(const CellWrite& w, std::ostream* os) { *os << core::debug(w); }
inline void PrintTo(const BufferError& e, std::ostream* os) { *os << e.debug(); }

inline std::vector<std::string> frame_rows(const Buffer& buffer) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const Cell& cell : buffer.row(y)) {
      if (cell.glyph.is_empty()) row += '.';
      else if (cell.glyph.is_continuation()) row += '+';
      else row += *cell.glyph.text();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// One field per cell: "-" for none, else "r,g,b", cells separated by " ".
inline std::string color_text(const std::optional<Color>& c) {
  if (!c) return "-";
  return std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b);
}
inline std::vector<std::string> color_rows(const Buffer& buffer, bool foreground) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const Cell& cell : buffer.row(y)) {
      if (!row.empty()) row += ' ';
      row += color_text(foreground ? cell.fg : cell.bg);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
inline std::vector<std::string> fg_rows(const Buffer& buffer) { return color_rows(buffer, true); }
inline std::vector<std::string> bg_rows(const Buffer& buffer) { return color_rows(buffer, false); }

// A picture from text rows: "." an Empty cell, "W" a wide "中" (the byte after
// it stands for its right half), any other byte a narrow glyph without
// colours; every cell at `depth`.
inline Buffer picture(const std::vector<std::string>& rows, std::int32_t depth = 0) {
  Buffer b = Buffer::make(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size())).value();
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const char ch = rows[y][x];
      const auto cx = static_cast<std::int32_t>(x), cy = static_cast<std::int32_t>(y);
      if (ch == 'W') {
        EXPECT_TRUE(b.write_cell(cx, cy, Cell::wide("中", std::nullopt, std::nullopt, depth)));
      } else if (ch != '.' && !(x > 0 && rows[y][x - 1] == 'W')) {
        EXPECT_TRUE(b.write_cell(cx, cy, Cell::narrow(std::string(1, ch), std::nullopt, std::nullopt, depth)));
      }
    }
  }
  if (depth != 0) b.stamp_row_depths(0, depth);
  return b;
}

}  // namespace qartore::render
