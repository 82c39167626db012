/*
 * Joins two sprites cell by cell over the full pass's grid. For each position `merge_sprites`
 * chooses a pass by row and transparency, copies that cell, lets `fill_solid_block` adjust the
 * copy and writes it to a new sprite, so neither input changes. The threshold is compared as
 * given, so the caller normalises it first.
 */
#include "qartore/sprite_import/merge.hpp"

namespace qartore::sprite_import {
namespace {

SpriteImportError build_error(render::BufferError error) { return SpriteImportError{SpriteImportError::SpriteBuild{error}}; }

// A full block shows one colour, whichever channel draws it; giving it that
// colour on both channels keeps it solid in every mode and under reverse.
void fill_solid_block(render::Cell& cell) {
  if (cell.glyph.text() != std::string_view("█")) return;
  // Under REVERSE the background is the colour seen on a full block: red on black becomes red on
  // both channels, but black on both when reversed.
  const auto& shown = cell.modifier.contains(render::Modifier::REVERSE) ? cell.bg : cell.fg;
  if (!shown) return;
  // Copied out first, because `shown` refers into the cell that the next lines overwrite.
  const render::Color colour = *shown;
  cell.fg = colour;
  cell.bg = colour;
}

}  // namespace

ImportResult<render::Sprite> merge_sprites(const render::Sprite& full, const render::Sprite& foreground,
                                           const AlphaMask& mask, float threshold) {
  if (full.width() <= 0 || full.height() <= 0) return std::unexpected(build_error(render::BufferError::empty_size()));
  auto merged = render::Sprite::make(full.width(), full.height());
  if (!merged) return std::unexpected(build_error(merged.error()));
  for (std::int32_t row = 0; row < full.height(); ++row) {
    for (std::int32_t column = 0; column < full.width(); ++column) {
      // The row test comes first, so rows the foreground pass lacks fall to the full pass. The
      // comparison is strict: a ratio equal to the threshold keeps the full pass.
      const bool clear = row < foreground.height() &&
                         cell_transparency_ratio(mask, full.width(), full.height(), column, row) > threshold;
      const render::Cell* source = (clear ? foreground : full).cell(column, row);
      // The merged cell then stays as `make` left it.
      if (!source) continue;
      render::Cell cell = *source;
      fill_solid_block(cell);
      if (!merged->write_cell(column, row, std::move(cell))) {
        return std::unexpected(build_error(render::BufferError::out_of_bounds()));
      }
    }
  }
  return std::move(*merged);
}

}  // namespace qartore::sprite_import
