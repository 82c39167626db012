// The mixer over the game's own sounds at full volume: the loudest track
// alone passes untouched (only the headroom applies), and every effect laid
// over it, its peak on the track's peak, stays below full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qarto/audio/decode.hpp"
#include "qarto/audio/mixer.hpp"

namespace qarto::audio {
namespace {

namespace fs = std::filesystem;

// Decodes the sound files of a folder into stereo samples kept with their file names, picks the
// track with the greatest mean square, and checks the mixer's output against it. The track is
// first mixed alone and compared sample by sample. Then each effect gets a fresh mixer and a slice
// of the track that starts early enough for the two peaks to fall on one output frame. A file that
// fails to decode is reported and left out, so the remaining ones are still tested.
std::vector<std::pair<std::string, Sound>> decoded_folder(const char* folder) {
  std::vector<std::pair<std::string, Sound>> out;
  for (const auto& entry : fs::directory_iterator(fs::path(QARTO_SOURCE_DIR) / "assets/audio" / folder)) {
    if (entry.path().extension() != ".ogg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto sound = decode_sound(bytes, MAX_WHOLE_TRACK_SECONDS);
    EXPECT_TRUE(sound) << entry.path() << ": " << sound.error().text;
    if (sound) out.emplace_back(entry.path().filename().string(), std::move(*sound));
  }
  // Directory iteration has no specified order; sorting by name makes the runs and their failure
  // messages repeatable.
  std::ranges::sort(out, {}, [](const auto& named) { return named.first; });
  return out;
}

// Averages over both channels, so sustained loudness counts and not one spike: samples 0.5 and
// -0.5 give 0.25. The divisor is at least 1, so an empty sound gives 0 and not a division by zero.
double mean_square(const Sound& sound) {
  double sum = 0.0;
  for (float s : sound.samples) sum += static_cast<double>(s) * s;
  return sum / static_cast<double>(std::max<std::size_t>(sound.samples.size(), 1));
}

// The larger channel decides. Halving the sample index gives the frame: index 7, a right sample,
// is frame 3. Among equal peaks the first wins.
std::size_t peak_frame(const Sound& sound) {
  const auto at = std::ranges::max_element(sound.samples, {}, [](float s) { return std::fabs(s); });
  return static_cast<std::size_t>(at - sound.samples.begin()) / 2;
}

std::shared_ptr<const Sound> slice(const Sound& sound, std::size_t first, std::size_t frames) {
  auto part = std::make_shared<Sound>();
  part->rate = sound.rate;
  // The start is clamped before the length, so the subtraction below cannot wrap. Of 100 frames, a
  // request for 20 from frame 90 yields 10, and a start past the end yields none.
  first = std::min(first, sound.frames());
  frames = std::min(frames, sound.frames() - first);
  part->samples.assign(sound.samples.begin() + static_cast<std::ptrdiff_t>(first * 2),
                       sound.samples.begin() + static_cast<std::ptrdiff_t>((first + frames) * 2));
  return part;
}

TEST(GameMix, TheLoudestEffectOverTheLoudestTrackNeverClips) {
  const auto tracks = decoded_folder("music");
  const auto effects = decoded_folder("sfx");
  ASSERT_FALSE(tracks.empty());
  ASSERT_FALSE(effects.empty());
  const auto& [track_name, track] =
      *std::ranges::max_element(tracks, {}, [](const auto& named) { return mean_square(named.second); });
  const std::uint32_t rate = track.rate;  // the sources' rate: no resampling, so the peaks meet exactly

  {
    Mixer mixer(rate);
    mixer.add(std::make_shared<Voice>(slice(track, 0, track.frames()), false));
    std::vector<float> out(track.samples.size());
    mixer.mix(out.data(), track.frames());
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], track.samples[i] * Mixer::HEADROOM) << track_name << " alone is changed at frame " << i / 2;
    }
  }

  const std::size_t track_peak = peak_frame(track);
  for (const auto& [effect_name, effect] : effects) {
    ASSERT_EQ(effect.rate, rate) << effect_name;
    // With the track's peak at frame 1000 and the effect's at 300, the slice starts at 700 and
    // both peaks land on output frame 300. The minimum keeps that start from going below zero.
    const std::size_t effect_peak = std::min(peak_frame(effect), track_peak);
    // The limiter recovers gradually, so a shared mixer would carry one effect's gain reduction
    // into the next.
    Mixer mixer(rate);
    mixer.add(std::make_shared<Voice>(slice(track, track_peak - effect_peak, effect.frames()), false));
    mixer.add(std::make_shared<Voice>(std::make_shared<const Sound>(effect), false));
    // The 64 extra samples are 32 frames past the effect's end, so what the mixer writes there is
    // checked too.
    std::vector<float> out(effect.samples.size() + 64, 0.0f);
    mixer.mix(out.data(), out.size() / 2);
    float loudest = 0.0f;
    for (float s : out) loudest = std::max(loudest, std::fabs(s));
    EXPECT_LE(loudest, Mixer::LIMITER_CEILING) << effect_name << " over " << track_name;
    EXPECT_LT(loudest, 1.0f) << effect_name << " over " << track_name;
  }
}

}  // namespace
}  // namespace qarto::audio
