// The converter's run on POSIX: posix_spawnp with an argument vector, pipes
// drained by threads polled beside a stop pipe, the child leading a process
// group of its own so that everything it started goes with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "qartore/core/file_descriptor.hpp"
#include "qartore/sprite_import/chafa.hpp"
#include "qartore/sprite_import/converter_run.hpp"

extern char** environ;

namespace qartore::sprite_import {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{25};

SpriteImportError io_error(int error) { return SpriteImportError{SpriteImportError::Io{core::IoError::from_errno(error)}}; }

// Both ends closed on every way out; `error` is the errno of a failed pipe2.
struct Pipe {
  Pipe() : Pipe(open_pair()) {}
  core::FileDescriptor read;
  core::FileDescriptor write;
  int error;

 private:
  struct Pair {
    int read = -1;
    int write = -1;
    int error = 0;
  };
  static Pair open_pair() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Pair{-1, -1, errno};
    return Pair{fds[0], fds[1], 0};
  }
  explicit Pipe(Pair pair) : read(pair.read), write(pair.write), error(pair.error) {}
};

// One captured stream: its reader thread and what it reports while running.
struct Reader {
  std::thread thread;
  Drained drained;
  std::atomic<bool> done{false};
  std::atomic<bool> overflowed{false};

  void start(int pipe, int stop) {
    thread = std::thread([this, pipe, stop] {
      drained = drain_pipe(pipe, stop, kChafaStreamLimit);
      overflowed.store(drained.overflowed);
      done.store(true);
    });
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

// The child and what it started share one process group, so a converter run
// through a wrapper script goes with everything the script spawned.
void kill_group(pid_t pid) { ::kill(-pid, SIGKILL); }

// Waits for the child's exit status; the errno of a failed wait.
std::optional<int> reap(pid_t pid, int& status) {
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return std::nullopt;
    if (errno != EINTR) return errno;
  }
}

// posix_spawnp's inputs, released on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input from the null device, output and error into the pipes,
  // the child leading a process group of its own.
  int prepare(int out, int err) {
    if (int rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(&actions_, out, 1)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(&actions_, err, 2)) return rc;
    if (int rc = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP)) return rc;
    return ::posix_spawnattr_setpgroup(&attributes_, 0);
  }
  int spawn(pid_t& pid, std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return ::posix_spawnp(&pid, pointers[0], &actions_, &attributes_, pointers.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

Drained drain_pipe(int pipe, int stop, std::size_t limit) {
  Drained out;
  char chunk[65536];
  for (;;) {
    pollfd fds[2] = {{pipe, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(pipe, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    const auto count = static_cast<std::size_t>(got);
    if (count > limit - out.bytes.size()) {
      out.bytes.append(chunk, limit - out.bytes.size());
      out.overflowed = true;
      break;
    }
    out.bytes.append(chunk, count);
  }
  return out;
}

ImportResult<ConverterRun> run_converter(std::vector<std::string> argv, std::chrono::milliseconds time_limit,
                                         const core::WorkControl* control) {
  Pipe out_pipe;
  Pipe err_pipe;
  // Closing its write end tells both readers to stop.
  Pipe stop_pipe;
  for (const Pipe* pipe : {&out_pipe, &err_pipe, &stop_pipe}) {
    if (pipe->error != 0) return std::unexpected(io_error(pipe->error));
  }

  pid_t pid = -1;
  {
    SpawnSetup setup;
    int rc = setup.prepare(out_pipe.write.get(), err_pipe.write.get());
    if (rc == 0) rc = setup.spawn(pid, argv);
    if (rc == ENOENT) return std::unexpected(SpriteImportError{SpriteImportError::ChafaMissing{}});
    if (rc != 0) return std::unexpected(io_error(rc));
  }
  // The child holds its own copies; ours would keep the readers from ever
  // seeing the end of the streams.
  out_pipe.write.close();
  err_pipe.write.close();

  Reader out_reader;
  Reader err_reader;
  int status = 0;
  std::optional<int> wait_error;
  bool reaped = false;
  bool timed_out = false;
  bool flooded = false;
  bool cancelled = false;
  try {
    out_reader.start(out_pipe.read.get(), stop_pipe.read.get());
    err_reader.start(err_pipe.read.get(), stop_pipe.read.get());
  } catch (const std::system_error& e) {
    wait_error = e.code().value();
  }

  const Clock::time_point deadline = Clock::now() + time_limit;
  const auto overflowed = [&] { return out_reader.overflowed.load() || err_reader.overflowed.load(); };
  while (!wait_error) {
    const pid_t polled = ::waitpid(pid, &status, WNOHANG);
    if (polled == pid) {
      reaped = true;
      break;
    }
    if (polled < 0 && errno != EINTR) {
      wait_error = errno;
      break;
    }
    if (overflowed()) {
      flooded = true;
      break;
    }
    if (Clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    if (core::stop_requested(control)) {
      cancelled = true;
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!reaped) {
    kill_group(pid);
    if (auto failure = reap(pid, status); failure && !wait_error) wait_error = failure;
  }
  // Whatever the child left running may still hold the streams open: it gets
  // what remains of the time limit to let go.
  while (reaped && !(out_reader.done.load() && err_reader.done.load())) {
    if (overflowed()) {
      flooded = true;
    } else if (Clock::now() >= deadline) {
      timed_out = true;
    } else if (core::stop_requested(control)) {
      cancelled = true;
    } else {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    kill_group(pid);
    break;
  }
  stop_pipe.write.close();
  out_reader.join();
  err_reader.join();

  if (wait_error) return std::unexpected(io_error(*wait_error));
  return ConverterRun{std::move(out_reader.drained.bytes), std::move(err_reader.drained.bytes),
                      WIFEXITED(status) && WEXITSTATUS(status) == 0, timed_out, flooded, cancelled};
}

}  // namespace qartore::sprite_import
