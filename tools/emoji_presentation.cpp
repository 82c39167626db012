// Writes the window's emoji presentation list: the code points that show as
// emoji without a variation selector, as ascending inclusive ranges
// [first, last], one per line. The engine's own property table is the one
// source, so the window and the width measurement never disagree.
//
//   emoji_presentation <out.json>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qartore/unicode/width.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: emoji_presentation <out.json>\n");
    return 2;
  }
  std::vector<std::pair<char32_t, char32_t>> ranges;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!qartore::unicode::has_emoji_presentation(c)) continue;
    if (!ranges.empty() && ranges.back().second + 1 == c) {
      ranges.back().second = c;
    } else {
      ranges.emplace_back(c, c);
    }
  }
  std::string text = "[\n";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    text += fmt::format("  [{}, {}]{}\n", static_cast<std::uint32_t>(ranges[i].first),
                        static_cast<std::uint32_t>(ranges[i].second), i + 1 < ranges.size() ? "," : "");
  }
  text += "]\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) {
    std::fprintf(stderr, "emoji_presentation: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
