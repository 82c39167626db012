// The whole import: a raster image made into one sprite per output colour
// mode, through the external converter (two passes per mode, merged by how
// transparent the image is under each cell) or the built-in glyph conversion
// (one sprite, reduced to the other modes); and the preview, the same for one
// sprite at half the pixels per cell.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "qartore/render/output_color.hpp"
#include "qartore/sprite_import/chafa.hpp"
#include "qartore/sprite_import/files.hpp"
#include "qartore/sprite_import/image_prep.hpp"

namespace qartore::glyph_raster {
class GlyphDataset;
}

namespace qartore::sprite_import {

enum class ImportConverter : std::uint8_t { Chafa = 0, Ascii = 1 };

struct SpriteImportRequest {
  std::filesystem::path source;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  // Normalised before use (normalize_threshold).
  float threshold = 0.1f;
  ImportConverter converter = ImportConverter::Chafa;
  // The mode of the one sprite a Chafa preview makes.
  render::OutputColorMode preview_mode = render::OutputColorMode::Truecolor;
};

// Three sprites, truecolour first. The image is decoded (Io, Decode,
// ZeroSize) before any converter runs or the dataset is asked for; Ascii
// without a dataset is Dataset "no glyph dataset supplied". The first failure
// ends the import; its temporary folder is gone when it returns. With a
// `control`, the stages of `ImportStage` are told to it, and a stop asked of
// it ends the import as Cancelled (a running converter is killed).
ImportResult<SpriteSet> import_sprite_set(const SpriteImportRequest& request,
                                          const glyph_raster::GlyphDataset* dataset,
                                          std::chrono::milliseconds chafa_time_limit = kChafaTimeLimit,
                                          core::WorkControl* control = nullptr);

// One sprite: the glyph conversion's own, or the Chafa passes of `preview_mode`.
ImportResult<render::Sprite> import_sprite_preview(const SpriteImportRequest& request,
                                                   const glyph_raster::GlyphDataset* dataset,
                                                   std::chrono::milliseconds chafa_time_limit = kChafaTimeLimit,
                                                   core::WorkControl* control = nullptr);

}  // namespace qartore::sprite_import
