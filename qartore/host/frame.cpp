#include "qartore/host/frame.hpp"

#include <algorithm>

namespace qartore::host {

float seconds(Clock::duration d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

Clock::duration frame_period(std::uint32_t target_fps) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000)) /
         std::max<std::uint32_t>(target_fps, 1);
}

}  // namespace qartore::host
