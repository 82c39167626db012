/*
 * Plays one music track and overlapping effects through a shared output device, and closes that
 * device after a quiet spell. A play request checks that the device may open, reads and decodes
 * the file, gets the output from sink() and hands a Voice to its mixer. A pointer to the Voice
 * stays here, so later volume, rate and pause changes reach sounds already playing. The owner must
 * keep calling status() or prune_finished(), since the quiet spell is measured in those calls.
 */
#include "qarto/audio/backend.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <span>
#include <string_view>

#include "qarto/audio/debug.hpp"
#include "qarto/audio/opener.hpp"
#include "qarto/audio/sink.hpp"
#include "qartore/core/thread_name.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qarto::audio {
namespace {

std::uint64_t initial_variation_state() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return nanoseconds > 0 ? static_cast<std::uint64_t>(nanoseconds) : 1;
}

std::unexpected<AudioError> asset_error(qartore::assets::AssetError error) {
  return std::unexpected(AudioError{AudioError::Asset{std::move(error)}});
}

std::unexpected<AudioError> decode_error(DecodeError error) {
  return std::unexpected(AudioError{AudioError::DecodeFailed{std::move(error.text)}});
}

// Enough for every effect the game has; each is a second or two of samples.
constexpr std::size_t max_decoded_effects = 48;

// Where the effects a game may play are kept, all decoded before play.
constexpr const char* EFFECTS_FOLDER = "audio/sfx";

std::uint64_t content_hash(std::span<const std::uint8_t> data) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::unexpected<AudioError> device_unavailable() { return std::unexpected(AudioError{AudioError::DeviceUnavailable{}}); }

PlayingAudio report(const Playback& playback) { return {playback.path, playback.player->paused()}; }

}  // namespace

float music_volume(const settings::AudioSettings& settings) {
  return settings.muted ? 0.0f : settings.master_volume * settings.music_volume;
}

float effect_volume(const settings::AudioSettings& settings, std::string_view path) {
  if (settings.muted) return 0.0f;
  const float volume = settings.master_volume * settings.sfx_volume;
  // The hiss plays at a tenth of the others: master 1.0 and effects 0.5 give 0.5 for an ordinary
  // path and 0.05 for this one.
  return path == HISS_PATH ? volume * 0.1f : volume;
}

AudioSystem::AudioSystem(AudioClock clock)
    : failed_(std::make_shared<std::atomic<bool>>(false)),
      variation_state_(initial_variation_state()),
      clock_(clock ? std::move(clock) : AudioClock([] { return std::chrono::steady_clock::now(); })) {}

AudioSystem::~AudioSystem() = default;

void AudioSystem::apply_settings(const settings::AudioSettings& settings) {
  settings_ = settings;
  if (music_) music_->player->set_volume(music_volume(settings_));
  for (const Playback& effect : effects_) effect.player->set_volume(effect_volume(settings_, effect.path));
}

void AudioSystem::discard_music() {
  if (!music_) return;
  music_->player->stop();
  music_.reset();
}

AudioSystem::Result AudioSystem::play_music(const qartore::assets::AssetStore& assets,
                                            const qartore::assets::AssetPath& path) {
  discard_music();
  // Before anything is read: without a device a request must cost nothing.
  if (!device_may_open()) return device_unavailable();
  auto bytes = assets.read(path);
  if (!bytes) return asset_error(std::move(bytes.error()));
  auto source = open_music(bytes->bytes());
  if (!source) return decode_error(std::move(source.error()));
  auto opened = sink();
  if (!opened) return std::unexpected(std::move(opened.error()));

  std::shared_ptr<Voice> player;
  // A streamed track takes the file's bytes along with its decoder, because decoding goes on
  // during play. The other form is already decoded and needs no bytes kept.
  if (auto* stream = std::get_if<std::unique_ptr<StreamDecoder>>(&*source)) {
    auto music = std::make_shared<MusicStream>(std::move(*bytes), std::move(*stream));
    music->fill(8192);  // enough to start at once; the feeder does the rest
    player = std::make_shared<Voice>(std::move(music));
  } else {
    player = std::make_shared<Voice>(std::get<std::shared_ptr<const Sound>>(std::move(*source)), true);
  }
  // Speed and volume are set before the mixer gets the voice, so its first samples already use
  // them.
  player->set_speed(playback_rate_);
  player->set_volume(music_volume(settings_));
  (*opened)->mixer().add(player);
  (*opened)->music_added();
  music_ = Playback{path.str(), std::move(player), 1.0f};
  return {};
}

AudioSystem::Result AudioSystem::play_sfx(const qartore::assets::AssetStore& assets,
                                          const qartore::assets::AssetPath& path, float speed) {
  drop_finished();
  if (!device_may_open()) return device_unavailable();
  auto bytes = assets.read(path);
  if (!bytes) return asset_error(std::move(bytes.error()));
  variation_state_ = variation_state_ * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
  auto sound = decoded_effect(*bytes);
  if (!sound) return decode_error(std::move(sound.error()));
  auto opened = sink();
  if (!opened) return std::unexpected(std::move(opened.error()));

  // The top 24 bits over 2^24 give u from 0 up to just below 1, which a float holds exactly. The
  // speed factor then runs from 0.95 at u = 0 through 1.0 at u = 0.5 to about 1.05.
  const float u = static_cast<float>(variation_state_ >> 40) / 16777216.0f;
  // NaN needs its own test because std::max would return it unchanged; zero and negative speeds
  // are raised to 0.01.
  const float caller_speed = std::isnan(speed) ? 0.01f : std::max(speed, 0.01f);
  const float base_speed = (u * 0.1f - 0.05f + 1.0f) * caller_speed;
  auto player = std::make_shared<Voice>(std::move(*sound), false);
  player->set_speed(playback_rate_ * base_speed);
  player->set_volume(effect_volume(settings_, path.view()));
  if (!(*opened)->mixer().add(player)) audio_debug("too many sounds at once: one is dropped");
  effects_.push_back(Playback{path.str(), std::move(player), base_speed});
  return {};
}

// Borrowed bytes are matched by address and size, with no hashing. Owned bytes may sit at a new
// address after each read, so the hash narrows the search and a full comparison settles it. A hit
// counts as a use: from A, B, C, finding A leaves B, C, A, with the latest at the back.
std::shared_ptr<const Sound> AudioSystem::kept_effect(const qartore::assets::AssetBytes& bytes) {
  const std::span<const std::uint8_t> data = bytes.bytes();
  const bool borrowed = bytes.is_borrowed();
  const std::uint64_t hash = borrowed ? 0 : content_hash(data);
  const auto known = std::ranges::find_if(decoded_, [&](const DecodedEffect& e) {
    if (borrowed) return e.data == data.data() && e.size == data.size();
    return e.data == nullptr && e.hash == hash && std::ranges::equal(e.content, data);
  });
  if (known == decoded_.end()) return nullptr;
  std::rotate(known, known + 1, decoded_.end());
  return decoded_.back().sound;
}

// At the limit the front entry goes, which is the one unused for longest thanks to the rotation in
// kept_effect. A voice still playing it holds its own shared pointer. Callers look the effect up
// first, as nothing here checks for a duplicate.
void AudioSystem::keep_effect(const qartore::assets::AssetBytes& bytes, std::shared_ptr<const Sound> sound) {
  const std::span<const std::uint8_t> data = bytes.bytes();
  if (decoded_.size() == max_decoded_effects) decoded_.erase(decoded_.begin());
  if (bytes.is_borrowed()) {
    decoded_.push_back({data.data(), data.size(), 0, {}, std::move(sound)});
  } else {
    decoded_.push_back({nullptr, data.size(), content_hash(data), {data.begin(), data.end()}, std::move(sound)});
  }
}

std::expected<std::shared_ptr<const Sound>, DecodeError> AudioSystem::decoded_effect(
    const qartore::assets::AssetBytes& bytes) {
  if (auto known = kept_effect(bytes)) return known;
  // Waiting for a preparation still running is shorter than decoding here.
  if (preparing_.valid()) {
    take_prepared();
    if (auto known = kept_effect(bytes)) return known;
  }
  auto sound = decode_sound(bytes.bytes());
  if (!sound) return std::unexpected(std::move(sound.error()));
  ++decoded_at_play_;
  auto shared = std::make_shared<const Sound>(std::move(*sound));
  keep_effect(bytes, shared);
  return shared;
}

// Asking kept_effect about a file also marks a kept one as just used, so it is dropped later than
// the rest. A file that cannot be read is passed over.
std::vector<qartore::assets::AssetBytes> AudioSystem::effects_not_kept(const qartore::assets::AssetStore& assets) {
  std::vector<qartore::assets::AssetBytes> missing;
  const auto listed = assets.list_prefix(*qartore::assets::AssetPath::make(EFFECTS_FOLDER));
  if (!listed) return missing;
  for (const auto& path : *listed) {
    // Never more than are kept: the last would push out the first.
    if (missing.size() + decoded_.size() >= max_decoded_effects) break;
    auto bytes = assets.read(path);
    if (bytes && !kept_effect(*bytes)) missing.push_back(std::move(*bytes));
  }
  return missing;
}

// Files are read on the caller's thread; the worker owns its list of bytes and touches no member,
// so the cache needs no lock. Results wait in the future until take_prepared collects them, and a
// second call before that does nothing. Destroying the system meanwhile waits for the worker, as a
// std::async future does.
void AudioSystem::prepare_effects(const qartore::assets::AssetStore& assets) {
  if (preparing_.valid()) return;
  auto missing = effects_not_kept(assets);
  // Only Ogg away from the caller: WAV is read through SDL, whose loading
  // may be held for the caller's thread at start-up (qartore/sdl).
  std::erase_if(missing, [](const qartore::assets::AssetBytes& bytes) { return !is_ogg(bytes.bytes()); });
  if (missing.empty()) return;
  preparing_ = std::async(std::launch::async, [missing = std::move(missing)]() mutable {
    qartore::core::set_thread_name("qarto-effects");
    std::vector<PreparedEffect> prepared;
    for (auto& bytes : missing) {
      auto sound = decode_sound(bytes.bytes());
      auto shared = sound ? std::make_shared<const Sound>(std::move(*sound)) : nullptr;
      prepared.push_back({std::move(bytes), std::move(shared)});
    }
    return prepared;
  });
}

void AudioSystem::take_prepared() {
  if (!preparing_.valid()) return;
  for (PreparedEffect& effect : preparing_.get()) {
    // A file that does not decode is left to its play, which says why.
    if (effect.sound && !kept_effect(effect.bytes)) keep_effect(effect.bytes, std::move(effect.sound));
  }
}

// Blocks until a running preparation is done, then decodes on this thread what it left out, WAV
// files among them. While a device is being waited for, that second part is skipped.
void AudioSystem::ready_effects(const qartore::assets::AssetStore& assets) {
  take_prepared();
  if (device_waiting()) return;
  for (const auto& bytes : effects_not_kept(assets)) {
    if (auto sound = decode_sound(bytes.bytes())) keep_effect(bytes, std::make_shared<const Sound>(std::move(*sound)));
  }
}

void AudioSystem::stop_music() { discard_music(); }

void AudioSystem::pause_music() {
  if (music_) music_->player->set_paused(true);
}

void AudioSystem::resume_music() {
  if (!music_ || !music_->player->paused()) return;
  music_->player->set_paused(false);
  rest_device();
}

void AudioSystem::set_playback_rate(float rate) {
  if (!std::isfinite(rate) || rate <= 0.0f || rate == playback_rate_) return;
  playback_rate_ = rate;
  // The rate multiplies the sound's base speed, not its current one, so changes do not pile up: an
  // effect with base 1.02 under rate 1.5 plays at 1.53.
  if (music_) music_->player->set_speed(music_->base_speed * rate);
  if (music_ && sink_) sink_->music_added();
  for (const Playback& effect : effects_) effect.player->set_speed(effect.base_speed * rate);
}

void AudioSystem::drop_finished() {
  std::erase_if(effects_, [](const Playback& effect) { return !effect.player->has_sound_left(); });
  if (sink_) sink_->mixer().collect();
}

void AudioSystem::prune_finished() {
  drop_finished();
  rest_device();
}

bool AudioSystem::device_running() const { return sink_ && sink_->device_open(); }

std::optional<std::chrono::steady_clock::time_point> AudioSystem::device_rest_at() const {
  if (!device_running() || !quiet_since_) return std::nullopt;
  return *quiet_since_ + device_rest_after;
}

// Relies on repeated calls: the first quiet one notes the time, and a later one closes the device
// once device_rest_after has passed. A paused track counts as quiet. If something sounds, the note
// is cleared and a closed device is opened again.
void AudioSystem::rest_device() {
  if (!sink_) return;
  const bool sounding = !effects_.empty() || (music_ && !music_->player->paused());
  if (sounding) {
    quiet_since_.reset();
    if (!sink_->device_open()) (void)sink();
    return;
  }
  if (!sink_->device_open()) return;
  const auto now = clock_();
  if (!quiet_since_) {
    quiet_since_ = now;
  } else if (now - *quiet_since_ >= device_rest_after) {
    sink_->close_device();
    quiet_since_.reset();
    audio_debug("closed the audio stream while nothing sounds");
  }
}

AudioStatus AudioSystem::status() {
  clear_failed_stream();
  prune_finished();
  AudioStatus status;
  if (music_) status.music = report(*music_);
  for (const Playback& effect : effects_) status.effects.push_back(report(effect));
  status.effect_count = status.effects.size();
  return status;
}

void AudioSystem::clear_failed_stream() {
  qartore::sdl::drain_events();
  // exchange reads and clears the flag in one step, so one failure is handled once. The voices go
  // along with the sink, while decoded effects stay kept for the next play.
  if (!failed_->exchange(false)) return;
  music_.reset();
  effects_.clear();
  sink_.reset();
}

bool AudioSystem::device_waiting() const {
  if (sink_) return false;
  // An attempt that has finished but is not yet collected does not count as waiting, so the next
  // device_may_open can take its result.
  if (opener_ && opener_->asked()) return opener_->running();
  return retry_at_ && clock_() < *retry_at_;
}

std::optional<std::chrono::steady_clock::time_point> AudioSystem::device_retry_at() const {
  if (sink_ || (opener_ && opener_->asked()) || !retry_at_ || clock_() >= *retry_at_) return std::nullopt;
  return retry_at_;
}

// True means that a device is held, or that no failed open is outstanding and sink() may open one
// directly. After a failure it stays false until a background attempt succeeds. The call that
// finds the wait over starts that attempt and still returns false, so the sound that asked is
// refused, not queued.
bool AudioSystem::device_may_open() {
  if (sink_) return true;
  if (opener_ && opener_->asked()) {
    if (opener_->running()) return false;
    sink_ = opener_->take();
    if (!sink_) {
      open_failed();
      return false;
    }
    retry_at_.reset();
    failed_opens_ = 0;
    return true;
  }
  if (!retry_at_) return true;
  if (device_waiting()) return false;
  open_in_background();
  return false;
}

void AudioSystem::open_in_background() {
  if (sink_ || device_waiting() || (opener_ && opener_->asked())) return;
  if (!opener_) opener_ = std::make_unique<DeviceOpener>(failed_);
  opener_->request();
}

std::expected<OutputSink*, AudioError> AudioSystem::sink() {
  clear_failed_stream();
  if (!device_may_open()) return device_unavailable();
  if (sink_ && !sink_->device_open() && !sink_->reopen_device()) {
    // A device rested and now refused: as a stream that failed.
    music_.reset();
    effects_.clear();
    sink_.reset();
  }
  if (!sink_) {
    // Only a failed open waits: a stream that failed while playing closed a
    // device that worked, and the next play opens it again at once.
    sink_ = OutputSink::open(failed_);
    if (!sink_) {
      open_failed();
      return device_unavailable();
    }
    failed_opens_ = 0;
  }
  return sink_.get();
}

void AudioSystem::open_failed() {
  ++failed_opens_;
  auto wait = device_retry_interval;
  // Waits double with each failure in a row: one interval, then two, then four. Doubling stops at
  // the longest wait, so a long run of failures cannot overflow it.
  for (std::uint32_t n = 1; n < failed_opens_ && wait < device_retry_longest; ++n) wait *= 2;
  retry_at_ = clock_() + std::min(wait, device_retry_longest);
}

}  // namespace qarto::audio
