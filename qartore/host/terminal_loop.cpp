/*
 * Paces frames by letting the input poll time out at the schedule's deadline, then runs one frame
 * whether input or the deadline ended the wait, and last lets that frame's answer move the
 * schedule.
 */
#include "qartore/host/terminal_loop.hpp"

#include <utility>

namespace qartore::host {

std::chrono::nanoseconds FrameSchedule::wait(Clock::time_point now) const {
  if (now >= deadline_) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(deadline_ - now);
}

void FrameSchedule::frame_ran(Clock::time_point now) {
  // A frame that input woke early leaves the deadline alone.
  if (now < deadline_) return;
  const auto period = frame_time(rate_);
  const auto next = deadline_ + period;
  // With a 10 ms period and a deadline at 100, a frame at 104 gives 110 and one at 125 gives 135:
  // missed periods are dropped.
  deadline_ = next > now ? next : now + period;
}

void FrameSchedule::rate_asked(Clock::time_point now, std::uint32_t rate) {
  if (rate == rate_ && !named_) return;
  named_ = false;
  rate_ = rate;
  deadline_ = now + frame_time(rate);
}

core::IoResult<void> run_terminal_loop(FrameHandler& handler, presentation::Display& display, LoopServices services,
                                       std::uint32_t rate) {
  const Clock::time_point start = services.now();
  Clock::time_point previous = start;
  FrameSchedule schedule(start, rate);
  for (;;) {
    auto packets = services.input.poll(schedule.wait(services.now()));
    if (!packets) return std::unexpected(std::move(packets.error()));
    const Clock::time_point now = services.now();
    const float dt = seconds(now - previous);
    schedule.frame_ran(now);
    const FrameInput input{.now = now, .elapsed = now - start, .display = display, .input = *packets, .dt = dt};
    auto control = handler.frame(input);
    if (!control) return std::unexpected(std::move(control.error()));
    if (control->quit) return {};
    schedule.rate_asked(now, control->target_fps);
    // Comes after the rate, whose restart would overwrite the named moment.
    if (control->next_frame_at) schedule.due_at(*control->next_frame_at);
    previous = now;
  }
}

}  // namespace qartore::host
