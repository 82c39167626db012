// The mixer alone, without a device: what one call of the callback writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "audio_fixture.hpp"
#include "qarto/audio/mixer.hpp"

namespace qarto::audio {
namespace {

std::shared_ptr<const Sound> constant(float value, std::size_t frames, std::uint32_t rate = 48000) {
  auto sound = std::make_shared<Sound>();
  sound->rate = rate;
  sound->samples.assign(frames * 2, value);
  return sound;
}

constexpr float H = Mixer::HEADROOM;

std::vector<float> mix(Mixer& mixer, std::size_t frames) {
  std::vector<float> out(frames * 2, 99.0f);
  mixer.mix(out.data(), frames);
  return out;
}

// Frames (left channel) whose value is not 0.
std::size_t sounding(const std::vector<float>& out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) n += out[i] != 0.0f;
  return n;
}

TEST(Mixer, AVoicePlaysAtItsVolumeForItsLengthThenIsReleased) {
  Mixer mixer(48000);
  auto voice = std::make_shared<Voice>(constant(0.5f, 100), false);
  voice->set_volume(0.4f);
  ASSERT_TRUE(mixer.add(voice));
  const auto out = mix(mixer, 256);
  EXPECT_FLOAT_EQ(out[0], 0.2f * H);  // below the limiter's knee only the headroom applies
  EXPECT_FLOAT_EQ(out[2 * 98 + 1], 0.2f * H);
  EXPECT_EQ(out[2 * 120], 0.0f);
  EXPECT_EQ(sounding(out), 100u);  // the last frame glides to silence over one step
  EXPECT_TRUE(voice->released());
  EXPECT_FALSE(voice->has_sound_left());
}

TEST(Mixer, SpeedResamples) {
  const struct {
    float speed;
    std::uint32_t source_rate;
    std::size_t frames;
  } cases[] = {{1.0f, 48000, 100}, {2.0f, 48000, 50}, {0.5f, 48000, 200}, {1.0f, 24000, 200}, {1.0f, 96000, 50}};
  for (const auto& c : cases) {
    Mixer mixer(48000);
    auto voice = std::make_shared<Voice>(constant(0.5f, 100, c.source_rate), false);
    voice->set_speed(c.speed);
    mixer.add(voice);
    EXPECT_EQ(sounding(mix(mixer, 512)), c.frames) << c.speed << " at " << c.source_rate;
  }
}

TEST(Mixer, InterpolatesBetweenSourceFrames) {
  auto ramp = std::make_shared<Sound>();
  ramp->samples = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f};
  Mixer mixer(48000);
  auto voice = std::make_shared<Voice>(ramp, false);
  voice->set_speed(0.5f);
  mixer.add(voice);
  const auto out = mix(mixer, 8);
  const std::vector<float> left{out[0], out[2], out[4], out[6], out[8], out[10], out[12]};
  EXPECT_EQ(left, (std::vector<float>{0.0f, 0.25f * H, 0.5f * H, 0.75f * H, 1.0f * H, 0.5f * H, 0.0f}));
}

TEST(Mixer, PauseHoldsThePositionAndStopReleases) {
  Mixer mixer(48000);
  auto voice = std::make_shared<Voice>(constant(0.5f, 300), false);
  mixer.add(voice);
  EXPECT_EQ(sounding(mix(mixer, 100)), 100u);
  voice->set_paused(true);
  EXPECT_EQ(sounding(mix(mixer, 100)), 0u);
  EXPECT_TRUE(voice->has_sound_left());
  voice->set_paused(false);
  EXPECT_EQ(sounding(mix(mixer, 400)), 200u);

  auto stopped = std::make_shared<Voice>(constant(0.5f, 300), false);
  mixer.add(stopped);
  stopped->stop();
  EXPECT_FALSE(stopped->has_sound_left());
  EXPECT_EQ(sounding(mix(mixer, 100)), 0u);
  EXPECT_TRUE(stopped->released());
}

TEST(Mixer, ALoopingSoundGoesOn) {
  Mixer mixer(48000);
  auto voice = std::make_shared<Voice>(constant(0.5f, 30), true);
  mixer.add(voice);
  EXPECT_EQ(sounding(mix(mixer, 1000)), 1000u);
  EXPECT_FALSE(voice->released());
}

TEST(Mixer, VoicesSumUnderTheKneeUntouched) {
  Mixer mixer(48000);
  for (int i = 0; i < 3; ++i) mixer.add(std::make_shared<Voice>(constant(0.25f, 100), false));
  EXPECT_FLOAT_EQ(mix(mixer, 10)[0], 0.75f * H);
}

// However many sounds pile up, the output bends below full scale instead of
// clipping, louder input never comes out quieter, and once the pile is gone
// the limiter lets go again completely.
TEST(Mixer, TheLimiterKeepsAnyPileBelowFullScale) {
  float previous = 0.0f;
  for (const std::size_t voices : {2u, 3u, 8u, 64u, 256u}) {
    Mixer mixer(48000);
    for (std::size_t i = 0; i < voices; ++i) mixer.add(std::make_shared<Voice>(constant(1.0f, 4800), false));
    const auto out = mix(mixer, 2400);
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, Mixer::LIMITER_CEILING) << voices << " voices";
    EXPECT_LT(peak, 1.0f) << voices << " voices";
    EXPECT_GT(out[2 * 2399], Mixer::LIMITER_KNEE) << voices << " voices";
    EXPECT_GE(out[2 * 2399], previous) << voices << " voices";
    previous = out[2 * 2399];
  }
  Mixer mixer(48000);
  for (int i = 0; i < 4; ++i) mixer.add(std::make_shared<Voice>(constant(1.0f, 480), false));
  mix(mixer, 480);
  auto quiet = std::make_shared<Voice>(constant(0.5f, 96000), false);
  mixer.add(quiet);
  EXPECT_LT(mix(mixer, 4)[0], 0.5f * H);
  mix(mixer, 72000);  // fifteen release times
  EXPECT_EQ(mix(mixer, 4)[0], 0.5f * H);
}

TEST(Mixer, AVolumeChangeRampsOverOneBuffer) {
  Mixer mixer(48000);
  auto voice = std::make_shared<Voice>(constant(1.0f, 1000), false);
  voice->set_volume(1.0f);
  mixer.add(voice);
  mix(mixer, 4);
  voice->set_volume(0.0f);
  const auto out = mix(mixer, 4);
  EXPECT_EQ((std::vector<float>{out[0], out[2], out[4], out[6]}),
            (std::vector<float>{0.75f * H, 0.5f * H, 0.25f * H, 0.0f}));
}

// A voice at volume 0 adds nothing (the output is exact silence) but moves
// on as if heard: raised again, it plays from where an audible twin is,
// looping or not, at any speed; one that does not loop ends with its sound.
TEST(Mixer, ASilentVoiceMovesOnUnheard) {
  auto ramp = std::make_shared<Sound>();
  for (int i = 0; i < 700; ++i) ramp->samples.insert(ramp->samples.end(), 2, static_cast<float>(i) / 1000.0f);
  const struct {
    bool loop;
    float speed;
    std::size_t silent_frames;
  } cases[] = {{false, 1.0f, 300}, {false, 0.7f, 333}, {true, 1.3f, 1500}, {true, 0.25f, 2049}, {true, 3.0f, 1}};
  for (const auto& c : cases) {
    Mixer quiet_mixer(48000);
    Mixer heard_mixer(48000);
    auto quiet = std::make_shared<Voice>(ramp, c.loop);
    auto heard = std::make_shared<Voice>(ramp, c.loop);
    for (auto* v : {&quiet, &heard}) (*v)->set_speed(c.speed);
    quiet->set_volume(0.0f);
    quiet_mixer.add(quiet);
    heard_mixer.add(heard);
    const auto silence = mix(quiet_mixer, c.silent_frames);
    EXPECT_EQ(sounding(silence), 0u) << c.speed;
    mix(heard_mixer, c.silent_frames);
    quiet->set_volume(1.0f);
    constexpr std::size_t n = 8;
    const auto raised = mix(quiet_mixer, n);
    const auto reference = mix(heard_mixer, n);
    for (std::size_t i = 0; i < n; ++i) {
      // The raised voice ramps from 0 to 1 over the buffer.
      EXPECT_NEAR(raised[2 * i], reference[2 * i] * static_cast<float>(i + 1) / n, 1e-5f)
          << "loop " << c.loop << ", speed " << c.speed << ", frame " << i;
    }
  }
  Mixer mixer(48000);
  auto once = std::make_shared<Voice>(ramp, false);
  once->set_volume(0.0f);
  mixer.add(once);
  mix(mixer, 699);
  EXPECT_FALSE(once->released());
  mix(mixer, 2);
  EXPECT_TRUE(once->released());
}

// The feeder sleeps until half of a stream's ring has played at its voice's
// speed, within its bounds; a paused stream plays nothing, and without a
// stream it has nothing to wake for.
TEST(Mixer, TheFeederWakesWhenHalfTheRingHasPlayed) {
  using namespace std::chrono_literals;
  Mixer mixer(48000);
  EXPECT_EQ(mixer.feed(10ms, 10s), std::nullopt);
  auto bytes = testing::fixture_store().read(testing::path("audio/loop.ogg"));
  ASSERT_TRUE(bytes.has_value());
  auto decoder = StreamDecoder::open(bytes->bytes());
  ASSERT_TRUE(decoder.has_value()) << decoder.error().text;
  auto music = std::make_shared<Voice>(std::make_shared<MusicStream>(std::move(*bytes), std::move(*decoder)));
  ASSERT_TRUE(mixer.add(music));
  // 32768 frames at 44.1 kHz, with the ring full.
  const auto seconds = [](std::optional<std::chrono::nanoseconds> wait) {
    return wait ? std::chrono::duration<double>(*wait).count() : -1.0;
  };
  const double half = 32768.0 / 44100.0;
  EXPECT_NEAR(seconds(mixer.feed(10ms, 10s)), half, 1e-6);
  EXPECT_EQ(mixer.feed(10ms, 500ms), 500ms);
  music->set_speed(4.0f);
  EXPECT_NEAR(seconds(mixer.feed(10ms, 10s)), half / 4, 1e-6);
  EXPECT_EQ(mixer.feed(300ms, 10s), 300ms);
  music->set_paused(true);
  EXPECT_EQ(mixer.feed(10ms, 10s), 10s);
  music->set_paused(false);
  // Near half a ring played: it is topped up, and lasts as long as before.
  mix(mixer, 8192);
  EXPECT_LT(music->stream()->readable(), MusicStream::RING_FRAMES * 3 / 4);
  EXPECT_NEAR(seconds(mixer.feed(10ms, 10s)), half / 4, 1e-6);
  EXPECT_EQ(music->stream()->readable(), MusicStream::RING_FRAMES);
  music->stop();
  mix(mixer, 1);
  mixer.collect();
  EXPECT_EQ(mixer.feed(10ms, 10s), std::nullopt);
}

// A track short enough is decoded once and loops from its kept first pass;
// what the ring receives is what the decoder itself gives pass after pass,
// whatever the top-up sizes and wherever a top-up crosses the loop. Kept
// too short to hold a pass, the stream keeps decoding.
TEST(MusicStream, LoopsFromItsKeptPassAsTheDecoderWould) {
  auto bytes = testing::fixture_store().read(testing::path("audio/loop.ogg"));
  ASSERT_TRUE(bytes.has_value());
  auto whole = decode_sound(bytes->bytes());
  ASSERT_TRUE(whole.has_value()) << whole.error().text;
  const std::size_t pass = whole->frames();
  const std::size_t total = pass * 3 + pass / 2;
  std::vector<float> expected(total * 2);
  {
    auto decoder = StreamDecoder::open(bytes->bytes());
    ASSERT_TRUE(decoder.has_value());
    ASSERT_EQ((*decoder)->read(expected.data(), total), total);
    EXPECT_EQ((*decoder)->pass_frames(), pass);
  }
  const double seconds = static_cast<double>(pass) / whole->rate;
  struct Case {
    std::size_t top_up;
    double kept_seconds;
    bool from_memory;
  };
  for (const Case& c : {Case{4096, 60.0, true}, Case{pass - 1, 60.0, true}, Case{pass + 1, 60.0, true},
                        Case{12345, seconds + 0.01, true}, Case{MusicStream::RING_FRAMES, 60.0, true},
                        Case{5000, seconds / 2, false}, Case{5000, 0.0, false}}) {
    auto decoder = StreamDecoder::open(bytes->bytes());
    ASSERT_TRUE(decoder.has_value());
    MusicStream stream(qartore::assets::AssetBytes::borrowed(bytes->bytes()), std::move(*decoder), c.kept_seconds);
    std::vector<float> got;
    while (got.size() < total * 2) {
      stream.fill(c.top_up);
      const std::size_t ready = std::min(stream.readable(), total - got.size() / 2);
      ASSERT_GT(ready, 0u);
      for (std::size_t i = 0; i < ready; ++i) got.insert(got.end(), stream.frame(i), stream.frame(i) + 2);
      stream.consume(ready);
    }
    EXPECT_EQ(stream.looping_from_memory(), c.from_memory) << "top-up " << c.top_up << ", kept " << c.kept_seconds;
    ASSERT_EQ(got.size(), expected.size());
    const auto differs = std::ranges::mismatch(got, expected).in1;
    EXPECT_EQ(differs, got.end()) << "top-up " << c.top_up << ", kept " << c.kept_seconds << ": first difference at frame "
                                  << (differs - got.begin()) / 2 << " of a " << pass << "-frame pass";
  }
}

TEST(Mixer, AFullTableRefusesAndReleases) {
  Mixer mixer(48000);
  std::vector<std::shared_ptr<Voice>> voices;
  for (std::size_t i = 0; i < Mixer::CAPACITY; ++i) {
    voices.push_back(std::make_shared<Voice>(constant(0.0f, 10), true));
    ASSERT_TRUE(mixer.add(voices.back()));
  }
  auto extra = std::make_shared<Voice>(constant(0.0f, 10), false);
  EXPECT_FALSE(mixer.add(extra));
  EXPECT_TRUE(extra->released());
}

}  // namespace
}  // namespace qarto::audio
