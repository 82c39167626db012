// A value that is lent out either to any number of readers or to one writer
// at a time, on one thread. It guards against re-entrant use (a closure that
// reaches back into the cache it was handed), not against other threads: a
// conflicting borrow is a programming error and stops the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "qartore/core/fatal.hpp"

namespace qartore::resources {

template <typename T>
class BorrowCell {
 public:
  // `what` names the value in the stop message; program-lifetime text.
  BorrowCell(std::string_view what, T value) : what_(what), value_(std::move(value)) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  // Runs `f(const T&)`; stops the program while the value is lent for writing.
  template <typename F>
  decltype(auto) read(F&& f) const {
    if (state_ < 0) stop("already mutably borrowed");
    ++state_;
    Release release{state_, -1};
    return std::forward<F>(f)(static_cast<const T&>(value_));
  }

  // Runs `f(T&)`; stops the program while the value is lent at all.
  template <typename F>
  decltype(auto) write(F&& f) {
    if (state_ != 0) stop("already borrowed");
    state_ = -1;
    Release release{state_, +1};
    return std::forward<F>(f)(value_);
  }

  bool borrowed() const { return state_ != 0; }

 private:
  // Gives the borrow back however the closure ends.
  struct Release {
    int& state;
    int step;
    ~Release() { state += step; }
  };

  [[noreturn]] void stop(std::string_view why) const { core::fatal(std::string(what_) + " " + std::string(why)); }

  std::string_view what_;
  mutable int state_ = 0;  // readers > 0, the writer -1
  T value_;
};

}  // namespace qartore::resources
