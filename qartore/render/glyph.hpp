// What one cell shows, and the text functions that measure and cut text in
// terminal columns. Widths and clusters come from qartore::unicode only.
//   Glyph          Empty, Narrow (one column), Wide (two), Continuation
//   text_columns   a text's width in columns
//   fit_text       a text cut to a column budget, ending in "…"
//   text_glyphs    a text's visible grapheme clusters
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qartore/core/debug.hpp"

namespace qartore::render {

class Glyph {
 public:
  enum class Kind : std::uint8_t { Empty, Narrow, Wide, Continuation };

  // The blank glyph.
  Glyph() = default;
  static Glyph empty() { return Glyph(); }
  // The caller chooses the variant; the text is not measured.
  static Glyph narrow(std::string_view text) { return Glyph(Kind::Narrow, text); }
  static Glyph wide(std::string_view text) { return Glyph(Kind::Wide, text); }
  static Glyph continuation() { return Glyph(Kind::Continuation, {}); }
  // By the display width of the whole text: 0 Empty (the text is dropped),
  // 1 Narrow, 2 or more Wide.
  static Glyph from_text(std::string_view text);
  // from_text of one character's text, without segmenting it; a value that is
  // not a Unicode scalar value stands for U+FFFD.
  static Glyph from_char(char32_t c);

  Kind kind() const { return kind_; }
  bool is_empty() const { return kind_ == Kind::Empty; }
  bool is_narrow() const { return kind_ == Kind::Narrow; }
  bool is_wide() const { return kind_ == Kind::Wide; }
  bool is_continuation() const { return kind_ == Kind::Continuation; }
  // Narrow or Wide: the glyph carries text.
  bool has_text() const { return kind_ == Kind::Narrow || kind_ == Kind::Wide; }

  // The text of a Narrow or Wide glyph; none for Empty and Continuation.
  std::optional<std::string_view> text() const {
    if (!has_text()) return std::nullopt;
    return view();
  }
  // The text's length in bytes, and its first eight bytes as one
  // little-endian word, zero past the end of a shorter text: with the size,
  // the word tells short texts apart in one load (the terminal writer keys
  // every cell of a frame this way). 0 for Empty and Continuation, which hold
  // none.
  std::size_t text_size() const { return size_ == kShared ? shared()->size() : size_; }
  std::uint64_t text_head_word() const {
    std::uint64_t word;
    // Inline bytes past the text are zero; a shared text is longer than eight.
    std::memcpy(&word, size_ == kShared ? shared()->data() : bytes_, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
  }
  // The character when the text is exactly one Unicode scalar value.
  std::optional<char32_t> single_char() const;

  // Variant first; the text only for Narrow and Wide. Equal texts are equal
  // bytes: inline ones are zero past their end, and a longer text is kept
  // once, so its glyphs hold the same address.
  friend bool operator==(const Glyph& a, const Glyph& b) {
    return a.kind_ == b.kind_ &&
           (!a.has_text() || (a.size_ == b.size_ && std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0));
  }

 private:
  // A glyph is sixteen plain bytes, so cells copy, clear and compare as
  // memory: texts up to `kInline` bytes (every character and nearly every
  // cluster) sit inline; a longer cluster is kept once for the life of the
  // process and the glyph holds its address.
  static constexpr std::size_t kInline = 14;
  static constexpr std::uint8_t kShared = 0xFF;

  Glyph(Kind kind, std::string_view text);
  std::string_view view() const {
    if (size_ == kShared) return *shared();
    return {bytes_, size_};
  }
  const std::string* shared() const {
    const std::string* text;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
  }

  char bytes_[kInline] = {};
  std::uint8_t size_ = 0;
  Kind kind_ = Kind::Empty;
};

static_assert(std::is_trivially_copyable_v<Glyph> && sizeof(Glyph) == 16);

// Empty, Narrow("a"), Wide("中"), Continuation.
core::DebugRepr debug_repr(const Glyph& g);

// The sum of the widths of the text's grapheme clusters, saturated to 32 bits.
std::int32_t text_columns(std::string_view text);

// A text that fits `max_columns`: the whole text when it fits, else its leading
// clusters (zero-width ones dropped) followed by "…", in at most max_columns
// columns; the empty text for a budget below 1.
std::string fit_text(std::string_view text, std::int32_t max_columns);

// The grapheme clusters of non-zero width, in order, each as its own string.
std::vector<std::string> text_glyphs(std::string_view text);

}  // namespace qartore::render
