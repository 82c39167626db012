// The scrolly's banner: plain text tiled across and down, scrolled by time,
// mirrored when facing left, and a figlet font named through the resources.
#include <gtest/gtest.h>

#include <limits>

#include "qartore/assets/file_store.hpp"
#include "qartore/effect/scrolly.hpp"
#include "qartore/text/font.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using effect::render_scrolly;

// One banner on a 7 by 2 node. The text moves left by speed times time columns, and rows holds the
// characters expected after that shift, one string per node row.
struct ScrollyCase {
  const char* name;
  const char* text;
  float speed;
  float time;
  const char* facing;
  std::vector<std::string> rows;
};

// Calls the effect's render function directly on a node, without a renderer. The text is one row
// high, so both rows of the node carry the same band.
TEST(EffectScrolly, PlainTextTiledAndScrolled) {
  // In the t 1 case the 2.5 column shift counts as 2, so column 0 shows the third letter, "c".
  // Speed -1 instead starts a copy at column 1, and the tail of the copy before it fills column 0.
  // Shifts of -2 and +1 agree modulo the width of 3, which is why both cases expect the same rows.
  const ScrollyCase cases[] = {
      {"t 0 starts at column 0, bands every row", "abc", 2.5f, 0.0f, "right", {"abcabca", "abcabca"}},
      {"t 1 starts at column -2", "abc", 2.5f, 1.0f, "right", {"cabcabc", "cabcabc"}},
      {"a negative speed moves right", "abc", -1.0f, 1.0f, "right", {"cabcabc", "cabcabc"}},
      {"a NaN speed keeps still", "abc", std::numeric_limits<float>::quiet_NaN(), 5.0f, "right",
       {"abcabca", "abcabca"}},
      // Both axes mirrored: "1<2" reads "Z>Ɩ", and it moves one column right.
      {"facing left mirrors and moves the other way", "1<2", 1.0f, 1.0f, "left", {"ƖZ>ƖZ>Ɩ", "ƖZ>ƖZ>Ɩ"}},
  };
  for (const ScrollyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case keeps attributes from carrying over to the next.
    EffectScene s;
    const NodeId id = s.add(effect::effect_scrolly_type(), box(0, 0, 7, 2));
    s.set(id, effect::attr_effect_text(), AttributeValue::string(c.text));
    s.set(id, effect::attr_effect_speed(), AttributeValue(c.speed));
    s.set(id, scene::attr_node_direction(), AttributeValue::string(c.facing));
    const auto layer = render_scrolly(s.node(id), at_time(c.time));
    ASSERT_TRUE(layer);
    EXPECT_EQ(render::frame_rows(*layer->buffer), c.rows);
    EXPECT_EQ(layer->material, render::Material{});
  }
}

TEST(EffectScrolly, ColoursComeFromTheAttributesAndTheBackgroundFillsTheNode) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_scrolly_type(), box(0, 0, 3, 1));
  s.set(id, effect::attr_effect_text(), AttributeValue::string("a"));
  s.set(id, effect::attr_effect_speed(), AttributeValue(0.0f));
  const auto layer = render_scrolly(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  // Neither colour has been set yet, so these are the defaults: yellow on dark blue.
  EXPECT_EQ(fg_rows(*layer->buffer), std::vector<std::string>{"255,255,0 255,255,0 255,255,0"});
  EXPECT_EQ(bg_rows(*layer->buffer), std::vector<std::string>{"0,0,128 0,0,128 0,0,128"});

  // An attribute set to no colour differs from one left unset: the foreground becomes white, while
  // the background is not painted at all.
  s.set(id, effect::attr_effect_fg(), AttributeValue(render::OptionalColor{}));
  s.set(id, effect::attr_effect_bg(), AttributeValue(render::OptionalColor{}));
  const auto bare = render_scrolly(s.node(id), at_time(0.0f));
  ASSERT_TRUE(bare);
  EXPECT_EQ(fg_rows(*bare->buffer), std::vector<std::string>{"255,255,255 255,255,255 255,255,255"});
  EXPECT_EQ(bg_rows(*bare->buffer), std::vector<std::string>{"- - -"});
}

TEST(EffectScrolly, AnEmptyTextIsABlankCanvasEvenWithABackground) {
  EffectScene s;
  // The text is left unset, so the default background, which would otherwise fill the node, must
  // not appear either.
  const NodeId id = s.add(effect::effect_scrolly_type(), box(0, 0, 3, 2));
  const auto layer = render_scrolly(s.node(id), at_time(1.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{"...", "..."}));
  EXPECT_EQ(bg_rows(*layer->buffer), (std::vector<std::string>{"- - -", "- - -"}));
  // A node of zero width gives no layer, unlike empty text, which still gives a blank one.
  EXPECT_FALSE(render_scrolly(s.node(s.add(effect::effect_scrolly_type(), box(0, 0, 0, 2))), at_time(0.0f)));
}

TEST(EffectScrolly, UnknownFontsAndMissingResourcesDrawPlainText) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_scrolly_type(), box(0, 0, 4, 1));
  s.set(id, effect::attr_effect_text(), AttributeValue::string("ab"));
  s.set(id, effect::attr_effect_font(), AttributeValue::string("future"));
  const auto resources = empty_resources();
  // The cast gives both list elements the same pointer type, which the braced list needs to deduce
  // its own. A null pointer and resources without the font must both fall back to plain text.
  for (resources::RenderResources* r : {static_cast<resources::RenderResources*>(nullptr), resources.get()}) {
    const auto layer = render_scrolly(s.node(id), at_time(0.0f, r));
    ASSERT_TRUE(layer);
    EXPECT_EQ(render::frame_rows(*layer->buffer), std::vector<std::string>{"abab"});
  }
}

TEST(EffectScrolly, AFigletFontNamedInTheResourcesRepeatsInBandsOfItsHeight) {
  // The expected picture is drawn through the same resources the scrolly gets, so the test does
  // not depend on the font's letter shapes.
  resources::RenderResources resources(
      std::make_unique<assets::FileAssetStore>(std::string(QARTO_SOURCE_DIR) + "/assets"),
      render::OutputColorMode::Truecolor);
  resources.insert_font("future", text::Font::asset(assets::AssetPath::unchecked("fonts/future.tlf")));
  text::TextStyle style;
  style.foreground = {255, 255, 0};
  style.background = Color{0, 0, 128};
  const auto drawn = resources.text(resources.font("future"), "Q", style);
  ASSERT_TRUE(drawn);
  // A drawing one row high could not tell the figlet font from the plain text fallback.
  ASSERT_GT(drawn->height(), 1);

  EffectScene s;
  // Two whole bands and the first row of a third: a font 3 rows high would give 7 rows, with row 6
  // repeating row 0.
  const std::int32_t height = drawn->height() * 2 + 1;
  const NodeId id = s.add(effect::effect_scrolly_type(), box(0, 0, drawn->width() * 2, height));
  s.set(id, effect::attr_effect_text(), AttributeValue::string("Q"));
  s.set(id, effect::attr_effect_font(), AttributeValue::string("future"));
  const auto layer = render_scrolly(s.node(id), at_time(0.0f, &resources));
  ASSERT_TRUE(layer);
  const auto text_rows = render::frame_rows(*drawn);
  const auto rows = render::frame_rows(*layer->buffer);
  for (std::int32_t y = 0; y < height; ++y) {
    // The node is two drawings wide and unscrolled, so each row is the matching font row twice
    // over.
    const std::string& line = text_rows[static_cast<std::size_t>(y % drawn->height())];
    EXPECT_EQ(rows[static_cast<std::size_t>(y)], line + line) << "row " << y;
  }
}

}  // namespace
}  // namespace effect_test
