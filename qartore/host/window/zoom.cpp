/*
 * Binds the general layout rules to the window's zoom table and design grid, and finds the largest
 * zoom level that still gives a wanted grid. `fitting_level` judges levels by `display_layout`, so
 * its answer agrees with the grid that function lays out.
 */
#include "qartore/host/window/zoom.hpp"

#include <algorithm>

namespace qartore::host::window {
namespace {

constexpr std::int32_t design_columns = 80;
constexpr std::int32_t design_rows = 30;

// Clamping keeps the table index in range: level 7 reads the cells of level 3.
const ZoomLevel& level_of(std::size_t level) { return zoom_levels[std::min(level, zoom_levels.size() - 1)]; }

}  // namespace

presentation::CellLayout cell_layout(std::uint32_t width, std::uint32_t height, std::size_t level) {
  return cell_layout_with_dpr(width, height, level, 1.0);
}

presentation::CellLayout cell_layout_with_dpr(std::uint32_t width, std::uint32_t height, std::size_t level,
                                              double scale) {
  const ZoomLevel& base = level_of(level);
  return presentation::cell_layout(width, height, base.cell_width, base.cell_height, scale);
}

double fit_dpr(std::uint32_t width, std::uint32_t height, double scale) {
  // The design size uses the start level's cells, not the current level's, so zooming leaves the
  // scale cap unchanged: 80 x 12 = 960 and 30 x 24 = 720.
  const ZoomLevel& design = zoom_levels[start_zoom_level];
  return presentation::fit_dpr(width, height, scale, design.cell_width, design.cell_height, design_columns,
                               design_rows);
}

std::size_t step_zoom(std::size_t level, std::int32_t delta) {
  return presentation::step_zoom(std::min(level, zoom_levels.size() - 1), delta, zoom_levels.size());
}

presentation::CellLayout display_layout(std::uint32_t width, std::uint32_t height, std::size_t level, double scale) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  return cell_layout_with_dpr(width, height, level, std::max(fit_dpr(width, height, scale), 0.1));
}

std::size_t fitting_level(std::uint32_t width, std::uint32_t height, double scale, std::size_t level,
                          std::uint32_t columns, std::uint32_t rows) {
  // From level 3 this tries 3, 2 and 1; level 0 is returned untested, so a caller that needs the
  // grid must check it there.
  for (std::size_t at = std::min(level, zoom_levels.size() - 1); at > 0; --at) {
    const presentation::CellLayout layout = display_layout(width, height, at, scale);
    if (layout.columns >= columns && layout.rows >= rows) return at;
  }
  return 0;
}

}  // namespace qartore::host::window
