// The window host's cell geometry: its four zoom levels and the layout rules
// of qartore::presentation with the window's fixed constants (a design grid
// of 80 × 30 cells of 12 × 24 pixels, 960 × 720). A level above 3 reads as 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "qartore/presentation/cell_layout.hpp"

namespace qartore::host::window {

struct ZoomLevel {
  std::uint32_t cell_width = 0;
  std::uint32_t cell_height = 0;
};

// Base cell sizes in pixels at scale factor 1, by level.
inline constexpr std::array<ZoomLevel, 4> zoom_levels{{{8, 16}, {10, 20}, {12, 24}, {16, 32}}};

// The level a window starts at.
inline constexpr std::size_t start_zoom_level = 2;

// The level's base cells, unscaled.
presentation::CellLayout cell_layout(std::uint32_t width, std::uint32_t height, std::size_t level);
// The level's base cells scaled by the display's scale factor.
presentation::CellLayout cell_layout_with_dpr(std::uint32_t width, std::uint32_t height, std::size_t level,
                                              double scale);
// The scale factor capped against the 960 × 720 design size.
double fit_dpr(std::uint32_t width, std::uint32_t height, double scale);
// One zoom step over the four levels.
std::size_t step_zoom(std::size_t level, std::int32_t delta);

// The grid the window display lays out on `width` × `height` physical
// pixels: each side at least 1, the scale factor capped by `fit_dpr` and
// raised to at least 0.1.
presentation::CellLayout display_layout(std::uint32_t width, std::uint32_t height, std::size_t level, double scale);
// The largest level at or below `level` whose display layout gives at least
// `columns` × `rows` cells; level 0 when none does.
std::size_t fitting_level(std::uint32_t width, std::uint32_t height, double scale, std::size_t level,
                          std::uint32_t columns, std::uint32_t rows);

}  // namespace qartore::host::window
