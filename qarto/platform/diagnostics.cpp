#include "qarto/platform/diagnostics.hpp"

#include "qarto/platform/environment.hpp"
#include "qartore/core/diagnostics.hpp"

namespace qarto::platform::trace {

bool tracing_for(const std::optional<std::string>& value) { return value.has_value(); }

void trace(std::string_view message) {
  static const bool on = tracing_for(environment::var("QARTO_TRACE"));
  if (on) qartore::core::report("", message);
}

}  // namespace qarto::platform::trace

namespace qarto::platform::log {

void info(std::string_view message) { qartore::core::report("", message); }

}  // namespace qarto::platform::log
