// Display widths in terminal columns, for a non-East-Asian context. The one
// place the engine decides how wide a character or a grapheme cluster is:
//   - wide and fullwidth characters, emoji presentation characters and emoji
//     sequences (VS16, modifier, ZWJ, flag) take two columns;
//   - combining (grapheme-extending) marks, joiners, variation selectors and
//     other default-ignorable characters take none;
//   - every character up to U+00A0 takes one column, controls included; only
//     a carriage return directly before a line feed takes none;
//   - ambiguous-width characters take one.
// Properties come from ICU (on Windows, from tables made from it); characters
// newer than the installed ICU come from a small override table (the Unicode
// 16 octants and legacy-computing symbols).
#pragma once

#include <cstdint>
#include <string_view>

namespace qartore::unicode {

// Width of one code point on its own: 0, 1 or 2. Values outside Unicode and
// surrogates count as U+FFFD (one column).
std::int32_t code_point_width(char32_t c);

// Width of one grapheme cluster (the text as it is, not segmented further):
// two for an emoji sequence, else the sum of its code points' widths.
std::int32_t cluster_width(std::string_view cluster);

// The Emoji_Presentation property of Unicode 16: the characters shown as
// emoji even without a variation selector. The one source of the window's
// emoji presentation list.
bool has_emoji_presentation(char32_t c);

}  // namespace qartore::unicode
