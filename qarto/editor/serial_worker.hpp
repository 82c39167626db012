// One thread that runs jobs in the order they were given, for work the frame
// should not wait for (a snapshot's painting and PNG writing). The thread
// starts with the first job; without a thread to be had, a job runs at once
// on the caller's. Dropping the worker finishes the jobs queued, then joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace qarto::editor {

class SerialWorker {
 public:
  SerialWorker() = default;
  SerialWorker(SerialWorker&&) noexcept = default;
  SerialWorker& operator=(SerialWorker&& other) noexcept {
    if (this != &other) {
      finish();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~SerialWorker() { finish(); }

  template <typename F>
  std::future<std::invoke_result_t<F>> run(F job) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(job));
    auto result = task->get_future();
    if (!state_) state_ = std::make_unique<State>();
    {
      std::lock_guard lock(state_->mutex);
      state_->jobs.emplace_back([task] { (*task)(); });
    }
    state_->wake.notify_one();
    if (!state_->thread.joinable()) {
      try {
        state_->thread = std::thread([state = state_.get()] { state->work(); });
      } catch (const std::system_error&) {
        state_->run_here();
      }
    }
    return result;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;

    // The next job, or none once stopping with nothing left.
    std::function<void()> next() {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return stopping || !jobs.empty(); });
      if (jobs.empty()) return {};
      auto job = std::move(jobs.front());
      jobs.pop_front();
      return job;
    }
    void work() {
      while (auto job = next()) job();
    }
    void run_here() {
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(mutex);
        now.swap(jobs);
      }
      for (auto& job : now) job();
    }
  };

  void finish() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_one();
    if (state_->thread.joinable()) state_->thread.join();
    state_->run_here();
  }

  std::unique_ptr<State> state_;
};

}  // namespace qarto::editor
