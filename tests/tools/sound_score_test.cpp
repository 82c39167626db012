// The score reader, the synthesiser, and the committed sounds it made.
#include "tools/sound_score.hpp"
#include "tools/sound_score_meter.hpp"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(SoundScore, MalformedScoresAreRefusedWithTheirPlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"rate 44100\n", "s.score:0:1: no output line"},
      {"output a.ogg\n", "s.score:0:1: no track"},
      {"output ../a.ogg\n", "s.score:1:8: the output must lie inside the output root"},
      {"output a.ogg\ntempo fast\n", "s.score:2:7: 'fast' is not a number"},
      {"output a.ogg\ntempo 1000\n", "s.score:2:7: 1000 is out of range (20 to 400)"},
      {"output a.ogg\nchannels 1 2\n", "s.score:2:12: too many values for 'channels'"},
      {"output a.ogg\ngain 1\n", "s.score:2:1: 'gain' outside an instrument"},
      {"output a.ogg\nvolume 1\n", "s.score:2:1: unknown statement 'volume'"},
      {"output a.ogg\ninstrument i\n  wave fm 2\n", "s.score:3:8: 'fm' needs 2 numbers"},
      {"output a.ogg\ninstrument i\n  wave organ\n", "s.score:3:8: unknown waveform 'organ'"},
      {"output a.ogg\ninstrument i\n  amp 0 0 2 0\n", "s.score:3:11: 2 is out of range (0 to 1)"},
      {"output a.ogg\ninstrument i\ninstrument i\n", "s.score:3:12: instrument 'i' is already defined"},
      {"output a.ogg\n| c4\n", "s.score:2:1: notes outside a pattern"},
      {"output a.ogg\npattern p\n| c4 h4\n", "s.score:3:6: 'h4' is not a note"},
      {"output a.ogg\npattern p\n| c4:0\n", "s.score:3:6: a length is a whole number of steps"},
      {"output a.ogg\npattern p\n| c9\n", "s.score:3:3: 'c9' is not a note"},
      {"output a.ogg\ninstrument i\npattern p\n| c4\ntrack j p\n", "s.score:5:7: no instrument 'j'"},
      {"output a.ogg\ninstrument i\npattern p\n| c4\ntrack i q\n", "s.score:5:9: no pattern 'q'"},
      {"output a.ogg\ninstrument i\npattern p\n| c4\ntrack i p*0\n", "s.score:5:11: a repeat is a whole number"},
      {"output a.ogg\ninstrument i\npattern p\ntrack i p\n", "s.score:4:9: pattern 'p' is empty"},
  };
  for (const Case& c : cases) {
    auto score = sound::parse_score(c.text, "s.score");
    ASSERT_FALSE(score) << c.text;
    EXPECT_TRUE(score.error().starts_with(c.message)) << c.text << "gave: " << score.error();
  }
}

TEST(SoundScore, NotesTiesRestsAndRepeatsLandOnTheirBeats) {
  auto score = sound::parse_score(
      "output a.ogg\nsteps 4\ninstrument d\n  hit c2\npattern p\n| c4:2 - . x! f#3? | .:2\ntrack d p*2  # twice\n",
      "s.score");
  ASSERT_TRUE(score) << score.error();
  const sound::Track& t = score->tracks.at(0);
  EXPECT_DOUBLE_EQ(t.length, 4.0);  // 8 sixteenths, twice
  ASSERT_EQ(t.notes.size(), 6u);
  EXPECT_EQ(t.notes[0].pitch, 60);
  EXPECT_DOUBLE_EQ(t.notes[0].length, 0.75);  // two steps and a tie
  EXPECT_EQ(t.notes[1].pitch, 36);            // the instrument's hit
  EXPECT_DOUBLE_EQ(t.notes[1].start, 1.0);
  EXPECT_DOUBLE_EQ(t.notes[1].velocity, 1.0);
  EXPECT_EQ(t.notes[2].pitch, 54);
  EXPECT_DOUBLE_EQ(t.notes[2].velocity, 0.5);
  EXPECT_DOUBLE_EQ(t.notes[3].start, 2.0);
}

TEST(SoundScore, ASineRendersAtItsPitchAndLength) {
  auto score = sound::parse_score(
      "output a.ogg\nrate 48000\nlength 0.5\ntempo 60\nnormalise off\ninstrument s\n  amp 0 0 1 0\n"
      "pattern p\n| a4:4\ntrack s p\n",
      "s.score");
  ASSERT_TRUE(score) << score.error();
  const sound::Rendering r = sound::render(*score);
  ASSERT_EQ(r.frames(), 24000u);
  // Rising zero crossings over the whole half second: 440 Hz gives 220.
  int rising = 0;
  for (std::size_t i = 1; i < r.samples.size(); ++i) rising += r.samples[i - 1] < 0 && r.samples[i] >= 0;
  EXPECT_NEAR(rising, 220, 1);
}

TEST(SoundScore, EnvelopesReachTheirLevelsAtTheStatedTimes) {
  sound::Instrument in;
  in.attack = 0.01, in.decay = 0.1, in.sustain = 0.4, in.release = 0.2;
  EXPECT_DOUBLE_EQ(sound::amplitude(in, 0.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(sound::amplitude(in, 0.005, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(sound::amplitude(in, 0.01, 1.0), 1.0);
  EXPECT_NEAR(sound::amplitude(in, 0.11, 1.0), 0.4, 1e-12);
  EXPECT_DOUBLE_EQ(sound::amplitude(in, 0.5, 1.0), 0.4);
  EXPECT_NEAR(sound::amplitude(in, 1.2, 1.0), 0.0, 1e-12);
  EXPECT_GT(sound::amplitude(in, 1.1, 1.0), 0.0);
  // A gate shorter than the attack releases from where it got to.
  EXPECT_DOUBLE_EQ(sound::amplitude(in, 0.005, 0.005), 0.5);
}

TEST(SoundScore, RenderingIsTheSameEachTime) {
  auto score = sound::parse_score(
      "output a.ogg\nlength 0.2\ninstrument n\n  wave noise\n  filter 3000 0.5\npattern p\n| x\ntrack n p\n", "s.score");
  ASSERT_TRUE(score) << score.error();
  EXPECT_EQ(sound::render(*score).samples, sound::render(*score).samples);
}

sound::Rendering decode(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  auto decoded = sound::decode_vorbis(bytes);
  EXPECT_TRUE(decoded) << file;
  return decoded ? std::move(*decoded) : sound::Rendering{.rate = 0, .channels = 0, .samples = {}};
}

// `seconds` of a sine at `hz` and amplitude `level` in each of `channels`,
// starting at `phase` radians.
std::vector<float> sine(double hz, double level, double seconds, long rate, int channels, double phase = 0.0) {
  std::vector<float> out;
  const auto frames = static_cast<std::size_t>(seconds * static_cast<double>(rate));
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = level * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / static_cast<double>(rate) + phase);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<float>(v));
  }
  return out;
}

// The meter against the recommendation's own reference points: a 997 Hz
// sine at full scale in one channel reads -3.01 LUFS whatever the rate;
// silence is gated away; a sound shorter than a block counts as one block.
TEST(SoundMeter, LoudnessMatchesTheReferencePoints) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    int channels;
    long rate;
    double lufs;
  };
  // Five seconds of tone, then ten of silence: the silent blocks are gated
  // away (ungated, -7.8); the three blocks across the end count in part.
  std::vector<float> then_silence = sine(997, 1.0, 5.0, 48000, 1);
  then_silence.resize(then_silence.size() + 10 * 48000, 0.0f);
  const Case cases[] = {
      {"mono at 48 kHz", sine(997, 1.0, 5.0, 48000, 1), 1, 48000, -3.01},
      {"mono at 44.1 kHz", sine(997, 1.0, 5.0, 44100, 1), 1, 44100, -3.01},
      {"stereo", sine(997, 1.0, 5.0, 48000, 2), 2, 48000, 0.0},
      {"20 dB down", sine(997, 0.1, 5.0, 44100, 1), 1, 44100, -23.01},
      {"then ten seconds of silence", then_silence, 1, 48000, -3.01 + 10 * std::log10(48.5 / 50)},
      {"a fifth of a second", sine(997, 1.0, 0.2, 48000, 1), 1, 48000, -6.02},
      {"silence", std::vector<float>(48000, 0.0f), 1, 48000, sound::SILENCE_LUFS},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(sound::integrated_loudness(c.samples, c.channels, c.rate), c.lufs, 0.05) << c.name;
  }
}

// Peaks between the samples: a sine at a quarter of the rate, sampled 45
// degrees off its crests, never shows its crest in a sample.
TEST(SoundMeter, TruePeakFindsTheCrestsBetweenSamples) {
  const auto offset = sine(11025, 0.5, 1.0, 44100, 1, std::numbers::pi / 4);
  double sample_peak = 0;
  for (float v : offset) sample_peak = std::max(sample_peak, static_cast<double>(std::fabs(v)));
  EXPECT_NEAR(20 * std::log10(sample_peak), -9.03, 0.05);
  EXPECT_NEAR(sound::true_peak(offset, 1), -6.02, 0.15);
  EXPECT_NEAR(sound::true_peak(sine(100, 0.5, 1.0, 44100, 2), 2), -6.02, 0.01);
  EXPECT_EQ(sound::true_peak(std::vector<float>(100, 0.0f), 1), -std::numeric_limits<double>::infinity());
}

const fs::path assets = fs::path(QARTO_SOURCE_DIR) / "assets" / "audio";

TEST(SoundContent, MusicLoopsSeamlesslyAtACommonLevel) {
  int tracks = 0;
  for (const auto& entry : fs::directory_iterator(assets / "music")) {
    const sound::Rendering d = decode(entry.path());
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(d.channels, 2) << name;
    EXPECT_EQ(d.rate, 44100) << name;
    const double seconds = static_cast<double>(d.samples.size()) / 2.0 / static_cast<double>(d.rate);
    EXPECT_GE(seconds, 30.0) << name;
    EXPECT_LE(seconds, 75.0) << name;
    for (int c = 0; c < 2; ++c) {
      double largest = 0, peak = 0, sum = 0, energy = 0;
      const std::size_t frames = d.samples.size() / 2;
      for (std::size_t i = 0; i < frames; ++i) {
        const double v = d.samples[2 * i + c];
        if (i > 0) largest = std::max(largest, std::fabs(v - d.samples[2 * (i - 1) + c]));
        peak = std::max(peak, std::fabs(v)), sum += v, energy += v * v;
      }
      const double seam = std::fabs(d.samples[c] - d.samples[2 * (frames - 1) + c]);
      EXPECT_LE(seam, largest) << name << " clicks at its loop point";
      EXPECT_LT(std::fabs(sum / frames), 0.005) << name << " has a DC offset";
      // Rendered to -1 dBFS; the encoder moves peaks a little, never to clipping.
      EXPECT_LT(peak, 1.0) << name;
      EXPECT_GT(20 * std::log10(peak), -2.5) << name;
      EXPECT_NEAR(10 * std::log10(energy / frames), -16.0, 2.0) << name << " is not at the common loudness";
    }
    ++tracks;
  }
  EXPECT_GE(tracks, 2);
}

TEST(SoundContent, EffectsAreShortMonoAndUnclipped) {
  int effects = 0;
  for (const auto& entry : fs::directory_iterator(assets / "sfx")) {
    const sound::Rendering d = decode(entry.path());
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(d.channels, 1) << name;
    EXPECT_EQ(d.rate, 44100) << name;
    EXPECT_LT(static_cast<double>(d.samples.size()) / static_cast<double>(d.rate), 1.5) << name;
    double peak = 0;
    for (float v : d.samples) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    EXPECT_LT(peak, 1.0) << name;
    EXPECT_GT(peak, 0.3) << name;
    // Clean ends: the first and last samples are near silence.
    EXPECT_LT(std::fabs(d.samples.front()), 0.05) << name;
    EXPECT_LT(std::fabs(d.samples.back()), 0.05) << name;
    ++effects;
  }
  EXPECT_EQ(effects, 8);
}

// What a player's device receives: no rendered file peaks above -1 dBTP
// once decoded, and none touches full scale.
TEST(SoundContent, NoFilePeaksAboveTheCeiling) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    if (entry.path().extension() != ".ogg") continue;
    const sound::Rendering d = decode(entry.path());
    const std::string name = fs::relative(entry.path(), assets).string();
    EXPECT_LE(sound::true_peak(d.samples, d.channels), sound::TRUE_PEAK_CEILING) << name;
    EXPECT_LT(*std::ranges::max_element(d.samples, {}, [](float v) { return std::fabs(v); }), 1.0f) << name;
    ++files;
  }
  EXPECT_EQ(files, 17);
}

// One loudness for every effect, a little above the music, so that none is
// masked by a track and none jumps out: each effect within 2 LU of the
// target, every track below it, the loudest by no more than 3 LU.
TEST(SoundContent, EffectsShareOneLoudnessALittleAboveTheMusic) {
  constexpr double effect_target = -13.0;  // LUFS, what every effect's score asks
  double loudest_track = sound::SILENCE_LUFS;
  for (const auto& entry : fs::directory_iterator(assets / "music")) {
    const sound::Rendering d = decode(entry.path());
    const double lufs = sound::integrated_loudness(d.samples, d.channels, d.rate);
    EXPECT_LT(lufs, effect_target) << entry.path().filename().string();
    loudest_track = std::max(loudest_track, lufs);
  }
  EXPECT_GT(loudest_track, effect_target - 3.0) << "the effects stand far above the music";
  for (const auto& entry : fs::directory_iterator(assets / "sfx")) {
    const sound::Rendering d = decode(entry.path());
    EXPECT_NEAR(sound::integrated_loudness(d.samples, d.channels, d.rate), effect_target, 2.0)
        << entry.path().filename().string();
  }
}

// The committed files are encodings of what their scores render: the same
// rate, channels and length, and close to the samples. Every effect, and one
// music track (each takes seconds to render).
TEST(SoundContent, CommittedFilesEncodeTheirRendering) {
  const fs::path art = fs::path(QARTO_SOURCE_DIR) / "art" / "audio";
  for (const char* name : {"sfx/frazzle", "sfx/gulp", "sfx/hiss", "sfx/horn", "sfx/metal-dink", "sfx/rustle",
                           "sfx/splat", "sfx/wood-hit", "music/title"}) {
    std::ifstream in(art / (std::string(name) + ".score"));
    const std::string text(std::istreambuf_iterator<char>(in), {});
    auto score = sound::parse_score(text, name);
    ASSERT_TRUE(score) << score.error();
    const sound::Rendering r = sound::render(*score);
    const sound::Rendering d = decode(assets / (std::string(name) + ".ogg"));
    ASSERT_EQ(d.rate, r.rate) << name;
    ASSERT_EQ(d.channels, r.channels) << name;
    ASSERT_EQ(d.samples.size(), r.samples.size()) << name;
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < r.samples.size(); ++i) {
      signal += static_cast<double>(r.samples[i]) * r.samples[i];
      const double e = static_cast<double>(d.samples[i]) - r.samples[i];
      noise += e * e;
    }
    // Noise survives a perceptual codec only in spectrum, not in waveform,
    // so the bound is low; a wrong or stale file lands near 0 dB or below.
    EXPECT_GT(10 * std::log10(signal / noise), 8.0) << name;
  }
}

// Every file the game plays has a score, and every score names its file.
TEST(SoundContent, EachSoundHasItsScore) {
  const std::vector<std::string> files = {
      "music/banjo.ogg",      "music/cluckin-interlude.ogg", "music/clucky-clucker.ogg", "music/desert-rave.ogg",
      "music/hellsnakes.ogg", "music/interlude.ogg",         "music/pixel-panic-run.ogg", "music/reef-run.ogg",
      "music/title.ogg",      "sfx/frazzle.ogg",             "sfx/gulp.ogg",              "sfx/hiss.ogg",
      "sfx/horn.ogg",         "sfx/metal-dink.ogg",          "sfx/rustle.ogg",            "sfx/splat.ogg",
      "sfx/wood-hit.ogg"};
  const fs::path art = fs::path(QARTO_SOURCE_DIR) / "art" / "audio";
  std::vector<std::string> scored;
  for (const auto& entry : fs::recursive_directory_iterator(art)) {
    if (entry.path().extension() != ".score") continue;
    std::ifstream in(entry.path());
    const std::string text(std::istreambuf_iterator<char>(in), {});
    auto score = sound::parse_score(text, entry.path().string());
    ASSERT_TRUE(score) << score.error();
    fs::path relative = fs::relative(entry.path(), art);
    relative.replace_extension(".ogg");
    EXPECT_EQ(score->output, "assets/audio/" + relative.string());
    scored.push_back(relative.string());
  }
  std::ranges::sort(scored);
  EXPECT_EQ(scored, files);
  std::size_t bytes = 0;
  for (const std::string& file : files) {
    ASSERT_TRUE(fs::exists(assets / file)) << file;
    bytes += fs::file_size(assets / file);
  }
  EXPECT_LE(bytes, 3u << 20) << "the game's audio outgrows its budget";
}

}  // namespace
