/*
 * Compares lower-cased UTF-8 byte for byte with the expected text, over several scripts, a mapping
 * that yields two code points, and ill-formed input.
 */
#include <gtest/gtest.h>

#include <string>

#include "qartore/unicode/case.hpp"

TEST(Case, LowerCasesEveryScript) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"", ""},
      {"Gui.Button", "gui.button"},
      {"ÉCLAIR à la CRÈME", "éclair à la crème"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"ДОМ", "дом"},
      {"ß and ẞ", "ß and ß"},
      {"İ", "i\xCC\x87"},  // dotted capital I keeps its dot as a combining mark
      {"🐍 SNAKE", "🐍 snake"},
      {"ＡＢＣ", "ａｂｃ"},
  };
  for (const Case& c : cases) EXPECT_EQ(qartore::unicode::to_lower(c.text), c.lower) << c.text;
}

TEST(Case, BrokenBytesBecomeReplacementCharacters) {
  // 0xFF cannot occur in UTF-8, so it becomes U+FFFD while "A" is still lowered.
  EXPECT_EQ(qartore::unicode::to_lower("A\xFF"), "a\xEF\xBF\xBD");
}
