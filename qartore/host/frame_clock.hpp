// The window host's frame clock: elapsed time and per-frame deltas that
// leave out the time the window spent hidden. Every operation takes the
// current instant from the caller.
#pragma once

#include <optional>
#include <utility>

#include "qartore/host/frame.hpp"

namespace qartore::host::frame_clock {

class FrameClock {
 public:
  // A running clock from `origin`.
  explicit FrameClock(Clock::time_point origin) : origin_(origin) {}

  // (elapsed, dt in seconds); a suspended clock stands still at its
  // suspension instant, and neither value goes below zero.
  std::pair<Clock::duration, float> sample(Clock::time_point now);
  // Stops the clock; the first suspension instant stays.
  void suspend(Clock::time_point now);
  // Runs the clock again, adding the time suspended to the paused total.
  void resume(Clock::time_point now);

  bool suspended() const { return suspended_at_.has_value(); }
  Clock::duration paused() const { return paused_; }

 private:
  Clock::time_point origin_;
  std::optional<Clock::time_point> suspended_at_;
  Clock::duration last_{};
  Clock::duration paused_{};
};

}  // namespace qartore::host::frame_clock
