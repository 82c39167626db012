/*
 * Turns a system clock reading into unsigned whole seconds since the epoch, with earlier readings
 * held at 0.
 */
#include "qarto/core/time.hpp"

namespace qarto::core {

std::uint64_t unix_seconds_at(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  // The sign is tested before the cast, which would turn -1 into a huge number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_seconds() { return unix_seconds_at(std::chrono::system_clock::now()); }

}  // namespace qarto::core
