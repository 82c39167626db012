/*
 * Renders an error as text, appending line and column only when positioned.
 */
#include "qartore/json/error.hpp"

#include <fmt/format.h>

namespace qartore::json {

std::string Error::message() const {
  if (!position) return text;
  return fmt::format("{} at line {} column {}", text, position->line, position->column);
}

}  // namespace qartore::json
