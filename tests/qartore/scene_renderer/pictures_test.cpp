// Pictures of requests that show other nodes: tiles wrap both ways and never
// cut a wide glyph, viewports centre or clamp their window, transitions fall
// back to the picture there is.
#include "qartore/scene_renderer/pictures.hpp"

#include <gtest/gtest.h>

#include "tests/qartore/render/cell_printing.hpp"

namespace qartore::renderer {
namespace {

using render::Buffer;
using render::Cell;
using render::Color;
using render::frame_rows;
using render::picture;
using Rows = std::vector<std::string>;

constexpr Color red{200, 0, 0};
constexpr Color blue{0, 0, 200};

TEST(SampleTiled, RepeatsTheSourceFromAnyScroll) {
  Renderer r;
  const Buffer source = picture({"abcd", "efgh"});
  struct Case {
    std::int32_t width, height, sx, sy;
    Rows rows;
  };
  const Case cases[] = {
      {4, 1, -1, 0, {"dabc"}},
      {10, 3, 0, 0, {"abcdabcdab", "efghefghef", "abcdabcdab"}},
      {3, 2, 5, -1, {"fgh", "bcd"}},
      {2, 1, -9, 3, {"he"}},  // −9 ≡ 3 (mod 4), 3 ≡ 1 (mod 2)
      {0, -4, 2, 1, {"g"}},      // sizes below 1 become 1
      {3, 1, INT32_MIN, INT32_MAX, {"efg"}},
  };
  for (const Case& c : cases) {
    const SharedBuffer tile = r.sample_tiled(source, c.width, c.height, c.sx, c.sy);
    ASSERT_TRUE(tile);
    EXPECT_EQ(frame_rows(*tile), c.rows) << c.width << "x" << c.height << " at " << c.sx << "," << c.sy;
  }
}

TEST(SampleTiled, NeverCutsAWideGlyphAtTheRightEdge) {
  Renderer r;
  Buffer source = picture({"W.xW."});  // 中 + x 中 +, the wide glyphs red on blue
  ASSERT_TRUE(source.write_cell(0, 0, Cell::wide("中", red, blue, 0)));
  ASSERT_TRUE(source.write_cell(3, 0, Cell::wide("中", red, blue, 0)));
  // One column: the wide glyph's colours without its glyph.
  const SharedBuffer narrow = r.sample_tiled(source, 1, 1, 0, 0);
  EXPECT_EQ(narrow->row(0)[0], (Cell{render::Glyph(), red, blue, 0, {}}));
  // A tile that starts on a right half shows only its colours there; a wide
  // glyph in the last column loses its glyph; elsewhere pairs stay whole.
  const SharedBuffer shifted = r.sample_tiled(source, 4, 1, 1, 0);
  EXPECT_EQ(frame_rows(*shifted), Rows{".x中+"});
  EXPECT_EQ(shifted->row(0)[0].bg, blue);
  const SharedBuffer cut = r.sample_tiled(source, 3, 1, 2, 0);
  EXPECT_EQ(frame_rows(*cut), Rows{"x中+"});
  const SharedBuffer edge = r.sample_tiled(source, 4, 1, 0, 0);
  EXPECT_EQ(frame_rows(*edge), Rows{"中+x."});
  EXPECT_EQ(edge->row(0)[3].bg, blue);
}

TEST(SampleTiled, BuildsATileOncePerSourceVersionSizeAndScroll) {
  Renderer r;
  r.begin_frame();
  Buffer source = picture({"ab"});
  const SharedBuffer first = r.sample_tiled(source, 3, 1, 0, 0);
  EXPECT_EQ(r.sample_tiled(source, 3, 1, 0, 0), first);
  EXPECT_NE(r.sample_tiled(source, 3, 1, 1, 0), first);
  EXPECT_NE(r.sample_tiled(source, 4, 1, 0, 0), first);
  // The key holds the size as requested: 0 and 1 are two tiles of one picture.
  EXPECT_NE(r.sample_tiled(source, 0, 1, 0, 0), r.sample_tiled(source, 1, 1, 0, 0));
  ASSERT_TRUE(source.write_cell(0, 0, Cell::narrow("z", std::nullopt, std::nullopt, 0)));
  const SharedBuffer changed = r.sample_tiled(source, 3, 1, 0, 0);
  EXPECT_NE(changed, first);
  EXPECT_EQ(frame_rows(*changed), Rows{"zbz"});
  EXPECT_EQ(frame_rows(*first), Rows{"aba"});
}

TEST(SampleTiled, RefusedSizesAndEmptySourcesGiveNothing) {
  Renderer r;
  const Buffer source = picture({"ab"});
  EXPECT_FALSE(r.sample_tiled(source, 5000, 5000, 0, 0));
  Buffer gone = picture({"ab"});
  const Buffer taken = std::move(gone);
  EXPECT_FALSE(r.sample_tiled(gone, 2, 2, 0, 0));  // NOLINT: a moved-from buffer has no cells
  EXPECT_EQ(r.cache_sizes().tile, 0u);
}

TEST(ViewportSample, CentresSmallSourcesAndClampsLargeOnes) {
  const Buffer small = picture({"abc", "def", "ghi"});
  struct Case {
    const char* name;
    std::int32_t width, height;
    const Buffer* source;
    ViewportCamera camera;
    Rows rows;
  };
  const Buffer large = picture({"abcdefgh", "ijklmnop", "qrstuvwx", "yz012345"});
  const Case cases[] = {
      {"3x3 in 6x6 lands at (1, 1)", 6, 6, &small, {std::nullopt, {-1, -1}, {}, std::nullopt},
       {"......", ".abc..", ".def..", ".ghi..", "......", "......"}},
      {"centre of the source", 4, 2, &large, {std::nullopt, {-1, -1}, {}, std::nullopt}, {"klmn", "stuv"}},
      {"negative y alone centres both axes", 4, 2, &large, {std::nullopt, {0, -1}, {}, std::nullopt},
       {"klmn", "stuv"}},
      {"a target, moved by the offset", 2, 2, &large, {std::nullopt, {2, 1}, {1, 1}, std::nullopt}, {"kl", "st"}},
      {"clamped at the top left", 3, 2, &large, {std::nullopt, {0, 0}, {}, std::nullopt}, {"abc", "ijk"}},
      {"clamped at the bottom right", 3, 2, &large, {std::nullopt, {50, 50}, {}, std::nullopt}, {"vwx", "345"}},
      {"the context's point wins", 2, 1, &large, {core::Vec2f{7, 0}, {0, 0}, {}, std::nullopt}, {"gh"}},
      {"halves round away from zero", 2, 1, &large, {std::nullopt, {2.5f, 0}, {}, std::nullopt}, {"cd"}},
      {"not a number reads as 0", 2, 1, &large, {core::Vec2f{NAN, NAN}, {}, {}, std::nullopt}, {"ab"}},
      {"sizes below 1 become 1", 0, -3, &small, {std::nullopt, {-1, -1}, {}, std::nullopt}, {"e"}},
  };
  for (const Case& c : cases) {
    const auto out = render_viewport_sample(c.width, c.height, *c.source, c.camera);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(frame_rows(*out), c.rows) << c.name;
  }
}

TEST(ViewportSample, BackgroundFillsAroundTheSource) {
  const auto out = render_viewport_sample(4, 1, picture({"ab"}), ViewportCamera{std::nullopt, {-1, -1}, {}, blue});
  ASSERT_TRUE(out);
  EXPECT_EQ(frame_rows(*out), Rows{" ab "});
  for (const Cell& cell : out->row(0)) EXPECT_EQ(cell.bg, blue);
  EXPECT_EQ(out->row(0)[0], Cell::narrow(" ", std::nullopt, blue, 0));
  EXPECT_FALSE(render_viewport_sample(5000, 5000, picture({"ab"}), ViewportCamera{}));
}

TEST(TransitionPicture, ShowsWhatThereIs) {
  const SharedBuffer from = std::make_shared<const Buffer>(picture({"aaaa"}));
  const SharedBuffer to = std::make_shared<const Buffer>(picture({"bbbbbb"}));
  TransitionLayer layer;
  layer.style = render::TransitionStyle::Builtin::SlideLeft;
  layer.progress = 0.5f;

  EXPECT_EQ(transition_picture(layer, from, to), to);  // inactive: `to` alone
  EXPECT_EQ(transition_picture(layer, from, nullptr), nullptr);

  layer.active = true;
  const SharedBuffer mixed = transition_picture(layer, from, to);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(frame_rows(*mixed), Rows{"aabb"});  // 14 of 28 steps: an offset of round(4 × 14 / 27) = 2
  EXPECT_EQ(transition_picture(layer, from, nullptr), from);
  EXPECT_EQ(transition_picture(layer, nullptr, to), to);
  EXPECT_EQ(transition_picture(layer, nullptr, nullptr), nullptr);
  layer.progress = 7.0f;  // clamped: the last frame
  EXPECT_EQ(frame_rows(*transition_picture(layer, from, to)), Rows{"bbbb"});
}

}  // namespace
}  // namespace qartore::renderer
