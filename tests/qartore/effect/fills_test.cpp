// The box, static and hole hooks: whole frames on small nodes, colours per cell.
#include <gtest/gtest.h>

#include "qartore/effect/fills.hpp"
#include "qartore/render/composition.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using effect::render_effect_box;
using effect::render_hole;
using effect::render_static;

// Writes grey levels in the form bg_rows prints, so that level 8 becomes "8,8,8" and the cells of
// a row are parted by one space. Levels must lie in 0 to 255, since the cast to eight bits would
// wrap others.
std::vector<std::string> grey_rows(const std::vector<std::vector<int>>& levels) {
  std::vector<std::string> rows;
  for (const auto& line : levels) {
    std::string row;
    for (int level : line) {
      if (!row.empty()) row += ' ';
      row += color_text(Color{static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                              static_cast<std::uint8_t>(level)});
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(EffectFills, NodesWithoutAreaDrawNothing) {
  EffectScene s;
  // No width, no height and a negative width each count as no area.
  for (const core::Box3i bounds : {box(0, 0, 0, 3), box(0, 0, 3, 0), box(0, 0, -2, 2)}) {
    for (const NodeTypeId& type : {effect::effect_box_type(), effect::effect_static_type(), effect::effect_hole_type()}) {
      const SceneNode& node = s.node(s.add(type, bounds));
      // The hook comes from the registration and is not called by name, so this also shows that
      // all three types are registered with one.
      const auto hook = *s.registry.node_type(type)->render;
      EXPECT_FALSE(hook(node, at_time(0.0f))) << type.as_str();
    }
  }
}

// Snow levels per cell, worked out apart from the code for nodes 2 and 3.
struct StaticCase {
  const char* name;
  // Picks node 3 in place of node 2; both have the same size, so a difference in the snow comes
  // from the node's id.
  bool second_node;
  float time;
  float noise;
  std::vector<std::vector<int>> levels;
};

// Time counts in whole thirtieths of a second: 0.03 s is 0.9 of one and still frame 0, while 0.5 s
// is frame 15. The noise share decides which cells are noisy, not how bright they are: at 0.5 the
// cell of level 110 keeps it, and the one of level 69 falls to the quiet level 8.
const StaticCase static_cases[] = {
    {"node 2 at t 0", false, 0.0f, 1.0f, {{69, 110, 187, 213, 159}, {88, 94, 219, 62, 139}}},
    {"node 2 at the same thirtieth", false, 0.03f, 1.0f, {{69, 110, 187, 213, 159}, {88, 94, 219, 62, 139}}},
    {"node 2 at t 0.5", false, 0.5f, 1.0f, {{84, 183, 50, 123, 165}, {133, 197, 53, 187, 65}}},
    {"node 3 at t 0", true, 0.0f, 1.0f, {{70, 35, 197, 113, 80}, {177, 188, 56, 60, 58}}},
    {"half the cells noisy", false, 0.0f, 0.5f, {{8, 110, 8, 213, 8}, {88, 8, 8, 8, 139}}},
    {"noise above 1 counts as 1", false, 0.0f, 7.0f, {{69, 110, 187, 213, 159}, {88, 94, 219, 62, 139}}},
    {"noise 0", false, 0.0f, 0.0f, {{8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}}},
    {"negative noise counts as 0", false, 0.0f, -1.0f, {{8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}}},
    {"negative time counts as frame 0", false, -3.0f, 1.0f, {{69, 110, 187, 213, 159}, {88, 94, 219, 62, 139}}},
};

TEST(EffectFills, StaticSnowPerNodeAndThirtiethOfASecond) {
  for (const StaticCase& c : static_cases) {
    SCOPED_TRACE(c.name);
    EffectScene s;
    const NodeId first = s.add(effect::effect_static_type(), box(0, 0, 5, 2));
    const NodeId second = s.add(effect::effect_static_type(), box(0, 0, 5, 2));
    // The levels in the table belong to ids 2 and 3. If the scene came to hold another number of
    // nodes beforehand, the snow would differ for that reason alone, so the test stops here first.
    ASSERT_EQ(first.value, 2u);
    const NodeId id = c.second_node ? second : first;
    s.set(id, effect::attr_effect_noise(), AttributeValue(c.noise));
    const auto layer = render_static(s.node(id), at_time(c.time));
    ASSERT_TRUE(layer);
    // The glyphs are blanks without a foreground, which leaves the snow to the background colours
    // alone.
    EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{"     ", "     "}));
    EXPECT_EQ(fg_rows(*layer->buffer), (std::vector<std::string>{"- - - - -", "- - - - -"}));
    EXPECT_EQ(bg_rows(*layer->buffer), grey_rows(c.levels));
    EXPECT_EQ(layer->material, render::Material{});
  }
}

TEST(EffectFills, StaticIsSwitchedOffOnlyByAStoredFalse) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_static_type(), box(0, 0, 2, 1));
  s.set(id, effect::attr_effect_active(), AttributeValue(false));
  EXPECT_FALSE(render_static(s.node(id), at_time(0.0f)));
  // The attribute is declared Bool, so another kind can only come from a node
  // whose type declares it otherwise: a plain node holding nothing counts as on.
  const NodeId bare = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 2, 1));
  EXPECT_TRUE(render_static(s.node(bare), at_time(0.0f)));
}

// A cell holds two pixels, one above the other, so 10 by 5 cells make a circle 10 pixels across.
// In cell {1, 0} the upper pixel's centre lies 3.5 across and 4.5 up from the middle, outside
// radius 5, and the lower one's 3.5 and 3.5, just inside: hence the lower half block.
TEST(EffectFills, HoleIsAnEllipseTouchingEachEdge) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_hole_type(), box(0, 0, 10, 5));
  s.set(id, effect::attr_effect_fg(), AttributeValue(render::OptionalColor(Color{1, 2, 3})));
  const auto layer = render_hole(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{
                                                    ".▄▄    ▄▄.",
                                                    "▄        ▄",
                                                    "          ",
                                                    "▀        ▀",
                                                    ".▀▀    ▀▀.",
                                                }));
  // A half-filled cell carries the fill as its foreground, under a half block; a full cell is a
  // blank with the fill as its background.
  const render::Cell& half = layer->buffer->index({1, 0});
  EXPECT_EQ(half.fg, (Color{1, 2, 3}));
  EXPECT_EQ(layer->buffer->index({4, 2}).bg, (Color{1, 2, 3}));
  EXPECT_EQ(layer->material, render::Material{});
}

TEST(EffectFills, AOneCellHoleFillsBothPixelsAndNoneFillsBlack) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_hole_type(), box(0, 0, 1, 1));
  // This stores a colour value that holds no colour, which is not the same as leaving the
  // attribute at its declared default; the fill is black all the same.
  s.set(id, effect::attr_effect_fg(), AttributeValue(render::OptionalColor{}));
  const auto layer = render_hole(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(render::frame_rows(*layer->buffer), std::vector<std::string>{" "});
  EXPECT_EQ(bg_rows(*layer->buffer), std::vector<std::string>{"0,0,0"});
}

TEST(EffectFills, BoxDesaturatesTheBackdropThroughItsMaterial) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_box_type(), box(0, 0, 2, 1));
  s.set(id, effect::attr_effect_fg(), AttributeValue(render::OptionalColor(Color{255, 255, 255})));
  const auto layer = render_effect_box(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  // The layer itself shows no glyphs. The effect lies in the material, which works on the cells
  // already in the frame once the composition is resolved.
  EXPECT_EQ(render::frame_rows(*layer->buffer), std::vector<std::string>{".."});
  EXPECT_EQ(layer->material.kind, render::MaterialKind::Desaturate);
  EXPECT_EQ(layer->material.depth_mode, render::DepthMode::Always);
  EXPECT_FALSE(layer->material.write_depth);

  // The frame is one cell wider than the box, so the third cell shows that nothing beyond the
  // layer changes.
  render::Buffer frame = render::picture({"abc"});
  for (std::int32_t x = 0; x < 3; ++x) {
    render::CellWrite paint;
    paint.fg = render::ColorWrite::set({200, 100, 0});
    paint.bg = render::ColorWrite::set({0, 0, 255});
    ASSERT_TRUE(frame.apply_write(x, 0, paint));
  }
  render::Composition composition;
  composition.push({layer->src, {0, 0}, *layer->buffer, {}, layer->material, std::nullopt});
  composition.resolve(frame);
  EXPECT_EQ(render::frame_rows(frame), std::vector<std::string>{"abc"});
  // Grey of (200, 100, 0) is 119; the box has no background, so that stays.
  EXPECT_EQ(fg_rows(frame), std::vector<std::string>{"119,119,119 119,119,119 200,100,0"});
  EXPECT_EQ(bg_rows(frame), std::vector<std::string>{"0,0,255 0,0,255 0,0,255"});
}

TEST(EffectFills, BoxTakesItsMaterialAndDepthModeFromItsAttributes) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_box_type(), box(0, 0, 1, 1));
  // Both values differ from the declared defaults, Desaturate and Always, so a hook that ignored
  // the attributes would fail. Depth stays unwritten here too.
  s.set(id, effect::attr_effect_material(), AttributeValue(render::MaterialKind::Invert));
  s.set(id, effect::attr_effect_depth_mode(), AttributeValue(render::DepthMode::Equal));
  const auto layer = render_effect_box(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->material.kind, render::MaterialKind::Invert);
  EXPECT_EQ(layer->material.depth_mode, render::DepthMode::Equal);
  EXPECT_FALSE(layer->material.write_depth);
}

}  // namespace
}  // namespace effect_test
