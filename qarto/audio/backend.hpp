// The game's music and sound effects. At most one music track, which loops,
// and any number of effects, each a player in our mixer (mixer.hpp) on the
// default output device. The device opens lazily, on the first play, so a
// machine without sound runs the game silently: every play then gives
// "audio device unavailable". A program that must not wait for the device
// asks for it early with `open_in_background`. A device that could not be
// opened is tried again after `device_retry_interval`, then after twice as
// long at each retry that fails too, up to `device_retry_longest` (probing
// every driver costs milliseconds of CPU, and a machine without sound would
// pay them all its run). Opens away from the caller (those retries, and the
// early one) run on the opener's one thread (opener.hpp): the play that
// starts one is refused, as is every play until it is done, and the first
// play after it takes the device it found. A device that fails while playing
// drops every sound, and the next play opens it again at once, on the
// calling thread.
//
// Volumes: music = master × music, effects = master × sfx, "audio/sfx/hiss.ogg"
// a tenth of that, all 0 when muted. Each effect plays at its caller's speed
// times a random variation in [0.95, 1.05), and every sound at its base speed
// times the global playback rate. Main thread only; the opener's thread
// touches nothing here but the sink it makes, handed over under its lock,
// and SDL under the engine's SDL lock (qartore/sdl).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/audio/decode.hpp"
#include "qarto/audio/error.hpp"
#include "qarto/audio/mixer.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/assets/store.hpp"

namespace qarto::audio {

class OutputSink;
class DeviceOpener;

// One playing sound: the path it was started from, its player and the speed
// the playback rate multiplies (1.0 for music).
struct Playback {
  std::string path;
  std::shared_ptr<Voice> player;
  float base_speed = 1.0f;
};

// The effect path that plays at a tenth of the effect volume.
inline constexpr std::string_view HISS_PATH = "audio/sfx/hiss.ogg";

// How long a device that could not be opened is left alone, at first and at most.
inline constexpr std::chrono::seconds device_retry_interval{3};
inline constexpr std::chrono::seconds device_retry_longest{30};

// How long nothing may sound (no effect left, the music paused or none)
// before the device is closed; the next sound opens it again.
inline constexpr std::chrono::seconds device_rest_after{2};

// The audio system's clock for that wait; tests give their own.
using AudioClock = std::function<std::chrono::steady_clock::time_point()>;

float music_volume(const settings::AudioSettings& settings);
float effect_volume(const settings::AudioSettings& settings, std::string_view path);

class AudioSystem {
 public:
  using Result = std::expected<void, AudioError>;

  // Opens nothing. No clock: the steady clock.
  explicit AudioSystem(AudioClock clock = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Stores the volumes and gives them to every playing sound.
  void apply_settings(const settings::AudioSettings& settings);

  // Replaces the music: the old track stops first, whatever happens after.
  // While a failed device is left alone, both plays refuse before reading the asset.
  Result play_music(const qartore::assets::AssetStore& assets, const qartore::assets::AssetPath& path);
  // Starts an effect at `speed` (NaN and anything below 0.01 count as 0.01).
  Result play_sfx(const qartore::assets::AssetStore& assets, const qartore::assets::AssetPath& path, float speed);
  Result play_asset(const qartore::assets::AssetStore& assets, const qartore::assets::AssetPath& path, float speed) {
    return play_sfx(assets, path, speed);
  }
  // Each does nothing without music.
  void stop_music();
  void pause_music();
  void resume_music();
  // Ignored unless finite, above 0 and different; then every sound, the
  // music first, gets its base speed times `rate`.
  void set_playback_rate(float rate);
  // Starts decoding every effect under "audio/sfx/" not kept yet, on a
  // thread of its own (the bytes are read here), so that no play decodes
  // on the caller's thread. Nothing while one runs.
  void prepare_effects(const qartore::assets::AssetStore& assets);
  // Keeps what a preparation decoded, waiting for one still running, and
  // decodes here whatever under "audio/sfx/" is still not kept. Nothing
  // while a failed device is left alone, as every play is refused then.
  void ready_effects(const qartore::assets::AssetStore& assets);
  // How many effects are kept decoded.
  std::size_t effects_kept() const { return decoded_.size(); }
  // How many effects a play had to decode itself, on the caller's thread.
  std::uint64_t decoded_at_play() const { return decoded_at_play_; }
  // Drops every effect that has no sound left to play. Closes the device
  // once nothing has sounded for `device_rest_after`, and opens it again
  // for music that sounds once more.
  void prune_finished();
  // Checks the stream, prunes, then reports.
  AudioStatus status();
  // After a stream failure: drops every sound and closes the device.
  void clear_failed_stream();
  // Starts opening the device away from the caller, when it is closed and
  // no open is running or waited for; the plays until it is done are refused.
  void open_in_background();
  // The open sink, opening it when closed; "audio device unavailable" when
  // it cannot be, and without trying while a failed open is too recent.
  std::expected<OutputSink*, AudioError> sink();

  // ---- what is playing, for the editor and tests -----------------------------
  const std::optional<Playback>& music() const { return music_; }
  const std::vector<Playback>& effects() const { return effects_; }
  const settings::AudioSettings& settings() const { return settings_; }
  float playback_rate() const { return playback_rate_; }
  bool sink_open() const { return sink_ != nullptr; }
  // The sink is open and so is its device: SDL's audio thread runs.
  bool device_running() const;
  // While the device runs and nothing sounds: when it is to be closed.
  std::optional<std::chrono::steady_clock::time_point> device_rest_at() const;
  // No device, and a failed open too recent to try again or a retry still
  // running: every play is refused now, so a caller need not ask.
  bool device_waiting() const;
  // While a failed open is left alone and no open runs: when the next may
  // be tried. None otherwise.
  std::optional<std::chrono::steady_clock::time_point> device_retry_at() const;

 private:
  void discard_music();
  // False when a play must be refused for the device, before anything is
  // read: a failed open too recent, or a retry still running (one is started
  // here once the wait is over). Takes a finished retry's sink.
  bool device_may_open();

  // Effects decoded, by their bytes: decoding an effect on every play cost
  // the frame more than everything else the audio does. Built-in bytes never
  // change and are known by their place; bytes read from a folder are known
  // by their content, so an edited file is decoded afresh. The least
  // recently played first.
  struct DecodedEffect {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint64_t hash = 0;
    // A copy of bytes read from a folder, to tell them for certain.
    std::vector<std::uint8_t> content;
    std::shared_ptr<const Sound> sound;
  };
  std::expected<std::shared_ptr<const Sound>, DecodeError> decoded_effect(const qartore::assets::AssetBytes& bytes);
  // The kept effect for these bytes, made the most recently played; none when not kept.
  std::shared_ptr<const Sound> kept_effect(const qartore::assets::AssetBytes& bytes);
  void keep_effect(const qartore::assets::AssetBytes& bytes, std::shared_ptr<const Sound> sound);
  std::vector<DecodedEffect> decoded_;
  std::uint64_t decoded_at_play_ = 0;

  // Effects decoded away from the caller: their bytes, and the sound or
  // none when they did not decode.
  struct PreparedEffect {
    qartore::assets::AssetBytes bytes;
    std::shared_ptr<const Sound> sound;
  };
  std::future<std::vector<PreparedEffect>> preparing_;
  // Keeps a preparation's effects, waiting for it when it runs.
  void take_prepared();
  // The effects under "audio/sfx/" whose bytes are not kept.
  std::vector<qartore::assets::AssetBytes> effects_not_kept(const qartore::assets::AssetStore& assets);

  std::unique_ptr<OutputSink> sink_;
  std::vector<Playback> effects_;
  std::optional<Playback> music_;
  settings::AudioSettings settings_;
  std::shared_ptr<std::atomic<bool>> failed_;
  std::uint64_t variation_state_;
  float playback_rate_ = 1.0f;
  AudioClock clock_;
  // Set by an open that failed: no new try before then.
  std::optional<std::chrono::steady_clock::time_point> retry_at_;
  // Opens that failed since the device last opened; the wait grows with them.
  std::uint32_t failed_opens_ = 0;
  // Counts a failed open and sets when the next may be tried.
  void open_failed();
  // `prune_finished` without resting the device: a play is about to sound.
  void drop_finished();
  // Since when nothing has sounded while the device was open.
  std::optional<std::chrono::steady_clock::time_point> quiet_since_;
  // Closes the device after a rest, opens it again when something sounds.
  void rest_device();
  // Opens away from the caller; made at the first such open.
  std::unique_ptr<DeviceOpener> opener_;
};

}  // namespace qarto::audio
