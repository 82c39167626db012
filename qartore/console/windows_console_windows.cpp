// Sections: opening and modes; the console calls; input; close events.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/console/windows_console.hpp"
#include "qartore/core/wide.hpp"
#include "qartore/core/windows_error.hpp"

namespace qartore::console {
namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(::GetLastError()), std::system_category()); }

core::IoError last_io_error() { return core::from_windows_error(::GetLastError()); }

// Console colours are numbered blue 1, green 2, red 4, intensity 8; a
// terminal's are red 1, green 2, blue 4, bright 8.
std::uint16_t console_bits(std::uint8_t color) {
  return static_cast<std::uint16_t>(((color & 1) << 2) | (color & 2) | ((color & 4) >> 2) | (color & 8));
}

ConsoleInputRecord from_windows(const INPUT_RECORD& record) {
  ConsoleInputRecord r;
  switch (record.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      r.kind = ConsoleInputRecord::Kind::Key;
      r.key_down = k.bKeyDown != FALSE;
      r.repeat = k.wRepeatCount;
      r.virtual_key = k.wVirtualKeyCode;
      r.character = static_cast<char16_t>(k.uChar.UnicodeChar);
      r.control_keys = k.dwControlKeyState;
      break;
    }
    case MOUSE_EVENT: {
      const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
      r.kind = ConsoleInputRecord::Kind::Mouse;
      r.column = m.dwMousePosition.X;
      r.row = m.dwMousePosition.Y;
      r.buttons = m.dwButtonState;
      r.mouse_flags = m.dwEventFlags;
      r.control_keys = m.dwControlKeyState;
      break;
    }
    case WINDOW_BUFFER_SIZE_EVENT:
      r.kind = ConsoleInputRecord::Kind::Resize;
      r.columns = record.Event.WindowBufferSizeEvent.dwSize.X;
      r.rows = record.Event.WindowBufferSizeEvent.dwSize.Y;
      break;
    case FOCUS_EVENT:
      r.kind = ConsoleInputRecord::Kind::Focus;
      r.focus_gained = record.Event.FocusEvent.bSetFocus != FALSE;
      break;
    default: break;
  }
  return r;
}

// Whether the console draws escape sequences rather than storing their
// bytes as text. Taking the mode is not enough to tell: Wine's console takes
// it, keeps the bytes in its cells and sends them on to its own terminal
// among its own sequences, which garbles the screen. Tried on a screen
// buffer that is never shown: a colour reset moves no cursor where it is
// understood. Where the try itself fails, the taken mode is believed.
bool draws_escape_sequences() {
  HANDLE scratch = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (scratch == INVALID_HANDLE_VALUE) return true;
  bool drawn = true;
  CONSOLE_SCREEN_BUFFER_INFO before{}, after{};
  constexpr std::wstring_view reset = L"\x1b[0m";
  DWORD written = 0;
  if (::SetConsoleMode(scratch, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      ::GetConsoleScreenBufferInfo(scratch, &before) &&
      ::WriteConsoleW(scratch, reset.data(), static_cast<DWORD>(reset.size()), &written, nullptr) &&
      ::GetConsoleScreenBufferInfo(scratch, &after)) {
    drawn = after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y;
  }
  ::CloseHandle(scratch);
  return drawn;
}

// Quick edit would take the mouse for selecting text.
DWORD input_mode(bool mouse) {
  DWORD input = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  if (mouse) input |= ENABLE_MOUSE_INPUT;
  return input;
}

}  // namespace

// ---- opening and modes ------------------------------------------------------------

bool release_own_console() {
  // Only a console that shows a window of its own: Wine's console on the
  // player's terminal, and a pseudo-console (Windows Terminal's tab), have
  // a hidden one, and the terminal they stand for was the player's already.
  DWORD processes[2];
  HWND window = ::GetConsoleWindow();
  if (window == nullptr || !::IsWindowVisible(window) || ::GetConsoleProcessList(processes, 2) != 1) return false;
  if (!::FreeConsole()) return false;
  // The descriptors still name the console's handles, which are closed now:
  // a file opened later could take one of their values and get the messages.
  const int none = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
  if (none >= 0) {
    for (int fd : {0, 1, 2}) ::_dup2(none, fd);
    if (none > 2) ::_close(none);
  }
  return true;
}

std::optional<bool> standard_output_draws_escape_sequences() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !::GetConsoleMode(output, &mode)) return std::nullopt;
  const bool taken = ::SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  const bool drawn = taken && draws_escape_sequences();
  if (taken) ::SetConsoleMode(output, mode);
  return drawn;
}

std::uint16_t console_attributes(ConsoleColors colors, std::uint16_t original) {
  const std::uint16_t fg = colors.fg ? console_bits(*colors.fg) : (original & 0x0F);
  const std::uint16_t bg = colors.bg ? static_cast<std::uint16_t>(console_bits(*colors.bg) << 4) : (original & 0xF0);
  return static_cast<std::uint16_t>((original & ~0xFF) | fg | bg);
}

core::IoResult<WindowsConsole> WindowsConsole::open(void* input, void* output) {
  DWORD input_mode = 0, output_mode = 0;
  if (!::GetConsoleMode(input, &input_mode)) return std::unexpected(core::IoError::other("standard input is not a console"));
  if (!::GetConsoleMode(output, &output_mode)) {
    return std::unexpected(core::IoError::other("standard output is not a console"));
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return std::unexpected(last_io_error());
  return WindowsConsole(input, output, input_mode, output_mode, info.wAttributes);
}

core::IoResult<WindowsConsole> WindowsConsole::standard() {
  return open(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE));
}

WindowsConsole::WindowsConsole(WindowsConsole&& other) noexcept
    : input_(other.input_),
      output_(other.output_),
      screen_(std::exchange(other.screen_, other.output_)),
      input_mode_(other.input_mode_),
      output_mode_(other.output_mode_),
      attributes_(other.attributes_),
      taken_(std::exchange(other.taken_, false)),
      escape_sequences_(other.escape_sequences_),
      mouse_(other.mouse_),
      cursor_hidden_(std::exchange(other.cursor_hidden_, false)) {}

WindowsConsole::~WindowsConsole() { (void)restore_modes(); }

core::IoResult<void> WindowsConsole::take_modes(bool mouse) {
  if (!::SetConsoleMode(input_, input_mode(mouse))) return std::unexpected(last_io_error());
  taken_ = true;
  mouse_ = mouse;
  const DWORD plain = ENABLE_PROCESSED_OUTPUT;
  // Consoles before Windows 10 refuse the flag, and Wine's takes it but does
  // not draw: the console-API path then.
  escape_sequences_ = (::SetConsoleMode(output_, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN) ||
                       ::SetConsoleMode(output_, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) &&
                      draws_escape_sequences();
  if (!escape_sequences_ && !::SetConsoleMode(output_, plain)) return std::unexpected(last_io_error());
  return {};
}

core::IoResult<void> WindowsConsole::capture_mouse(bool on) {
  if (!::SetConsoleMode(input_, input_mode(on))) return std::unexpected(last_io_error());
  mouse_ = on;
  return {};
}

core::IoResult<void> WindowsConsole::restore_input_mode() {
  if (taken_ && !::SetConsoleMode(input_, input_mode_)) return std::unexpected(last_io_error());
  return {};
}

core::IoResult<void> WindowsConsole::restore_modes() {
  if (screen_ != output_) {
    if (auto error = use_alternate_screen(false)) return std::unexpected(core::IoError::from_code(error));
  }
  if (cursor_hidden_) {
    if (auto error = show_cursor(true)) return std::unexpected(core::IoError::from_code(error));
  }
  if (!taken_) return {};
  if (!::SetConsoleTextAttribute(output_, attributes_)) return std::unexpected(last_io_error());
  if (!::SetConsoleMode(output_, output_mode_)) return std::unexpected(last_io_error());
  if (!::SetConsoleMode(input_, input_mode_)) return std::unexpected(last_io_error());
  taken_ = false;
  return {};
}

// ---- the console calls --------------------------------------------------------------

std::error_code WindowsConsole::clear() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) return last_error();
  const SMALL_RECT& w = info.srWindow;
  const DWORD width = static_cast<DWORD>(w.Right - w.Left + 1);
  for (SHORT y = w.Top; y <= w.Bottom; ++y) {
    DWORD done = 0;
    const COORD at{w.Left, y};
    if (!::FillConsoleOutputCharacterW(screen_, L' ', width, at, &done)) return last_error();
    if (!::FillConsoleOutputAttribute(screen_, info.wAttributes, width, at, &done)) return last_error();
  }
  return {};
}

std::error_code WindowsConsole::move_cursor(std::uint16_t column, std::uint16_t row) {
  // Cells count from the window's corner, as a terminal's do from the screen's.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) return last_error();
  const COORD at{static_cast<SHORT>(std::min<int>(info.srWindow.Left + column, info.dwSize.X - 1)),
                 static_cast<SHORT>(std::min<int>(info.srWindow.Top + row, info.dwSize.Y - 1))};
  if (!::SetConsoleCursorPosition(screen_, at)) return last_error();
  return {};
}

std::error_code WindowsConsole::set_colors(ConsoleColors colors) {
  if (!::SetConsoleTextAttribute(screen_, console_attributes(colors, attributes_))) return last_error();
  return {};
}

std::error_code WindowsConsole::write_text(std::string_view text) {
  if (text.empty()) return {};
  const std::optional<std::wstring> wide = core::wide::from_utf8(text);
  if (!wide) return std::make_error_code(std::errc::illegal_byte_sequence);
  std::wstring_view rest = *wide;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!::WriteConsoleW(screen_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) return last_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    rest.remove_prefix(written);
  }
  return {};
}

std::error_code WindowsConsole::write_cells(std::span<const ConsoleBlock> blocks) {
  if (blocks.empty()) return {};
  // Blocks count from the window's corner, as the cursor's moves do.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) return last_error();
  thread_local std::vector<CHAR_INFO> chars;
  for (const ConsoleBlock& block : blocks) {
    if (block.width == 0 || block.height == 0) continue;
    chars.resize(block.cells.size());
    for (std::size_t i = 0; i < block.cells.size(); ++i) {
      const ConsoleCell& cell = block.cells[i];
      chars[i].Char.UnicodeChar = static_cast<WCHAR>(cell.text);
      std::uint16_t attributes = console_attributes(cell.colors, attributes_);
      if (cell.half == ConsoleCell::Half::Left) attributes |= COMMON_LVB_LEADING_BYTE;
      if (cell.half == ConsoleCell::Half::Right) attributes |= COMMON_LVB_TRAILING_BYTE;
      chars[i].Attributes = attributes;
    }
    const SHORT left = static_cast<SHORT>(info.srWindow.Left + block.column);
    const SHORT top = static_cast<SHORT>(info.srWindow.Top + block.row);
    SMALL_RECT region{left, top, static_cast<SHORT>(left + block.width - 1), static_cast<SHORT>(top + block.height - 1)};
    if (!::WriteConsoleOutputW(screen_, chars.data(), COORD{static_cast<SHORT>(block.width), static_cast<SHORT>(block.height)},
                               COORD{0, 0}, &region)) {
      return last_error();
    }
  }
  return {};
}

std::error_code WindowsConsole::use_alternate_screen(bool on) {
  if (on == (screen_ != output_)) return {};
  if (!on) {
    if (!::SetConsoleActiveScreenBuffer(output_)) return last_error();
    ::CloseHandle(std::exchange(screen_, output_));
    return {};
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return last_error();
  HANDLE screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return last_error();
  // As a terminal's alternate screen: the window's size, nothing to scroll.
  // A new buffer wraps at the end of a line, so the frame's last cell would
  // scroll its top row away: no wrapping, as on the screen the modes took.
  const COORD window{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                     static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  const bool made = ::SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT) &&
                    ::SetConsoleTextAttribute(screen, info.wAttributes) && ::SetConsoleScreenBufferSize(screen, window) &&
                    ::SetConsoleActiveScreenBuffer(screen);
  if (!made) {
    const std::error_code error = last_error();
    ::CloseHandle(screen);
    return error;
  }
  screen_ = screen;
  return {};
}

std::error_code WindowsConsole::show_cursor(bool visible) {
  // Both screens: the one from before shows its cursor again once it is back.
  for (HANDLE screen : {screen_, output_}) {
    CONSOLE_CURSOR_INFO cursor{};
    if (!::GetConsoleCursorInfo(screen, &cursor)) return last_error();
    cursor.bVisible = visible ? TRUE : FALSE;
    if (!::SetConsoleCursorInfo(screen, &cursor)) return last_error();
    if (screen_ == output_) break;
  }
  cursor_hidden_ = !visible;
  return {};
}

core::IoResult<ConsoleSize> WindowsConsole::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) return std::unexpected(last_io_error());
  return ConsoleSize{static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1),
                     static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// ---- input --------------------------------------------------------------------------

core::IoResult<bool> WindowsConsole::wait(std::chrono::milliseconds timeout) const {
  const DWORD wait_for = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
  switch (::WaitForSingleObject(input_, wait_for)) {
    case WAIT_OBJECT_0: return true;
    case WAIT_TIMEOUT: return false;
    default: return std::unexpected(last_io_error());
  }
}

core::IoResult<void> WindowsConsole::read_console_input(void* input, std::vector<ConsoleInputRecord>& out) {
  INPUT_RECORD records[128];
  for (;;) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input, &waiting)) return std::unexpected(last_io_error());
    if (waiting == 0) return {};
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, records, static_cast<DWORD>(std::min<DWORD>(waiting, 128)), &got)) {
      return std::unexpected(last_io_error());
    }
    for (DWORD i = 0; i < got; ++i) out.push_back(from_windows(records[i]));
  }
}

// ---- close events ---------------------------------------------------------------------

namespace {

std::atomic<std::atomic<bool>*> close_flag{nullptr};
std::atomic<HANDLE> close_wake{nullptr};

void raise_close(std::atomic<bool>& flag) {
  flag.store(true);
  if (HANDLE wake = close_wake.load()) ::SetEvent(wake);
}

BOOL WINAPI on_console_event(DWORD event) {
  std::atomic<bool>* flag = close_flag.load();
  if (flag == nullptr) return FALSE;
  return handle_console_event(event, *flag, close_grace) ? TRUE : FALSE;
}

}  // namespace

bool handle_console_event(std::uint32_t event, std::atomic<bool>& flag, std::chrono::milliseconds grace) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: raise_close(flag); return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: the game's loop has until then
      // to quit and save, and ends the process itself once it has.
      raise_close(flag);
      ::Sleep(static_cast<DWORD>(grace.count()));
      return true;
    default: return false;
  }
}

core::IoResult<void> install_close_handler(std::atomic<bool>& flag, void* wake) {
  if (wake != nullptr) {
    HANDLE no_wake = nullptr;
    close_wake.compare_exchange_strong(no_wake, wake);
  }
  std::atomic<bool>* none = nullptr;
  if (!close_flag.compare_exchange_strong(none, &flag)) return {};
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) return std::unexpected(last_io_error());
  return {};
}

}  // namespace qartore::console
