// The game's two plain diagnostics lines on standard error: the trace, which
// only writes when "QARTO_TRACE" was set (to any text, the empty text
// included) at its first call, and the log, which always writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qarto::platform::trace {

// Writes the message and a line break to standard error when tracing is on.
// Tracing is decided once per process, at the first call, even when several
// threads make it at the same time.
void trace(std::string_view message);
// Whether tracing is on, so that a message costly to make is made only then.
bool tracing();

// Whether tracing is on for a "QARTO_TRACE" value (none: unset or not text).
bool tracing_for(const std::optional<std::string>& value);

}  // namespace qarto::platform::trace

namespace qarto::platform::log {

// Writes the message and a line break to standard error.
void info(std::string_view message);

}  // namespace qarto::platform::log
