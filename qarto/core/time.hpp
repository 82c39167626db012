// Wall-clock time in whole seconds since 1970-01-01 00:00 UTC.
#pragma once

#include <chrono>
#include <cstdint>

namespace qarto::core {

// Now; 0 when the clock reads earlier than 1970.
std::uint64_t unix_seconds();
// The same for a given reading of the clock.
std::uint64_t unix_seconds_at(std::chrono::system_clock::time_point when);

}  // namespace qarto::core
