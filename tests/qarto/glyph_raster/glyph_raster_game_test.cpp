#include "qarto/glyph_raster/glyph_raster.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "qartore/assets/store.hpp"

namespace {

TEST(GameGlyphDataset, AStoreWithoutTheFileGivesTheAssetText) {
  const auto loaded = qarto::glyph_raster::load_dataset(qartore::assets::EmptyAssetStore());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "missing asset: glyph-dataset.json");
}

TEST(GameGlyphDataset, ConcurrentFirstCallsShareOneOutcome) {
  decltype(qarto::glyph_raster::dataset()) first;
  decltype(qarto::glyph_raster::dataset()) second;
  std::thread a([&] { first = qarto::glyph_raster::dataset(); });
  std::thread b([&] { second = qarto::glyph_raster::dataset(); });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(qarto::glyph_raster::dataset(), first);
  const qartore::image::RgbaImage image{1, 1, {255, 255, 255, 255}};
  const auto sprite = qarto::glyph_raster::render(image, qartore::sprite_import::alpha_mask_from(image), 1, 1, 0.1f);
  if (!first) {
    ASSERT_FALSE(sprite);
    EXPECT_EQ(sprite.error(), first.error()) << "a failed load converts nothing";
    EXPECT_EQ(sprite.error().message().rfind("glyph dataset error: ", 0), 0u);
  } else {
    EXPECT_TRUE(sprite);
  }
}

}  // namespace
