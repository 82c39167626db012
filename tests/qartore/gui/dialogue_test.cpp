#include <gtest/gtest.h>

#include "qartore/gui/dialogue.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

using gui::dialogue_wrapped_line_count;

TEST(DialogueLineCount, CountsAsDrawn) {
  struct Case {
    std::string_view text;
    std::int32_t width;
    std::size_t lines;
  };
  const Case cases[] = {
      {"", 10, 0},      {"abc", 10, 1},       {"abc\n", 10, 2},        {"   ", 10, 0},
      {"a  b", 10, 1},  {"abcdefghij", 4, 3}, {"abcdefgh", 4, 2},      {"ab", 0, 2},
      {"ab", -3, 2},    {"abcdefgh\nx", 4, 3}, {"hello world", 8, 2},  {"a\n\nb", 10, 3},
      {"abc 中", 4, 2},  // the wide glyph cannot start in the last column
  };
  for (const Case& c : cases) EXPECT_EQ(dialogue_wrapped_line_count(c.text, c.width), c.lines) << c.text;
}

TEST(DialogueTiming, DurationAndFinished) {
  EXPECT_FLOAT_EQ(gui::dialogue_duration("hello", 10.0f), 0.5f);
  EXPECT_EQ(gui::dialogue_duration("hello", 0.0f), 0.0f);
  EXPECT_EQ(gui::dialogue_duration("hello", -3.0f), 0.0f);
  EXPECT_TRUE(gui::dialogue_finished("hello", 10.0f, 0.0f, 0.0f));
  EXPECT_FALSE(gui::dialogue_finished("hello", 10.0f, 1.0f, 1.2f));
  EXPECT_TRUE(gui::dialogue_finished("hello", 10.0f, 1.0f, 1.5f));
}

struct DialogueScene : GuiScene {
  std::shared_ptr<resources::RenderResources> resources = font_resources();

  NodeId dialogue(core::Size2i size, const std::string& words, float rate, float started_at) {
    const NodeId id = add(gui::dialogue_type(), {{0, 0, 0}, {size.width, size.height, 1}});
    text(id, words);
    set(id, gui::attr_dialogue_rate(), AttributeValue(rate));
    set(id, gui::attr_dialogue_started_at(), AttributeValue(started_at));
    return id;
  }
  std::vector<std::string> rows(NodeId id, float now) {
    const auto layer = gui::render_dialogue(*scene.node(id), context_with(resources.get(), now));
    return layer ? render::frame_rows(*layer->buffer) : std::vector<std::string>{};
  }
};

TEST(DialogueRender, TypesWrapsAndKeepsTheNewestLinesInView) {
  DialogueScene s;
  // Six glyphs after half a second at 12 a second: the word and the space after it.
  EXPECT_EQ(s.rows(s.dialogue({20, 1}, "hello world", 12.0f, 10.0f), 10.5f),
            (std::vector<std::string>{"hello .............."}));
  EXPECT_EQ(s.rows(s.dialogue({8, 2}, "hello world", 12.0f, 0.0f), 0.0f),
            (std::vector<std::string>{"hello...", "world..."}));
  EXPECT_EQ(s.rows(s.dialogue({4, 3}, "abcdefghij", 12.0f, 0.0f), 0.0f),
            (std::vector<std::string>{"abcd", "efgh", "ij.."}));
  // Five typed lines in three rows: lines 3 to 5.
  EXPECT_EQ(s.rows(s.dialogue({3, 3}, "aa bb cc dd ee", 12.0f, 0.0f), 0.0f),
            (std::vector<std::string>{"cc.", "dd.", "ee."}));
  // Four glyphs of a first line of ten: nothing of the later lines.
  EXPECT_EQ(s.rows(s.dialogue({10, 2}, "abcdefghij klm", 1.0f, 1.0f), 5.0f),
            (std::vector<std::string>{"abcd......", ".........."}));
  // Started with no rate: the whole text, as the toaster's finished check says.
  EXPECT_EQ(s.rows(s.dialogue({5, 1}, "hi", 0.0f, 3.0f), 3.0f), (std::vector<std::string>{"hi..."}));
}

TEST(DialogueRender, TypesWithoutFocus) {
  const auto registration = gui::dialogue_registration();
  EXPECT_TRUE(registration.default_sensitivity.time);
  EXPECT_FALSE(registration.default_sensitivity.time_when_focused);
}

}  // namespace
}  // namespace gui_test
