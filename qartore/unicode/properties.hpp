// The per-character Unicode properties the module's widths, classes, case
// mapping and cluster rules rest on, and where they come from on each side:
//   POSIX    the installed ICU (properties_posix.cpp, graphemes_posix.cpp)
//   Windows  compact tables generated from that same ICU by
//            tools/unicode_tables into tables.inc (`make content`), with the
//            extended grapheme cluster rules written against them; Windows'
//            own icu.dll has only ICU's C interface, and Wine has none
// The table side is built on both, so that a Linux test can hold it to ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qartore::unicode {

// Grapheme_Cluster_Break, as far as Unicode 15 still assigns it.
enum class GraphemeBreak : std::uint8_t {
  Other,
  CR,
  LF,
  Control,
  Extend,
  ZWJ,
  RegionalIndicator,
  Prepend,
  SpacingMark,
  L,
  V,
  T,
  LV,
  LVT,
};

// A character's part in an aksara of the scripts whose conjuncts ICU keeps in
// one cluster (Devanagari, Bengali, Gujarati, Oriya, Telugu, Malayalam): a
// consonant, a virama linking it to the next, or a mark or joiner between them.
enum class Conjunct : std::uint8_t { None, Consonant, Linker, Extend };

struct Properties {
  // Columns of the character on its own, from its properties alone: the
  // override table for characters newer than ICU comes on top (width.cpp).
  std::int8_t width = 1;
  GraphemeBreak grapheme_break = GraphemeBreak::Other;
  Conjunct conjunct = Conjunct::None;
  bool emoji = false;
  bool emoji_presentation = false;
  bool emoji_modifier_base = false;
  bool extended_pictographic = false;
  bool alphanumeric = false;  // Alphabetic, or a numeric general category
  bool cased = false;
  bool case_ignorable = false;
  // Assigned by Unicode 13 or earlier: the width tables of the terminals in
  // use (Unicode 14 came with Debian 12) agree on it.
  bool assigned_by_unicode_13 = false;
  friend bool operator==(const Properties&, const Properties&) = default;
};

// This side's properties of a code point; values past U+10FFFF have those of
// an unassigned code point.
Properties properties(char32_t c);
// The same, worked out again at each call rather than read from what was
// kept (POSIX keeps ICU's answers in pages made at first use).
Properties properties_afresh(char32_t c);

// This side's full lower-case mapping of a text with non-ASCII bytes in it
// (case.cpp handles plain ASCII itself); ill-formed bytes become U+FFFD.
std::string lower_case_mapping(std::string_view text);

// The table side, built on every platform.
Properties table_properties(char32_t c);
std::string table_lower_case_mapping(std::string_view text);
// The end of the extended grapheme cluster that starts at `pos` (inside `text`).
std::size_t table_cluster_end(std::string_view text, std::size_t pos);

}  // namespace qartore::unicode
