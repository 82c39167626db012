/*
 * Turns the time since start into the readings of one frame from a single nanosecond count, so
 * they agree: 1,250,000,000 ns gives 12 ticks, 1250 ms and 1.25 s.
 */
#include "qarto/shell/context.hpp"

#include <algorithm>

namespace qarto::shell {

FrameTimes FrameTimes::at(std::chrono::nanoseconds since_start) {
  const auto nanos = static_cast<std::uint64_t>(std::max<std::int64_t>(since_start.count(), 0));
  const std::uint64_t seconds = nanos / 1'000'000'000U;
  const std::uint64_t rest = nanos % 1'000'000'000U;
  const std::uint64_t elapsed_ms = nanos / 1'000'000U;
  return FrameTimes{
      .ticks = elapsed_ms / tick_ms,
      .elapsed_ms = elapsed_ms,
      .now = static_cast<float>(static_cast<double>(seconds) + static_cast<double>(rest) / 1e9),
  };
}

}  // namespace qarto::shell
