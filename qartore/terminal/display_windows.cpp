// The display's Windows side: the process's console in its taken modes.
// Where the console understands escape sequences (virtual-terminal
// processing) the display's bytes go to it as they are; where it does not,
// the console writer carries the display's own steps out through the
// console's own calls, and frames go to it as cells. Mouse records are
// the console's input mode, and there are no signals to arm: a close event
// only raises the close flag (signals_windows.cpp), and a fatal stop gives
// the console back before its message.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "qartore/console/windows_console.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/terminal/console_output.hpp"
#include "qartore/terminal/display.hpp"

namespace qartore::terminal {
namespace {

void* console_handle(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  DWORD mode = 0;
  if (handle == -1 || !::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode)) return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

class WindowsHold;
std::atomic<WindowsHold*> armed_hold{nullptr};
void give_back_before_fatal();

class WindowsHold final : public TerminalHold {
 public:
  explicit WindowsHold(console::WindowsConsole console) : console_(std::move(console)) {
    if (console_.escape_sequences()) {
      out_ = std::make_unique<ConsoleEscapeOutput>(console_);
    } else {
      out_ = std::make_unique<ConsoleTerminalOutput>(console_);
    }
  }
  ~WindowsHold() override {
    disarm();
    return_diagnostics();
  }

  render::TerminalOutput& output() override { return *out_; }
  bool absolute_moves() const override { return !console_.escape_sequences(); }
  console::ConsoleApi* cell_console() override { return console_.escape_sequences() ? nullptr : &console_; }
  bool input_modes_by_sequence() const override { return false; }
  core::IoResult<TerminalSize> size() override {
    auto size = console_.size();
    if (!size) return std::unexpected(size.error());
    return TerminalSize{size->columns, size->rows};
  }

  core::IoResult<void> arm(int diagnostics_fd, std::string_view leave, std::string_view) override {
    if (diagnostics_fd >= 0) {
      const int own = ::_dup(2);
      if (own < 0 || ::_dup2(diagnostics_fd, 2) != 0) {
        if (own >= 0) ::_close(own);
        return std::unexpected(core::IoError::other("cannot move standard error to the log"));
      }
      stderr_own_ = own;
    }
    leave_.assign(leave);
    armed_hold.store(this);
    core::set_fatal_prelude(give_back_before_fatal);
    return {};
  }
  void disarm() override {
    WindowsHold* self = this;
    armed_hold.compare_exchange_strong(self, nullptr);
  }
  core::IoResult<void> capture_mouse(bool on) override { return console_.capture_mouse(on); }
  core::IoResult<void> leave_raw() override { return console_.restore_input_mode(); }
  core::IoResult<void> finish() override { return console_.restore_modes(); }
  void return_diagnostics() override {
    if (stderr_own_ < 0) return;
    ::_dup2(stderr_own_, 2);
    ::_close(std::exchange(stderr_own_, -1));
  }

  // What a fatal stop does in the display's place: the screen back by the
  // prepared bytes, then the console's modes; errors change nothing now.
  void give_back_now() {
    (void)out_->write(leave_);
    (void)out_->flush();
    (void)console_.restore_modes();
    return_diagnostics();
  }

 private:
  console::WindowsConsole console_;
  std::unique_ptr<render::TerminalOutput> out_;
  std::string leave_;
  int stderr_own_ = -1;  // standard error as it was, while diverted
};

void give_back_before_fatal() {
  if (WindowsHold* hold = armed_hold.exchange(nullptr)) hold->give_back_now();
}

core::IoResult<void> refuse_unless_console(int fd, std::string_view name) {
  if (console_handle(fd) != nullptr) return {};
  return std::unexpected(core::IoError::other(std::string(name) + " is not a console"));
}

}  // namespace

bool is_terminal(int fd) { return console_handle(fd) != nullptr; }

core::IoResult<void> check_standard_streams() {
  if (auto output = refuse_unless_console(1, "standard output"); !output) return output;
  return refuse_unless_console(0, "standard input");
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options) {
  if (auto streams = check_standard_streams(); !streams) return std::unexpected(streams.error());
  return start(options, 0, 1);
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options, int terminal_fd, int out_fd) {
  void* input = console_handle(terminal_fd);
  void* output = console_handle(out_fd);
  if (input == nullptr) return std::unexpected(core::IoError::other("standard input is not a console"));
  if (output == nullptr) return std::unexpected(core::IoError::other("standard output is not a console"));
  auto console = console::WindowsConsole::open(input, output);
  if (!console) return std::unexpected(console.error());
  // Raw mode: the mouse comes later, as the display's last step.
  if (auto taken = console->take_modes(false); !taken) return std::unexpected(taken.error());
  return start(options, std::make_unique<WindowsHold>(std::move(*console)));
}

}  // namespace qartore::terminal
