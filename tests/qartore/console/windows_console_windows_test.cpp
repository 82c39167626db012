// The Windows console's side, on a console of the test's own (Wine's, when
// the tests run on Linux): what the calls leave in the screen buffer, the
// records read back, the modes given back.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qartore/console/windows_console.hpp"
#include "tests/qartore/console/own_console.hpp"

namespace qartore::console {
namespace {

// The shared console, its screen buffer in grey on black.
class OwnConsole : public testing::OwnConsole {
 protected:
  void SetUp() override {
    testing::OwnConsole::SetUp();
    ASSERT_TRUE(::SetConsoleTextAttribute(screen_, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE));
  }

  std::wstring row_text(SHORT row, SHORT from, DWORD length) const { return text_at(screen_, from, row, length); }
  WORD attribute_at(SHORT column, SHORT row) const {
    WORD attribute = 0;
    DWORD got = 0;
    ::ReadConsoleOutputAttribute(screen_, &attribute, 1, COORD{column, row}, &got);
    return attribute;
  }
};

TEST_F(OwnConsole, TheWritersOutputLandsInTheScreenBuffer) {
  auto console = WindowsConsole::open(input_, screen_);
  ASSERT_TRUE(console) << console.error().message();
  ConsoleWriter writer(*console);
  ASSERT_FALSE(writer.write("\x1b[2J\x1b[2;3H\x1b[91;44mab\x1b[0m\x1b[1;1Hz\xc3\xa9"));
  ASSERT_FALSE(writer.flush());
  EXPECT_EQ(row_text(1, 2, 2), L"ab");
  EXPECT_EQ(row_text(0, 0, 2), L"z\u00e9");
  EXPECT_EQ(attribute_at(2, 1), FOREGROUND_RED | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
  // The reset gives the colours found at the start back.
  EXPECT_EQ(attribute_at(0, 0), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
  EXPECT_EQ(row_text(1, 0, 2), L"  ");
}

// The cells of a frame with a wide character, as the console keeps them: a
// two-column character is in both of its cells, the first marked as the
// lead and the second as the trail (the form the console reads back), and a
// character outside the basic plane is its two surrogates so marked. Wine's
// console keeps the cells as written but draws each on its own, so on a
// terminal it shows such a character twice; a Windows console does not.
TEST_F(OwnConsole, CellsLandInPlaceWithWideCharactersInBothHalvesMarked) {
  auto console = WindowsConsole::open(input_, screen_);
  ASSERT_TRUE(console) << console.error().message();
  using Half = ConsoleCell::Half;
  const ConsoleColors none{};
  const ConsoleCell row[] = {{u'a', {1, 4}, Half::Whole},  {u'\u4e2d', none, Half::Left},
                             {u'\u4e2d', none, Half::Right}, {u'\xd83c', none, Half::Left},
                             {u'\xdf4e', none, Half::Right}};
  const ConsoleCell column[] = {{u'x', none, Half::Whole}, {u'y', none, Half::Whole}};
  const ConsoleBlock blocks[] = {{1, 2, 5, 1, row}, {0, 4, 1, 2, column}};
  ASSERT_FALSE(console->write_cells(blocks));

  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info));
  CHAR_INFO got[4][7]{};
  SMALL_RECT region{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + 2),
                    static_cast<SHORT>(info.srWindow.Left + 6), static_cast<SHORT>(info.srWindow.Top + 5)};
  ASSERT_TRUE(::ReadConsoleOutputW(screen_, &got[0][0], COORD{7, 4}, COORD{0, 0}, &region));
  const WORD grey = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  struct Expected {
    int row, column;
    wchar_t text;
    WORD attributes;
  };
  for (const Expected& e : {Expected{0, 0, L' ', grey}, Expected{0, 1, L'a', FOREGROUND_RED | BACKGROUND_BLUE},
                            Expected{0, 2, L'\u4e2d', grey | COMMON_LVB_LEADING_BYTE},
                            Expected{0, 3, L'\u4e2d', grey | COMMON_LVB_TRAILING_BYTE},
                            Expected{0, 4, L'\xd83c', grey | COMMON_LVB_LEADING_BYTE},
                            Expected{0, 5, L'\xdf4e', grey | COMMON_LVB_TRAILING_BYTE}, Expected{0, 6, L' ', grey},
                            Expected{1, 0, L' ', grey}, Expected{2, 0, L'x', grey}, Expected{3, 0, L'y', grey},
                            Expected{2, 1, L' ', grey}}) {
    const CHAR_INFO& cell = got[e.row][e.column];
    EXPECT_EQ(cell.Char.UnicodeChar, e.text) << "row " << e.row << ", column " << e.column;
    EXPECT_EQ(cell.Attributes, e.attributes) << "row " << e.row << ", column " << e.column;
  }
}

TEST_F(OwnConsole, RecordsAreReadAsTheyWereSent) {
  auto console = WindowsConsole::open(input_, screen_);
  ASSERT_TRUE(console) << console.error().message();
  INPUT_RECORD sent[3]{};
  sent[0].EventType = KEY_EVENT;
  sent[0].Event.KeyEvent = KEY_EVENT_RECORD{TRUE, 2, 'A', 0, {}, SHIFT_PRESSED};
  sent[0].Event.KeyEvent.uChar.UnicodeChar = L'A';
  sent[1].EventType = MOUSE_EVENT;
  sent[1].Event.MouseEvent = MOUSE_EVENT_RECORD{COORD{7, 3}, FROM_LEFT_1ST_BUTTON_PRESSED, LEFT_CTRL_PRESSED, MOUSE_MOVED};
  sent[2].EventType = FOCUS_EVENT;
  sent[2].Event.FocusEvent.bSetFocus = TRUE;
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputW(input_, sent, 3, &written));
  ASSERT_EQ(written, 3u);

  auto ready = console->wait(std::chrono::milliseconds(1000));
  ASSERT_TRUE(ready && *ready);
  // Wine's console also turns what its terminal sends into records, at any
  // moment (a stray NUL byte comes as Ctrl+Shift+2 pressed and released), so
  // the records sent are found standing together among what was read.
  std::vector<ConsoleInputRecord> read;
  std::size_t first = 0;
  const auto found_sent = [&] {
    for (first = 0; first + 3 <= read.size(); ++first) {
      if (read[first].kind == ConsoleInputRecord::Kind::Key && read[first].virtual_key == 'A') return true;
    }
    return false;
  };
  ASSERT_TRUE(console->read(read));
  for (int tries = 0; tries < 20 && !found_sent(); ++tries) {
    ready = console->wait(std::chrono::milliseconds(100));
    ASSERT_TRUE(ready);
    if (*ready) {
      ASSERT_TRUE(console->read(read));
    }
  }
  ASSERT_TRUE(found_sent()) << read.size() << " records read";
  const std::vector<ConsoleInputRecord> records(read.begin() + first, read.begin() + first + 3);
  EXPECT_EQ(records[0].kind, ConsoleInputRecord::Kind::Key);
  EXPECT_TRUE(records[0].key_down);
  EXPECT_EQ(records[0].repeat, 2);
  EXPECT_EQ(records[0].virtual_key, 'A');
  EXPECT_EQ(records[0].character, u'A');
  EXPECT_EQ(records[0].control_keys, ConsoleInputRecord::shift);
  EXPECT_EQ(records[1].kind, ConsoleInputRecord::Kind::Mouse);
  EXPECT_EQ(records[1].column, 7);
  EXPECT_EQ(records[1].row, 3);
  EXPECT_EQ(records[1].buttons, ConsoleInputRecord::left_button);
  EXPECT_EQ(records[1].mouse_flags, ConsoleInputRecord::mouse_moved);
  EXPECT_EQ(records[1].control_keys, ConsoleInputRecord::left_ctrl);
  EXPECT_EQ(records[2].kind, ConsoleInputRecord::Kind::Focus);
  EXPECT_TRUE(records[2].focus_gained);

  // Nothing waits once the terminal's stray records are read too: a short wait times out.
  for (int tries = 0; tries < 20; ++tries) {
    ready = console->wait(std::chrono::milliseconds(10));
    ASSERT_TRUE(ready);
    if (!*ready) break;
    ASSERT_TRUE(console->read(read));
  }
  EXPECT_FALSE(*ready);
}

TEST_F(OwnConsole, TheModesFoundAreGivenBack) {
  DWORD input_before = 0, output_before = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &input_before));
  ASSERT_TRUE(::GetConsoleMode(screen_, &output_before));
  {
    auto console = WindowsConsole::open(input_, screen_);
    ASSERT_TRUE(console);
    ASSERT_TRUE(console->take_modes(true));
    DWORD input_now = 0;
    ASSERT_TRUE(::GetConsoleMode(input_, &input_now));
    EXPECT_EQ(input_now & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT), 0u);
    EXPECT_NE(input_now & ENABLE_MOUSE_INPUT, 0u);
    ASSERT_FALSE(console->set_colors({1, 4}));
    ASSERT_TRUE(console->restore_modes());
    ASSERT_TRUE(console->take_modes(false));
  }  // the second taking is given back by the drop
  DWORD input_after = 0, output_after = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &input_after));
  ASSERT_TRUE(::GetConsoleMode(screen_, &output_after));
  EXPECT_EQ(input_after, input_before);
  EXPECT_EQ(output_after, output_before);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info));
  EXPECT_EQ(info.wAttributes, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
}

TEST_F(OwnConsole, TheAlternateScreenIsTheWindowsSizeAndTheScreenFromBeforeComesBackUntouched) {
  ASSERT_TRUE(::SetConsoleActiveScreenBuffer(screen_));
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleOutputCharacterW(screen_, L"keep", 4, COORD{0, 0}, &written));
  {
    auto console = WindowsConsole::open(input_, screen_);
    ASSERT_TRUE(console);
    ASSERT_TRUE(console->take_modes(false));
    ASSERT_FALSE(console->use_alternate_screen(true));
    ASSERT_FALSE(console->show_cursor(false));
    ASSERT_FALSE(console->clear());
    ASSERT_FALSE(console->move_cursor(1, 0));
    ASSERT_FALSE(console->write_text("game"));
    // The last cell written scrolls nothing away.
    const auto size = console->size();
    ASSERT_TRUE(size);
    ASSERT_FALSE(console->move_cursor(size->columns - 1, size->rows - 1));
    ASSERT_FALSE(console->write_text("z"));

    HANDLE shown = shown_screen();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(shown, &info));
    EXPECT_EQ(info.dwSize.X, info.srWindow.Right - info.srWindow.Left + 1);
    EXPECT_EQ(info.dwSize.Y, info.srWindow.Bottom - info.srWindow.Top + 1);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(::GetConsoleCursorInfo(shown, &cursor));
    EXPECT_FALSE(cursor.bVisible);
    EXPECT_EQ(text_at(shown, 0, 0, 5), L" game");
    ::CloseHandle(shown);
    EXPECT_EQ(row_text(0, 0, 4), L"keep");
  }  // the drop gives the screen and the cursor back
  HANDLE shown = shown_screen();
  EXPECT_EQ(text_at(shown, 0, 0, 4), L"keep");
  CONSOLE_CURSOR_INFO cursor{};
  ASSERT_TRUE(::GetConsoleCursorInfo(shown, &cursor));
  EXPECT_TRUE(cursor.bVisible);
  ::CloseHandle(shown);
}

// Ctrl+C and Ctrl+Break are the close signal at once; the window closing,
// logging off and shutting down are too, and then hold the process up for
// the grace (Windows ends it when the handler returns), the flag raised
// before the wait so that the game quits and saves meanwhile.
TEST(CloseEvents, EachEndingEventRaisesTheCloseAndTheFinalOnesWaitTheGrace) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    DWORD event;
    bool taken;
    bool waits;
  };
  const Case cases[] = {
      {"Ctrl+C", CTRL_C_EVENT, true, false},           {"Ctrl+Break", CTRL_BREAK_EVENT, true, false},
      {"the window closing", CTRL_CLOSE_EVENT, true, true}, {"logging off", CTRL_LOGOFF_EVENT, true, true},
      {"shutting down", CTRL_SHUTDOWN_EVENT, true, true}, {"another event", 42, false, false},
  };
  constexpr auto grace = 400ms;
  for (const Case& c : cases) {
    std::atomic<bool> flag{false};
    std::atomic<bool> seen_while_held{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread watcher([&] {
      while (std::chrono::steady_clock::now() - start < grace / 2) {
        if (flag.load()) {
          seen_while_held = true;
          return;
        }
        std::this_thread::sleep_for(5ms);
      }
    });
    const bool taken = handle_console_event(c.event, flag, grace);
    const auto took = std::chrono::steady_clock::now() - start;
    watcher.join();
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_EQ(flag.load(), c.taken) << c.name;
    EXPECT_EQ(seen_while_held.load(), c.taken) << c.name;
    if (c.waits) {
      EXPECT_GE(took, grace) << c.name;
    } else {
      EXPECT_LT(took, grace) << c.name;
    }
  }
  EXPECT_GE(close_grace, 1000ms) << "long enough to save";
  EXPECT_LT(close_grace, 5000ms) << "Windows ends a process that holds up a close for five seconds";
}

// Ctrl+Break sent to the console, as the key does where the console handles
// it, reaches the installed handler: the close flag and the wake.
TEST(CloseEvents, CtrlBreakSentToTheConsoleReachesTheGame) {
  static std::atomic<bool> flag{false};
  HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(wake, nullptr);
  ASSERT_TRUE(install_close_handler(flag, wake));
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) GTEST_SKIP() << "this console takes no event sent to it (Wine's)";
  EXPECT_EQ(::WaitForSingleObject(wake, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(flag.load());
}

// The windowed game's start: run as a child of this test (the same program,
// this test alone), it lets go of a console of its own and keeps one it
// shares with the test. The child's status says what it found.
constexpr DWORD let_go = 10, kept = 20, no_window = 30;

TEST(ReleaseConsole, Child) {
  if (::GetEnvironmentVariableW(L"QARTO_RELEASE_CHILD", nullptr, 0) == 0) GTEST_SKIP() << "run by the tests below";
  const bool had_window = ::GetConsoleWindow() != nullptr;
  const bool released = release_own_console();
  DWORD processes[2];
  const bool attached = ::GetConsoleProcessList(processes, 2) > 0;
  std::fprintf(stderr, "to NUL, not to the console let go\n");
  std::exit(released && !attached ? let_go : !had_window ? no_window : attached ? kept : 99);
}

DWORD run_child(DWORD flags) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ReleaseConsole.Child";
  ::SetEnvironmentVariableW(L"QARTO_RELEASE_CHILD", L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL made = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                                     &process);
  ::SetEnvironmentVariableW(L"QARTO_RELEASE_CHILD", nullptr);
  if (!made) return 0;
  ::WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

TEST(ReleaseConsole, AConsoleOfItsOwnIsLetGoAndAConsoleSharedIsKept) {
  const DWORD shared = run_child(0);
  EXPECT_TRUE(shared == kept || shared == no_window) << shared;
  const DWORD own = run_child(CREATE_NEW_CONSOLE);
  if (own == no_window) GTEST_SKIP() << "this system gives a new console no window (Wine without a display)";
  EXPECT_EQ(own, let_go);
}

TEST(ConsoleAttributes, TerminalColoursInTheConsolesBitsAndTheOriginalForNone) {
  constexpr std::uint16_t grey_on_black = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  struct Case {
    ConsoleColors colors;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {{}, grey_on_black},
      {{1, std::nullopt}, FOREGROUND_RED},
      {{4, 0}, FOREGROUND_BLUE},
      {{3, 6}, FOREGROUND_RED | FOREGROUND_GREEN | BACKGROUND_GREEN | BACKGROUND_BLUE},
      {{9, 12}, FOREGROUND_RED | FOREGROUND_INTENSITY | BACKGROUND_BLUE | BACKGROUND_INTENSITY},
      {{std::nullopt, 15}, grey_on_black | BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | BACKGROUND_INTENSITY},
  };
  for (const Case& c : cases) EXPECT_EQ(console_attributes(c.colors, grey_on_black), c.expected);
}

}  // namespace
}  // namespace qartore::console
