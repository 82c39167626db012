// A long piece of work run off the frame thread and the thread that waits
// for it share one of these: the waiting side asks it to stop and reads how
// far it got; the working side looks at `cancelled` in its loops, often
// enough that a stop is quick, and writes its progress. Either side may be
// the one that lets it go last.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace qartore::core {

class WorkControl {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // Thousandths of the current stage.
  void set_progress(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t permille = total == 0 ? 0 : std::min<std::uint64_t>(done, total) * 1000 / total;
    permille_.store(static_cast<std::uint32_t>(permille), std::memory_order_relaxed);
  }
  std::uint32_t permille() const { return permille_.load(std::memory_order_relaxed); }

  // Which step the work is at, by the worker's own numbering; the progress
  // starts again at 0.
  void set_stage(std::uint32_t stage) {
    permille_.store(0, std::memory_order_relaxed);
    stage_.store(stage, std::memory_order_relaxed);
  }
  std::uint32_t stage() const { return stage_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint32_t> permille_{0};
  std::atomic<std::uint32_t> stage_{0};
};

// Whether work given `control` (none: nobody can stop it) should stop now.
inline bool stop_requested(const WorkControl* control) { return control != nullptr && control->cancelled(); }

}  // namespace qartore::core
