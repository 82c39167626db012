/*
 * Loads the glyph dataset out of the embedded development table and runs the engine's glyph
 * conversion with it. Each render call asks dataset(), which calls load_dataset the first time and
 * afterwards answers from the one stored result.
 */
#include "qarto/glyph_raster/glyph_raster.hpp"

#include "qarto/assets/embedded.hpp"

namespace qarto::glyph_raster {

using qartore::glyph_raster::GlyphDataset;
using qartore::sprite_convert::SpriteImportError;

// The path, the read and the parse each fail with their own error type; all are reduced to message
// text, which dataset() later wraps.
std::expected<GlyphDataset, std::string> load_dataset(const qartore::assets::AssetStore& store) {
  auto path = qartore::assets::AssetPath::try_from("glyph-dataset.json");
  if (!path) return std::unexpected(path.error().message());
  auto text = qartore::assets::read_text(store, *path);
  if (!text) return std::unexpected(text.error().message());
  auto dataset = GlyphDataset::from_json(*text);
  if (!dataset) return std::unexpected(dataset.error().message());
  return std::move(*dataset);
}

std::expected<const GlyphDataset*, SpriteImportError> dataset() {
  // A function-local static: one caller loads, concurrent callers wait, and
  // a failed load is kept, never retried.
  static const std::expected<GlyphDataset, std::string> loaded =
      load_dataset(assets::EmbeddedAssetStore(assets::development_asset_table()));
  // The stored text is copied into a new error at each call, so later callers see the first
  // failure's message.
  if (!loaded) return std::unexpected(SpriteImportError{SpriteImportError::Dataset{loaded.error()}});
  // Points into the static, so callers must not free it.
  return &*loaded;
}

std::expected<qartore::render::Sprite, SpriteImportError> render(const qartore::image::RgbaImage& image,
                                                                 const qartore::sprite_convert::AlphaMask& mask,
                                                                 std::int32_t cols, std::int32_t rows,
                                                                 float threshold) {
  auto game_dataset = dataset();
  if (!game_dataset) return std::unexpected(game_dataset.error());
  return qartore::glyph_raster::render(**game_dataset, image, mask, cols, rows, threshold);
}

}  // namespace qarto::glyph_raster
