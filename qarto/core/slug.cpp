/*
 * Walks a text one code point at a time and builds its lowercase slug, writing the filler's UTF-8
 * bytes for whatever is not an ASCII letter or digit.
 */
#include "qarto/core/slug.hpp"

#include "qartore/core/utf8.hpp"

namespace qarto::core {

std::string ascii_slug(std::string_view text, char32_t filler) {
  const qartore::core::Utf8Char fill = qartore::core::encode_utf8(filler);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto c = qartore::core::next_code_point(text, pos);
    // A failed decode moves on exactly one byte, so the loop always advances and each such step
    // gives one filler.
    if (!c) pos = start + 1;
    if (c && *c >= 'A' && *c <= 'Z') {
      out += static_cast<char>(*c - 'A' + 'a');
    } else if (c && ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) {
      out += static_cast<char>(*c);
    } else {
      out += fill.view();
    }
  }
  return out;
}

}  // namespace qarto::core
