// The output sink: the default audio device opened through SDL, running our
// `Mixer` in its callback, and the feeder thread that decodes music ahead of
// it. Opening writes the audio debug lines; a removed device raises the
// shared failed flag (SDL reports it as an event, heard through
// `qartore::sdl`), which the audio system checks before every use.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "qarto/audio/mixer.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qarto::audio {

class OutputSink {
 public:
  // The requested output; SDL may give another rate, and converts the rest.
  // The device asks for 2048 frames at a time (43 ms): the audio thread
  // wakes 23 times a second instead of 94, and each wake costs more than
  // mixing the buffer does; an effect starts within one buffer.
  static constexpr int REQUESTED_RATE = 48000;
  static constexpr int REQUESTED_FRAMES = 2048;
  // How long the feeder sleeps between top-ups of the music's ring while
  // music plays: until half the ring has played at the music's speed (0.68 s
  // at normal speed), within these bounds. A paused track sleeps the longest.
  static constexpr std::chrono::milliseconds FEED_SHORTEST{150};
  static constexpr std::chrono::milliseconds FEED_LONGEST{500};

  // None when there is no device or it cannot be opened (the reason goes to
  // the debug lines). Any thread: it holds SDL's `Exclusive` throughout.
  static std::unique_ptr<OutputSink> open(std::shared_ptr<std::atomic<bool>> failed);
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  Mixer& mixer() { return *mixer_; }
  // Closes the device and leaves everything else as it is: the mixer keeps
  // its voices and the feeder its music, and nothing is mixed. An open
  // device, even paused, keeps SDL's audio thread waking every buffer.
  void close_device();
  // Opens the device again as it was first opened; false when it cannot be.
  bool reopen_device();
  bool device_open() const { return device_ != 0; }
  // Wakes the feeder for a music stream just added to the mixer, or one
  // whose speed changed (it may play its ring faster than the feeder thought).
  void music_added();
  // SDL's id of the open device (what SDL_AUDIODEVICEREMOVED names).
  std::uint32_t device() const { return device_; }

 private:
  OutputSink() = default;
  static void callback(void* self, std::uint8_t* stream, int length);
  // Opens the default device for `wanted` (SDL may change what `allowed`
  // lets it), listens for its removal and starts it. Under `Exclusive`.
  bool start_device(const SDL_AudioSpec& wanted, int allowed, SDL_AudioSpec& obtained);
  void feed_loop();

  qartore::sdl::Subsystems subsystems_;
  std::optional<qartore::sdl::Listener> removal_;
  std::shared_ptr<std::atomic<bool>> failed_;
  std::uint32_t device_ = 0;
  // What the device gave at the first open, asked for exactly on a reopen.
  SDL_AudioSpec spec_{};
  std::unique_ptr<Mixer> mixer_;
  std::thread feeder_;
  std::mutex feeder_mutex_;
  std::condition_variable feeder_wake_;
  bool feeder_stop_ = false;
  bool feeder_kick_ = false;
};

}  // namespace qarto::audio
