// Our own mixer. The audio device's callback calls `Mixer::mix`, which sums
// every playing voice into the output: each voice resampled to the output
// rate by its speed (linear interpolation), scaled by its volume (ramped
// over one buffer, so changes never click), paused, stopped, looping or
// ending. The sum leaves headroom and passes a soft limiter, so no
// overlap of sounds at any volume ever reaches full scale and clips.
// The callback never allocates, locks or waits on another thread:
//
//   main thread -> callback   voices enter through a fixed table of atomic
//                             slots; volume, speed, pause and stop are atomics
//   callback -> main thread   a voice that ended or was stopped is marked
//                             `released`; the main thread frees it afterwards
//   feeder -> callback        music arrives decoded through a single-producer
//                             single-consumer ring (`MusicStream`), filled on
//                             the sink's feeder thread
//
//   Voice        one playing sound and its controls (the "player")
//   MusicStream  a looping decoder feeding a ring of decoded frames
//   Mixer        the slots and the mixing
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qarto/audio/decode.hpp"
#include "qartore/assets/store.hpp"

namespace qarto::audio {

class MusicStream {
 public:
  // 1.37 s at 48 kHz: the feeder tops it up only a few times a second, and
  // at four times the speed (fast forward) it still lasts past the next
  // top-up with a device buffer taken out.
  static constexpr std::size_t RING_FRAMES = std::size_t{1} << 16;

  // A track up to this long is decoded once: its first pass is kept as it
  // plays, and every later pass is copied from memory (at 48 kHz, up to 23 MB).
  static constexpr double KEPT_PASS_SECONDS = 60.0;

  // Keeps the bytes the decoder reads, until the first pass is kept whole.
  MusicStream(qartore::assets::AssetBytes bytes, std::unique_ptr<StreamDecoder> decoder,
              double kept_seconds = KEPT_PASS_SECONDS);

  std::uint32_t rate() const { return rate_; }
  // Producer side (one thread): decodes into the free part of the ring, at
  // most `limit` frames.
  void fill(std::size_t limit = RING_FRAMES);
  // Producer side: whether the track now loops from its kept first pass,
  // its decoder and bytes let go.
  bool looping_from_memory() const { return !decoder_; }
  // Consumer side (the callback): frames ready to read, and taking them.
  std::size_t readable() const;
  const float* frame(std::size_t index) const;  // index counts from the reader's position
  void consume(std::size_t frames);

 private:
  // The next frames of the track, from the decoder or the kept pass.
  std::size_t produce(float* stereo, std::size_t frames);
  // Adds decoded frames to the kept pass; lets the decoder go once it holds the whole pass.
  void keep(const float* stereo, std::size_t frames);

  qartore::assets::AssetBytes bytes_;
  std::unique_ptr<StreamDecoder> decoder_;
  std::uint32_t rate_;
  // The first pass as decoded so far (while `keeping_`), then whole.
  std::vector<float> kept_;
  std::size_t kept_limit_ = 0;  // frames
  bool keeping_ = false;
  std::size_t kept_at_ = 0;  // the next kept frame to copy, once looping from memory
  std::unique_ptr<float[]> ring_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

class Voice {
 public:
  // A decoded sound, once or looping.
  Voice(std::shared_ptr<const Sound> sound, bool loop);
  // A music stream (always looping).
  explicit Voice(std::shared_ptr<MusicStream> stream);

  // ---- controls, from the main thread -------------------------------------------
  void set_volume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
  void set_speed(float speed) { speed_.store(speed, std::memory_order_relaxed); }
  void set_paused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }
  void stop() { stopped_.store(true, std::memory_order_release); }
  float volume() const { return volume_.load(std::memory_order_relaxed); }
  float speed() const { return speed_.load(std::memory_order_relaxed); }
  bool paused() const { return paused_.load(std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // False once the sound has played to its end or was stopped.
  bool has_sound_left() const { return !released_.load(std::memory_order_acquire) && !stopped(); }
  // True once the mixer will never touch the voice again.
  bool released() const { return released_.load(std::memory_order_acquire); }

  const std::shared_ptr<MusicStream>& stream() const { return stream_; }
  // The decoded sound; none for a music stream.
  const std::shared_ptr<const Sound>& sound() const { return sound_; }

 private:
  friend class Mixer;
  struct Frame {
    float left = 0.0f;
    float right = 0.0f;
  };

  std::atomic<float> volume_{1.0f};
  std::atomic<float> speed_{1.0f};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> released_{false};

  std::shared_ptr<const Sound> sound_;
  std::shared_ptr<MusicStream> stream_;
  bool loop_ = false;

  // The callback's own state: the two source frames around the play position.
  bool started_ = false;
  bool ending_ = false;
  std::size_t next_index_ = 0;  // the next frame of `sound_` to take
  Frame a_;
  Frame b_;
  double fraction_ = 0.0;
  float gain_ = 0.0f;  // the volume reached at the end of the last buffer
};

class Mixer {
 public:
  static constexpr std::size_t CAPACITY = 256;
  // Every voice is scaled by the headroom before the sum, so that a track and
  // an effect, each peaking at -1 dBTP, stay below full scale together.
  static constexpr float HEADROOM = 0.5f;  // -6 dB
  // The limiter leaves the output alone up to the knee, bends louder peaks
  // smoothly towards the ceiling and never lets a sample reach it.
  static constexpr float LIMITER_KNEE = 0.7f;
  static constexpr float LIMITER_CEILING = 0.99f;
  static constexpr float LIMITER_RELEASE_SECONDS = 0.1f;

  explicit Mixer(std::uint32_t output_rate);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::uint32_t output_rate() const { return output_rate_; }

  // Main thread. False when all slots are taken (the voice is then marked
  // released and never plays). Also frees the voices the mixer released.
  bool add(std::shared_ptr<Voice> voice);
  // Main thread: forgets the voices the mixer released.
  void collect();
  // Feeder thread: tops up the ring of every music stream still playing.
  // None when there is none; else how long until the first of them is half
  // played at its voice's speed (a paused voice plays nothing), within
  // `shortest` and `longest`.
  std::optional<std::chrono::nanoseconds> feed(std::chrono::nanoseconds shortest, std::chrono::nanoseconds longest);

  // Audio thread: writes `frames` interleaved stereo frames.
  void mix(float* out, std::size_t frames);

 private:
  // False when the voice ended; sets `audible` when it added anything.
  bool mix_voice(Voice& voice, float* out, std::size_t frames, bool& audible);
  // A voice silent through the buffer: moves its position on as mixing
  // would, reading only the two source frames it ends between. False when
  // the voice ended.
  bool skip_silent(Voice& voice, std::size_t frames, double step);
  // The headroom and the limiter over the summed voices, in place.
  void limit(float* out, std::size_t frames);

  std::uint32_t output_rate_;
  float release_;                    // what is left of the limiter's reduction a frame later
  float limiter_reduction_ = 0.0f;  // 1 - its gain; the callback's own, both channels share it
  std::array<std::atomic<Voice*>, CAPACITY> slots_{};
  std::vector<std::shared_ptr<Voice>> owned_;  // main thread only
  std::mutex streams_mutex_;                   // main thread and feeder, never the callback
  std::vector<std::shared_ptr<Voice>> streams_;  // the voices that play a stream
};

}  // namespace qarto::audio
