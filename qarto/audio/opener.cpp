/*
 * A request sets wanted_ and wakes the thread. That thread opens a sink and leaves it in found_
 * until take collects it. The mutex guards the flags and sink both share; asked_ stays with the
 * caller and needs no lock.
 */
#include "qarto/audio/opener.hpp"

#include <SDL2/SDL.h>

namespace qarto::audio {

DeviceOpener::DeviceOpener(std::shared_ptr<std::atomic<bool>> failed) : failed_(std::move(failed)) {}

DeviceOpener::~DeviceOpener() {
  if (thread_ == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Joined with the lock released, since serve needs it to see stop_.
  SDL_WaitThread(thread_, nullptr);
}

void DeviceOpener::request() {
  if (asked_) return;
  asked_ = true;
  if (thread_ == nullptr) thread_ = SDL_CreateThread(&DeviceOpener::run, "qarto-device", this);
  if (thread_ == nullptr) {
    auto sink = OutputSink::open(failed_);
    std::lock_guard lock(mutex_);
    found_ = std::move(sink);
    done_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    wanted_ = true;
    done_ = false;
  }
  wake_.notify_one();
}

bool DeviceOpener::running() const {
  if (!asked_) return false;
  std::lock_guard lock(mutex_);
  return !done_;
}

std::unique_ptr<OutputSink> DeviceOpener::take() {
  if (!asked_) return nullptr;
  std::lock_guard lock(mutex_);
  if (!done_) return nullptr;
  asked_ = false;
  done_ = false;
  return std::move(found_);
}

int DeviceOpener::run(void* self) {
  static_cast<DeviceOpener*>(self)->serve();
  return 0;
}

void DeviceOpener::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The predicate also catches a request notified before this wait began.
    wake_.wait(lock, [&] { return stop_ || wanted_; });
    if (stop_) return;
    wanted_ = false;
    // The slow open runs unlocked, so running and take answer at once.
    lock.unlock();
    auto sink = OutputSink::open(failed_);
    lock.lock();
    found_ = std::move(sink);
    done_ = true;
  }
}

}  // namespace qarto::audio
