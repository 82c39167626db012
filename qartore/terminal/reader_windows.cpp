// The reader's Windows side: waits on the console's input beside the close
// event, and reads the console's input records, which the console input
// decoder turns into the same events as a terminal's bytes. A resize is
// reported with the size of the window the game draws in (the active screen
// buffer's), not the record's buffer size, which counts the rows a console
// keeps to scroll back.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <optional>

#include "qartore/console/windows_console.hpp"
#include "qartore/core/windows_error.hpp"
#include "qartore/terminal/console_input.hpp"
#include "qartore/terminal/display.hpp"
#include "qartore/terminal/reader.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal {
namespace {

using Clock = std::chrono::steady_clock;

DWORD milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
  if (deadline == Clock::time_point::max()) return INFINITE;
  if (deadline <= now) return 0;
  // Rounded up, so that a wait never wakes just before its deadline and spins.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(ms, INFINITE - 1));
}

// The active screen buffer's window, whichever screen is in use.
std::optional<TerminalSize> window_size() {
  HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool got = ::GetConsoleScreenBufferInfo(screen, &info);
  ::CloseHandle(screen);
  if (!got) return std::nullopt;
  return TerminalSize{static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

class ConsoleSource final : public EventReader::Source {
 public:
  ConsoleSource(HANDLE input, HANDLE close) : input_(input), close_(close) {}

  core::IoResult<Turn> turn(Clock::time_point deadline, bool first, std::vector<TerminalEvent>& ready) override {
    const Clock::time_point now = Clock::now();
    if (!first && now >= deadline) return Turn::TimedOut;
    const HANDLE handles[2] = {close_, input_};
    const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, milliseconds_until(deadline, now));
    if (woke == WAIT_FAILED) return std::unexpected(core::from_windows_error(::GetLastError()));
    if (woke == WAIT_TIMEOUT) return Turn::Again;
    // Records that came with a close are read all the same.
    if (auto read = read_records(ready); !read) return std::unexpected(read.error());
    return woke == WAIT_OBJECT_0 ? Turn::Closed : Turn::Again;
  }

 private:
  core::IoResult<void> read_records(std::vector<TerminalEvent>& ready) {
    records_.clear();
    if (auto read = console::WindowsConsole::read_console_input(input_, records_); !read) return read;
    const std::size_t first_new = ready.size();
    for (const console::ConsoleInputRecord& record : records_) decoder_.decode(record, ready);
    for (std::size_t i = first_new; i < ready.size(); ++i) {
      auto* resize = std::get_if<ResizeEvent>(&ready[i]);
      if (resize == nullptr) continue;
      if (const auto size = window_size()) *resize = ResizeEvent{size->columns, size->rows};
    }
    return {};
  }

  HANDLE input_;
  HANDLE close_;
  ConsoleInputDecoder decoder_;
  std::vector<console::ConsoleInputRecord> records_;
};

}  // namespace

core::IoResult<EventReader> EventReader::open(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  DWORD mode = 0;
  if (handle == -1 || !::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode)) {
    return std::unexpected(core::IoError::other("standard input is not a console"));
  }
  auto close = signals::close_event();
  if (!close) return std::unexpected(close.error());
  return EventReader(std::make_unique<ConsoleSource>(reinterpret_cast<HANDLE>(handle), *close));
}

}  // namespace qartore::terminal
