#include "qarto/audio/sink.hpp"

#include <fmt/format.h>

#include <chrono>

#include "qarto/audio/debug.hpp"
#include "qartore/core/thread_name.hpp"

namespace qarto::audio {

std::unique_ptr<OutputSink> OutputSink::open(std::shared_ptr<std::atomic<bool>> failed) {
  const qartore::sdl::Exclusive exclusive;
  auto subsystems = qartore::sdl::Subsystems::start(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
  if (!subsystems || SDL_GetNumAudioDevices(0) == 0) {
    audio_debug("no default output device");
    return nullptr;
  }
  char* name = nullptr;
  SDL_AudioSpec info{};
  if (SDL_GetDefaultAudioInfo(&name, &info, 0) == 0 && name != nullptr) {
    const char* driver = SDL_GetCurrentAudioDriver();
    audio_debug(fmt::format("default output device: {} via {}", name, driver != nullptr ? driver : "unknown driver"));
  }
  SDL_free(name);

  std::unique_ptr<OutputSink> sink(new OutputSink());
  sink->subsystems_ = std::move(*subsystems);
  sink->failed_ = std::move(failed);
  SDL_AudioSpec wanted{};
  wanted.freq = REQUESTED_RATE;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = REQUESTED_FRAMES;
  // The mixer must exist before the callback can run: it is made for the
  // requested rate and replaced, while the device is still paused, when SDL
  // chose another.
  sink->mixer_ = std::make_unique<Mixer>(REQUESTED_RATE);
  if (!sink->start_device(wanted, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE, sink->spec_)) {
    return nullptr;
  }
  sink->feeder_ = std::thread([raw = sink.get()] { raw->feed_loop(); });
  audio_debug("opened default audio stream");
  return sink;
}

bool OutputSink::start_device(const SDL_AudioSpec& wanted, int allowed, SDL_AudioSpec& obtained) {
  SDL_AudioSpec asked = wanted;
  asked.callback = &OutputSink::callback;
  asked.userdata = this;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &asked, &obtained, allowed);
  if (device == 0) {
    audio_debug(fmt::format("failed to open default audio stream: {}", SDL_GetError()));
    return false;
  }
  device_ = device;
  if (obtained.freq != static_cast<int>(mixer_->output_rate())) {
    mixer_ = std::make_unique<Mixer>(static_cast<std::uint32_t>(obtained.freq));
  }
  removal_.emplace(SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED, [failed = failed_, device](const SDL_Event& event) {
    if (event.adevice.iscapture != 0 || event.adevice.which != device) return;
    failed->store(true);
    audio_debug("audio stream error: the output device was removed");
  });
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void OutputSink::close_device() {
  if (device_ == 0) return;
  const qartore::sdl::Exclusive exclusive;
  // Closing waits for the callback to finish: the mixer is ours alone after it.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  removal_.reset();
}

bool OutputSink::reopen_device() {
  if (device_ != 0) return true;
  const qartore::sdl::Exclusive exclusive;
  SDL_AudioSpec obtained{};
  return start_device(spec_, 0, obtained);
}

OutputSink::~OutputSink() {
  // The device first: closing it waits for the callback to finish, so the
  // mixer and its voices are no longer in use afterwards.
  if (device_ != 0) {
    const qartore::sdl::Exclusive exclusive;
    SDL_CloseAudioDevice(device_);
  }
  if (feeder_.joinable()) {
    {
      std::lock_guard lock(feeder_mutex_);
      feeder_stop_ = true;
    }
    feeder_wake_.notify_one();
    feeder_.join();
  }
}

void OutputSink::callback(void* self, std::uint8_t* stream, int length) {
  auto* sink = static_cast<OutputSink*>(self);
  const auto frames = static_cast<std::size_t>(length) / (2 * sizeof(float));
  sink->mixer_->mix(reinterpret_cast<float*>(stream), frames);
}

void OutputSink::music_added() {
  {
    std::lock_guard lock(feeder_mutex_);
    feeder_kick_ = true;
  }
  feeder_wake_.notify_one();
}

void OutputSink::feed_loop() {
  qartore::core::set_thread_name("qarto-audio");
  // While music plays the feeder wakes a couple of times a second, decoding
  // what was played since in one go: the ring holds many device buffers,
  // and the callback stays free of any signalling. Without music it sleeps
  // until a track is added.
  std::unique_lock lock(feeder_mutex_);
  while (!feeder_stop_) {
    feeder_kick_ = false;
    lock.unlock();
    const std::optional<std::chrono::nanoseconds> next = mixer_->feed(FEED_SHORTEST, FEED_LONGEST);
    lock.lock();
    const auto woken = [&] { return feeder_stop_ || feeder_kick_; };
    if (next) {
      feeder_wake_.wait_for(lock, *next, woken);
    } else {
      feeder_wake_.wait(lock, woken);
    }
  }
}

}  // namespace qarto::audio
