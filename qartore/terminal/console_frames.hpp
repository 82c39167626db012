// Frames on a console told through its own calls, as cells rather than as
// the terminal writer's text: each call costs a round trip to the console
// (milliseconds under Wine), so a frame's changed cells go out in a few
// rectangles, one call each, instead of a move, a colour and a write per run.
//
//   console_cells    a frame cell as the console keeps it (one or two cells)
//   ConsoleFrames    the frames drawn so far and the draw of the next one
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "qartore/console/console.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"

namespace qartore::terminal {

// The console's cells for `cell` (its fill's colours where it has none),
// reduced to `mode` and then to the console's sixteen: one for a narrow
// cell, two for a wide one. A symbol's characters go one a column as the
// terminal writer prints them; a narrow character outside the basic plane,
// which would need two of the console's cells, is shown as U+FFFD.
// Attributes (bold, dim, reverse) have no console form and are left out.
// Returns how many of `out` were written.
int console_cells(const render::Cell& cell, render::OutputColorMode mode, const render::CellFill& fill,
                  console::ConsoleCell (&out)[2]);

class ConsoleFrames {
 public:
  // Rows that change together are written as one rectangle when the cells
  // between them cost less than another call (about this many cells).
  static constexpr std::int32_t call_cells = 256;

  // Writes the frame: every cell in one block the first time and after a
  // size change, else the cells that differ from the last frame, in bands
  // of changed rows. A frame in which nothing changed makes no call. After
  // a failed call the next draw writes everything again.
  std::expected<void, std::error_code> draw(console::ConsoleApi& console, const render::Buffer& frame,
                                            render::OutputColorMode mode, const render::CellFill& fill);
  // The next draw writes every cell.
  void invalidate() { previous_.reset(); }

 private:
  struct Band {
    std::int32_t top = 0;
    std::int32_t bottom = 0;  // inclusive
    std::int32_t left = 0;
    std::int32_t right = 0;  // exclusive
  };

  void put(const render::Cell& cell, std::int32_t x, std::int32_t y, render::OutputColorMode mode,
           const render::CellFill& fill);

  std::optional<render::DrawnFrame> previous_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<console::ConsoleCell> screen_;  // what the console shows, row by row
  // Per row, the columns changed by this draw: [first, end); empty when first >= end.
  std::vector<std::pair<std::int32_t, std::int32_t>> changed_;
  std::vector<Band> bands_;
  std::vector<console::ConsoleCell> block_cells_;
  std::vector<console::ConsoleBlock> blocks_;
};

}  // namespace qartore::terminal
