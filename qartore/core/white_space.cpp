/*
 * Tests for white space and trims or splits text at it. Both walks decode with next_code_point and
 * step one byte over anything ill-formed, which counts as text. Their results are views into the
 * caller's text, which must outlive them.
 */
#include "qartore/core/white_space.hpp"

#include "qartore/core/utf8.hpp"

namespace qartore::core {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // begin at the text's size means no text was met yet; blank input leaves it there with end at 0.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    // A bad byte is kept as text: it is no white space.
    if (!c) pos = start + 1;
    if (c && is_white_space(*c)) continue;
    if (begin == text.size()) begin = start;
    // Moves past every non-space character, so the last one decides: " ab " ends with begin 1 and
    // end 3.
    end = pos;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  // The text's size stands for "no word open"; the first non-space character replaces it with its
  // own offset.
  std::size_t word = text.size();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    if (!c) pos = start + 1;
    const bool space = c && is_white_space(*c);
    if (space && word < start) words.push_back(text.substr(word, start - word));
    if (space) word = text.size();
    else if (word == text.size()) word = start;
  }
  if (word < text.size()) words.push_back(text.substr(word));
  return words;
}

}  // namespace qartore::core
