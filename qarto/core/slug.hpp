// Identifier slugs: session names (with "_") and participant identities
// (with "-") are made of a text this way.
#pragma once

#include <string>
#include <string_view>

namespace qarto::core {

// One character for each character of the text: A to Z lowered, a to z and
// 0 to 9 kept, anything else (space, punctuation, any character outside
// ASCII, a byte that is not UTF-8) the filler, which may be any character.
// Nothing is trimmed and runs of fillers stay.
std::string ascii_slug(std::string_view text, char32_t filler);

}  // namespace qarto::core
