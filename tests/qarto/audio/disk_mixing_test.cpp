// What reaches the device, through SDL's disk driver: it writes the mixed
// output (stereo 32-bit floats at 48 kHz, as the sink asks) to a file at
// real-time pace, which the tests then read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audio_fixture.hpp"
#include "qarto/audio/backend.hpp"
#include "qarto/audio/mixer.hpp"
#include "qarto/audio/sink.hpp"

namespace qarto::audio {
namespace {

using testing::fixture_store;
using testing::path;
using testing::ScopedEnv;

constexpr double RATE = OutputSink::REQUESTED_RATE;

class DiskAudio : public ::testing::Test {
 protected:
  std::filesystem::path file_ = std::filesystem::temp_directory_path() /
                                ("qarto_audio_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
  ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnv output_{"SDL_DISKAUDIOFILE", file_.c_str()};
  qartore::assets::FileAssetStore fixtures_ = fixture_store();

  ~DiskAudio() override { std::filesystem::remove(file_); }

  // Runs `play` on a fresh audio system, lets the device write `seconds` of
  // output, closes it and returns the left channel.
  template <typename Play>
  std::vector<float> record(double seconds, Play play) {
    {
      AudioSystem audio;
      play(audio);
      const auto bytes = static_cast<std::uintmax_t>(seconds * RATE) * 2 * sizeof(float);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::error_code error;
      while (std::filesystem::file_size(file_, error) < bytes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<float> stereo(std::filesystem::file_size(file_) / sizeof(float));
    in.read(reinterpret_cast<char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * sizeof(float)));
    std::vector<float> left;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
      EXPECT_EQ(stereo[i], stereo[i + 1]) << "mono sounds play the same on both sides, frame " << i / 2;
      left.push_back(stereo[i]);
    }
    return left;
  }
};

std::size_t first_sound(const std::vector<float>& samples) {
  return static_cast<std::size_t>(std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }) -
                                  samples.begin());
}

TEST_F(DiskAudio, AnEffectPlaysAtItsVolumeThenLeavesSilence) {
  const auto samples = record(0.7, [&](AudioSystem& audio) {
    audio.apply_settings({.master_volume = 0.5f, .music_volume = 1.0f, .sfx_volume = 0.8f, .muted = false});
    ASSERT_TRUE(audio.play_sfx(fixtures_, path("audio/tone.ogg"), 1.0f));
  });
  ASSERT_GT(samples.size(), static_cast<std::size_t>(0.6 * RATE));
  const std::size_t start = first_sound(samples);
  ASSERT_LT(start, samples.size());
  // The fixture peaks at about 0.5; at volume 0.4 that is about 0.2, and
  // the mix's headroom halves it.
  float peak = 0.0f;
  std::size_t last = start;
  for (std::size_t i = start; i < samples.size(); ++i) {
    peak = std::max(peak, std::fabs(samples[i]));
    if (samples[i] != 0.0f) last = i;
  }
  EXPECT_NEAR(peak, 0.2f * Mixer::HEADROOM, 0.012f * Mixer::HEADROOM);
  // A quarter second at a speed between 0.95 and 1.05, then nothing at all.
  const double seconds = static_cast<double>(last - start) / RATE;
  EXPECT_GT(seconds, 0.23);
  EXPECT_LT(seconds, 0.27);
  EXPECT_LT(last + static_cast<std::size_t>(0.1 * RATE), samples.size()) << "the capture reaches past the end";
}

TEST_F(DiskAudio, MusicLoopsAcrossItsEnd) {
  // The 0.3 s track plays three times over without a gap at the seams.
  const auto samples = record(1.2, [&](AudioSystem& audio) {
    ASSERT_TRUE(audio.play_music(fixtures_, path("audio/loop.ogg")));
  });
  const std::size_t start = first_sound(samples);
  ASSERT_LT(start + static_cast<std::size_t>(0.95 * RATE), samples.size());
  const auto window = static_cast<std::size_t>(0.005 * RATE);
  float peak = 0.0f;
  for (std::size_t at = start; at + window <= start + static_cast<std::size_t>(0.95 * RATE); at += window) {
    double energy = 0.0;
    for (std::size_t i = at; i < at + window; ++i) {
      energy += static_cast<double>(samples[i]) * samples[i];
      peak = std::max(peak, std::fabs(samples[i]));
    }
    // A 0.4 sine has an RMS of 0.28 (before the headroom); a seam of
    // silence would drop far below.
    EXPECT_GT(std::sqrt(energy / window), 0.2 * Mixer::HEADROOM) << "at " << static_cast<double>(at - start) / RATE << " s";
  }
  EXPECT_NEAR(peak, 0.4f * Mixer::HEADROOM, 0.02f * Mixer::HEADROOM);
}

}  // namespace
}  // namespace qarto::audio
