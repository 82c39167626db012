/*
 * Measures elapsed time as the distance from the origin less the finished pauses; an open
 * suspension freezes the instant being measured, and resuming folds its length into the pause
 * total, so time goes on where it stopped.
 */
#include "qartore/host/frame_clock.hpp"

#include <algorithm>

#include "qartore/core/fatal.hpp"

namespace qartore::host::frame_clock {
namespace {

Clock::duration since(Clock::time_point later, Clock::time_point earlier) {
  return later > earlier ? later - earlier : Clock::duration::zero();
}

}  // namespace

std::pair<Clock::duration, float> FrameClock::sample(Clock::time_point now) {
  const Clock::time_point t = suspended_at_.value_or(now);
  // With origin 0 and a pause from 10 s to 15 s, a sample at 17 s gives 12 s.
  const Clock::duration elapsed = std::max(since(t, origin_) - paused_, Clock::duration::zero());
  const Clock::duration delta = std::max(elapsed - last_, Clock::duration::zero());
  last_ = elapsed;
  return {elapsed, seconds(delta)};
}

void FrameClock::suspend(Clock::time_point now) {
  if (!suspended_at_) suspended_at_ = now;
}

void FrameClock::resume(Clock::time_point now) {
  if (!suspended_at_) return;
  const Clock::duration added = since(now, *suspended_at_);
  suspended_at_.reset();
  Clock::rep total = 0;
  if (__builtin_add_overflow(paused_.count(), added.count(), &total)) core::fatal("frame clock pause overflow");
  paused_ = Clock::duration(total);
}

}  // namespace qartore::host::frame_clock
