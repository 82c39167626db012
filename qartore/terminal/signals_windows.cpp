// The close signals on Windows: the console's close events (Ctrl+C and
// Ctrl+Break when the console handles them, the window closing, logging off,
// shutting down) raise the close flag and set one event, on which the reader
// and the close watcher wait. No stop or continue exists here.
#include <windows.h>

#include <mutex>
#include <thread>
#include <utility>

#include "qartore/console/windows_console.hpp"
#include "qartore/core/windows_error.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal::signals {
namespace {

// Auto-reset: each close wakes one wait.
core::IoResult<HANDLE> make_close_event() {
  static std::once_flag once;
  static HANDLE event = nullptr;
  static DWORD error = 0;
  std::call_once(once, [] {
    event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) error = ::GetLastError();
  });
  if (event == nullptr) return std::unexpected(core::from_windows_error(error));
  return event;
}

class EventCloseWatcher final : public CloseWatcher {
 public:
  EventCloseWatcher(HANDLE close, HANDLE stop, std::function<void()> on_close)
      : stop_(stop), thread_([this, close, on_close = std::move(on_close)] { watch(close, on_close); }) {}
  EventCloseWatcher(const EventCloseWatcher&) = delete;
  EventCloseWatcher& operator=(const EventCloseWatcher&) = delete;
  ~EventCloseWatcher() override {
    ::SetEvent(stop_);
    thread_.join();
    ::CloseHandle(stop_);
  }

 private:
  void watch(HANDLE close, const std::function<void()>& on_close) {
    const HANDLE handles[2] = {close, stop_};
    while (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) on_close();
  }

  HANDLE stop_;
  std::thread thread_;
};

}  // namespace

core::IoResult<void> install_close_handlers(std::atomic<bool>& flag) {
  auto event = make_close_event();
  if (!event) return std::unexpected(event.error());
  return console::install_close_handler(flag, *event);
}

core::IoResult<void> close_on_quit() { return {}; }

core::IoResult<void*> close_event() {
  auto event = make_close_event();
  if (!event) return std::unexpected(event.error());
  return *event;
}

core::IoResult<std::unique_ptr<CloseWatcher>> CloseWatcher::start(std::function<void()> on_close) {
  auto close = make_close_event();
  if (!close) return std::unexpected(close.error());
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr) return std::unexpected(core::from_windows_error(::GetLastError()));
  return std::make_unique<EventCloseWatcher>(*close, stop, std::move(on_close));
}

bool suspended() { return false; }

bool take_repaint() { return false; }

void suspend() {}

void (*suspend_handler())() { return nullptr; }

}  // namespace qartore::terminal::signals
