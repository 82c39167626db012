// The road a sprite node takes: a directional sprite resolved through the
// render resources and loaded through their sprite cache, in a reduced
// colour mode, served for a facing it has no frames of.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qartore/render/sprite_cache.hpp"
#include "qartore/resources/resources.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore::render;
using qartore::core::Direction2;
using qartore::glyph::GlyphTransform;
using qartore::resources::RenderResources;

constexpr Color kOrange{250, 120, 10};
constexpr Color kTeal{20, 160, 150};

TEST(SpriteRoad, ALeftFacingFrameIsTheRightFacingOneMirroredAndReduced) {
  auto store = std::make_unique<cache_test::MemoryStore>();
  store->add("sprites/hero/right/0.ans", "\x1b[0;38;2;250;120;10m┌─>\x1b[0m\n\x1b[0;48;2;20;160;150m中\x1b[0m");
  store->add("sprites/hero/right/1.ans", "\x1b[0;38;2;250;120;10m└─>\x1b[0m\n\x1b[0;48;2;20;160;150m中\x1b[0m");
  const cache_test::MemoryStore& files = *store;
  RenderResources resources(std::move(store), OutputColorMode::Indexed256);

  const DirectionalSpriteRequest request{"sprites/hero", Direction2::Left, std::nullopt, 3, 2};
  const auto resolved = resources.directional_sprite(resources.assets(), request);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path.str(), "sprites/hero/right/1.ans");
  EXPECT_EQ(resolved->transform, GlyphTransform::FlipX);

  const auto load = [&] {
    return resources.with_sprites([&](SpriteCache& sprites) {
      return sprites.get_transformed(resources.assets(), resolved->path.str(), resolved->transform);
    });
  };
  const auto frame = load();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame_rows(frame->buffer()), (std::vector<std::string>{"<─┘", ".中+"}));
  EXPECT_EQ(frame->cell(0, 0)->fg, nearest_indexed256(kOrange));
  EXPECT_EQ(frame->cell(1, 1)->bg, nearest_indexed256(kTeal));
  // The 256-colour variant was looked for before the truecolour file was reduced.
  EXPECT_EQ(files.read_paths[0], "sprites/hero/right/1.256.ans");
  EXPECT_EQ(files.read_paths[1], "sprites/hero/right/1.ans");

  const int reads = files.reads;
  EXPECT_EQ(load(), frame) << "the next frame shares the cached sprite";
  EXPECT_EQ(files.reads, reads);
}

}  // namespace
