// Opens the output device away from the caller, on one thread that lives as
// long as the opener: opening probes every audio driver (3 to 120 ms), far
// too long for a frame, and a retry comes every few seconds on a machine
// without sound. The thread is SDL's own, started at the first request, so
// that what SDL keeps per thread is made once and freed when it ends (a
// thread per open left SDL's per-thread state behind at each one).
//
// Main thread only: ask with `request`, look with `running`, and once it is
// not running take the sink it found (none when the open failed) with `take`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "qarto/audio/sink.hpp"

struct SDL_Thread;

namespace qarto::audio {

class DeviceOpener {
 public:
  // `failed` is handed to every sink it opens.
  explicit DeviceOpener(std::shared_ptr<std::atomic<bool>> failed);
  // Waits for an open under way, then ends the thread.
  ~DeviceOpener();
  DeviceOpener(const DeviceOpener&) = delete;
  DeviceOpener& operator=(const DeviceOpener&) = delete;

  // Starts an open, unless one was asked for and not yet taken. Where no
  // thread can be started, the open runs here.
  void request();
  // An open was asked for and its result is not taken yet.
  bool asked() const { return asked_; }
  // An open was asked for and is not done.
  bool running() const;
  // The done open's sink, none when it failed or nothing was asked for;
  // nothing while it runs. After it, a new `request` may start another.
  std::unique_ptr<OutputSink> take();

 private:
  static int run(void* self);
  void serve();

  std::shared_ptr<std::atomic<bool>> failed_;
  SDL_Thread* thread_ = nullptr;
  bool asked_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool done_ = false;
  bool stop_ = false;
  std::unique_ptr<OutputSink> found_;
};

}  // namespace qarto::audio
