// The action forms a menu row handles itself rather than the page runner:
// "teletext.page:" with a page number as it reads on screen, and the
// prefixed ids of the debug toggles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qarto::shell {

// "teletext.page:801" gives the page code 0x801: the rest read as a
// hexadecimal number of at most 16 bits, an optional "+" first. None for
// another action or a rest that does not read.
std::optional<std::uint16_t> teletext_page_action(std::string_view action);

// The rest after `prefix`, trimmed; none when the action does not start with it.
std::optional<std::string_view> action_argument(std::string_view action, std::string_view prefix);

}  // namespace qarto::shell
