/*
 * Wraps the engine's two import calls and supplies the glyph dataset and the time limit, so that
 * callers pass neither. Both fetch the dataset first and return its error before the engine is
 * called.
 */
#include "qarto/sprite_import/sprite_import.hpp"

#include "qarto/glyph_raster/glyph_raster.hpp"

namespace qarto::sprite_import {
namespace {

using qartore::glyph_raster::GlyphDataset;
using qartore::sprite_import::ImportConverter;
using qartore::sprite_import::ImportResult;
using qartore::sprite_import::SpriteImportRequest;

ImportResult<const GlyphDataset*> dataset_for(const SpriteImportRequest& request) {
  // Null is a success value here: the result holds a null pointer, not an error, so the callers'
  // `!dataset` check lets it through.
  if (request.converter != ImportConverter::Ascii) return nullptr;
  return glyph_raster::dataset();
}

}  // namespace

ImportResult<qartore::sprite_import::SpriteSet> import_sprite_set(const SpriteImportRequest& request,
                                                                  qartore::core::WorkControl* control) {
  auto dataset = dataset_for(request);
  if (!dataset) return std::unexpected(dataset.error());
  // `*dataset` unwraps the result, not the pointer, so the engine receives null for a converter
  // other than Ascii.
  return qartore::sprite_import::import_sprite_set(request, *dataset, qartore::sprite_import::kChafaTimeLimit,
                                                   control);
}

ImportResult<qartore::render::Sprite> import_sprite_preview(const SpriteImportRequest& request,
                                                            qartore::core::WorkControl* control) {
  auto dataset = dataset_for(request);
  if (!dataset) return std::unexpected(dataset.error());
  return qartore::sprite_import::import_sprite_preview(request, *dataset, qartore::sprite_import::kChafaTimeLimit,
                                                       control);
}

}  // namespace qarto::sprite_import
