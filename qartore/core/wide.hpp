// Windows only: text between UTF-8, which the game keeps, and the UTF-16 of
// the system's wide interfaces. None for text that does not convert (UTF-8
// that is not valid, UTF-16 with a lone surrogate).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qartore::core::wide {

std::optional<std::wstring> from_utf8(std::string_view text);
std::optional<std::string> to_utf8(std::wstring_view text);
// As `to_utf8`, a lone surrogate becoming U+FFFD: for text shown or matched,
// never for a name handed back to the system.
std::string lossy_to_utf8(std::wstring_view text);

}  // namespace qartore::core::wide
