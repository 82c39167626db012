// Sections: the wake pipe; the restore duty; handlers; installation; the
// public operations.
#include "qartore/terminal/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "qartore/core/fatal.hpp"
#include "qartore/core/file_descriptor.hpp"

namespace qartore::terminal::signals {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "signal handlers need lock-free atomics");

// ---- the wake pipe ---------------------------------------------------------------

constexpr char resize_byte = 'r';
constexpr char close_byte = 'c';
constexpr char resume_byte = 'u';

std::atomic<int> pipe_read{-1};
std::atomic<int> pipe_write{-1};
std::atomic<bool> resize_pending{false};
std::atomic<std::uint64_t> resizes{0};
std::atomic<bool> resize_installed{false};
std::atomic<std::atomic<bool>*> close_flag{nullptr};

void wake(char byte) {
  const int fd = pipe_write.load();
  if (fd < 0) return;
  // A full pipe already holds a wake-up: the byte may be lost without harm.
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

core::IoResult<void> make_pipe() {
  static std::once_flag once;
  static int error = 0;
  std::call_once(once, [] {
    int fds[2];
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

// ---- the restore duty ------------------------------------------------------------
// Written by `arm_restore` while no duty is armed, then only read by handlers
// once `duty_state` says so.

struct StoredDuty {
  int terminal_fd = -1;
  termios original{};
  termios raw{};
  int out_fd = -1;
  int stderr_own = -1;
  int stderr_diverted = -1;
  char leave[max_duty_bytes]{};
  std::size_t leave_size = 0;
  char enter[max_duty_bytes]{};
  std::size_t enter_size = 0;
};
StoredDuty duty;

enum DutyState : int {
  Idle,       // nothing to give back: no display, or the display gives it back itself
  Held,       // the display holds the terminal
  Suspended,  // a stop gave the terminal back; a continue in the foreground takes it again
};
std::atomic<int> duty_state{Idle};
std::atomic<bool> repaint_pending{false};

void write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nothing more can be done from a handler
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Gives the terminal back when the display holds it; the duty becomes `next`.
void leave_terminal(DutyState next) {
  int expected = Held;
  if (!duty_state.compare_exchange_strong(expected, next)) return;
  ::tcsetattr(duty.terminal_fd, TCSANOW, &duty.original);
  write_all(duty.out_fd, duty.leave, duty.leave_size);
  if (duty.stderr_own >= 0) ::dup2(duty.stderr_own, STDERR_FILENO);
}

// A terminal that is not this process's controlling terminal has no
// foreground to ask about: it counts as ours.
bool in_foreground() {
  const pid_t group = ::tcgetpgrp(duty.terminal_fd);
  return group < 0 || group == ::getpgrp();
}

// Takes the terminal again after a stop, when the process is in the foreground.
void take_terminal() {
  if (duty_state.load() != Suspended || !in_foreground()) return;
  int expected = Suspended;
  if (!duty_state.compare_exchange_strong(expected, Held)) return;
  if (duty.stderr_diverted >= 0) ::dup2(duty.stderr_diverted, STDERR_FILENO);
  ::tcsetattr(duty.terminal_fd, TCSANOW, &duty.raw);
  write_all(duty.out_fd, duty.enter, duty.enter_size);
  repaint_pending.store(true);
  wake(resume_byte);
}

void set_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Sends the signal again with its default action, unblocked, so it takes
// effect now.
void raise_default(int signal) {
  set_default(signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

// ---- handlers ----------------------------------------------------------------------

struct sigaction stop_action {};

extern "C" void on_resize(int) {
  const int saved = errno;
  resizes.fetch_add(1);
  resize_pending.store(true);
  wake(resize_byte);
  errno = saved;
}

extern "C" void on_close(int signal) {
  const int saved = errno;
  std::atomic<bool>* flag = close_flag.load();
  if (flag != nullptr && !flag->exchange(true)) {
    wake(close_byte);
    errno = saved;
    return;
  }
  // A second close before the loop took the first (the loop hangs), or no
  // loop listens: give the terminal back and end as the signal says.
  leave_terminal(Idle);
  raise_default(signal);
  ::_exit(128 + signal);  // only when the default action did not end the process
}

extern "C" void on_stop(int) {
  const int saved = errno;
  leave_terminal(Suspended);
  raise_default(SIGTSTP);
  // Continued; or the stop was discarded, as it is for a process group that
  // no shell watches. Either way the terminal is taken again if it is ours.
  ::sigaction(SIGTSTP, &stop_action, nullptr);
  take_terminal();
  errno = saved;
}

// Nothing: the write that met the closed pipe fails with EPIPE instead, and
// its caller ends the program as it ends on any output error. (A handler,
// unlike SIG_IGN, is not inherited by programs this one would start.)
extern "C" void on_broken_pipe(int) {}

extern "C" void on_continue(int) {
  const int saved = errno;
  resizes.fetch_add(1);
  take_terminal();
  errno = saved;
}

// A fatal stop gives the terminal back before its message, which would
// otherwise vanish with the alternate screen.
void before_fatal_message() { leave_terminal(Idle); }

extern "C" void on_fatal(int signal, siginfo_t* info, void*) {
  leave_terminal(Idle);
  set_default(signal);
  // A fault the processor raised happens again when the handler returns, now
  // with the default action, and keeps its place in a core dump; a signal
  // that was sent (kill, raise, abort) is sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

// ---- installation ----------------------------------------------------------------

core::IoResult<void> install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, nullptr) != 0) return std::unexpected(core::IoError::from_errno(errno));
  return {};
}

core::IoResult<void> install_close_signals() {
  static std::once_flag once;
  static core::IoResult<void> result;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      result = install(signal, on_close);
      if (!result) return;
    }
  });
  return result;
}

// Room for the fatal handlers when the fault is a stack overflow.
alignas(16) char alternate_stack[64 * 1024];

core::IoResult<void> install_restore_signals() {
  static std::once_flag once;
  static core::IoResult<void> result;
  std::call_once(once, [] {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    if (::sigaltstack(&stack, nullptr) != 0) {
      result = std::unexpected(core::IoError::from_errno(errno));
      return;
    }
    stop_action.sa_handler = on_stop;
    sigemptyset(&stop_action.sa_mask);
    stop_action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTSTP, &stop_action, nullptr) != 0) {
      result = std::unexpected(core::IoError::from_errno(errno));
      return;
    }
    result = install(SIGCONT, on_continue);
    if (!result) return;
    result = install(SIGPIPE, on_broken_pipe);
    if (!result) return;
    core::set_fatal_prelude(before_fatal_message);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      if (::sigaction(signal, &action, nullptr) != 0) {
        result = std::unexpected(core::IoError::from_errno(errno));
        return;
      }
    }
  });
  return result;
}

// Watches the wake pipe beside a stop pipe of its own, which the drop writes to.
class PipeCloseWatcher final : public CloseWatcher {
 public:
  PipeCloseWatcher(int wake, int stop_read, int stop_write, std::function<void()> on_close)
      : stop_read_(stop_read), stop_write_(stop_write), thread_([this, wake, on_close = std::move(on_close)] {
          watch(wake, on_close);
        }) {}
  PipeCloseWatcher(const PipeCloseWatcher&) = delete;
  PipeCloseWatcher& operator=(const PipeCloseWatcher&) = delete;
  ~PipeCloseWatcher() override {
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(stop_write_.get(), &stop, 1);
    thread_.join();
  }

 private:
  void watch(int wake, const std::function<void()>& on_close) {
    for (;;) {
      pollfd fds[2] = {{wake, POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      drain_wakes();
      on_close();
    }
  }

  core::FileDescriptor stop_read_;
  core::FileDescriptor stop_write_;
  std::thread thread_;
};

void copy_bytes(std::string_view from, char (&to)[max_duty_bytes], std::size_t& size) {
  if (from.size() > max_duty_bytes) core::fatal("terminal restore bytes too long");
  std::memcpy(to, from.data(), from.size());
  size = from.size();
}

}  // namespace

// ---- the public operations ----------------------------------------------------------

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
  std::call_once(once, [] {
    result = install(SIGWINCH, on_resize);
    if (result) resize_installed.store(true);
  });
  return result;
}

bool take_resize() { return resize_pending.exchange(false); }

std::optional<std::uint64_t> resize_count() {
  if (!resize_installed.load()) return std::nullopt;
  return resizes.load();
}

core::IoResult<void> install_close_handlers(std::atomic<bool>& flag) {
  auto made = make_pipe();
  if (!made) return made;
  std::atomic<bool>* none = nullptr;
  close_flag.compare_exchange_strong(none, &flag);
  return install_close_signals();
}

core::IoResult<void> close_on_quit() { return install(SIGQUIT, on_close); }

core::IoResult<std::unique_ptr<CloseWatcher>> CloseWatcher::start(std::function<void()> on_close) {
  auto wake = wake_fd();
  if (!wake) return std::unexpected(wake.error());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(core::IoError::from_errno(errno));
  return std::make_unique<PipeCloseWatcher>(*wake, fds[0], fds[1], std::move(on_close));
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
      wakes.resize |= bytes[i] == resize_byte;
      wakes.close |= bytes[i] == close_byte;
      wakes.resumed |= bytes[i] == resume_byte;
    }
  }
  return wakes;
}

core::IoResult<void> arm_restore(const RestoreDuty& armed) {
  duty_state.store(Idle);
  duty.terminal_fd = armed.terminal_fd;
  duty.original = armed.original;
  duty.raw = armed.raw;
  duty.out_fd = armed.out_fd;
  duty.stderr_own = armed.stderr_own;
  duty.stderr_diverted = armed.stderr_diverted;
  copy_bytes(armed.leave, duty.leave, duty.leave_size);
  copy_bytes(armed.enter, duty.enter, duty.enter_size);
  repaint_pending.store(false);
  if (auto made = make_pipe(); !made) return made;
  if (auto close = install_close_signals(); !close) return close;
  if (auto restore = install_restore_signals(); !restore) return restore;
  duty_state.store(Held);
  return {};
}

void disarm_restore() { duty_state.store(Idle); }

bool suspended() { return duty_state.load() == Suspended; }

bool take_repaint() { return repaint_pending.exchange(false); }

void resume_in_foreground() { take_terminal(); }

void suspend() { ::kill(0, SIGTSTP); }

void (*suspend_handler())() { return suspend; }

}  // namespace qartore::terminal::signals
