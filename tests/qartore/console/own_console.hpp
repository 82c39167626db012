// Windows only: a console for a test of its own (Wine's, when the tests run
// on Linux): the process's console, made when it has none, its input, and a
// screen buffer that the test owns and that is not shown until the test
// shows it. The shown buffer is the process's own again afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace qartore::console::testing {

class OwnConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ::AllocConsole();  // fails harmlessly when the process has one
    input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    ::FlushConsoleInputBuffer(input_);
  }
  void TearDown() override {
    ::SetConsoleActiveScreenBuffer(::GetStdHandle(STD_OUTPUT_HANDLE));
    ::CloseHandle(screen_);
    ::CloseHandle(input_);
  }

  // The screen buffer the console shows now, whichever it is; the caller closes it.
  static HANDLE shown_screen() {
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  }

  // `length` cells of `screen`'s text from `column` in `row`, counted from
  // the corner of its window.
  static std::wstring text_at(HANDLE screen, SHORT column, SHORT row, DWORD length) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen, &info);
    std::wstring text(length, L'\0');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(
        screen, text.data(), length,
        COORD{static_cast<SHORT>(info.srWindow.Left + column), static_cast<SHORT>(info.srWindow.Top + row)}, &got);
    text.resize(got);
    return text;
  }
  // The same of the screen shown now.
  static std::wstring shown_text_at(SHORT column, SHORT row, DWORD length) {
    HANDLE shown = shown_screen();
    std::wstring text = text_at(shown, column, row, length);
    ::CloseHandle(shown);
    return text;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

}  // namespace qartore::console::testing
