#include "qarto/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarto::audio {

// ---- music stream --------------------------------------------------------------

MusicStream::MusicStream(qartore::assets::AssetBytes bytes, std::unique_ptr<StreamDecoder> decoder,
                         double kept_seconds)
    : bytes_(std::move(bytes)),
      decoder_(std::move(decoder)),
      rate_(decoder_->rate()),
      ring_(std::make_unique<float[]>(RING_FRAMES * 2)) {
  kept_limit_ = static_cast<std::size_t>(std::max(kept_seconds, 0.0) * rate_);
  // A track whose header declares it longer than the limit is streamed from
  // the start; one that lies about its length is let go when it overruns.
  const std::size_t declared = decoder_->declared_frames();
  keeping_ = kept_limit_ > 0 && declared <= kept_limit_;
  if (keeping_ && declared > 0) kept_.reserve(declared * 2);
}

void MusicStream::fill(std::size_t limit) {
  const std::uint64_t read = read_.load(std::memory_order_acquire);
  std::uint64_t written = written_.load(std::memory_order_relaxed);
  std::size_t space = std::min(limit, RING_FRAMES - static_cast<std::size_t>(written - read));
  while (space > 0) {
    const std::size_t at = static_cast<std::size_t>(written % RING_FRAMES);
    const std::size_t piece = std::min(space, RING_FRAMES - at);
    const std::size_t got = produce(ring_.get() + at * 2, piece);
    if (got == 0) break;
    written += got;
    space -= got;
    written_.store(written, std::memory_order_release);
  }
}

std::size_t MusicStream::produce(float* stereo, std::size_t frames) {
  if (decoder_) {
    const std::size_t got = decoder_->read(stereo, frames);
    keep(stereo, got);
    return got;
  }
  const std::size_t pass = kept_.size() / 2;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t piece = std::min(frames - done, pass - kept_at_);
    std::memcpy(stereo + done * 2, kept_.data() + kept_at_ * 2, piece * 2 * sizeof(float));
    done += piece;
    kept_at_ = (kept_at_ + piece) % pass;
  }
  return done;
}

void MusicStream::keep(const float* stereo, std::size_t frames) {
  if (!keeping_) return;
  const std::size_t kept = kept_.size() / 2;
  const std::optional<std::size_t> pass = decoder_->pass_frames();
  // The frames of the first pass among these; the rest begin the second.
  const std::size_t first = pass ? std::min(frames, *pass - std::min(*pass, kept)) : frames;
  if (kept + first > kept_limit_ || (pass && *pass != kept + first)) {
    keeping_ = false;
    std::vector<float>().swap(kept_);
    return;
  }
  kept_.insert(kept_.end(), stereo, stereo + first * 2);
  if (!pass) return;
  // The decoder has begun its second pass `frames - first` frames in, and
  // every pass decodes to the same frames: memory serves from there on.
  keeping_ = false;
  kept_at_ = (frames - first) % *pass;
  decoder_.reset();
  bytes_ = qartore::assets::AssetBytes::borrowed({});
}

std::size_t MusicStream::readable() const {
  return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
}

const float* MusicStream::frame(std::size_t index) const {
  const std::uint64_t at = read_.load(std::memory_order_relaxed) + index;
  return ring_.get() + static_cast<std::size_t>(at % RING_FRAMES) * 2;
}

void MusicStream::consume(std::size_t frames) {
  read_.store(read_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

// ---- voice ---------------------------------------------------------------------

Voice::Voice(std::shared_ptr<const Sound> sound, bool loop) : sound_(std::move(sound)), loop_(loop) {}

Voice::Voice(std::shared_ptr<MusicStream> stream) : stream_(std::move(stream)), loop_(true) {}

// ---- mixer ---------------------------------------------------------------------

Mixer::Mixer(std::uint32_t output_rate)
    : output_rate_(std::max<std::uint32_t>(output_rate, 1)),
      release_(std::exp(-1.0f / (LIMITER_RELEASE_SECONDS * static_cast<float>(output_rate_)))) {
  owned_.reserve(CAPACITY);
}

Mixer::~Mixer() {
  // The callback has stopped by now (the device is closed first): nothing
  // touches the voices any more.
  for (auto& voice : owned_) voice->released_.store(true, std::memory_order_release);
}

bool Mixer::add(std::shared_ptr<Voice> voice) {
  collect();
  for (auto& slot : slots_) {
    if (slot.load(std::memory_order_acquire) != nullptr) continue;
    if (voice->stream_) {
      std::lock_guard lock(streams_mutex_);
      streams_.push_back(voice);
    }
    owned_.push_back(voice);
    slot.store(voice.get(), std::memory_order_release);
    return true;
  }
  voice->released_.store(true, std::memory_order_release);
  return false;
}

void Mixer::collect() {
  std::erase_if(owned_, [](const std::shared_ptr<Voice>& voice) { return voice->released(); });
  std::lock_guard lock(streams_mutex_);
  std::erase_if(streams_, [](const std::shared_ptr<Voice>& voice) { return voice->released(); });
}

std::optional<std::chrono::nanoseconds> Mixer::feed(std::chrono::nanoseconds shortest,
                                                    std::chrono::nanoseconds longest) {
  std::vector<std::shared_ptr<Voice>> voices;
  {
    std::lock_guard lock(streams_mutex_);
    voices = streams_;
  }
  if (voices.empty()) return std::nullopt;
  std::chrono::nanoseconds wait = longest;
  for (const auto& voice : voices) {
    MusicStream& stream = *voice->stream_;
    stream.fill();
    // The ring is topped up again once half of it has played: what is left
    // then outlasts any delay of the feeder's wake by far.
    const double per_second = static_cast<double>(voice->speed()) * stream.rate();
    if (voice->paused() || !(per_second > 0.0)) continue;
    const std::size_t ready = stream.readable();
    constexpr std::size_t half = MusicStream::RING_FRAMES / 2;
    const double spare = ready > half ? static_cast<double>(ready - half) : 0.0;
    const std::chrono::duration<double> lasts(spare / per_second);
    wait = std::min(wait, std::chrono::duration_cast<std::chrono::nanoseconds>(lasts));
  }
  return std::max(wait, shortest);
}

void Mixer::mix(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  bool audible = false;
  for (auto& slot : slots_) {
    Voice* voice = slot.load(std::memory_order_acquire);
    if (voice == nullptr) continue;
    if (voice->stopped() || !mix_voice(*voice, out, frames, audible)) {
      slot.store(nullptr, std::memory_order_relaxed);
      voice->released_.store(true, std::memory_order_release);
    }
  }
  // Silence through a limiter at rest stays silence: only a reduction still
  // letting go has to run on.
  if (audible || limiter_reduction_ != 0.0f) limit(out, frames);
}

void Mixer::limit(float* out, std::size_t frames) {
  constexpr float room = LIMITER_CEILING - LIMITER_KNEE;
  float reduction = limiter_reduction_;
  for (std::size_t i = 0; i < frames; ++i) {
    float& left = out[2 * i];
    float& right = out[2 * i + 1];
    left *= HEADROOM;
    right *= HEADROOM;
    // A peak above the knee is bent onto a curve that only approaches the
    // ceiling; the gain falls at once to meet it (no overshoot) and comes
    // back over the release time, so the peak is lowered, not squared off.
    const float level = std::max(std::fabs(left), std::fabs(right));
    reduction = reduction > 1e-6f ? reduction * release_ : 0.0f;  // back to exactly 1 in the end
    float gain = 1.0f - reduction;
    if (level * gain > LIMITER_KNEE) {
      const float bent = LIMITER_KNEE + room * std::tanh((level - LIMITER_KNEE) / room);
      if (bent / level < gain) {
        gain = bent / level;
        reduction = 1.0f - gain;
      }
    }
    // The curve keeps below the ceiling; the clamp only catches rounding.
    left = std::clamp(left * gain, -LIMITER_CEILING, LIMITER_CEILING);
    right = std::clamp(right * gain, -LIMITER_CEILING, LIMITER_CEILING);
  }
  limiter_reduction_ = reduction;
}

bool Mixer::mix_voice(Voice& voice, float* out, std::size_t frames, bool& audible) {
  if (voice.paused()) return true;
  MusicStream* stream = voice.stream_.get();
  const Sound* sound = voice.sound_.get();
  const std::size_t sound_frames = sound != nullptr ? sound->frames() : 0;
  const std::size_t available = stream != nullptr ? stream->readable() : 0;
  std::size_t taken = 0;

  // The next source frame: false at the end of a sound that does not loop,
  // or when a stream's ring has run dry (the feeder is behind).
  auto pull = [&](Voice::Frame& frame) {
    if (stream != nullptr) {
      if (taken == available) return false;
      const float* f = stream->frame(taken++);
      frame = {f[0], f[1]};
      return true;
    }
    if (voice.next_index_ >= sound_frames) {
      if (!voice.loop_ || sound_frames == 0) return false;
      voice.next_index_ = 0;
    }
    const float* f = sound->samples.data() + voice.next_index_ * 2;
    ++voice.next_index_;
    frame = {f[0], f[1]};
    return true;
  };
  // After the last frame of a sound the position glides to silence, then ends.
  auto pull_next = [&]() {
    if (pull(voice.b_)) return true;
    if (stream != nullptr) return false;
    voice.b_ = {};
    voice.ending_ = true;
    return true;
  };

  if (!voice.started_) {
    if (stream != nullptr && available < 2) return true;
    if (!pull(voice.a_)) return false;
    pull_next();
    voice.started_ = true;
    voice.gain_ = voice.volume();  // a new sound starts at its volume, attack intact
  }

  const std::uint32_t source_rate = stream != nullptr ? stream->rate() : sound->rate;
  double step = static_cast<double>(voice.speed()) * source_rate / output_rate_;
  if (!(step > 0.0) || !std::isfinite(step)) step = 0.0;
  const float target = voice.volume();
  const float start = voice.gain_;
  const float ramp = frames > 0 ? (target - start) / static_cast<float>(frames) : 0.0f;
  // A voice at volume 0 all through the buffer adds nothing: it only moves
  // on, in one step rather than frame by frame.
  if (start == 0.0f && target == 0.0f) return skip_silent(voice, frames, step);
  audible = true;

  bool alive = true;
  std::size_t i = 0;
  for (; i < frames; ++i) {
    bool halt = false;
    while (voice.fraction_ >= 1.0) {
      if (voice.ending_) {
        alive = false;
        halt = true;
        break;
      }
      const Voice::Frame previous = voice.b_;
      if (!pull_next()) {  // starved: carry on from here next buffer
        halt = true;
        break;
      }
      voice.a_ = previous;
      voice.fraction_ -= 1.0;
    }
    if (halt) break;
    const float gain = start + ramp * static_cast<float>(i + 1);
    const float t = static_cast<float>(voice.fraction_);
    out[2 * i] += (voice.a_.left + (voice.b_.left - voice.a_.left) * t) * gain;
    out[2 * i + 1] += (voice.a_.right + (voice.b_.right - voice.a_.right) * t) * gain;
    voice.fraction_ += step;
  }
  voice.gain_ = i == frames ? target : start + ramp * static_cast<float>(i);
  if (stream != nullptr) stream->consume(taken);
  return alive;
}

bool Mixer::skip_silent(Voice& voice, std::size_t frames, double step) {
  if (frames == 0) return true;
  // The frame loop takes a source frame each time the position passes a
  // whole frame, before each output frame: this many in all.
  const double reach = voice.fraction_ + step * static_cast<double>(frames - 1);
  const auto pulls = static_cast<std::size_t>(std::max(std::floor(reach), 0.0));
  const auto source = [](const float* f) { return Voice::Frame{f[0], f[1]}; };
  if (MusicStream* stream = voice.stream_.get()) {
    const std::size_t taken = std::min(pulls, stream->readable());
    if (taken >= 1) voice.a_ = taken >= 2 ? source(stream->frame(taken - 2)) : voice.b_;
    if (taken >= 1) voice.b_ = source(stream->frame(taken - 1));
    stream->consume(taken);
    // Starved, the position waits at the next frame still to come.
    voice.fraction_ = taken == pulls ? voice.fraction_ + step * static_cast<double>(frames) - static_cast<double>(pulls)
                                     : 1.0;
    return true;
  }
  const Sound& sound = *voice.sound_;
  const std::size_t length = sound.frames();
  if (pulls == 0) {
    voice.fraction_ += step * static_cast<double>(frames);
    return true;
  }
  // A sound that does not loop ends once it runs out (a silent glide to
  // its end is not worth playing).
  if (voice.ending_ || length == 0 || (!voice.loop_ && pulls > length - std::min(voice.next_index_, length))) {
    return false;
  }
  const std::size_t next = voice.loop_ ? (voice.next_index_ + pulls - 1) % length + 1 : voice.next_index_ + pulls;
  const auto at = [&](std::size_t index) { return source(sound.samples.data() + index * 2); };
  voice.a_ = pulls == 1 ? voice.b_ : at(next >= 2 ? next - 2 : length - 1);
  voice.b_ = at(next - 1);
  voice.next_index_ = next;
  voice.fraction_ += step * static_cast<double>(frames) - static_cast<double>(pulls);
  return true;
}

}  // namespace qarto::audio
