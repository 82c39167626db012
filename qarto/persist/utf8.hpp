// UTF-8 decoding for the player-data modules: file and environment texts are
// checked before use, and names are trimmed and slugged per character.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qarto::persist {

// Decodes the character that starts at `pos` and moves `pos` past it; none (and
// `pos` unchanged) for an ill-formed sequence: overlong forms, surrogates,
// values past U+10FFFF, truncated or stray continuation bytes.
std::optional<char32_t> next_char(std::string_view text, std::size_t& pos);

bool valid_utf8(std::string_view text);

}  // namespace qarto::persist
