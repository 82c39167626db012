/*
 * Exercises the bubble helpers with small hand-computed cases, from choosing a tail set to drawing
 * the tail. A bubble size and a target point give an attachment (a border cell plus a side), and
 * `speech_tail` turns such an attachment into a small buffer with its own origin. The tail's shape
 * is compared as octant masks, which `masks` recovers from the drawn glyphs. The JSON cases cover
 * accepted and refused preset texts.
 */
#include <gtest/gtest.h>

#include "qartore/core/utf8.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_pointer.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

using gui::TailSide;

TEST(BubbleCatalog, ResolvesAliasesOnceAndFallsBackToTheDefault) {
  gui::BubbleCatalog catalog;
  catalog.default_set = "speech";
  // Subscripting alone inserts an empty set; `resolve` needs only the key here.
  catalog.sets["speech"];
  catalog.sets["cloud"];
  catalog.aliases = {{"default", "speech"}, {"puff", "cloud"}, {"chain", "puff"}};
  // One alias step is taken and its result must be a real set. "chain" gives "puff", which is
  // itself just an alias, so the answer is "speech", not "cloud".
  for (const auto& [name, set] : std::vector<std::pair<std::string, std::string>>{
           {"", "speech"}, {"nothing", "speech"}, {"default", "speech"}, {"cloud", "cloud"}, {"puff", "cloud"},
           {"chain", "speech"}}) {
    EXPECT_EQ(catalog.resolve(name), set) << name;
  }
}

TEST(TailAttachment, SideAndAttachPoint) {
  struct Case {
    core::Vec2i target;
    std::optional<gui::TailAttachment> attachment;
  };
  // The box covers columns 0 to 9 and rows 0 to 3. With the target 3 rows above, 6 columns past
  // the right edge still gives Top and 7 gives Right. A target inside has no attachment.
  const Case cases[] = {
      {{4, -3}, gui::TailAttachment{{4, 0}, TailSide::Top}},
      {{16, -3}, gui::TailAttachment{{9, 0}, TailSide::Right}},
      {{15, -3}, gui::TailAttachment{{9, 0}, TailSide::Top}},
      {{-1, 2}, gui::TailAttachment{{0, 2}, TailSide::Left}},
      {{5, 4}, gui::TailAttachment{{5, 3}, TailSide::Bottom}},
      {{3, 2}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::tail_attachment(10, 4, c.target.x, c.target.y), c.attachment);
  EXPECT_EQ(gui::tail_attachment(0, 4, 5, 9), std::nullopt);
}

// Inverts `octant_glyph` by trying all 256 masks on each cell. A cell without text, or with a
// glyph outside the table, gives 0, the same as a blank.
std::vector<std::uint8_t> masks(const render::Buffer& buffer) {
  std::vector<std::uint8_t> out;
  for (const render::Cell& cell : buffer.cells()) {
    std::uint8_t mask = 0;
    for (std::uint32_t m = 0; m < 256; ++m) {
      const core::Utf8Char glyph = core::encode_utf8(gui::octant_glyph(static_cast<std::uint8_t>(m)));
      if (cell.glyph.has_text() && cell.glyph.text() == glyph.view()) mask = static_cast<std::uint8_t>(m);
    }
    out.push_back(mask);
  }
  return out;
}

TEST(SpeechTail, TwentyByFivePointsDown) {
  const Color fill{253, 253, 252};
  const auto tail = gui::speech_tail(20, 5, 10, 9, {{10, 4}, TailSide::Bottom}, fill);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->origin, (core::Vec2i{9, 4}));
  ASSERT_EQ(tail->buffer->size(), (core::Size2i{3, 3}));
  // Read as three rows of three: 128, 192, 64 are dots along the bottom edge of bubble row 4, and
  // 2, 255, 1 narrow around the full middle cell below it.
  EXPECT_EQ(masks(*tail->buffer), (std::vector<std::uint8_t>{128, 192, 64, 2, 255, 1, 0, 0, 0}));
  EXPECT_EQ(tail->buffer->get(1, 0)->bg, fill);
  EXPECT_EQ(tail->buffer->get(1, 1)->bg, std::nullopt);
  EXPECT_EQ(tail->buffer->get(1, 1)->fg, fill);
}

TEST(SpeechTail, EdgeCases) {
  const Color c{1, 2, 3};
  EXPECT_FALSE(gui::speech_tail(6, 3, 0, 1, {{0, 1}, TailSide::Left}, c));  // the target's centre on the base
  const auto narrow = gui::speech_tail(1, 3, 0, -4, {{0, 0}, TailSide::Top}, c);
  ASSERT_TRUE(narrow);
  // A tail on column 0 of a one-column bubble starts one column left of it, so origins may be
  // negative.
  EXPECT_EQ(narrow->origin.x, -1);
  const auto flat = gui::speech_tail(6, 1, -5, 0, {{0, 0}, TailSide::Left}, c);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->origin.y, 0);
}

TEST(OctantGlyphs, TellingMasks) {
  // The rows pin the bit order: 5 is 1 + 4, the upper left quarter, so bits run left then right,
  // row by row from the top.
  const std::pair<std::uint8_t, char32_t> rows[] = {{0, U' '},       {1, 0x1CEA8}, {3, 0x1FB82}, {4, 0x1CD00},
                                                    {5, 0x2598},     {15, 0x2580}, {85, 0x258C}, {170, 0x2590},
                                                    {240, 0x2584},   {255, 0x2588}};
  for (const auto& [mask, glyph] : rows) EXPECT_EQ(gui::octant_glyph(mask), glyph) << int(mask);
}

TEST(BubbleTailPresets, ReadsBothFormsAndRefusesBadAnchors) {
  // "left" appears twice under "directions" and the later entry wins, while a repeated "node_type"
  // is refused below.
  const auto presets = gui::BubbleTailPresets::from_json(R"({
    "speech": {"node_type": "gui.bubble_pointer"},
    "cloud": {"node_type": "sprite.node", "directions": {
      "left": {"path": "a.ans", "anchor": [5, 2], "comment": "skipped"},
      "up": ["b.ans", [1, 2]], "left": {"path": "c.ans", "anchor": [5, 2]}}}
  } )");
  ASSERT_TRUE(presets) << presets.error().message();
  EXPECT_TRUE(presets->sets.at("speech").directions.empty());
  EXPECT_EQ(presets->sets.at("cloud").directions.at("left"), (gui::SpriteTailDefault{"c.ans", {5, 2}}));
  EXPECT_EQ(presets->sets.at("cloud").directions.at("up"), (gui::SpriteTailDefault{"b.ans", {1, 2}}));
  for (const std::string_view bad : {
           R"({"speech": {}})",
           R"({"c": {"node_type": "n", "directions": {"up": {"path": "p", "anchor": [5]}}}})",
           R"({"c": {"node_type": "n", "directions": {"up": {"path": "p", "anchor": {"x": 5, "y": 2}}}}})",
           R"({"c": {"node_type": "n", "directions": {"up": {"path": "p", "anchor": [5, 2, 0]}}}})",
           R"({"c": {"node_type": "n", "node_type": "m"}})",
           R"({"c": ["n", {}, 3]})",
           R"({} x)",
       }) {
    EXPECT_FALSE(gui::BubbleTailPresets::from_json(bad)) << bad;
  }
}

}  // namespace
}  // namespace gui_test
