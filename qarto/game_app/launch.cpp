#include "qarto/game_app/launch.hpp"

#include <fmt/format.h>

#include <cmath>

#include "qartore/core/utf8.hpp"
#include "qarto/render/output_color.hpp"

namespace qarto::game_app {

using qartore::core::IoError;

IoResult<DisplayFlags> parse_display_flags(std::span<const std::string> arguments) {
  DisplayFlags flags;
  for (const std::string& argument : arguments) {
    if (argument == "--terminal") {
      flags.terminal = true;
    } else if (argument == "--windowed") {
      flags.windowed = true;
    } else {
      return std::unexpected(IoError::other(fmt::format("unknown option: {}", qartore::core::lossy_utf8(argument))));
    }
  }
  return flags;
}

IoResult<DisplayChoice> choose_display(const DisplayFlags& flags, bool stdout_is_console) {
  if (flags.terminal && flags.windowed) {
    return std::unexpected(IoError::other("--terminal and --windowed cannot be used together"));
  }
  if (flags.terminal) return DisplayChoice::Terminal;
  if (flags.windowed) return DisplayChoice::Window;
  return stdout_is_console ? DisplayChoice::Terminal : DisplayChoice::Window;
}

std::chrono::nanoseconds frame_time(std::uint32_t rate) {
  const float period = 1.0f / static_cast<float>(std::max<std::uint32_t>(rate, 1));
  // The float's exact value in nanoseconds, rounded half to even (the default
  // rounding mode of nearbyint).
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::nearbyint(static_cast<double>(period) * 1e9)));
}

qartore::terminal::TerminalOptions terminal_options() {
  const auto detected = render::detect_output_color_mode();
  return qartore::terminal::TerminalOptions{.capture_mouse = true, .color_mode = detected, .color_capability = detected};
}

std::chrono::nanoseconds FrameSchedule::wait(Clock::time_point now) const {
  if (now >= deadline_) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(deadline_ - now);
}

void FrameSchedule::frame_ran(Clock::time_point now) {
  if (now < deadline_) return;
  const auto period = frame_time(rate_);
  const auto next = deadline_ + period;
  deadline_ = next > now ? next : now + period;
}

void FrameSchedule::rate_asked(Clock::time_point now, std::uint32_t rate) {
  if (rate == rate_) return;
  rate_ = rate;
  deadline_ = now + frame_time(rate);
}

IoResult<void> run_terminal_loop(qartore::host::FrameHandler& handler, qartore::presentation::Display& display,
                                 LoopServices services, std::uint32_t rate) {
  const Clock::time_point start = services.now();
  Clock::time_point previous = start;
  FrameSchedule schedule(start, rate);
  for (;;) {
    auto packets = services.input.poll(schedule.wait(services.now()));
    if (!packets) return std::unexpected(std::move(packets.error()));
    const Clock::time_point now = services.now();
    const float dt = qartore::host::seconds(now - previous);
    schedule.frame_ran(now);
    const qartore::host::FrameInput input{
        .now = now, .elapsed = now - start, .display = display, .input = *packets, .dt = dt};
    auto control = handler.frame(input);
    if (!control) return std::unexpected(std::move(control.error()));
    if (control->quit) return {};
    schedule.rate_asked(now, control->target_fps);
    previous = now;
  }
}

}  // namespace qarto::game_app
