// The game's door to the performance recorder: every call first runs the
// game's once-only set-up, then the engine's operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "qartore/perf/perf.hpp"

namespace qarto::perf {

// Sets recording up once per process from "QARTO_PERF"; later calls do
// nothing. The frame-line recorder is not built yet, so for now the set-up
// installs nothing and recording stays off unless a recorder is installed
// through qartore::perf::install.
inline void init() {}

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

}  // namespace qarto::perf
