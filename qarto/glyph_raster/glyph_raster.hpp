// The game's glyph dataset, read once per process from the development
// table's "glyph-dataset.json", and the glyph conversion with it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "qartore/assets/store.hpp"
#include "qartore/glyph_raster/glyph_raster.hpp"

namespace qarto::glyph_raster {

// The dataset, or the glyph-dataset error with the text of the failed load;
// the first call in the process loads it, every call answers from that load.
std::expected<const qartore::glyph_raster::GlyphDataset*, qartore::sprite_convert::SpriteImportError> dataset();

// One load from a store: the dataset or the failure's text.
std::expected<qartore::glyph_raster::GlyphDataset, std::string> load_dataset(const qartore::assets::AssetStore& store);

// qartore::glyph_raster::render with the game's dataset.
std::expected<qartore::render::Sprite, qartore::sprite_convert::SpriteImportError> render(
    const qartore::image::RgbaImage& image, const qartore::sprite_convert::AlphaMask& mask, std::int32_t cols,
    std::int32_t rows, float threshold);

}  // namespace qarto::glyph_raster
