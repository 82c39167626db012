// The tiles pattern and its period, the tiler's request and sources.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "qartore/effect/tiles.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using effect::TilePattern;

// The order matters: palette_rows writes a cell of the first colour as A and of the fourth as D.
const std::vector<Color> default_palette{{79, 36, 20}, {107, 47, 23}, {91, 53, 29}, {122, 59, 29}};

// The node is 1 by 1, yet the layer is 16 by 16, so its size comes from tile and palette and not
// from the node's box. A cell's band is (x + y) / 4, rounded down, modulo 4: at (13, 1) that is 14
// / 4 = 3, a D, and at (15, 1) it is 16 / 4 = 4, which wraps to A.
TEST(EffectTiles, TheDefaultPeriodIsSixteenSquareInDiagonalBandsOfFour) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_tiles_type(), box(3, 4, 1, 1));
  const auto layer = effect::render_tiles(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->buffer->size(), (core::Size2i{16, 16}));
  const auto rows = palette_rows(*layer->buffer, default_palette);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6), (std::vector<std::string>{
                                                                          "AAAABBBBCCCCDDDD",
                                                                          "AAABBBBCCCCDDDDA",
                                                                          "AABBBBCCCCDDDDAA",
                                                                          "ABBBBCCCCDDDDAAA",
                                                                          "BBBBCCCCDDDDAAAA",
                                                                          "BBBCCCCDDDDAAAAB",
                                                                      }));
  // The last row must lead back into row 0 when the period repeats. Its first cell has the sum 15,
  // still band 3, and the next has 16, band 0 again.
  EXPECT_EQ(rows[15], "DAAAABBBBCCCCDDD");
  const render::Cell& cell = layer->buffer->index({0, 0});
  EXPECT_EQ(cell, render::Cell::narrow(" ", Color{255, 255, 255}, default_palette[0], 0));
  EXPECT_EQ(layer->material, render::Material{});
  // The bounds keep the node's position (3, 4) but take their width and height from the layer,
  // with a depth of 1.
  EXPECT_EQ(effect::tiles_intrinsic_bounds(s.node(id), *layer), (core::Box3i{{3, 4, 0}, {16, 16, 1}}));
}

// The rows are the leading ones of the period only; the test cuts the picture down to as many
// before it compares.
struct PatternCase {
  const char* text;
  TilePattern pattern;
  std::vector<std::string> rows;
};

// Two colours on tiles 6 wide and 1 high keep the periods short. Checker adds the tile's column
// and row, so row 1 starts with B. Diagonal shifts by one cell a row: on row 1 the cells 0 to 4
// have sums up to 5 and are A, cells 5 to 10 are B, and cell 11 has the sum 12 and is A again.
// Pattern names are matched by exact case, and a name that does not match, the empty one included,
// means diagonal.
TEST(EffectTiles, PatternsAndTheirPeriods) {
  const std::vector<Color> two{{1, 0, 0}, {2, 0, 0}};
  const PatternCase cases[] = {
      {"horizontal", TilePattern::Horizontal, {"AAAAAA", "BBBBBB"}},
      {"vertical", TilePattern::Vertical, {"AAAAAABBBBBB"}},
      {"checker", TilePattern::Checker, {"AAAAAABBBBBB", "BBBBBBAAAAAA"}},
      {"diagonal", TilePattern::Diagonal, {"AAAAAABBBBBB", "AAAAABBBBBBA"}},
      {"Horizontal", TilePattern::Diagonal, {"AAAAAABBBBBB", "AAAAABBBBBBA"}},
      {"", TilePattern::Diagonal, {"AAAAAABBBBBB", "AAAAABBBBBBA"}},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.text);
    EffectScene s;
    const NodeId id = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
    s.set(id, effect::attr_effect_pattern(), AttributeValue::string(c.text));
    s.set(id, effect::attr_effect_palette(), colours(two));
    s.set(id, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{6, 1}));
    // The parsed pattern is checked apart from the picture, so a failure tells a misread name from
    // a wrong drawing.
    EXPECT_EQ(effect::pattern(s.node(id)), c.pattern);
    const auto layer = effect::render_tiles(s.node(id), at_time(0.0f));
    ASSERT_TRUE(layer);
    auto rows = palette_rows(*layer->buffer, two);
    // The size is cut and never grown: a period with more rows passes on its leading ones, while
    // one with too few stays short and fails the comparison.
    rows.resize(std::min(rows.size(), c.rows.size()));
    EXPECT_EQ(rows, c.rows);
  }
}

// The period is the whole buffer's size in cells, for the default tile and palette, whose period
// at rest is 16 by 16.
struct VelocityCase {
  const char* name;
  core::Vec2f velocity;
  core::Size2i period;
};

// Each velocity component is taken by magnitude and rounded up, then both are divided by their
// greatest common divisor, and the quotients multiply the width and height. For (4, 6) the divisor
// is 2, leaving 2 and 3, so 16 by 16 becomes 32 by 48. If either component is still below 1 after
// rounding, the period stays as it is.
TEST(EffectTiles, VelocityWidensThePeriodToWhereItsStepsMeetAgain) {
  const VelocityCase cases[] = {
      {"still", {0.0f, 0.0f}, {16, 16}},
      {"(2, 1) doubles the width", {2.0f, 1.0f}, {32, 16}},
      {"(1, 3) triples the height", {1.0f, 3.0f}, {16, 48}},
      {"(-2, 1) counts the magnitude", {-2.0f, 1.0f}, {32, 16}},
      {"(3, 3) leaves it", {3.0f, 3.0f}, {16, 16}},
      {"(0.5, 0.5) rounds up to (1, 1)", {0.5f, 0.5f}, {16, 16}},
      {"(1.5, 1) rounds up to (2, 1)", {1.5f, 1.0f}, {32, 16}},
      {"(4, 6) divides by their divisor 2", {4.0f, 6.0f}, {32, 48}},
      {"(2, 0) leaves it: one component is below 1", {2.0f, 0.0f}, {16, 16}},
      {"NaN counts as 0", {std::numeric_limits<float>::quiet_NaN(), 2.0f}, {16, 16}},
  };
  for (const VelocityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EffectScene s;
    const NodeId id = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
    s.set(id, effect::attr_effect_tile_velocity(), AttributeValue(c.velocity));
    // Time is 0 here, so the wider period depends on the velocity itself and not on how far the
    // pattern has moved.
    const auto layer = effect::render_tiles(s.node(id), at_time(0.0f));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->buffer->size(), c.period);
  }
}

// No colours count as one band. The diagonal period is then 3 by 3, from the tile's width of 3;
// its height of 2 does not show in the result.
TEST(EffectTiles, AnEmptyPaletteGivesABlankPeriodOfOneBand) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
  s.set(id, effect::attr_effect_palette(), colours({}));
  s.set(id, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{3, 2}));
  const auto layer = effect::render_tiles(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{"...", "...", "..."}));
}

// An oversized period must end in an empty result, not in a huge allocation or an overflowed size.
// With four default colours a tile 100000 wide needs a diagonal 400000 cells a side, and the
// largest 32-bit width times four no longer fits 32 bits. Velocities multiply the period the same
// way, and an infinite one has no whole number to round to.
TEST(EffectTiles, AbsurdSizesAndVelocitiesGiveNoLayer) {
  const std::pair<core::Size2i, core::Vec2f> cases[] = {
      {{100000, 100000}, {0.0f, 0.0f}},
      {{std::numeric_limits<std::int32_t>::max(), 1}, {0.0f, 0.0f}},
      {{4, 4}, {1.0e9f, 1.0f}},
      {{4, 4}, {std::numeric_limits<float>::infinity(), 1.0f}},
  };
  for (const auto& [size, velocity] : cases) {
    EffectScene s;
    const NodeId id = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
    s.set(id, effect::attr_effect_tile_size(), AttributeValue(size));
    s.set(id, effect::attr_effect_tile_velocity(), AttributeValue(velocity));
    EXPECT_FALSE(effect::render_tiles(s.node(id), at_time(0.0f))) << size.width << " " << velocity.x;
  }
}

// The viewport's 7 by 3 is the tiler's own box, not the 1 by 1 of its source. The scroll is
// floored and not cut towards zero, so -1.5 becomes -2 where truncation would give -1.
TEST(EffectTiler, RequestsATiledViewportOfItsSourceScrolledByFlooredVelocity) {
  EffectScene s;
  const NodeId source = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
  s.name(source, "grass");
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 7, 3));
  s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("grass"));
  s.set(tiler, effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{-1.5f, 2.0f}));
  s.set(tiler, effect::attr_effect_depth_mode(), AttributeValue(render::DepthMode::LessOrEqual));
  const auto request = effect::render_tiler(s.scene, tiler, at_time(1.0f));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->source.value,
            (renderer::LayerSource{renderer::LayerSource::TiledViewport{source, 7, 3, {-2, 2}}}.value));
  // Only the depth mode was set on the node; the kind and the depth writing are what a tiler's
  // request has without being told.
  EXPECT_EQ(request->material.kind, render::MaterialKind::Normal);
  EXPECT_EQ(request->material.depth_mode, render::DepthMode::LessOrEqual);
  EXPECT_TRUE(request->material.write_depth);
  EXPECT_EQ(effect::tiler_render_sources(s.scene, tiler), std::vector<NodeId>{source});
}

// What the tiler keeps of its node answers as a fresh read of a copy of the
// scene after each change of the node, of names and of the tree.
TEST(EffectTiler, KeptReadsAnswerAsFreshOnesAfterEveryChange) {
  EffectScene s;
  const NodeId grass = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1));
  s.name(grass, "grass");
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 7, 3));
  s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("grass"));
  // The changes pile up, so their order matters: once the source is called "hay", "grass" finds
  // nobody, then it finds the new node, and naming "hay" leads back to the first one, which the
  // last step removes. An ASSERT inside a lambda leaves the lambda only, not the test.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"velocity", [&] { s.set(tiler, effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{2.5f, -1.0f})); }},
      {"depth", [&] { s.set(tiler, effect::attr_effect_depth_mode(), AttributeValue(render::DepthMode::GreaterOrEqual)); }},
      {"size", [&] { s.scene.node_mut(tiler)->set_bounds(box(0, 0, 5, 2)); }},
      {"source renamed away", [&] { s.name(grass, "hay"); }},
      {"another takes its name", [&] { s.name(s.add(effect::effect_tiles_type(), box(0, 0, 1, 1)), "grass"); }},
      {"source named again", [&] { s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("hay")); }},
      {"source removed", [&] { ASSERT_TRUE(s.scene.remove_node_subtree(grass).has_value()); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    // The copy is made anew after each change. One made before the loop would miss the change and
    // would already have been read.
    const Scene fresh = s.scene;
    // Two times are asked for so that a kept read cannot freeze the part of the request that moves
    // with time.
    for (const float t : {0.0f, 1.5f}) {
      EXPECT_EQ(request_parts(effect::render_tiler(s.scene, tiler, at_time(t))),
                request_parts(effect::render_tiler(fresh, tiler, at_time(t))))
          << what << " " << t;
    }
    EXPECT_EQ(effect::tiler_render_sources(s.scene, tiler), effect::tiler_render_sources(fresh, tiler)) << what;
  }
}

// The tree is root, parent, tiler, child. Drawing the tiler itself or a node above it would bring
// the tiler into its own picture; a node below it is refused as well. The sources must be empty
// whenever there is no request, so that both hooks agree on what the tiler depends on.
TEST(EffectTiler, ASourceThatIsItselfItsKinOrMissingGivesNothing) {
  EffectScene s;
  const NodeId parent = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 4));
  s.name(parent, "parent");
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 4, 4), parent);
  s.name(tiler, "self");
  const NodeId child = *s.scene.add_node(tiler, {}, box(0, 0, 1, 1));
  s.name(child, "child");
  for (const char* name : {"", "self", "parent", "child", "nobody"}) {
    s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name(name));
    EXPECT_FALSE(effect::render_tiler(s.scene, tiler, at_time(0.0f))) << name;
    EXPECT_TRUE(effect::tiler_render_sources(s.scene, tiler).empty()) << name;
  }
  // No node of this small scene has the id 99, so both hooks must take an unknown id without
  // failing.
  EXPECT_FALSE(effect::render_tiler(s.scene, NodeId{99}, at_time(0.0f)));
  EXPECT_TRUE(effect::tiler_render_sources(s.scene, NodeId{99}).empty());
}

}  // namespace
}  // namespace effect_test
