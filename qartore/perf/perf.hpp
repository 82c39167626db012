// The performance recorder's interface for hot paths: named timing scopes and
// counters of the current frame. Until a recorder is installed (the program's
// recorder, or a test's), every call costs one check and reads no clock.
//
//   if (perf::enabled()) ...          whether a recorder is installed
//   perf::count("layout.runs", 1);    add to a named counter
//   auto guard = perf::scope("layout");  time a named scope until the guard ends
//
// recorder.hpp holds the program's recorder, which writes one line per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace qartore::perf {

// What a recorder receives. Names are static texts of the calling code.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void count(std::string_view name, std::uint64_t amount) = 0;
  virtual void scope_ended(std::string_view name, std::chrono::nanoseconds elapsed) = 0;
};

namespace detail {
inline std::atomic<Recorder*> installed{nullptr};
}

// Installs the process's recorder (nullptr removes it). The recorder must
// outlive every call made while it is installed.
inline void install(Recorder* recorder) { detail::installed.store(recorder, std::memory_order_release); }

inline bool enabled() { return detail::installed.load(std::memory_order_relaxed) != nullptr; }

inline void count(std::string_view name, std::uint64_t amount) {
  if (Recorder* r = detail::installed.load(std::memory_order_acquire)) r->count(name, amount);
}

// Times a named scope from its construction to its end; inert when no recorder is installed.
class [[nodiscard]] Scope {
 public:
  explicit Scope(std::string_view name) : recorder_(detail::installed.load(std::memory_order_acquire)), name_(name) {
    if (recorder_) start_ = std::chrono::steady_clock::now();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Scope(Scope&& other) noexcept : recorder_(other.recorder_), name_(other.name_), start_(other.start_) {
    other.recorder_ = nullptr;
  }
  ~Scope() {
    if (recorder_) recorder_->scope_ended(name_, std::chrono::steady_clock::now() - start_);
  }

 private:
  Recorder* recorder_;
  std::string_view name_;
  std::chrono::steady_clock::time_point start_{};
};

inline Scope scope(std::string_view name) { return Scope(name); }

}  // namespace qartore::perf
