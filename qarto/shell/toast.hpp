// The toasts' queue: what the shell has to announce, oldest first. Scoring
// appends to it; playing a toast (the performer, the bubble, its phases)
// belongs to the frame rendering, which takes performances from the front.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace qarto::shell {

// One toast to play.
struct ToastPerformance {
  // What the performer says.
  std::string text;

  // Announces an achievement just earned, by its title.
  static ToastPerformance achievement(std::string_view title) { return ToastPerformance{std::string(title)}; }

  friend bool operator==(const ToastPerformance&, const ToastPerformance&) = default;
};

struct Toaster {
  std::deque<ToastPerformance> queue;
};

}  // namespace qarto::shell
