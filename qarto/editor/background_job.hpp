// One piece of work on a thread of its own, for what would hold the frames
// for seconds (a large image decoded). The work is handed a control: it
// tells its stage and progress there and looks there for a stop. Dropping
// the job stops the work and joins the thread, so once it is gone nothing
// of the work is left running or kept.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "qartore/core/work_control.hpp"

namespace qarto::editor {

template <typename Result>
class BackgroundJob {
 public:
  using Work = std::function<Result(qartore::core::WorkControl& control)>;

  // None when no thread could be had.
  static std::optional<BackgroundJob> start(Work work) {
    auto control = std::make_shared<qartore::core::WorkControl>();
    std::packaged_task<Result()> task([work = std::move(work), control] { return work(*control); });
    auto result = task.get_future();
    std::thread worker;
    try {
      worker = std::thread(std::move(task));
    } catch (const std::system_error&) {
      return std::nullopt;
    }
    return BackgroundJob(std::move(control), std::move(result), std::move(worker));
  }

  BackgroundJob(BackgroundJob&&) noexcept = default;
  BackgroundJob& operator=(BackgroundJob&& other) noexcept {
    if (this != &other) {
      stop();
      control_ = std::move(other.control_);
      result_ = std::move(other.result_);
      worker_ = std::move(other.worker_);
    }
    return *this;
  }
  ~BackgroundJob() { stop(); }

  const qartore::core::WorkControl& control() const { return *control_; }
  bool done() const {
    return result_.valid() && result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  void wait() const {
    if (result_.valid()) result_.wait();
  }
  // The result, waited for; once only.
  Result take() {
    Result result = result_.get();
    worker_.join();
    return result;
  }
  // Asks the work to stop and waits until it has: the work looks for the
  // stop often, so the wait is short.
  void stop() {
    if (control_) control_->cancel();
    if (worker_.joinable()) worker_.join();
    result_ = {};
  }

 private:
  BackgroundJob(std::shared_ptr<qartore::core::WorkControl> control, std::future<Result> result, std::thread worker)
      : control_(std::move(control)), result_(std::move(result)), worker_(std::move(worker)) {}
  std::shared_ptr<qartore::core::WorkControl> control_;
  std::future<Result> result_;
  std::thread worker_;
};

}  // namespace qarto::editor
