/*
 * Looks values up by name, in the process environment through the engine or in a query string,
 * which is scanned as views and copied only on a match.
 */
#include "qarto/platform/environment.hpp"

#include "qartore/core/environment.hpp"

namespace qarto::platform::environment {

std::optional<std::string> var(std::string_view name) { return qartore::core::environment_value(name); }

std::optional<std::string> var_from_query(std::string_view query, std::string_view name) {
  if (query.starts_with('?')) query.remove_prefix(1);
  for (;;) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    // For "a=1&b=2" and name "b", this drops four characters and leaves "b=2".
    query.remove_prefix(end + 1);
  }
}

}  // namespace qarto::platform::environment
