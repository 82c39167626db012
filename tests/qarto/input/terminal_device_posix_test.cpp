// The terminal input device on a pseudo-terminal: what is queued comes back
// in one list, a timeout gives nothing, a lone ESC is Escape after a short
// wait, SIGWINCH is a resize, a close signal is one `Close`, and Ctrl+Z is
// the host's choice: a suspend, or a key.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "qarto/input/terminal_device.hpp"
#include "qartore/terminal/raw_mode.hpp"
#include "tests/qartore/terminal/pty_pair.hpp"

namespace {

using namespace std::chrono_literals;
using qarto::input::terminal::TerminalInputDevice;
using Clock = std::chrono::steady_clock;

std::vector<std::string> describe(const std::vector<qartore::input::InputPacket>& packets) {
  std::vector<std::string> out;
  for (const auto& p : packets) out.push_back(qartore::core::debug(p));
  return out;
}

int suspends = 0;
void count_suspend() { ++suspends; }

class TerminalDevice : public ::testing::Test {
 protected:
  void SetUp() override { open(nullptr); }

  void open(TerminalInputDevice::Suspend suspend) {
    ASSERT_TRUE(pty.ok());
    raw.reset();
    auto made = qartore::terminal::RawMode::enable(pty.slave);
    ASSERT_TRUE(made.has_value());
    raw.emplace(std::move(*made));
    auto opened = TerminalInputDevice::open(pty.slave, suspend);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    device.reset();
    device.emplace(std::move(*opened));
  }

  std::vector<std::string> poll(std::chrono::nanoseconds timeout) {
    auto packets = device->poll(timeout);
    EXPECT_TRUE(packets.has_value()) << packets.error().message();
    return packets ? describe(*packets) : std::vector<std::string>{"error"};
  }

  test_support::PtyPair pty;
  std::optional<qartore::terminal::RawMode> raw;
  std::optional<TerminalInputDevice> device;
};

TEST_F(TerminalDevice, QueuedEventsComeBackInOneList) {
  ASSERT_TRUE(pty.send("q\x1b[A\x1b[I"));
  EXPECT_EQ(poll(1s), (std::vector<std::string>{
                          "Key { code: Char(\"q\"), ctrl: false, shift: false, alt: false, state: Press }",
                          "Text(\"q\")",
                          "Key { code: Named(Up), ctrl: false, shift: false, alt: false, state: Press }",
                          "Focus(true)"}));
  EXPECT_EQ(poll(0s), std::vector<std::string>{});
}

TEST_F(TerminalDevice, TimeoutGivesAnEmptyList) {
  const auto start = Clock::now();
  EXPECT_EQ(poll(60ms), std::vector<std::string>{});
  EXPECT_GE(Clock::now() - start, 60ms);
}

TEST_F(TerminalDevice, LoneEscapeIsEscapeAfterAShortWait) {
  ASSERT_TRUE(pty.send("\x1b"));
  const auto start = Clock::now();
  EXPECT_EQ(poll(5s), std::vector<std::string>{
                          "Key { code: Named(Escape), ctrl: false, shift: false, alt: false, state: Press }"});
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(TerminalDevice, WindowChangeIsAResize) {
  ASSERT_TRUE(pty.set_size(0, 30));
  ASSERT_EQ(std::raise(SIGWINCH), 0);
  EXPECT_EQ(poll(1s), std::vector<std::string>{"Resize { columns: 1, rows: 30 }"});
}

TEST_F(TerminalDevice, CloseSignalIsOneClose) {
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(poll(1s), std::vector<std::string>{"Close"});
  EXPECT_EQ(poll(20ms), std::vector<std::string>{});

  // A signal during the wait wakes the device long before its timeout.
  std::thread sender([] {
    std::this_thread::sleep_for(50ms);
    ::kill(::getpid(), SIGHUP);
  });
  const auto start = Clock::now();
  EXPECT_EQ(poll(10s), std::vector<std::string>{"Close"});
  EXPECT_LT(Clock::now() - start, 5s);
  sender.join();
  EXPECT_EQ(poll(0s), std::vector<std::string>{});
}

// Without a suspend, Ctrl+Z is a key like any other (an editor's undo); with
// one, only a Ctrl+Z press suspends, wherever it falls among other keys.
TEST_F(TerminalDevice, CtrlZIsTheHostsChoice) {
  const std::string ctrl_z = "Key { code: Char(\"z\"), ctrl: true, shift: false, alt: false, state: Press }";
  ASSERT_TRUE(pty.send("\x1a"));
  EXPECT_EQ(poll(1s), std::vector<std::string>{ctrl_z});

  open(count_suspend);
  suspends = 0;
  ASSERT_TRUE(pty.send("a\x1a" "b"));
  EXPECT_EQ(poll(1s), (std::vector<std::string>{
                          "Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Press }",
                          "Text(\"a\")",
                          "Key { code: Char(\"b\"), ctrl: false, shift: false, alt: false, state: Press }",
                          "Text(\"b\")"}));
  EXPECT_EQ(suspends, 1);
  // Alone: nothing to hand the frame, which repaints after the continue.
  ASSERT_TRUE(pty.send("\x1a"));
  EXPECT_EQ(poll(1s), std::vector<std::string>{});
  EXPECT_EQ(suspends, 2);
  // Alt+Ctrl+Z and Ctrl+C are keys.
  ASSERT_TRUE(pty.send("\x1b\x1a\x03"));
  EXPECT_EQ(poll(1s), (std::vector<std::string>{
                          "Key { code: Char(\"z\"), ctrl: true, shift: false, alt: true, state: Press }",
                          "Key { code: Char(\"c\"), ctrl: true, shift: false, alt: false, state: Press }"}));
  EXPECT_EQ(suspends, 2);
}

}  // namespace
