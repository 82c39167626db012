// How a cell grid sits on a pixel surface: cell size at a scale, how many
// cells fit, the centring margins, the cell under a pointer, and the zoom
// steps. Pure functions of numbers; nothing here allocates or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace qartore::presentation {

struct CellLayout {
  std::uint32_t columns = 1;      // at least 1
  std::uint32_t rows = 1;         // at least 1
  std::int32_t offset_x = 0;      // pixels left of the grid
  std::int32_t offset_y = 0;      // pixels above the grid
  std::uint32_t cell_width = 1;   // at least 1
  std::uint32_t cell_height = 1;  // at least 1
  friend bool operator==(const CellLayout&, const CellLayout&) = default;
};

// The grid of base-size cells scaled by `scale` (at least 0.1; NaN counts as
// 0.1) on a width × height surface, centred; always at least one cell.
CellLayout cell_layout(std::uint32_t width, std::uint32_t height, std::uint32_t base_cell_width,
                       std::uint32_t base_cell_height, double scale);

// The cell under a pixel position, clamped to the grid, so a margin or a
// point outside the surface maps to the nearest edge cell. None only for a
// layout without cells.
std::optional<std::pair<std::int32_t, std::int32_t>> pixel_to_cell(const CellLayout& layout, double x, double y);

// The smallest factor f with (width / f) × (height / f) ≤ max(budget, 1).
std::uint32_t integer_downscale(std::uint32_t width, std::uint32_t height, std::uint64_t cell_budget);

// The scale capped so that the grid keeps at least the design grid of
// minimum columns × rows base cells, unless the surface itself is smaller
// than that (then the cap is 1).
double fit_dpr(std::uint32_t width, std::uint32_t height, double scale, std::uint32_t base_cell_width,
               std::uint32_t base_cell_height, std::int32_t minimum_columns, std::int32_t minimum_rows);

// level + delta, saturated at 0, at most count − 1 (0 when count is 0).
std::size_t step_zoom(std::size_t level, std::int32_t delta, std::size_t level_count);

}  // namespace qartore::presentation
