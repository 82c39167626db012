// The character mirror tables as written down: data only, read by
// transform_char (which turns them into sorted lookups at compile time) and by
// anyone who wants to list them.
//
//   box drawing      two lists of pairs that swap: top-bottom and half turn;
//                    left-right is the one followed by the other
//   other mirrors    one list per transform; an entry swaps both ways, or maps
//                    only its left character (the right one may then have an
//                    entry of its own)
//
// Sub-cell glyphs (octants, quadrants, sextants, braille) are not listed: they
// are mirrored through their masks (subcell.hpp).
#pragma once

#include <string_view>

namespace qartore::glyph::mirror_tables {

// Box drawing (U+2500–U+257F), pairs separated by spaces. 39 swaps.
inline constexpr std::u32string_view kBoxTopBottom =
    U"┌└ ┍┕ ┎┖ ┏┗ ┐┘ ┑┙ ┒┚ ┓┛ ┞┟ ┡┢ ┦┧ ┩┪ ┬┴ ┭┵ ┮┶ ┯┷ ┰┸ ┱┹ ┲┺ ┳┻ ╀╁ ╃╅ ╄╆ ╇╈ "
    U"╒╘ ╓╙ ╔╚ ╕╛ ╖╜ ╗╝ ╤╧ ╥╨ ╦╩ ╭╰ ╮╯ ╱╲ ╵╷ ╹╻ ╽╿";

// 50 swaps.
inline constexpr std::u32string_view kBoxHalfTurn =
    U"┌┘ ┍┙ ┎┚ ┏┛ ┐└ ┑┕ ┒┖ ┓┗ ├┤ ┝┥ ┞┧ ┟┦ ┠┨ ┡┪ ┢┩ ┣┫ ┬┴ ┭┶ ┮┵ ┯┷ ┰┸ ┱┺ ┲┹ ┳┻ ┽┾ "
    U"╀╁ ╃╆ ╄╅ ╇╈ ╉╊ ╒╛ ╓╜ ╔╝ ╕╘ ╖╙ ╗╚ ╞╡ ╟╢ ╠╣ ╤╧ ╥╨ ╦╩ ╭╯ ╮╰ ╴╶ ╵╷ ╸╺ ╹╻ ╼╾ ╽╿";

struct Entry {
  char32_t from;
  char32_t to;
  bool swap;  // also maps `to` back to `from`
};

inline constexpr bool kSwap = true;
inline constexpr bool kOneWay = false;

// Left-right: 47 mappings.
inline constexpr Entry kFlipX[] = {
    {U'(', U')', kSwap},
    {U'/', U'\\', kSwap},
    {U'<', U'>', kSwap},
    {U'C', U'Ɔ', kSwap},
    {U'D', U'ᗡ', kSwap},
    {U'E', U'Ǝ', kSwap},
    {U'G', U'Ↄ', kOneWay},
    {U'J', U'L', kSwap},
    {U'[', U']', kSwap},
    {U'b', U'd', kSwap},
    {U'p', U'q', kSwap},
    {U'{', U'}', kSwap},
    {U'▉', U'\U0001FB8B', kSwap},  // left and right seven eighths
    {U'▊', U'\U0001FB8A', kSwap},
    {U'▋', U'\U0001FB89', kSwap},
    {U'▍', U'\U0001FB88', kSwap},
    {U'▎', U'\U0001FB87', kSwap},
    {U'▏', U'▕', kSwap},
    {U'\U0001FB6C', U'\U0001FB6E', kSwap},  // left and right triangular one quarter blocks
    {U'\U0001FB7C', U'\U0001FB7F', kSwap},  // one eighth corners
    {U'\U0001FB7D', U'\U0001FB7E', kSwap},
    {U'\U0001FB8C', U'\U0001FB8D', kSwap},  // medium shade halves
    {U'\U0001FB9C', U'\U0001FB9D', kSwap},  // triangular medium shades
    {U'\U0001FB9E', U'\U0001FB9F', kSwap},
};

// Top-bottom: 103 mappings.
inline constexpr Entry kFlipY[] = {
    {U'!', U'¡', kSwap},
    {U'"', U'„', kSwap},
    {U'\'', U',', kSwap},
    {U'.', U'˙', kSwap},
    {U'/', U'\\', kSwap},
    {U'A', U'V', kSwap},
    {U'L', U'Γ', kSwap},
    {U'M', U'W', kSwap},
    {U'T', U'⊥', kSwap},
    {U'U', U'∩', kSwap},
    {U'^', U'v', kSwap},
    {U'_', U'‾', kSwap},
    {U'b', U'p', kSwap},
    {U'd', U'q', kSwap},
    {U'm', U'w', kSwap},
    {U'n', U'u', kSwap},
    {U'▁', U' ', kOneWay},
    {U'▃', U'▀', kOneWay},
    {U'▅', U'\U0001FB0E', kOneWay},  // the sextant of the upper two rows
    {U'▇', U'█', kOneWay},
    {U'▔', U'▁', kOneWay},
    // Legacy-computing wedges and diagonals: lower and upper forms.
    {U'\U0001FB3C', U'\U0001FB57', kSwap},
    {U'\U0001FB3D', U'\U0001FB58', kSwap},
    {U'\U0001FB3E', U'\U0001FB59', kSwap},
    {U'\U0001FB3F', U'\U0001FB5A', kSwap},
    {U'\U0001FB40', U'\U0001FB5B', kSwap},
    {U'\U0001FB41', U'\U0001FB52', kSwap},
    {U'\U0001FB42', U'\U0001FB53', kSwap},
    {U'\U0001FB43', U'\U0001FB54', kSwap},
    {U'\U0001FB44', U'\U0001FB55', kSwap},
    {U'\U0001FB45', U'\U0001FB56', kSwap},
    {U'\U0001FB46', U'\U0001FB67', kSwap},
    {U'\U0001FB47', U'\U0001FB62', kSwap},
    {U'\U0001FB48', U'\U0001FB63', kSwap},
    {U'\U0001FB49', U'\U0001FB64', kSwap},
    {U'\U0001FB4A', U'\U0001FB65', kSwap},
    {U'\U0001FB4B', U'\U0001FB66', kSwap},
    {U'\U0001FB4C', U'\U0001FB5D', kSwap},
    {U'\U0001FB4D', U'\U0001FB5E', kSwap},
    {U'\U0001FB4E', U'\U0001FB5F', kSwap},
    {U'\U0001FB4F', U'\U0001FB60', kSwap},
    {U'\U0001FB50', U'\U0001FB61', kSwap},
    {U'\U0001FB51', U'\U0001FB5C', kSwap},
    {U'\U0001FB69', U'\U0001FB6B', kSwap},
    {U'\U0001FB6D', U'\U0001FB6F', kSwap},
    {U'\U0001FB7C', U'\U0001FB7D', kSwap},
    {U'\U0001FB7E', U'\U0001FB7F', kSwap},
    {U'\U0001FB8E', U'\U0001FB8F', kSwap},
    {U'\U0001FB9C', U'\U0001FB9F', kSwap},
    {U'\U0001FB9D', U'\U0001FB9E', kSwap},
    {U'\U0001FBA6', U'\U0001FBA7', kSwap},
    {U'\U0001FBD8', U'\U0001FBDA', kSwap},
    {U'\U0001FBDC', U'\U0001FBDE', kSwap},
    {U'\U0001FBE4', U'\U0001FBE5', kSwap},
};

// Half turn: 134 mappings. Its own table, not left-right followed by
// top-bottom: "/" turns into a backslash here, while a backslash stays.
inline constexpr Entry kBoth[] = {
    {U'!', U'¡', kSwap},
    {U'"', U'„', kSwap},
    {U'\'', U',', kSwap},
    {U'(', U')', kSwap},
    {U'.', U'˙', kSwap},
    {U'/', U'\\', kOneWay},
    {U'1', U'Ɩ', kSwap},
    {U'2', U'Z', kOneWay},
    {U'3', U'Ɛ', kSwap},
    {U'4', U'h', kOneWay},
    {U'5', U'S', kOneWay},
    {U'6', U'9', kSwap},
    {U'7', U'L', kSwap},
    {U'<', U'>', kSwap},
    {U'?', U'¿', kSwap},
    {U'A', U'∀', kSwap},
    {U'C', U'Ɔ', kSwap},
    {U'D', U'ᗡ', kSwap},
    {U'E', U'Ǝ', kSwap},
    {U'F', U'Ⅎ', kSwap},
    {U'G', U'Ↄ', kSwap},
    {U'J', U'ſ', kSwap},
    {U'K', U'Ʞ', kSwap},
    {U'M', U'W', kSwap},
    {U'P', U'Ԁ', kSwap},
    {U'Q', U'Ò', kSwap},
    {U'R', U'ᴚ', kSwap},
    {U'T', U'┴', kOneWay},
    {U'U', U'∩', kSwap},
    {U'V', U'Λ', kSwap},
    {U'Y', U'⅄', kSwap},
    {U'[', U']', kSwap},
    {U'^', U'v', kOneWay},
    {U'_', U'‾', kSwap},
    {U'`', U',', kOneWay},
    {U'a', U'ɐ', kSwap},
    {U'b', U'q', kSwap},
    {U'c', U'ɔ', kSwap},
    {U'd', U'p', kSwap},
    {U'e', U'ǝ', kSwap},
    {U'f', U'ɟ', kSwap},
    {U'g', U'ƃ', kSwap},
    {U'h', U'ɥ', kSwap},
    {U'i', U'!', kOneWay},
    {U'j', U'ɾ', kSwap},
    {U'k', U'ʞ', kSwap},
    {U'm', U'w', kOneWay},
    {U'n', U'u', kSwap},
    {U'r', U'ɹ', kSwap},
    {U't', U'ʇ', kSwap},
    {U'v', U'ʌ', kSwap},
    {U'w', U'ʍ', kSwap},
    {U'y', U'ʎ', kSwap},
    {U'{', U'}', kSwap},
    {U'▁', U'▔', kSwap},
    {U'▃', U'▀', kOneWay},
    {U'▅', U'\U0001FB0E', kOneWay},
    {U'▇', U'█', kOneWay},
    {U'▉', U'\U0001FB8B', kSwap},
    {U'▊', U'\U0001FB8A', kSwap},
    {U'▋', U'\U0001FB89', kSwap},
    {U'▍', U'\U0001FB88', kSwap},
    {U'▎', U'\U0001FB87', kSwap},
    {U'▏', U'▕', kSwap},
    {U'\U0001FB6C', U'\U0001FB6E', kSwap},
    {U'\U0001FB6D', U'\U0001FB6F', kSwap},
    {U'\U0001FB7C', U'\U0001FB7E', kSwap},
    {U'\U0001FB7D', U'\U0001FB7F', kSwap},
    {U'\U0001FB8C', U'\U0001FB8D', kSwap},
    {U'\U0001FB8E', U'\U0001FB8F', kSwap},
    {U'\U0001FB9C', U'\U0001FB9E', kSwap},
    {U'\U0001FB9D', U'\U0001FB9F', kSwap},
    {U'\U0001FBE4', U'\U0001FBE5', kSwap},
};

}  // namespace qartore::glyph::mirror_tables
