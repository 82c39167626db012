// Environment variables as text (the engine's `core::environment_value`:
// on Windows the wide environment).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qarto::platform::environment {

// The variable's value; none when it is unset or its value is not text.
std::optional<std::string> var(std::string_view name);

// The value of `name` in a query string "?a=1&b=2": one leading "?" is
// skipped; pairs split at every "&" and are read from the left; a pair's
// name ends at its first "=" and the rest is its value (empty without "=").
// The first pair whose name equals `name` byte for byte gives its value; no
// percent-decoding. None when no pair matches.
std::optional<std::string> var_from_query(std::string_view query, std::string_view name);

}  // namespace qarto::platform::environment
