// Figlet (".flf", "flf2a") and TOIlet (".tlf", "tlf2a") fonts: the reader of
// their files and the layout of a text in their glyph art.
//
//   FigletError              what a font file is refused for, with its texts
//   FigletFont::parse        header, comments, required and code-tagged glyphs
//   FigletRender             a laid-out text: rows of characters
//   render_with_layout       full width, or fitting (smushing is laid out as fitting)
//   row_fit_overlap          how far a row may move over another before they touch
//   figlet_char_width        columns of a character of glyph art
//
// Drawing a layout into a buffer: figlet_render.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/text/figlet_glyph.hpp"
#include "qartore/text/subpixel.hpp"

namespace qartore::text {

class FigletError {
 public:
  enum class Kind : std::uint8_t {
    MissingHeader,
    InvalidSignature,    // with the first header word
    MissingHardblank,
    MissingHeaderField,  // with the field's name
    InvalidHeaderField,  // with the field's name
    InvalidHeight,
    UnexpectedEnd,
    MissingEndmark,
  };

  explicit FigletError(Kind kind, std::string text = {}) : text_(std::move(text)), kind_(kind) {}

  Kind kind() const { return kind_; }
  // The signature word or the field name ("height", "baseline", "max_length",
  // "old_layout", "comment_lines"); empty for the other kinds.
  const std::string& text() const { return text_; }
  // "missing FIGlet header", "invalid FIGlet signature: flf2", ...; control
  // characters and backslashes of the signature shown as escapes ("\u{3}").
  std::string message() const;
  // MissingHeader, InvalidSignature("flf2"), ...
  std::string debug() const;
  friend bool operator==(const FigletError&, const FigletError&) = default;

 private:
  std::string text_;
  Kind kind_;
};

core::DebugRepr debug_repr(const FigletError& error);

// A text laid out in a figlet font.
struct FigletRender {
  // The font's height of rows for every line of the text, line after line;
  // hardblanks already turned into spaces. UTF-8.
  std::vector<std::string> rows;
  // Every character of the text that had no glyph, in order, repeats kept.
  std::u32string missing;
  // The largest figlet_char_width sum of a row.
  std::uint64_t width = 0;
  friend bool operator==(const FigletRender&, const FigletRender&) = default;
};

// The columns a character of glyph art takes: its display width, and 0 for
// the controls (U+0000-U+001F, U+007F-U+009F), which are skipped.
std::int32_t figlet_char_width(char32_t c);

// How far `right` may be laid over the end of `left`, in characters, before a
// visible character of one touches one of the other: the blanks that end
// `left` and those that begin `right` (U+0020 only; a hardblank is visible),
// at most the length of `right`. Up to there every pair laid over each other
// holds a blank, so no visible character is lost; a blank row moves right
// all the way over.
std::size_t row_fit_overlap(std::u32string_view left, std::u32string_view right);

class FigletFont {
 public:
  // The whole text of a font file. Ill-formed UTF-8 reads as U+FFFD. Nothing
  // is allocated for the header's promises before the lines exist.
  static std::expected<FigletFont, FigletError> parse(std::string_view text);

  char32_t hardblank() const { return hardblank_; }
  std::uint64_t height() const { return height_; }
  std::int32_t baseline() const { return baseline_; }
  std::int32_t max_length() const { return max_length_; }
  std::int32_t old_layout() const { return old_layout_; }
  std::optional<std::int32_t> full_layout() const { return full_layout_; }
  std::optional<std::int32_t> codetag_count() const { return codetag_count_; }
  const FigletGlyphs& glyphs() const { return glyphs_; }
  // The glyph of a character, or nullptr.
  const FigletGlyph* glyph(char32_t c) const;
  // Present when the directives ask for a sub-cell font and every glyph decodes.
  const std::optional<SubpixelFont>& subpixel() const { return subpixel_; }

  // Whether layout fits glyphs together: the full layout when the header has
  // one, else the old layout, is neither 0 nor -1.
  bool fitting() const;

  // The text laid out line by line ("\n" breaks, "\r" is a character, U+FE0F
  // is skipped); a missing character takes the glyph of "?", else the space.
  // Fitting moves each glyph left by the smallest row_fit_overlap of its rows,
  // as `figlet -k` does: glyphs touch, and a line's first glyph starts at its
  // first visible column.
  FigletRender render_with_layout(std::string_view text, bool fitting) const;
  FigletRender render(std::string_view text) const { return render_with_layout(text, fitting()); }

 private:
  FigletFont() = default;

  FigletGlyphs glyphs_;
  std::optional<SubpixelFont> subpixel_;
  std::uint64_t height_ = 1;
  std::optional<std::int32_t> full_layout_;
  std::optional<std::int32_t> codetag_count_;
  std::int32_t baseline_ = 0;
  std::int32_t max_length_ = 0;
  std::int32_t old_layout_ = 0;
  char32_t hardblank_ = U'$';
};

}  // namespace qartore::text
