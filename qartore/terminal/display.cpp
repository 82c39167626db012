#include "qartore/terminal/display.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "qartore/terminal/modes.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal {
namespace {

core::IoResult<void> from_code(std::error_code error) {
  if (error) return std::unexpected(core::IoError::from_code(error));
  return {};
}

// What a handler sends to give the screen back, and to take it again.
std::string leave_bytes(bool mouse) {
  std::string bytes(modes::interrupt_output);
  if (mouse) bytes += modes::mouse_capture_off;
  bytes += modes::paste_and_focus_off;
  bytes += modes::show_cursor;
  bytes += modes::leave_alternate_screen;
  return bytes;
}

std::string enter_bytes(bool mouse) {
  std::string bytes(modes::enter_alternate_screen);
  bytes += modes::hide_cursor;
  bytes += modes::clear_screen;
  bytes += modes::paste_and_focus_on;
  if (mouse) bytes += modes::mouse_capture_on;
  return bytes;
}

}  // namespace

TerminalDisplay::TerminalDisplay(RawMode raw, const TerminalOptions& options, int out_fd)
    : raw_(std::move(raw)),
      renderer_(options.color_mode),
      out_(out_fd),
      out_fd_(out_fd),
      mouse_captured_(options.capture_mouse),
      capability_(options.color_capability) {}

TerminalDisplay::TerminalDisplay(TerminalDisplay&& other) noexcept
    : raw_(std::move(other.raw_)),
      renderer_(std::move(other.renderer_)),
      out_(other.out_fd_),
      out_fd_(other.out_fd_),
      mouse_captured_(other.mouse_captured_),
      restored_(std::exchange(other.restored_, true)),
      capability_(other.capability_) {}

TerminalDisplay::~TerminalDisplay() {
  if (restored_) return;
  signals::disarm_restore();
  (void)give_back();
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options) {
  return start(options, STDIN_FILENO, STDOUT_FILENO);
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options, int terminal_fd, int out_fd) {
  auto raw = RawMode::enable(terminal_fd);
  if (!raw) return std::unexpected(raw.error());
  TerminalDisplay display(std::move(*raw), options, out_fd);
  if (auto taken = display.take_over(options); !taken) {
    // The cleanup stops at its first failure; dropping the display tries once more.
    signals::disarm_restore();
    (void)display.give_back();
    return std::unexpected(taken.error());
  }
  return display;
}

core::IoResult<void> TerminalDisplay::take_over(const TerminalOptions& options) {
  // From here on a signal gives the terminal back.
  termios raw{};
  if (::tcgetattr(raw_.fd(), &raw) != 0) return std::unexpected(core::IoError::from_errno(errno));
  const std::string leave = leave_bytes(mouse_captured_);
  const std::string enter = enter_bytes(mouse_captured_);
  auto armed = signals::arm_restore(signals::RestoreDuty{raw_.fd(), raw_.original(), raw, out_fd_, leave, enter});
  if (!armed) return armed;

  for (std::string_view step : {modes::enter_alternate_screen, modes::hide_cursor, modes::clear_screen,
                                modes::paste_and_focus_on}) {
    if (auto sent = send(step); !sent) return sent;
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (options.capture_mouse) {
    if (auto sent = send(modes::mouse_capture_on); !sent) return sent;
    if (auto flushed = flush(); !flushed) return flushed;
  }
  return {};
}

core::IoResult<void> TerminalDisplay::restore() {
  if (restored_) return {};
  signals::disarm_restore();
  return give_back();
}

core::IoResult<void> TerminalDisplay::give_back() {
  if (auto left = raw_.restore(); !left) return left;
  if (mouse_captured_) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (auto sent = send(modes::mouse_capture_off); !sent) return sent;
    if (auto flushed = flush(); !flushed) return flushed;
  }
  for (std::string_view step : {modes::paste_and_focus_off, modes::show_cursor, modes::leave_alternate_screen}) {
    if (auto sent = send(step); !sent) return sent;
  }
  if (auto flushed = flush(); !flushed) return flushed;
  restored_ = true;
  return {};
}

core::IoResult<void> TerminalDisplay::present(const render::Buffer& frame) {
  if (signals::suspended()) {
    renderer_.invalidate();
    return {};
  }
  if (signals::take_repaint()) renderer_.invalidate();
  auto drawn = renderer_.draw(out_, frame);
  if (!drawn) return std::unexpected(core::IoError::from_code(drawn.error()));
  return {};
}

core::IoResult<presentation::DisplaySize> TerminalDisplay::size() {
  auto size = terminal_size(raw_.fd());
  if (!size) return std::unexpected(size.error());
  return presentation::DisplaySize{std::max<std::uint32_t>(size->columns, 1), std::max<std::uint32_t>(size->rows, 1)};
}

core::IoResult<void> TerminalDisplay::send(std::string_view bytes) { return from_code(out_.write(bytes)); }

core::IoResult<void> TerminalDisplay::flush() { return from_code(out_.flush()); }

}  // namespace qartore::terminal
