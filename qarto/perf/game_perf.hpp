// The game's door to the performance recorder: every call first runs the
// game's once-only set-up (`init`), then the engine's operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "qartore/perf/perf.hpp"

namespace qarto::perf {

// Reads "QARTO_PERF": when it is set to text, recording goes on with that
// target ("console", or a file path), lines and warnings both through the
// game's log. Unset or not text: off. Run by `init`.
void read_environment();

// Once per process, whichever call comes first; afterwards one check.
inline void init() {
  static const bool done = (read_environment(), true);
  (void)done;
}

inline bool enabled() {
  init();
  return qartore::perf::enabled();
}
inline void count(std::string_view name, std::uint64_t amount) {
  init();
  qartore::perf::count(name, amount);
}
inline qartore::perf::Scope scope(std::string_view name) {
  init();
  return qartore::perf::scope(name);
}
void frame_end(float dt);

}  // namespace qarto::perf
