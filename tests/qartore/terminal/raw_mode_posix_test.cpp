// Raw mode on a pseudo-terminal: switched on, the original settings kept and
// put back once; the size as the terminal reports it; refusals as I/O errors.
#include <gtest/gtest.h>

#include "qartore/terminal/raw_mode.hpp"
#include "tests/qartore/terminal/pty_pair.hpp"

namespace {

using qartore::terminal::RawMode;

termios terminal_settings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

TEST(RawMode, OnAndBackOff) {
  test_support::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios before = terminal_settings(pty.slave);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    auto raw = RawMode::enable(pty.slave);
    ASSERT_TRUE(raw.has_value()) << raw.error().message();
    const termios during = terminal_settings(pty.slave);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_cc[VMIN], 0);
    EXPECT_EQ(during.c_cc[VTIME], 0);
    EXPECT_EQ(raw->original().c_lflag, before.c_lflag);

    RawMode moved = std::move(*raw);
    EXPECT_FALSE(raw->active());
    EXPECT_TRUE(moved.restore().has_value());
    EXPECT_EQ(terminal_settings(pty.slave).c_lflag, before.c_lflag);
    // A second restore does nothing, even after the settings changed again.
    termios changed = before;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(pty.slave, TCSANOW, &changed);
    EXPECT_TRUE(moved.restore().has_value());
    EXPECT_EQ(terminal_settings(pty.slave).c_lflag, changed.c_lflag);
    tcsetattr(pty.slave, TCSANOW, &before);
    auto again = RawMode::enable(pty.slave);
    ASSERT_TRUE(again.has_value());
  }
  // The guard going away puts the settings back.
  EXPECT_EQ(terminal_settings(pty.slave).c_lflag, before.c_lflag);
}

TEST(RawMode, RefusesWhatIsNoTerminalAndReportsTheSize) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto raw = RawMode::enable(fds[0]);
  ASSERT_FALSE(raw.has_value());
  EXPECT_FALSE(raw.error().message().empty());
  EXPECT_FALSE(qartore::terminal::terminal_size(fds[0]).has_value());
  close(fds[0]);
  close(fds[1]);

  test_support::PtyPair pty;
  ASSERT_TRUE(pty.ok() && pty.set_size(132, 43));
  EXPECT_EQ(qartore::terminal::terminal_size(pty.slave), (qartore::terminal::TerminalSize{132, 43}));
}

}  // namespace
