// The terminal display on a pseudo-terminal, its bytes read from a pipe: the
// exact bytes of start and restore, a restore that happens once, a start
// that fails part way, and the size of a terminal that reports nothing.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "qartore/terminal/display.hpp"
#include "tests/qartore/terminal/pty_pair.hpp"

namespace qartore::terminal {
namespace {

using render::OutputColorMode;

// Each test gives the display a pseudo-terminal's slave as its input and a pipe as its output, so
// the two effects can be checked apart. settings() reads the slave's terminal modes, which show
// whether raw mode is on, and Pipe::take() returns the bytes the display sent. Because take()
// empties the pipe, each expectation covers just what was written since the previous call. A test
// therefore records the modes before start and discards the start bytes when it wants to look at
// later output alone.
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
    // O_NONBLOCK lets take() end: the write end is still open in this process, so a blocking read
    // on the drained pipe would hang instead of returning -1. If pipe2 fails both ends stay -1,
    // which the tests check through out.write.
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
  // The mode and the capability differ on purpose, so an accessor that returned the wrong one
  // would be caught.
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
  // The restore bytes undo the start bytes in reverse order: with the mouse, 1006 is set last and
  // reset first, and 1049 is set first and reset last. The screen clear (2J) has no counterpart.
  const Case cases[] = {
      {false, "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[?2004h\x1b[?1004h", "\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[?1049l"},
      {true, "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[?2004h\x1b[?1004h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h",
       "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[?1049l"},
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

      // The moved-from display lives on until the end of the block, so its destructor runs too and
      // must stay silent.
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
    // The inner block makes the destructor run before the checks below, while the pipe and the
    // slave are still open.
    auto display = TerminalDisplay::start(options(true), pty.slave, out.write);
    ASSERT_TRUE(display.has_value());
    (void)out.take();
  }
  EXPECT_EQ(out.take(), "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[?1049l");
  EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);
}

TEST(TerminalDisplay, AFailingStepDuringStartReturnsItsErrorAndLeavesRawMode) {
  test_support::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios before = settings(pty.slave);
  int closed = 1000;  // far above what the test opens, so nothing reuses it meanwhile
  while (::fcntl(closed, F_GETFD) != -1) ++closed;
  // The slave is a working terminal, so the error can come only from the output descriptor.
  auto display = TerminalDisplay::start(options(true), pty.slave, closed);
  ASSERT_FALSE(display.has_value());
  EXPECT_EQ(display.error(), core::IoError::from_errno(EBADF));
  EXPECT_EQ(settings(pty.slave).c_lflag, before.c_lflag);

  // No terminal at all: raw mode is refused before anything else.
  Pipe out;
  // A pipe's read end stands in as input; the output is writable here, so an empty pipe shows that
  // nothing was sent.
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
  // Each dimension is raised to 1 separately: 80 by 0 becomes 80 by 1, keeping the reported width.
  ASSERT_TRUE(pty.set_size(80, 0));
  EXPECT_EQ(display->size(), (presentation::DisplaySize{80, 1}));
  ASSERT_TRUE(pty.set_size(132, 43));
  EXPECT_EQ(display->size(), (presentation::DisplaySize{132, 43}));

  render::Buffer frame = render::Buffer::make(3, 1).value();
  ASSERT_TRUE(frame.write_cell(0, 0, render::Cell::narrow("x", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(display->present(frame).has_value());
  // The cell's text arrives among escape sequences, so the test looks for the letter and not for
  // exact bytes.
  EXPECT_NE(out.take().find('x'), std::string::npos);
  ASSERT_TRUE(display->present(frame).has_value());
  EXPECT_EQ(out.take(), "");  // nothing changed
  // The same frame has just produced no output; after invalidate() it must be sent again.
  display->invalidate();
  ASSERT_TRUE(display->present(frame).has_value());
  EXPECT_NE(out.take().find('x'), std::string::npos);

  display->set_color_mode(OutputColorMode::Ansi16);
  EXPECT_EQ(display->color_mode(), OutputColorMode::Ansi16);
  EXPECT_EQ(display->color_capability(), OutputColorMode::Truecolor);
  ASSERT_TRUE(display->restore().has_value());
}

}  // namespace
}  // namespace qartore::terminal
