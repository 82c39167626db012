// The audio system on SDL's dummy driver (a device that plays into nothing,
// at real-time pace): volumes, rates, music controls, errors and the
// recovery from a failed stream.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cmath>
#include <limits>
#include <thread>

#include <unistd.h>

#include "audio_fixture.hpp"
#include "qarto/audio/backend.hpp"
#include "qarto/audio/decode.hpp"
#include "qarto/audio/sink.hpp"

namespace qarto::audio {
namespace {

using testing::fixture_store;
using testing::game_store;
using testing::path;
using testing::ScopedEnv;

class DummyAudio : public ::testing::Test {
 protected:
  ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
  ScopedEnv debug_{"QARTO_AUDIO_DEBUG", nullptr};
  qartore::assets::FileAssetStore fixtures_ = fixture_store();
  AudioSystem audio_;
};

TEST_F(DummyAudio, OpensNothingUntilSomethingPlays) {
  EXPECT_FALSE(audio_.sink_open());
  EXPECT_EQ(audio_.status(), AudioStatus{});
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), 1.0f));
  EXPECT_TRUE(audio_.sink_open());
}

// Effects in these tests play slowly (a speed of 0.02 stretches the tone to
// over ten seconds), so that none ends while a test looks at it.
constexpr float SLOW = 0.02f;

TEST_F(DummyAudio, VolumesFollowTheSettings) {
  const auto game = game_store();
  audio_.apply_settings({.master_volume = 0.5f, .music_volume = 0.6f, .sfx_volume = 0.8f, .muted = false});
  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/loop.ogg")));
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), SLOW));
  ASSERT_TRUE(audio_.play_sfx(game, path("audio/sfx/hiss.ogg"), SLOW));
  EXPECT_FLOAT_EQ(audio_.music()->player->volume(), 0.3f);
  EXPECT_FLOAT_EQ(audio_.effects()[0].player->volume(), 0.4f);
  EXPECT_FLOAT_EQ(audio_.effects()[1].player->volume(), 0.04f);

  // Muted: everything silent, yet still playing.
  audio_.apply_settings({.master_volume = 0.5f, .music_volume = 0.6f, .sfx_volume = 0.8f, .muted = true});
  EXPECT_EQ(audio_.music()->player->volume(), 0.0f);
  EXPECT_EQ(audio_.effects()[0].player->volume(), 0.0f);
  EXPECT_EQ(audio_.effects()[1].player->volume(), 0.0f);
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), SLOW));
  EXPECT_EQ(audio_.effects().back().player->volume(), 0.0f);
  const AudioStatus status = audio_.status();
  EXPECT_EQ(status.music, (PlayingAudio{"audio/loop.ogg", false}));
  EXPECT_EQ(status.effect_count, 3u);
}

TEST_F(DummyAudio, APlaybackRateAppliesOnceAndOnlyWhenValid) {
  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/loop.ogg")));
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), 1.0f));
  const float base = audio_.effects()[0].base_speed;  // may end meanwhile: only speeds are read
  EXPECT_GE(base, 0.95f);
  EXPECT_LT(base, 1.05f);
  EXPECT_EQ(audio_.effects()[0].player->speed(), base);

  audio_.set_playback_rate(2.0f);
  audio_.set_playback_rate(2.0f);
  EXPECT_EQ(audio_.music()->player->speed(), 2.0f);
  EXPECT_EQ(audio_.effects()[0].player->speed(), base * 2.0f);

  for (float ignored : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    audio_.set_playback_rate(ignored);
    EXPECT_EQ(audio_.playback_rate(), 2.0f) << ignored;
    EXPECT_EQ(audio_.effects()[0].player->speed(), base * 2.0f) << ignored;
  }
  audio_.set_playback_rate(1.5f);
  EXPECT_EQ(audio_.effects()[0].player->speed(), base * 1.5f);
  audio_.set_playback_rate(1.0f);
  EXPECT_EQ(audio_.effects()[0].player->speed(), base);

  // A new effect starts at the current rate, its caller's speed at least 0.01.
  audio_.set_playback_rate(1.5f);
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), std::numeric_limits<float>::quiet_NaN()));
  const Playback& slow = audio_.effects().back();
  EXPECT_GE(slow.base_speed, 0.0095f);
  EXPECT_LT(slow.base_speed, 0.0105f);
  EXPECT_EQ(slow.player->speed(), slow.base_speed * 1.5f);
}

TEST_F(DummyAudio, MusicControlsWithoutMusicDoNothing) {
  audio_.stop_music();
  audio_.pause_music();
  audio_.resume_music();
  EXPECT_FALSE(audio_.music());
  EXPECT_FALSE(audio_.sink_open());
}

TEST_F(DummyAudio, MusicPausesResumesStopsAndIsReplaced) {
  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/loop.ogg")));
  const auto first = audio_.music()->player;
  audio_.pause_music();
  EXPECT_EQ(audio_.status().music, (PlayingAudio{"audio/loop.ogg", true}));
  audio_.resume_music();
  EXPECT_EQ(audio_.status().music, (PlayingAudio{"audio/loop.ogg", false}));

  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/tone.ogg")));
  EXPECT_TRUE(first->stopped());
  EXPECT_EQ(audio_.music()->path, "audio/tone.ogg");
  const auto second = audio_.music()->player;
  audio_.stop_music();
  EXPECT_TRUE(second->stopped());
  EXPECT_FALSE(audio_.status().music);
}

TEST_F(DummyAudio, ErrorsNameTheAssetOrTheDecoder) {
  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/loop.ogg")));
  const auto old = audio_.music()->player;

  const auto missing = audio_.play_music(fixtures_, path("audio/nothing.ogg"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "asset error: Io { path: AssetPath(\"audio/nothing.ogg\"), source: NotFound }");
  EXPECT_FALSE(audio_.music());
  EXPECT_TRUE(old->stopped());
  const auto absent = audio_.play_sfx(qartore::assets::EmptyAssetStore(), path("audio/nothing.ogg"), 1.0f);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "asset error: Missing(AssetPath(\"audio/nothing.ogg\"))");

  const auto garbage = audio_.play_sfx(fixtures_, path("audio/not_audio.ogg"), 1.0f);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message(), "audio decode failed: unrecognised audio format (not Ogg Vorbis or WAV)");
  EXPECT_TRUE(audio_.effects().empty());
}

TEST_F(DummyAudio, AMissingAssetOpensNoDevice) {
  EXPECT_FALSE(audio_.play_sfx(fixtures_, path("audio/nothing.ogg"), 1.0f));
  EXPECT_FALSE(audio_.sink_open());
}

TEST_F(DummyAudio, AnEffectIsDecodedOnceForEachContent) {
  // A folder of our own whose files the test rewrites between plays.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("qarto-effects-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "audio");
  const auto copy = [&](const char* from, const char* to) {
    std::filesystem::copy_file(std::filesystem::path(QARTO_SOURCE_DIR "/tests/qarto/audio/fixtures/audio") / from,
                               root / "audio" / to, std::filesystem::copy_options::overwrite_existing);
  };
  copy("tone.ogg", "a.ogg");
  copy("tone.ogg", "b.ogg");
  const qartore::assets::FileAssetStore folder(root.string());
  const auto played = [&](const char* asset) {
    EXPECT_TRUE(audio_.play_sfx(folder, path(asset), 1.0f));
    return audio_.effects().back().player->sound();
  };
  const auto first = played("audio/a.ogg");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(played("audio/a.ogg"), first) << "played again";
  EXPECT_EQ(played("audio/b.ogg"), first) << "the same bytes under another name";
  copy("loop.ogg", "a.ogg");
  const auto edited = played("audio/a.ogg");
  EXPECT_NE(edited, first) << "the file changed";
  EXPECT_EQ(edited->samples, decode_sound(folder.read(path("audio/a.ogg"))->bytes())->samples);
  std::filesystem::remove_all(root);
}

// Effects made ready before play, here or on a thread of their own, are not
// decoded again by any play; an effect from elsewhere is decoded at its
// first play only.
TEST_F(DummyAudio, EffectsMadeReadyAreNeverDecodedByAPlay) {
  const auto game = game_store();
  const auto effects = game.list_prefix(path("audio/sfx"));
  ASSERT_TRUE(effects && !effects->empty());
  for (const bool ahead : {false, true}) {
    AudioSystem audio;
    if (ahead) audio.prepare_effects(game);
    audio.ready_effects(game);
    EXPECT_EQ(audio.effects_kept(), effects->size()) << ahead;
    for (int round = 0; round < 2; ++round) {
      for (const auto& effect : *effects) EXPECT_TRUE(audio.play_sfx(game, effect, SLOW)) << effect.view();
    }
    EXPECT_EQ(audio.decoded_at_play(), 0u) << ahead;
    for (int round = 0; round < 2; ++round) EXPECT_TRUE(audio.play_sfx(fixtures_, path("audio/tone.ogg"), SLOW));
    EXPECT_EQ(audio.decoded_at_play(), 1u) << ahead;
    EXPECT_EQ(audio.effects_kept(), effects->size() + 1) << ahead;
  }
}

TEST_F(DummyAudio, EffectsArePrunedOnceTheyHavePlayed) {
  const auto game = game_store();
  ASSERT_TRUE(audio_.play_sfx(game, path("audio/sfx/hiss.ogg"), SLOW));
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), 4.0f));  // about 60 ms
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio_.status().effect_count > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(audio_.status().effects, (std::vector<PlayingAudio>{{"audio/sfx/hiss.ogg", false}}));
}

TEST_F(DummyAudio, AFailedStreamDropsEverythingAndTheNextPlayReopens) {
  ScopedEnv debug("QARTO_AUDIO_DEBUG", "");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(audio_.play_music(fixtures_, path("audio/loop.ogg")));
  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), 1.0f));
  const auto sink = audio_.sink();
  ASSERT_TRUE(sink);
  const auto player = audio_.music()->player;

  // What SDL reports when the device goes away.
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = (*sink)->device();
  ASSERT_EQ(SDL_PushEvent(&removed), 1);

  const AudioStatus status = audio_.status();
  EXPECT_FALSE(status.music);
  EXPECT_TRUE(status.effects.empty());
  EXPECT_FALSE(audio_.sink_open());
  EXPECT_TRUE(player->released());

  ASSERT_TRUE(audio_.play_sfx(fixtures_, path("audio/tone.ogg"), 1.0f));
  EXPECT_TRUE(audio_.sink_open());
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines,
            "qarto audio: opened default audio stream\n"
            "qarto audio: audio stream error: the output device was removed\n"
            "qarto audio: opened default audio stream\n");
}

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now = std::make_shared<std::chrono::steady_clock::time_point>();
  AudioClock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// Waits, in real time, for a retry running in the background to finish.
void await_retry(const AudioSystem& audio) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio.device_waiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(audio.device_waiting());
}

// Waits, in real time, until no effect has sound left: the device mixes.
void await_effects_played(AudioSystem& audio) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio.status().effect_count > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(audio.status().effect_count, 0u);
}

// Once nothing has sounded for a while the device is closed, the sounds
// kept; whatever sounds next opens it again and is heard.
TEST(RestingDevice, ClosesWhileNothingSoundsAndOpensForTheNextSound) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  const auto fixtures = fixture_store();
  using Wake = std::function<void(AudioSystem&)>;
  const std::vector<std::pair<const char*, Wake>> wakes{
      {"the music resumes", [](AudioSystem& audio) { audio.resume_music(); }},
      {"an effect", [&](AudioSystem& audio) { EXPECT_TRUE(audio.play_sfx(fixtures, path("audio/tone.ogg"), 4.0f)); }},
      {"other music", [&](AudioSystem& audio) { EXPECT_TRUE(audio.play_music(fixtures, path("audio/loop.ogg"))); }},
  };
  for (const auto& [name, wake] : wakes) {
    const ManualClock clock;
    AudioSystem audio(clock.clock());
    ASSERT_TRUE(audio.play_music(fixtures, path("audio/loop.ogg")));
    audio.prune_finished();
    clock.advance(device_rest_after * 2);
    audio.prune_finished();
    EXPECT_TRUE(audio.device_running()) << name << ": music sounds";

    EXPECT_FALSE(audio.device_rest_at()) << name;
    audio.pause_music();
    audio.prune_finished();
    EXPECT_EQ(audio.device_rest_at(), *clock.now + device_rest_after) << name;
    clock.advance(device_rest_after - std::chrono::milliseconds(1));
    audio.prune_finished();
    EXPECT_TRUE(audio.device_running()) << name << ": not quiet for long enough";
    clock.advance(std::chrono::milliseconds(1));
    audio.prune_finished();
    EXPECT_FALSE(audio.device_running()) << name;
    EXPECT_FALSE(audio.device_rest_at()) << name;
    EXPECT_TRUE(audio.sink_open()) << name;
    EXPECT_TRUE(audio.music()) << name << ": the music is kept, paused";

    wake(audio);
    EXPECT_TRUE(audio.device_running()) << name;
    EXPECT_TRUE(audio.music()) << name;
    ASSERT_TRUE(audio.play_sfx(fixtures, path("audio/tone.ogg"), 4.0f));  // about 60 ms
    await_effects_played(audio);
  }
}

TEST(NoAudioDevice, EveryPlayIsRefusedAndOnlyDebugSpeaks) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  const auto fixtures = fixture_store();
  for (const bool debug : {false, true}) {
    ScopedEnv variable("QARTO_AUDIO_DEBUG", debug ? "1" : nullptr);
    ManualClock time;
    AudioSystem audio(time.clock());
    ::testing::internal::CaptureStderr();
    const auto music = audio.play_music(fixtures, path("audio/loop.ogg"));
    time.advance(device_retry_interval);
    const auto effect = audio.play_sfx(fixtures, path("audio/tone.ogg"), 1.0f);
    await_retry(audio);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(music);
    ASSERT_FALSE(effect);
    EXPECT_EQ(music.error().message(), "audio device unavailable");
    EXPECT_EQ(effect.error(), AudioError{AudioError::DeviceUnavailable{}});
    EXPECT_FALSE(audio.music());
    EXPECT_TRUE(audio.effects().empty());
    EXPECT_EQ(lines, debug ? "qarto audio: no default output device\nqarto audio: no default output device\n" : "");
  }
}

// Opening probes every driver: after a failed open the device is left alone
// for a while, every request in between refused at once, and a device that
// has appeared meanwhile is found at the next try.
TEST(NoAudioDevice, AFailedOpenIsTriedAgainOnlyAfterAWhile) {
  ScopedEnv debug("QARTO_AUDIO_DEBUG", "");
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  const auto fixtures = fixture_store();
  ManualClock time;
  AudioSystem audio(time.clock());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(audio.play_music(fixtures, path("audio/loop.ogg")));
  for (int frame = 0; frame < 10; ++frame) {
    time.advance(std::chrono::milliseconds(16));
    EXPECT_FALSE(audio.play_music(fixtures, path("audio/loop.ogg")));
    EXPECT_FALSE(audio.play_sfx(fixtures, path("audio/tone.ogg"), 1.0f));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qarto audio: no default output device\n");
  // Nothing is read while the device waits, so not even a missing asset is noticed.
  const auto missing = audio.play_sfx(fixtures, path("audio/nothing.ogg"), 1.0f);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<AudioError::DeviceUnavailable>());

  // A device turns up; it is looked for once the wait is over, not before,
  // and away from the caller: the play that starts the retry is refused,
  // and so is every play until the retry is done.
  ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  ::testing::internal::CaptureStderr();
  time.advance(device_retry_interval - std::chrono::milliseconds(161));
  EXPECT_FALSE(audio.play_music(fixtures, path("audio/loop.ogg")));
  EXPECT_TRUE(audio.device_waiting());
  time.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(audio.play_music(fixtures, path("audio/loop.ogg")));
  EXPECT_FALSE(audio.sink_open());
  await_retry(audio);
  EXPECT_TRUE(audio.play_music(fixtures, path("audio/loop.ogg")));
  EXPECT_TRUE(audio.sink_open());
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("no default output device"), std::string::npos);
}

// Each retry that fails too doubles the wait, up to a limit; a device that
// turns up at any point is still found at the next try, and a device that
// opened starts the waits afresh.
TEST(NoAudioDevice, EachFailedRetryWaitsLongerUpToALimit) {
  ScopedEnv debug("QARTO_AUDIO_DEBUG", nullptr);
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  const auto fixtures = fixture_store();
  ManualClock time;
  AudioSystem audio(time.clock());
  using std::chrono::seconds;
  const auto play = [&] { return audio.play_music(fixtures, path("audio/loop.ogg")).has_value(); };
  // Refused while `wait` has not passed since the last failure; then the
  // play that starts the retry is refused too.
  // Meanwhile the time of the try is known, so a frame with nothing else
  // to do may sleep until then; not while a try runs or waits to be taken.
  const auto wait_out = [&](seconds wait) {
    time.advance(wait - std::chrono::milliseconds(1));
    EXPECT_FALSE(play());
    EXPECT_TRUE(audio.device_waiting()) << wait.count();
    EXPECT_EQ(audio.device_retry_at(), *time.now + std::chrono::milliseconds(1)) << wait.count();
    time.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(play());
    EXPECT_FALSE(audio.device_retry_at().has_value()) << wait.count();
    await_retry(audio);
  };
  EXPECT_FALSE(play());
  static_assert(device_retry_interval == seconds(3) && device_retry_longest == seconds(30));
  for (const seconds wait : {seconds(3), seconds(6), seconds(12), seconds(24), seconds(30), seconds(30)}) {
    wait_out(wait);
    EXPECT_FALSE(play());  // takes the failed retry: the next wait starts now
  }
  EXPECT_FALSE(audio.sink_open());

  ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  wait_out(seconds(30));
  ASSERT_TRUE(play());
  EXPECT_TRUE(audio.sink_open());

  // The device goes; the open that follows fails at once, and the waits
  // start again from the shortest.
  ScopedEnv gone("SDL_AUDIODRIVER", "no-such-driver");
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = (*audio.sink())->device();
  ASSERT_EQ(SDL_PushEvent(&removed), 1);
  EXPECT_FALSE(play());
  EXPECT_FALSE(audio.sink_open());
  wait_out(seconds(3));
  EXPECT_FALSE(play());
  wait_out(seconds(6));
}

// Asked for early, the device opens away from the caller: plays are refused
// while it opens, and the first after takes it. With no device the early
// open counts as a failed one, so the next try waits as after any other.
TEST(EarlyOpen, ThePlaysAfterItTakeTheDeviceItFound) {
  ScopedEnv debug("QARTO_AUDIO_DEBUG", nullptr);
  const auto fixtures = fixture_store();
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioSystem audio;
    audio.open_in_background();
    audio.open_in_background();  // one open, not two
    EXPECT_FALSE(audio.sink_open());
    await_retry(audio);
    EXPECT_FALSE(audio.sink_open()) << "taken by a play, not before";
    ASSERT_TRUE(audio.play_music(fixtures, path("audio/loop.ogg")));
    EXPECT_TRUE(audio.sink_open());
    audio.open_in_background();  // the device is open: nothing to do
    EXPECT_FALSE(audio.device_waiting());
  }
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ManualClock time;
    AudioSystem audio(time.clock());
    audio.open_in_background();
    await_retry(audio);
    EXPECT_FALSE(audio.play_music(fixtures, path("audio/loop.ogg")));  // takes the failure
    EXPECT_TRUE(audio.device_waiting());
    audio.open_in_background();  // still waiting: not tried again
    time.advance(device_retry_interval - std::chrono::milliseconds(1));
    EXPECT_TRUE(audio.device_waiting());
    time.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(audio.device_waiting());
  }
}

TEST(AudioDebug, AnEmptyValueCountsAsSet) {
  ScopedEnv variable("QARTO_AUDIO_DEBUG", "");
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  AudioSystem audio;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(audio.sink());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qarto audio: no default output device\n");
}

}  // namespace
}  // namespace qarto::audio
