/*
 * Sends trace and log messages to the engine's report call with an empty first argument; only the
 * trace asks the environment first.
 */
#include "qarto/platform/diagnostics.hpp"

#include "qarto/platform/environment.hpp"
#include "qartore/core/diagnostics.hpp"

namespace qarto::platform::trace {

bool tracing_for(const std::optional<std::string>& value) { return value.has_value(); }

bool tracing() {
  // A static local is initialised once, so later changes to the variable have no effect.
  static const bool on = tracing_for(environment::var("QARTO_TRACE"));
  return on;
}

void trace(std::string_view message) {
  if (tracing()) qartore::core::report("", message);
}

}  // namespace qarto::platform::trace

namespace qarto::platform::log {

void info(std::string_view message) { qartore::core::report("", message); }

}  // namespace qarto::platform::log
