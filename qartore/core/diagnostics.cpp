/*
 * Joins prefix and message, adds a newline and hands the line over in one call.
 */
#include "qartore/core/diagnostics.hpp"

#include <string>

namespace qartore::core {

void report(std::string_view prefix, std::string_view message) {
  std::string line;
  line.reserve(prefix.size() + message.size() + 1);
  line += prefix;
  line += message;
  line += '\n';
  write_diagnostics(line);
}

}  // namespace qartore::core
