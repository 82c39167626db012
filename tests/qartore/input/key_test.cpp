// Key names as scene events carry them, and the UTF-8 form of characters.
#include <gtest/gtest.h>

#include "qartore/input/key.hpp"

namespace {

using qartore::input::KeyName;

// Named keys become lower case with underscores and function keys an f with their number, while
// other names pass through unchanged, capitals included.
TEST(KeyName, SceneNames) {
  const struct {
    KeyName key;
    const char* name;
  } cases[] = {
      {KeyName::Code::Escape, "escape"},      {KeyName::Code::Enter, "enter"},
      {KeyName::Code::BackTab, "backtab"},    {KeyName::Code::Left, "left"},
      {KeyName::Code::Down, "down"},          {KeyName::Code::PageUp, "page_up"},
      {KeyName::Code::PageDown, "page_down"}, {KeyName::function(10), "f10"},
      {KeyName::function(1), "f1"},           {KeyName::other("CapsLock"), "CapsLock"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key.as_scene_name(), c.name);
  // The debug form is separate from the scene name: the same key is F(10) here and f10 above.
  EXPECT_EQ(qartore::core::debug(KeyName::function(10)), "F(10)");
  EXPECT_EQ(qartore::core::debug(qartore::input::KeyCode::named(KeyName::Code::PageUp)), "Named(PageUp)");
}

// The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800. For
// U+0080 the bits split into 00010 and 000000, which gives C2 80.
TEST(KeyCode, CharactersAsUtf8) {
  using qartore::input::utf8_text;
  EXPECT_EQ(utf8_text(U'a'), "a");
  EXPECT_EQ(utf8_text(0x7F), "\x7F");
  EXPECT_EQ(utf8_text(0x80), "\xC2\x80");
  EXPECT_EQ(utf8_text(U'é'), "\xC3\xA9");
  EXPECT_EQ(utf8_text(0x7FF), "\xDF\xBF");
  EXPECT_EQ(utf8_text(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(utf8_text(0xFFFF), "\xEF\xBF\xBF");
  EXPECT_EQ(utf8_text(0x1F40D), "\xF0\x9F\x90\x8D");
  // No scalar value: written as U+FFFD rather than as ill-formed bytes.
  EXPECT_EQ(utf8_text(0xD800), "\xEF\xBF\xBD");
  // One past the last code point, 0x10FFFF.
  EXPECT_EQ(utf8_text(0x110000), "\xEF\xBF\xBD");
  EXPECT_EQ(qartore::core::debug(qartore::input::KeyCode::character(U'é')), "Char(\"é\")");
}

}  // namespace
