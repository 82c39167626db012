// The terminal display on a pseudo-terminal, its bytes read from a pipe: the
// exact bytes of start and restore, a restore that happens once, a start
// that fails part way, the size of a terminal that reports nothing, frames
// with no cell left to the terminal's default background, a reader that
// left, standard error diverted to a log, and standard streams that are no
// terminals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "qartore/core/diagnostics.hpp"
#include "qartore/terminal/display.hpp"
#include "qartore/terminal/signals.hpp"
#include "tests/qartore/terminal/pty_pair.hpp"

namespace qartore::terminal {
namespace {

using render::OutputColorMode;

termios settings(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return t;
}

// A pipe whose read end the test empties.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  std::string take() const {
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = ::read(read, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
    return out;
  }
};

TerminalOptions options(bool mouse) {
  TerminalOptions o;
  o.capture_mouse = mouse;
  o.color_mode = OutputColorMode::Indexed256;
  o.color_capability = OutputColorMode::Truecolor;
  return o;
}

TEST(TerminalDisplay, StartAndRestoreSendExactlyTheirBytesOnce) {
  struct Case {
    bool mouse;
    std::string start;
    std::string restore;
  };
  const Case cases[] = {
      {false, "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[?2004h\x1b[?1004h\x1b[?1036s\x1b[?1036h",
       "\x1b[?1036l\x1b[?1036r\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[?1049l"},
      {true,
       "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[?2004h\x1b[?1004h\x1b[?1036s\x1b[?1036h\x1b[?1000h\x1b[?1002h\x1b[?1003h"
       "\x1b[?1006h",
       "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1036l\x1b[?1036r\x1b[?1004l\x1b[?2004l\x1b[?25h"
       "\x1b[?1049l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse ? "with mouse" : "without mouse");
    test_support::PtyPair pty;
    Pipe out;
    ASSERT_TRUE(pty.ok() && out.write >= 0);
    const termios before = settings(pty.slave);
    {
      auto display = TerminalDisplay::start(options(c.mouse), pty.slave, out.write);
      ASSERT_TRUE(display.has_value()) << display.error().message();
      EXPECT_EQ(out.take(), c.start);
      EXPECT_EQ(settings(pty.slave).c_lflag & (ICANON | ECHO), 0u);
      EXPECT_EQ(display->mouse_captured(), c.mouse);
      EXPECT_EQ(display->color_mode(), OutputColorMode::Indexed256);
      EXPECT_EQ(display->color_capability(), OutputColorMode::Truecolor);

      TerminalDisplay moved = std::move(*display);
      ASSERT_TRUE(moved.restore().has_value());
      EXPECT_EQ(out.take(), c.restore);
      EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);
      ASSERT_TRUE(moved.restore().has_value());
    }
    // Neither the second restore nor the drops (of the moved-from display too) send anything.
    EXPECT_EQ(out.take(), "");
  }
}

TEST(TerminalDisplay, DroppingGivesTheTerminalBack) {
  test_support::PtyPair pty;
  Pipe out;
  ASSERT_TRUE(pty.ok() && out.write >= 0);
  const termios before = settings(pty.slave);
  {
    auto display = TerminalDisplay::start(options(true), pty.slave, out.write);
    ASSERT_TRUE(display.has_value());
    (void)out.take();
  }
  EXPECT_EQ(out.take(),
            "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1036l\x1b[?1036r\x1b[?1004l\x1b[?2004l\x1b[?25h"
            "\x1b[?1049l");
  EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);
}

TEST(TerminalDisplay, AFailingStepDuringStartReturnsItsErrorAndLeavesRawMode) {
  test_support::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios before = settings(pty.slave);
  int closed = 1000;  // far above what the test opens, so nothing reuses it meanwhile
  while (::fcntl(closed, F_GETFD) != -1) ++closed;
  auto display = TerminalDisplay::start(options(true), pty.slave, closed);
  ASSERT_FALSE(display.has_value());
  EXPECT_EQ(display.error().kind, core::IoError::from_errno(EBADF).kind);
  EXPECT_EQ(display.error().message(), "cannot write to the terminal: " + core::IoError::from_errno(EBADF).message());
  EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);

  // No terminal at all: raw mode is refused before anything else.
  Pipe out;
  auto no_terminal = TerminalDisplay::start(options(false), out.read, out.write);
  ASSERT_FALSE(no_terminal.has_value());
  EXPECT_EQ(out.take(), "");
}

TEST(TerminalDisplay, SizeIsAtLeastOneByOneAndFramesGoToTheOutput) {
  test_support::PtyPair pty;
  Pipe out;
  ASSERT_TRUE(pty.ok() && out.write >= 0);
  auto display = TerminalDisplay::start(options(false), pty.slave, out.write);
  ASSERT_TRUE(display.has_value());
  (void)out.take();

  ASSERT_TRUE(pty.set_size(0, 0));
  EXPECT_EQ(display->size(), (presentation::DisplaySize{1, 1}));
  ASSERT_TRUE(pty.set_size(80, 0));
  EXPECT_EQ(display->size(), (presentation::DisplaySize{80, 1}));
  ASSERT_TRUE(pty.set_size(132, 43));
  EXPECT_EQ(display->size(), (presentation::DisplaySize{132, 43}));

  // Every cell is written with a background, blanks too: none is left to
  // the terminal's default colours (a light theme's white).
  render::Buffer frame = render::Buffer::make(3, 1).value();
  ASSERT_TRUE(frame.write_cell(0, 0, render::Cell::narrow("x", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(display->present(frame).has_value());
  EXPECT_EQ(out.take(), "\x1b[2J\x1b[1;1H\x1b[38;5;7;48;5;0mx  \x1b[0m");
  ASSERT_TRUE(display->present(frame).has_value());
  EXPECT_EQ(out.take(), "");  // nothing changed
  display->invalidate();
  ASSERT_TRUE(display->present(frame).has_value());
  EXPECT_NE(out.take().find('x'), std::string::npos);

  display->set_color_mode(OutputColorMode::Ansi16);
  EXPECT_EQ(display->color_mode(), OutputColorMode::Ansi16);
  EXPECT_EQ(display->color_capability(), OutputColorMode::Truecolor);
  ASSERT_TRUE(display->restore().has_value());
}

// SIGWINCH moves the resize count. It reaches only the foreground of the
// terminal that changed: a terminal that is not the process's own (this
// pseudo-terminal) is asked its size every time, the handler installed or not.
TEST(TerminalDisplay, ASignalMovesTheResizeCountAndAnotherTerminalIsAskedEveryTime) {
  ASSERT_TRUE(signals::install_resize_handler());
  const std::optional<std::uint64_t> before = signals::resize_count();
  ASSERT_TRUE(before);
  ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_EQ(signals::resize_count(), *before + 1);
  EXPECT_TRUE(signals::take_resize());
  (void)signals::drain_wakes();

  test_support::PtyPair pty;
  Pipe out;
  ASSERT_TRUE(pty.ok() && out.write >= 0);
  auto display = TerminalDisplay::start(options(false), pty.slave, out.write);
  ASSERT_TRUE(display.has_value());
  for (const unsigned short columns : {90, 91, 92}) {
    ASSERT_TRUE(pty.set_size(columns, 30));
    EXPECT_EQ(display->size(), (presentation::DisplaySize{columns, 30}));
  }
  ASSERT_TRUE(display->restore().has_value());
}

// A reader that left: the write fails with EPIPE (the process is not killed
// by SIGPIPE), and the error says what happened; the terminal leaves raw mode.
TEST(TerminalDisplay, AClosedOutputPipeIsAnErrorNotADeath) {
  test_support::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios before = settings(pty.slave);
  const std::string broken = "cannot write to the terminal: " + core::IoError::from_errno(EPIPE).message();
  {
    Pipe out;
    ::close(std::exchange(out.read, -1));
    auto display = TerminalDisplay::start(options(false), pty.slave, out.write);
    ASSERT_FALSE(display.has_value());
    EXPECT_EQ(display.error().message(), broken);
    EXPECT_EQ(display.error().kind, core::IoErrorKind::BrokenPipe);
    EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);
  }
  Pipe out;
  auto display = TerminalDisplay::start(options(false), pty.slave, out.write);
  ASSERT_TRUE(display.has_value());
  ::close(std::exchange(out.read, -1));
  render::Buffer frame = render::Buffer::make(2, 1).value();
  auto presented = display->present(frame);
  ASSERT_FALSE(presented.has_value());
  EXPECT_EQ(presented.error().message(), broken);
  EXPECT_FALSE(display->restore().has_value());
  EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);
}

// The identity of the file descriptor 2 shows.
std::pair<dev_t, ino_t> stderr_file() {
  struct stat status {};
  ::fstat(STDERR_FILENO, &status);
  return {status.st_dev, status.st_ino};
}

std::string file_text(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

TEST(TerminalDisplay, StandardErrorGoesToTheLogWhileTheDisplayHoldsTheTerminal) {
  test_support::PtyPair pty;
  Pipe out;
  ASSERT_TRUE(pty.ok() && out.write >= 0);
  const int log = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);
  const auto own = stderr_file();
  TerminalOptions diverted = options(false);
  diverted.diagnostics_fd = log;
  {
    auto display = TerminalDisplay::start(diverted, pty.slave, out.write);
    ASSERT_TRUE(display.has_value());
    core::report("qarto test: ", "a line for the log");
    EXPECT_EQ(file_text(log), "qarto test: a line for the log\n");
    EXPECT_NE(stderr_file(), own);
    ASSERT_TRUE(display->restore().has_value());
    EXPECT_EQ(stderr_file(), own);
  }
  // A start that fails gives standard error back too.
  int closed = 1000;
  while (::fcntl(closed, F_GETFD) != -1) ++closed;
  EXPECT_FALSE(TerminalDisplay::start(diverted, pty.slave, closed).has_value());
  EXPECT_EQ(stderr_file(), own);
  EXPECT_EQ(file_text(log), "qarto test: a line for the log\n");
  ::close(log);
}

// Standard input and output are checked before anything is sent: raw mode on
// a file would fail as "Inappropriate ioctl for device".
TEST(TerminalDisplay, StandardStreamsThatAreNoTerminalsAreRefusedByName) {
  test_support::PtyPair pty;
  Pipe pipe;
  ASSERT_TRUE(pty.ok() && pipe.write >= 0);
  const int own_in = ::dup(STDIN_FILENO);
  const int own_out = ::dup(STDOUT_FILENO);
  ASSERT_TRUE(own_in >= 0 && own_out >= 0);
  std::fflush(stdout);
  auto checked = [] {
    auto result = check_standard_streams();
    return result ? std::string("ok") : result.error().message();
  };
  // Nothing is printed while standard output is swapped; the results are compared after.
  ::dup2(pipe.read, STDIN_FILENO);
  ::dup2(pty.slave, STDOUT_FILENO);
  const std::string input_pipe = checked();
  ::dup2(pty.slave, STDIN_FILENO);
  ::dup2(pipe.write, STDOUT_FILENO);
  const std::string output_pipe = checked();
  auto refused = TerminalDisplay::start(options(false));
  const std::string sent = pipe.take();
  ::dup2(pty.slave, STDOUT_FILENO);
  const std::string both_terminals = checked();
  ::dup2(own_in, STDIN_FILENO);
  ::dup2(own_out, STDOUT_FILENO);
  ::close(own_in);
  ::close(own_out);

  EXPECT_EQ(input_pipe, "standard input is not a terminal");
  EXPECT_EQ(output_pipe, "standard output is not a terminal");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "standard output is not a terminal");
  EXPECT_EQ(sent, "");
  EXPECT_EQ(both_terminals, "ok");
}

}  // namespace
}  // namespace qartore::terminal
