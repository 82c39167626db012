/*
 * Fits a grid of whole cells onto a pixel surface and maps pointer positions back to cells.
 * cell_layout rounds the scaled cell first and derives counts and margins from the rounded size,
 * which pixel_to_cell then reverses by subtracting the margin and dividing. Separate functions
 * pick a reduction factor, cap a scale and step a zoom level.
 */
#include "qartore/presentation/cell_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qartore/core/numbers.hpp"

namespace qartore::presentation {
namespace {

// The result is at least 1 because layout_of_cells divides by it: base 1 at scale 0.1 rounds to 0
// and is raised to 1.
std::uint32_t scaled_side(std::uint32_t base, double scale) {
  const double side = core::round_half_away(static_cast<double>(base) * scale);
  return std::max<std::uint32_t>(core::saturating_cast<std::uint32_t>(side), 1);
}

// Margin before a centred run of `count` cells of `cell` pixels on `surface` pixels.
std::int32_t centring_offset(std::uint32_t surface, std::uint32_t count, std::uint32_t cell) {
  // The product needs 64 bits. It exceeds the surface when one cell is forced onto a smaller one,
  // and the margin is then 0. For 62 cells of 16 on 1000 pixels, 992 are used and the margin is 4;
  // an odd spare pixel falls after the run.
  const std::uint64_t used = std::uint64_t{count} * cell;
  if (used >= surface) return 0;
  return static_cast<std::int32_t>((surface - used) / 2);
}

CellLayout layout_of_cells(std::uint32_t width, std::uint32_t height, std::uint32_t cell_width,
                           std::uint32_t cell_height) {
  CellLayout layout;
  layout.cell_width = cell_width;
  layout.cell_height = cell_height;
  layout.columns = std::max<std::uint32_t>(width / layout.cell_width, 1);
  layout.rows = std::max<std::uint32_t>(height / layout.cell_height, 1);
  layout.offset_x = centring_offset(width, layout.columns, layout.cell_width);
  layout.offset_y = centring_offset(height, layout.rows, layout.cell_height);
  return layout;
}

std::int32_t floor_div(std::int32_t value, std::uint32_t divisor) {
  const std::int64_t v = value;
  const std::int64_t d = divisor;
  std::int64_t q = v / d;
  // Integer division truncates toward zero, so a negative value with a remainder steps down: -1 /
  // 16 gives 0, then -1.
  if (v % d != 0 && v < 0) --q;
  return static_cast<std::int32_t>(q);
}

}  // namespace

CellLayout cell_layout(std::uint32_t width, std::uint32_t height, std::uint32_t base_cell_width,
                       std::uint32_t base_cell_height, double scale) {
  // NaN needs its own test, since std::max(NaN, 0.1) returns NaN.
  const double s = std::isnan(scale) ? 0.1 : std::max(scale, 0.1);
  return layout_of_cells(width, height, scaled_side(base_cell_width, s), scaled_side(base_cell_height, s));
}

std::optional<std::pair<std::int32_t, std::int32_t>> pixel_to_cell(const CellLayout& layout, double x, double y) {
  if (layout.cell_width == 0 || layout.cell_height == 0 || layout.columns < 1 || layout.rows < 1) {
    return std::nullopt;
  }
  // With a margin of 4 and cells of 16, x = 20.7 floors to 20, becomes 16 and lands in column 1.
  const auto px = core::saturating_sub(core::saturating_cast<std::int32_t>(std::floor(x)), layout.offset_x);
  const auto py = core::saturating_sub(core::saturating_cast<std::int32_t>(std::floor(y)), layout.offset_y);
  // The counts are unsigned 32-bit and may exceed int32, so the clamp runs in 64 bits.
  const std::int64_t last_column = std::int64_t{layout.columns} - 1;
  const std::int64_t last_row = std::int64_t{layout.rows} - 1;
  const auto column = std::clamp<std::int64_t>(floor_div(px, layout.cell_width), 0, last_column);
  const auto row = std::clamp<std::int64_t>(floor_div(py, layout.cell_height), 0, last_row);
  return std::pair{core::clamp_cast<std::int32_t>(column), core::clamp_cast<std::int32_t>(row)};
}

// Binary search, valid because the cell count never grows with the factor; at the larger side it
// is at most 1, which fits every budget. For 100 × 50 and budget 100, factor 6 gives 16 × 8 = 128,
// too many, and 7 gives 14 × 7 = 98, so the result is 7.
std::uint32_t integer_downscale(std::uint32_t width, std::uint32_t height, std::uint64_t cell_budget) {
  const std::uint64_t budget = std::max<std::uint64_t>(cell_budget, 1);
  std::uint32_t low = 1;
  std::uint32_t high = std::max<std::uint32_t>(std::max(width, height), 1);
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint64_t cells = std::uint64_t{width / mid} * std::uint64_t{height / mid};
    if (cells > budget) low = mid + 1;
    else high = mid;
  }
  return low;
}

double fit_dpr(std::uint32_t width, std::uint32_t height, double scale, std::uint32_t base_cell_width,
               std::uint32_t base_cell_height, std::int32_t minimum_columns, std::int32_t minimum_rows) {
  // Raising each factor to 1 keeps the divisors positive. A 1920 × 1080 surface with 80 × 24 cells
  // of 8 × 16 has a 640 × 384 design, so the cap is min(3, 2.8125): scale 4 becomes 2.8125, scale
  // 2 stays.
  const double design_width = static_cast<double>(std::max(minimum_columns, 1)) * std::max<std::uint32_t>(base_cell_width, 1);
  const double design_height = static_cast<double>(std::max(minimum_rows, 1)) * std::max<std::uint32_t>(base_cell_height, 1);
  // A NaN quotient or scale gives way to the other operand.
  const double fit = core::max_f(core::min_f(width / design_width, height / design_height), 1.0);
  return core::min_f(scale, fit);
}

std::size_t step_zoom(std::size_t level, std::int32_t delta, std::size_t level_count) {
  std::size_t stepped = level;
  if (delta < 0) {
    // Widened before negating, because the lowest int32 has no positive counterpart.
    const auto down = static_cast<std::size_t>(-static_cast<std::int64_t>(delta));
    stepped = core::saturating_sub(level, down);
  } else {
    stepped = core::saturating_add(level, static_cast<std::size_t>(delta));
  }
  // This also pulls in a level that started beyond the top.
  const std::size_t top = level_count == 0 ? 0 : level_count - 1;
  return std::min(stepped, top);
}

}  // namespace qartore::presentation
