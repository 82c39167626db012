// The reader's POSIX side: ppoll on the terminal and the signal wake pipe,
// the terminal's bytes through the escape-sequence decoder.
//
// While a stop has given the terminal back and the process runs on in the
// background, the terminal is not polled: its bytes are the shell's, and a
// read would stop the process (SIGTTIN). Each turn asks instead whether the
// process is in the foreground again (fg continues only a stopped job), and
// taking the terminal again wakes the reader, so the repaint follows at
// once. Should a read happen in the background all the same, raw mode lets
// it return empty once continued rather than wait for a key.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "qartore/terminal/decoder.hpp"
#include "qartore/terminal/raw_mode.hpp"
#include "qartore/terminal/reader.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal {
namespace {

using Clock = std::chrono::steady_clock;

timespec to_timespec(std::chrono::nanoseconds d) {
  if (d < std::chrono::nanoseconds::zero()) d = std::chrono::nanoseconds::zero();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

class TerminalSource final : public EventReader::Source {
 public:
  TerminalSource(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd), terminal_(::isatty(fd) == 1) {}

  core::IoResult<Turn> turn(Clock::time_point deadline, bool first, std::vector<TerminalEvent>& ready) override {
    const Clock::time_point now = Clock::now();
    const InputDecoder::Waiting waiting = decoder_.waiting();
    Clock::time_point wake_at = deadline;
    if (waiting != InputDecoder::Waiting::Nothing) {
      const Clock::time_point quiet_end =
          last_bytes_ + (waiting == InputDecoder::Waiting::Paste ? EventReader::paste_wait : EventReader::sequence_wait);
      if (now >= quiet_end) {
        decoder_.flush(ready);
        return Turn::Again;
      }
      wake_at = std::min(wake_at, quiet_end);
    }
    if (!first && now >= deadline) return Turn::TimedOut;

    // A negative descriptor is one ppoll passes over. The wake byte of a
    // continue closes the gap between this look and the wait.
    if (signals::suspended()) signals::resume_in_foreground();
    const int terminal_fd = signals::suspended() ? -1 : fd_;
    std::array<pollfd, 2> fds{{{terminal_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    const timespec wait = to_timespec(wake_at > now ? wake_at - now : Clock::duration::zero());
    if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0) {
      if (errno == EINTR) return Turn::Again;  // a signal: its wake byte is in the pipe
      return std::unexpected(core::IoError::from_errno(errno));
    }
    Turn turn = Turn::Again;
    if (fds[1].revents != 0) {
      const signals::Wakes wakes = signals::drain_wakes();
      if (wakes.resumed) turn = Turn::Resumed;
      if (wakes.close) turn = Turn::Closed;
      if (signals::take_resize()) {
        auto pushed = push_resize(ready);
        if (!pushed) return std::unexpected(pushed.error());
      }
    }
    if (fds[0].revents != 0) {
      const bool hung_up = (fds[0].revents & (POLLHUP | POLLERR)) != 0;
      auto got = read_terminal(Clock::now(), hung_up, ready);
      if (!got) return std::unexpected(got.error());
    }
    return turn;
  }

 private:
  core::IoResult<void> read_terminal(Clock::time_point now, bool hung_up, std::vector<TerminalEvent>& ready) {
    char bytes[4096];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return {};
      return std::unexpected(core::IoError::from_errno(errno));
    }
    // A terminal in raw mode answers a read with nothing when someone else
    // took its bytes first; only a hang-up, or the end of what is no
    // terminal, ends the input.
    if (n == 0 && terminal_ && !hung_up) return {};
    if (n == 0) return std::unexpected(core::IoError{core::IoErrorKind::BrokenPipe, "terminal input closed"});
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    decoder_.decode(ready);
    last_bytes_ = now;
    return {};
  }

  core::IoResult<void> push_resize(std::vector<TerminalEvent>& ready) {
    auto size = terminal_size(fd_);
    if (!size) return std::unexpected(size.error());
    ready.emplace_back(std::in_place_type<ResizeEvent>, size->columns, size->rows);
    return {};
  }

  int fd_;
  int wake_fd_;
  bool terminal_;
  InputDecoder decoder_;
  Clock::time_point last_bytes_{};
};

}  // namespace

core::IoResult<EventReader> EventReader::open(int fd) {
  auto wake = signals::wake_fd();
  if (!wake) return std::unexpected(wake.error());
  auto installed = signals::install_resize_handler();
  if (!installed) return std::unexpected(installed.error());
  return EventReader(std::make_unique<TerminalSource>(fd, *wake));
}

}  // namespace qartore::terminal
