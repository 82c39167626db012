// Small frames for the display's tests: a frame of a size with some cells
// written, and a narrow cell with colours and attributes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"

namespace qartore::terminal::frame_cells {

using PlacedCells = std::vector<std::pair<std::pair<int, int>, render::Cell>>;

inline render::Buffer console_frame(int w, int h, const PlacedCells& cells = {}) {
  render::Buffer b = render::Buffer::make(w, h).value();
  for (const auto& [at, cell] : cells) EXPECT_TRUE(b.write_cell(at.first, at.second, cell));
  return b;
}

inline render::Cell console_cell(std::string_view t, std::optional<render::Color> fg = std::nullopt,
                                 std::optional<render::Color> bg = std::nullopt, render::Modifier m = {}) {
  render::Cell c = render::Cell::narrow(t, fg, bg, 0);
  c.modifier = m;
  return c;
}

}  // namespace qartore::terminal::frame_cells
