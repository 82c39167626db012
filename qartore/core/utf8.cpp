/*
 * Checks, decodes, repairs and writes UTF-8. utf8_step holds the rules for well-formed bytes, and
 * the reading functions all reach it, directly or through utf8_sequence_length, so they agree on
 * what is valid. Positions are byte offsets that move by whole sequences, or by the skipped length
 * where bad input is replaced. Encoding is separate and keeps its result in a small value.
 */
#include "qartore/core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace qartore::core {
namespace {

// One step of decoding at `i`: the length of the valid sequence there, or, when
// it is invalid, 0 and in `skip` the length of its longest valid beginning (at
// least 1), which a lossy reading replaces by one U+FFFD as a whole.
std::size_t utf8_step(std::string_view s, std::size_t i, std::size_t& skip) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  skip = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2;
    if (b0 == 0xe0) lo = 0xa0;  // no overlong forms
    if (b0 == 0xed) hi = 0x9f;  // no surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3;
    // A second byte below 0x90 would spell a value under U+10000, which fits in three bytes.
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char b = byte(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xbf);
    if (!ok) return 0;
    // Counts the bytes accepted so far. For E2 82 41 the result is 0 with skip 2, so the 41 is
    // then read as a character of its own.
    skip = k + 1;
  }
  return need + 1;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  std::size_t skip = 0;
  return utf8_step(text, pos, skip);
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const std::size_t length = utf8_sequence_length(text, pos);
  if (length == 0) return std::nullopt;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  char32_t value = 0;
  switch (length) {
    case 1: value = byte(0); break;
    case 2: value = (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F); break;
    // The masks strip the marker bits and leave the payload: E2 82 AC gives 0x2000 | 0x80 | 0x2C =
    // U+20AC.
    case 3: value = (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F); break;
    default:
      value = (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 | (char32_t{byte(2)} & 0x3F) << 6 |
              (byte(3) & 0x3F);
  }
  pos += length;
  return value;
}

char32_t next_code_point_lossy(std::string_view text, std::size_t& pos) {
  std::size_t skip = 0;
  if (utf8_step(text, pos, skip) == 0) {
    pos += skip;
    return U'\uFFFD';
  }
  // The dereference holds because utf8_step has just accepted the sequence at this same position.
  return *next_code_point(text, pos);
}

bool is_valid_utf8(std::string_view text) {
  // Documents are mostly ASCII: runs of it are passed eight bytes at a time.
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      std::uint64_t word = 0;
      for (; i + sizeof word <= text.size(); i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        // The break leaves i at the start of the word; the byte loop below then passes the ASCII
        // before its first high byte.
        if ((word & high_bits) != 0) break;
      }
      while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  // A first estimate, not a limit: one bad byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  std::size_t skip = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_step(text, i, skip);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      i += skip;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Spreads the value over six-bit groups, highest first: U+00E9 becomes C3 A9. The value must be a
// scalar value, as neither surrogates nor the upper limit are tested here.
Utf8Char encode_utf8(char32_t cp) {
  Utf8Char e;
  const auto put = [&](unsigned value) { e.bytes[e.size++] = static_cast<char>(value); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return e;
}

void append_utf8(std::string& out, char32_t cp) { out.append(encode_utf8(cp).view()); }

}  // namespace qartore::core
