// The terminal display on a Windows console of the test's own (Wine's, when
// the tests run on Linux): what start takes over, a frame landing in the
// screen the game draws in, and everything given back by restore.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "qartore/terminal/display.hpp"
#include "tests/qartore/console/own_console.hpp"

namespace qartore::terminal {
namespace {

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  BOOL cursor_visible = FALSE;
  WORD attributes = 0;
  friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

// The shared console, its screen buffer shown and its input in the
// console's cooked mode, both open as descriptors for the display.
class DisplayConsole : public console::testing::OwnConsole {
 protected:
  void SetUp() override {
    console::testing::OwnConsole::SetUp();
    ASSERT_TRUE(::SetConsoleActiveScreenBuffer(screen_));
    ASSERT_TRUE(::SetConsoleMode(input_, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    // The descriptors own duplicates, so closing them leaves the test's handles.
    input_fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(duplicate(input_)), _O_RDONLY);
    output_fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(duplicate(screen_)), _O_WRONLY);
    ASSERT_GE(input_fd_, 0);
    ASSERT_GE(output_fd_, 0);
  }
  void TearDown() override {
    ::_close(input_fd_);
    ::_close(output_fd_);
    console::testing::OwnConsole::TearDown();
  }

  static HANDLE duplicate(HANDLE handle) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
  }

  ConsoleState state() const {
    ConsoleState s;
    ::GetConsoleMode(input_, &s.input_mode);
    ::GetConsoleMode(screen_, &s.output_mode);
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(screen_, &cursor);
    s.cursor_visible = cursor.bVisible;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    s.attributes = info.wAttributes;
    return s;
  }

  int input_fd_ = -1;
  int output_fd_ = -1;
};

TerminalOptions sixteen_colour_options(bool mouse) {
  TerminalOptions o;
  o.capture_mouse = mouse;
  o.color_mode = render::OutputColorMode::Ansi16;
  o.color_capability = render::OutputColorMode::Ansi16;
  return o;
}

TEST_F(DisplayConsole, StartTakesTheConsoleOverAndRestoreGivesEverythingBack) {
  for (bool mouse : {false, true}) {
    SCOPED_TRACE(mouse ? "with mouse" : "without mouse");
    const ConsoleState before = state();
    auto display = TerminalDisplay::start(sixteen_colour_options(mouse), input_fd_, output_fd_);
    ASSERT_TRUE(display) << display.error().message();

    DWORD input_mode = 0;
    ::GetConsoleMode(input_, &input_mode);
    EXPECT_EQ(input_mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT), 0u);
    EXPECT_NE(input_mode & ENABLE_WINDOW_INPUT, 0u);
    EXPECT_EQ((input_mode & ENABLE_MOUSE_INPUT) != 0, mouse);

    render::Buffer frame = render::Buffer::make(6, 2).value();
    ASSERT_TRUE(frame.write_cell(1, 0, render::Cell::narrow("h", {}, {}, 0)));
    ASSERT_TRUE(frame.write_cell(2, 0, render::Cell::narrow("i", {}, {}, 0)));
    ASSERT_TRUE(display->present(frame));
    // Whichever path the console gets, the frame lands in its cells as text:
    // a console that keeps escape bytes as text (Wine's) is told by calls.
    EXPECT_EQ(shown_text_at(0, 0, 4), L" hi ");

    ASSERT_TRUE(display->restore());
    EXPECT_EQ(state(), before);
    // The screen from before is shown again, without the frame.
    EXPECT_NE(shown_text_at(1, 0, 2), L"hi");
    ASSERT_TRUE(display->restore());
    EXPECT_EQ(state(), before);
  }
}

TEST_F(DisplayConsole, TheSizeIsTheWindowsAndStreamsThatAreNoConsoleAreRefused) {
  {
    auto display = TerminalDisplay::start(sixteen_colour_options(false), input_fd_, output_fd_);
    ASSERT_TRUE(display);
    auto size = display->size();
    ASSERT_TRUE(size);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    EXPECT_EQ(size->columns, static_cast<std::uint32_t>(info.srWindow.Right - info.srWindow.Left + 1));
    EXPECT_EQ(size->rows, static_cast<std::uint32_t>(info.srWindow.Bottom - info.srWindow.Top + 1));
  }
  const int file = ::_open("NUL", _O_WRONLY);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(is_terminal(file));
  auto refused = TerminalDisplay::start(sixteen_colour_options(false), input_fd_, file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "standard output is not a console");
  ::_close(file);
}

}  // namespace
}  // namespace qartore::terminal
