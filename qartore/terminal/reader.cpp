#include "qartore/terminal/reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "qartore/core/fatal.hpp"
#include "qartore/terminal/raw_mode.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal {
namespace {

timespec to_timespec(std::chrono::nanoseconds d) {
  if (d < std::chrono::nanoseconds::zero()) d = std::chrono::nanoseconds::zero();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

}  // namespace

core::IoResult<EventReader> EventReader::open(int fd) {
  auto wake = signals::wake_fd();
  if (!wake) return std::unexpected(wake.error());
  auto installed = signals::install_resize_handler();
  if (!installed) return std::unexpected(installed.error());
  return EventReader(fd, *wake);
}

core::IoResult<bool> EventReader::poll(std::chrono::nanoseconds timeout) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      timeout >= Clock::time_point::max() - start ? Clock::time_point::max() : start + timeout;
  for (bool first = true;; first = false) {
    if (next_ < ready_.size()) return true;
    const Clock::time_point now = Clock::now();
    const InputDecoder::Waiting waiting = decoder_.waiting();
    Clock::time_point wake_at = deadline;
    if (waiting != InputDecoder::Waiting::Nothing) {
      const Clock::time_point quiet_end =
          last_bytes_ + (waiting == InputDecoder::Waiting::Paste ? paste_wait : sequence_wait);
      if (now >= quiet_end) {
        decoder_.flush(ready_);
        continue;
      }
      wake_at = std::min(wake_at, quiet_end);
    }
    if (!first && now >= deadline) return false;

    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    const timespec wait = to_timespec(wake_at > now ? wake_at - now : Clock::duration::zero());
    if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0) {
      if (errno == EINTR) continue;  // a signal: its wake byte is in the pipe
      return std::unexpected(core::IoError::from_errno(errno));
    }
    bool closing = false;
    if (fds[1].revents != 0) {
      const signals::Wakes wakes = signals::drain_wakes();
      closing = wakes.close;
      if (signals::take_resize()) {
        auto pushed = push_resize();
        if (!pushed) return std::unexpected(pushed.error());
      }
    }
    if (fds[0].revents != 0) {
      auto got = read_terminal(Clock::now());
      if (!got) return std::unexpected(got.error());
    }
    if (closing) return next_ < ready_.size();
  }
}

TerminalEvent EventReader::read() {
  if (next_ >= ready_.size()) core::fatal("terminal event read with none ready");
  TerminalEvent event = std::move(ready_[next_++]);
  if (next_ == ready_.size()) {
    ready_.clear();
    next_ = 0;
  }
  return event;
}

core::IoResult<void> EventReader::read_terminal(Clock::time_point now) {
  char bytes[4096];
  const ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return {};
    return std::unexpected(core::IoError::from_errno(errno));
  }
  if (n == 0) return std::unexpected(core::IoError{core::IoErrorKind::BrokenPipe, "terminal input closed"});
  decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
  decoder_.decode(ready_);
  last_bytes_ = now;
  return {};
}

core::IoResult<void> EventReader::push_resize() {
  auto size = terminal_size(fd_);
  if (!size) return std::unexpected(size.error());
  ready_.emplace_back(std::in_place_type<ResizeEvent>, size->columns, size->rows);
  return {};
}

}  // namespace qartore::terminal
