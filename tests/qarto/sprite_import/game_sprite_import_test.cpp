/*
 * Converts one PNG with both import converters and checks that the sprites saved to disk parse
 * back equal to the ones in memory. One request drives the set and the preview; the set is then
 * saved under the fixture's root and compared file by file. The Ascii converter depends on the
 * glyph dataset, so without it the test expects the dataset's own error instead of sprites.
 */
#include "qarto/sprite_import/sprite_import.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qarto/glyph_raster/glyph_raster.hpp"
#include "tests/qartore/sprite_import/converter_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using qartore::sprite_import::ImportConverter;
using qartore::sprite_import::SpriteImportRequest;

using GameSpriteImport = sprite_import_testing::ConverterTest;

std::string read_back(const fs::path& path) {
  // Binary mode keeps the saved bytes free of newline translation before they are parsed. A file
  // that cannot be opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole road: a PNG through either converter into the three files of a
// sprite set, which read back as the sprites made.
TEST_F(GameSpriteImport, APictureBecomesThreeSpriteFiles) {
  const fs::path png = sprite_import_testing::write_file(
      root() / "disc.png", sprite_import_testing::rgb_png(sprite_import_testing::disc_picture(32, 32)));
  for (const ImportConverter converter : {ImportConverter::Chafa, ImportConverter::Ascii}) {
    const char* name = converter == ImportConverter::Chafa ? "chafa" : "glyphs";
    const SpriteImportRequest request{png, 16, 8, 0.1f, converter, OutputColorMode::Truecolor};
    auto set = qarto::sprite_import::import_sprite_set(request);
    auto preview = qarto::sprite_import::import_sprite_preview(request);
    const auto dataset = qarto::glyph_raster::dataset();
    if (converter == ImportConverter::Ascii && !dataset) {
      // Without the game's dataset the glyph conversion refuses with the load's text.
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error(), dataset.error());
      EXPECT_EQ(preview.error(), dataset.error());
      continue;
    }
    ASSERT_TRUE(set) << name << ": " << set.error().message();
    ASSERT_TRUE(preview) << name << ": " << preview.error().message();
    auto written = qartore::sprite_import::save_sprite_set(*set, root() / "assets", std::string("sprites/") + name);
    ASSERT_TRUE(written) << written.error().message();
    ASSERT_EQ(written->size(), 3u);
    EXPECT_EQ((*written)[2], root() / "assets" / "sprites" / (std::string(name) + ".16.ans"));
    // The set and the written paths share one index order, and the size check above keeps these
    // indexes in range.
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((*set)[i].second.size(), (qartore::core::Size2i{16, 8})) << name << " " << i;
      EXPECT_EQ(Sprite::from_ansi(read_back((*written)[i])).value(), (*set)[i].second) << name << " " << i;
    }
  }
  // Checked after both converters, so a refused glyph conversion must leave no temporary files
  // either.
  EXPECT_TRUE(temp_is_empty());
}

}  // namespace
