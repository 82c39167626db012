// Trimming and splitting at Unicode white space.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "qartore/core/white_space.hpp"

namespace qartore::core {
namespace {

using Words = std::vector<std::string_view>;

TEST(WhiteSpace, SplitsAtRunsOfAnyWhiteSpace) {
  struct Case {
    const char* name;
    std::string_view text;
    Words words;
  };
  // U+00A0 and U+3000 take two and three bytes in UTF-8, so splitting has to work on whole
  // characters. The byte 0xff begins no valid character and stays in the result unchanged, as a
  // word of its own here.
  const std::vector<Case> cases{
      {"empty", "", {}},
      {"blank", " \t\n ", {}},
      {"one word", "host.play", {"host.play"}},
      {"padded", "  a  b\tc\n", {"a", "b", "c"}},
      {"no-break and ideographic spaces", "a\u00a0b\u3000c", {"a", "b", "c"}},
      {"a bad byte is text", "a \xff b", {"a", "\xff", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_white_space(c.text), c.words) << c.name;
  EXPECT_EQ(trim_white_space("\u3000 name \t"), "name");
}

}  // namespace
}  // namespace qartore::core
