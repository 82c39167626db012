/*
 * Looks the name up with getenv and copies the value out once it has passed as UTF-8.
 */
#include <cstdlib>

#include "qartore/core/environment.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::core {

std::optional<std::string> environment_value(std::string_view name) {
  const std::string key(name);
  // The explicit length 2 keeps NUL in the searched set; c_str() would cut a name at it.
  if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace qartore::core
