/*
 * Queues events between a source that waits for them and a caller that takes them one at a time.
 * poll gives the source turns until an unread event lies at next_, and read hands that one out.
 */
#include "qartore/terminal/reader.hpp"

#include "qartore/core/fatal.hpp"

namespace qartore::terminal {

EventReader::EventReader(std::unique_ptr<Source> source) : source_(std::move(source)) {}
EventReader::EventReader(EventReader&&) noexcept = default;
EventReader& EventReader::operator=(EventReader&&) noexcept = default;
EventReader::~EventReader() = default;

core::IoResult<bool> EventReader::poll(std::chrono::nanoseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // Compares before adding, since start + timeout would overflow for a timeout such as
  // nanoseconds::max().
  const Clock::time_point deadline =
      timeout >= Clock::time_point::max() - start ? Clock::time_point::max() : start + timeout;
  for (bool first = true;; first = false) {
    if (next_ < ready_.size()) return true;
    auto turn = source_->turn(deadline, first, ready_);
    if (!turn) return std::unexpected(turn.error());
    if (*turn == Source::Turn::TimedOut) return false;
    // Both end the wait early, but events the same turn appended still count.
    if (*turn == Source::Turn::Closed || *turn == Source::Turn::Resumed) return next_ < ready_.size();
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

}  // namespace qartore::terminal
