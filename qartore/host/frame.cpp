#include "qartore/host/frame.hpp"

#include <algorithm>
#include <cmath>

namespace qartore::host {

float seconds(Clock::duration d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

std::chrono::nanoseconds frame_time(std::uint32_t rate) {
  const float period = 1.0f / static_cast<float>(std::max<std::uint32_t>(rate, 1));
  // The float's exact value in nanoseconds, rounded half to even (the default
  // rounding mode of nearbyint).
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::nearbyint(static_cast<double>(period) * 1e9)));
}

}  // namespace qartore::host
