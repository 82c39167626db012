#include "qartore/terminal/display.hpp"

#include <fcntl.h>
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

core::IoError output_error(std::error_code error) {
  core::IoError failed = core::IoError::from_code(error);
  failed.text = "cannot write to the terminal: " + failed.text;
  return failed;
}

core::IoResult<void> from_code(std::error_code error) {
  if (error) return std::unexpected(output_error(error));
  return {};
}

// What a handler sends to give the screen back, and to take it again.
std::string leave_bytes(bool mouse) {
  std::string bytes(modes::interrupt_output);
  if (mouse) bytes += modes::mouse_capture_off;
  bytes += modes::meta_escape_off;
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
  bytes += modes::meta_escape_on;
  if (mouse) bytes += modes::mouse_capture_on;
  return bytes;
}

core::IoResult<void> refuse_unless_terminal(int fd, std::string_view name) {
  if (::isatty(fd) == 1) return {};
  return std::unexpected(core::IoError::other(std::string(name) + " is not a terminal"));
}

}  // namespace

TerminalDisplay::TerminalDisplay(RawMode raw, const TerminalOptions& options, int out_fd)
    : raw_(std::move(raw)),
      renderer_(options.color_mode),
      out_(out_fd),
      out_fd_(out_fd),
      mouse_captured_(options.capture_mouse),
      capability_(options.color_capability),
      glyph_families_(options.glyph_families) {
  renderer_.set_fill(display_fill);
}

TerminalDisplay::TerminalDisplay(TerminalDisplay&& other) noexcept
    : raw_(std::move(other.raw_)),
      renderer_(std::move(other.renderer_)),
      out_(other.out_fd_),
      out_fd_(other.out_fd_),
      mouse_captured_(other.mouse_captured_),
      restored_(std::exchange(other.restored_, true)),
      capability_(other.capability_),
      glyph_families_(other.glyph_families_),
      stderr_own_(std::exchange(other.stderr_own_, -1)) {}

TerminalDisplay::~TerminalDisplay() {
  if (restored_) return;
  signals::disarm_restore();
  (void)give_back();
}

core::IoResult<void> check_standard_streams() {
  if (auto output = refuse_unless_terminal(STDOUT_FILENO, "standard output"); !output) return output;
  return refuse_unless_terminal(STDIN_FILENO, "standard input");
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options) {
  if (auto streams = check_standard_streams(); !streams) return std::unexpected(streams.error());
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
  // Standard error moves before the screen does, so that no line lands on
  // the alternate screen.
  if (options.diagnostics_fd >= 0) {
    if (auto diverted = divert_stderr(options.diagnostics_fd); !diverted) return diverted;
  }
  auto armed = signals::arm_restore(signals::RestoreDuty{
      raw_.fd(), raw_.original(), raw, out_fd_, leave, enter, stderr_own_, stderr_own_ >= 0 ? options.diagnostics_fd : -1});
  if (!armed) return armed;

  for (std::string_view step : {modes::enter_alternate_screen, modes::hide_cursor, modes::clear_screen,
                                modes::paste_and_focus_on, modes::meta_escape_on}) {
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
  auto given = give_back_screen();
  // Whatever became of the screen, messages go where they went before again
  // (the error that ended the game among them).
  return_stderr();
  if (given) restored_ = true;
  return given;
}

core::IoResult<void> TerminalDisplay::give_back_screen() {
  if (auto left = raw_.restore(); !left) return left;
  if (mouse_captured_) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (auto sent = send(modes::mouse_capture_off); !sent) return sent;
    if (auto flushed = flush(); !flushed) return flushed;
  }
  for (std::string_view step : {modes::meta_escape_off, modes::paste_and_focus_off, modes::show_cursor,
                                modes::leave_alternate_screen}) {
    if (auto sent = send(step); !sent) return sent;
  }
  return flush();
}

core::IoResult<void> TerminalDisplay::divert_stderr(int to) {
  const int own = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return std::unexpected(core::IoError::from_errno(errno));
  if (::dup2(to, STDERR_FILENO) < 0) {
    const int error = errno;
    ::close(own);
    return std::unexpected(core::IoError::from_errno(error));
  }
  stderr_own_ = own;
  return {};
}

void TerminalDisplay::return_stderr() {
  if (stderr_own_ < 0) return;
  ::dup2(stderr_own_, STDERR_FILENO);
  ::close(std::exchange(stderr_own_, -1));
}

core::IoResult<void> TerminalDisplay::present(const render::Buffer& frame) {
  if (signals::suspended()) {
    renderer_.invalidate();
    return {};
  }
  if (signals::take_repaint()) renderer_.invalidate();
  // Replaced before the writer compares, so that the writer's idea of what
  // the screen shows is what the terminal really shows.
  const std::optional<render::Buffer> shown = render::reduce_glyph_families(frame, glyph_families_);
  auto drawn = renderer_.draw(out_, shown ? *shown : frame);
  if (!drawn) return std::unexpected(output_error(drawn.error()));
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
