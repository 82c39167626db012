/*
 * Turns signals into bytes on a self-pipe, so that a loop polling its read end wakes up. A handler
 * first records what happened in an atomic, then writes its byte; the loop empties the pipe with
 * drain_wakes and takes the resize mark with take_resize. The pipe is made once, before a handler
 * is installed, and is shared by them all.
 */
#include "qartore/terminal/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace qartore::terminal::signals {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "signal handlers need lock-free atomics");

constexpr char resize_byte = 'r';
constexpr char close_byte = 'c';

std::atomic<int> pipe_read{-1};
std::atomic<int> pipe_write{-1};
std::atomic<bool> resize_pending{false};
std::atomic<std::atomic<bool>*> close_flag{nullptr};

void wake(char byte) {
  const int fd = pipe_write.load();
  if (fd < 0) return;
  // A full pipe already holds a wake-up: the byte may be lost without harm.
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

extern "C" void on_resize(int) {
  // The write in wake may change errno under the code the signal interrupted.
  const int saved = errno;
  // Stored before the byte is written, so a reader woken by it finds the mark.
  resize_pending.store(true);
  wake(resize_byte);
  errno = saved;
}

extern "C" void on_close(int) {
  const int saved = errno;
  if (std::atomic<bool>* flag = close_flag.load()) flag->store(true);
  wake(close_byte);
  errno = saved;
}

core::IoResult<void> make_pipe() {
  static std::once_flag once;
  // Outlives the first call: the pipe is not tried again, and later calls report the same failure.
  static int error = 0;
  std::call_once(once, [] {
    int fds[2];
    // Non-blocking, so a handler cannot hang on a full pipe and drain_wakes can read until it is
    // empty.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
      error = errno;
      return;
    }
    pipe_read.store(fds[0]);
    pipe_write.store(fds[1]);
  });
  if (error != 0) return std::unexpected(core::IoError::from_errno(error));
  return {};
}

core::IoResult<void> install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, nullptr) != 0) return std::unexpected(core::IoError::from_errno(errno));
  return {};
}

}  // namespace

core::IoResult<int> wake_fd() {
  auto made = make_pipe();
  if (!made) return std::unexpected(made.error());
  return pipe_read.load();
}

core::IoResult<void> install_resize_handler() {
  auto made = make_pipe();
  if (!made) return made;
  static std::once_flag once;
  static core::IoResult<void> result;
  std::call_once(once, [] { result = install(SIGWINCH, on_resize); });
  return result;
}

bool take_resize() { return resize_pending.exchange(false); }

core::IoResult<void> install_close_handlers(std::atomic<bool>& flag) {
  auto made = make_pipe();
  if (!made) return made;
  static std::once_flag once;
  static core::IoResult<void> result;
  std::call_once(once, [&flag] {
    // Set before the handlers go in, so the first signal finds it. The handlers keep this address,
    // so the flag must outlive them.
    close_flag.store(&flag);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      result = install(signal, on_close);
      if (!result) return;
    }
  });
  return result;
}

Wakes drain_wakes() {
  Wakes wakes;
  const int fd = pipe_read.load();
  if (fd < 0) return wakes;
  char bytes[64];
  for (;;) {
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      // Repeated bytes merge: reading "rrc" sets resize and close once each.
      wakes.resize |= bytes[i] == resize_byte;
      wakes.close |= bytes[i] == close_byte;
    }
  }
  return wakes;
}

}  // namespace qartore::terminal::signals
