// The score format of the game's music and effects, and the synthesiser that
// renders it (the format is described in art/audio/README.md).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

enum class Wave { Sine, Triangle, Saw, Pulse, Noise, Fm };

struct Instrument {
  std::string name;
  Wave wave = Wave::Sine;
  double duty = 0.5;        // pulse
  double fm_ratio = 1.0;    // fm: modulator frequency over carrier's
  double fm_index = 0.0;    // fm: modulation depth (radians)
  double attack = 0.005, decay = 0.1, sustain = 1.0, release = 0.05;  // seconds, level
  double cutoff = 20000.0;  // low-pass (Hz)
  double resonance = 0.0;   // 0 to 1
  double highpass = 0.0;    // Hz; 0 for none
  double filter_amount = 0.0;  // Hz added to the cutoff at the filter envelope's peak
  double filter_attack = 0.0, filter_decay = 0.1;
  double sweep = 0.0;       // semitones the pitch starts away from the note
  double sweep_time = 0.05;  // seconds to fall most of the way back
  double vibrato_rate = 0.0, vibrato_depth = 0.0;  // Hz, semitones
  double glide = 0.0;       // seconds from the previous note's pitch
  double gain = 1.0;
  double pan = 0.0;         // -1 left to 1 right
  double delay_send = 0.0, reverb_send = 0.0;
  int hit = 69;             // the pitch of an 'x' (drums)
};

struct Note {
  double start = 0.0;    // beats
  double length = 0.0;   // beats
  int pitch = 69;        // MIDI number
  double velocity = 0.8;
};

struct Track {
  std::size_t instrument = 0;
  std::vector<Note> notes;
  double length = 0.0;  // beats
};

struct Score {
  std::string output;
  long rate = 44100;
  int channels = 1;
  double tempo = 120.0;   // beats a minute
  int steps = 4;          // pattern steps a beat
  bool loop = false;
  double length = 0.0;    // seconds; one-shots only (0: the arrangement plus its tails)
  double quality = 0.3;
  std::uint64_t seed = 1;
  double loudness = -16.0;  // music: RMS dBFS before limiting
  bool normalise = true;
  double delay_beats = 0.75, delay_feedback = 0.35;
  double reverb_size = 0.7, reverb_damp = 0.4;
  std::vector<Instrument> instruments;
  std::vector<Track> tracks;
};

// A small, fixed generator (SplitMix64), so noise is the same everywhere.
struct Noise {
  std::uint64_t state;
  double white() {  // -1 to 1
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
  }
};

// Every message reads "<name>:<line>:<column>: <what>".
std::expected<Score, std::string> parse_score(std::string_view text, std::string_view name);

struct Rendering {
  long rate = 44100;
  int channels = 1;
  std::vector<float> samples;  // interleaved
  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// An instrument's amplitude `t` seconds into a note held for `gate` seconds.
double amplitude(const Instrument& in, double t, double gate);

// Deterministic: the same score gives the same samples everywhere.
Rendering render(const Score& score);

// Ogg Vorbis at `quality` with a fixed stream serial number: the file's bytes.
std::expected<std::string, std::string> encode_vorbis(const Rendering& r, double quality);

// The samples of an Ogg Vorbis file's bytes.
std::expected<Rendering, std::string> decode_vorbis(std::string_view bytes);

// No rendered file may peak above -1 dBTP once decoded. The encoder moves
// peaks by a few tenths of a decibel, so renderings aim below the ceiling
// and the encoding is checked, with a little room for other meters.
inline constexpr double TRUE_PEAK_CEILING = -1.0;  // dBTP
inline constexpr double TRUE_PEAK_ENCODED = -1.2;  // what the check of an encoding allows
inline constexpr double TRUE_PEAK_RENDERED = -1.5;  // what `render` normalises to

// `encode_vorbis`, then the decoded file's true peak: above
// TRUE_PEAK_ENCODED, the rendering is turned down by the excess and encoded
// again. Deterministic like the encoder.
std::expected<std::string, std::string> encode_under_ceiling(const Rendering& r, double quality);

}  // namespace sound
