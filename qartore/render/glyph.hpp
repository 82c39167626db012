// What one cell shows, and the text functions that measure and cut text in
// terminal columns. Widths and clusters come from qartore::unicode only.
//   Glyph          Empty, Narrow (one column), Wide (two), Continuation
//   text_columns   a text's width in columns
//   fit_text       a text cut to a column budget, ending in "…"
//   text_glyphs    a text's visible grapheme clusters
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/small_string.hpp"

namespace qartore::render {

class Glyph {
 public:
  enum class Kind : std::uint8_t { Empty, Narrow, Wide, Continuation };

  // The blank glyph.
  Glyph() = default;
  static Glyph empty() { return Glyph(); }
  // The caller chooses the variant; the text is not measured.
  static Glyph narrow(core::SmallString text) { return Glyph(Kind::Narrow, std::move(text)); }
  static Glyph wide(core::SmallString text) { return Glyph(Kind::Wide, std::move(text)); }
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
    return text_.view();
  }
  // The text's length in bytes and its first eight bytes as one word (see
  // SmallString::head_word); 0 for Empty and Continuation, which hold none.
  std::size_t text_size() const { return text_.size(); }
  std::uint64_t text_head_word() const { return text_.head_word(); }
  // The character when the text is exactly one Unicode scalar value.
  std::optional<char32_t> single_char() const;

  // Variant first; the text only for Narrow and Wide.
  friend bool operator==(const Glyph& a, const Glyph& b) {
    return a.kind_ == b.kind_ && (!a.has_text() || a.text_ == b.text_);
  }

 private:
  Glyph(Kind kind, core::SmallString text) : text_(std::move(text)), kind_(kind) {}

  core::SmallString text_;
  Kind kind_ = Kind::Empty;
};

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
