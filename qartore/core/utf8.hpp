// UTF-8 byte-level helpers shared by every module that checks or decodes text
// from outside (files, environment, documents). Segmentation and display
// widths live in the unicode module; this is only about well-formed bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qartore::core {

// Length of the well-formed sequence that starts at `pos`, or 0 when the bytes
// there are ill-formed (overlong forms, surrogates, values past U+10FFFF,
// truncated or stray continuation bytes). `pos` must be inside `text`.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Decodes the character that starts at `pos` and moves `pos` past it; none (and
// `pos` unchanged) at the end or for an ill-formed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// As next_code_point, but an ill-formed part (its longest valid beginning, at
// least one byte) reads as one U+FFFD, as `lossy_utf8` replaces it. `pos` must
// be inside `text`.
char32_t next_code_point_lossy(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// The text with each ill-formed part (its longest valid beginning, at least one
// byte) replaced by one U+FFFD.
std::string lossy_utf8(std::string_view text);

// The UTF-8 form of one scalar value, held by value (no allocation).
struct Utf8Char {
  char bytes[4] = {};
  std::size_t size = 0;
  // Bounded by the array so that the compiler, too, knows it is short.
  std::string_view view() const { return {bytes, size < sizeof bytes ? size : sizeof bytes}; }
};
Utf8Char encode_utf8(char32_t code_point);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace qartore::core
