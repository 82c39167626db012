// Readable failure output for cells and buffers, and a buffer as text rows:
// "." an Empty cell, "+" a Continuation, otherwise the glyph's text.
#pragma once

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

}  // namespace qartore::render
