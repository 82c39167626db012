// Decoders over bytes: Ogg Vorbis (libvorbisfile) and WAV (SDL), told apart
// by their first bytes. Effects are decoded whole into a `Sound`; Ogg music
// is decoded as it plays, from a `StreamDecoder` that starts again at its
// end. Every decoder keeps to the bounds below, so a damaged or hostile file
// gives a decode error, never an allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qarto::audio {

// What a file may ask for.
inline constexpr std::uint32_t MIN_RATE = 8000;
inline constexpr std::uint32_t MAX_RATE = 192000;
inline constexpr std::uint32_t MAX_CHANNELS = 2;  // mono or stereo
inline constexpr double MAX_EFFECT_SECONDS = 60.0;
inline constexpr double MAX_WHOLE_TRACK_SECONDS = 600.0;  // a WAV track, held whole

// Decoded audio: interleaved stereo frames (mono is doubled) at its own rate;
// none at all for a WAV whose data chunk is empty.
struct Sound {
  std::vector<float> samples;  // left, right, left, right, ...
  std::uint32_t rate = 48000;
  std::size_t frames() const { return samples.size() / 2; }
};

// The decoder's own text, shown after "audio decode failed: ".
struct DecodeError {
  std::string text;
};

// Whether the bytes begin as Ogg does (decoded without SDL).
bool is_ogg(std::span<const std::uint8_t> bytes);

// The whole file, refused when longer than `max_seconds`.
std::expected<Sound, DecodeError> decode_sound(std::span<const std::uint8_t> bytes,
                                               double max_seconds = MAX_EFFECT_SECONDS);

// An Ogg Vorbis stream decoded piece by piece, looping: after its last frame
// comes its first. Keeps no copy of the bytes: they must outlive it.
class StreamDecoder {
 public:
  static std::expected<std::unique_ptr<StreamDecoder>, DecodeError> open(std::span<const std::uint8_t> bytes);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  std::uint32_t rate() const { return rate_; }
  // Writes up to `frames` stereo frames; fewer only when the stream has
  // nothing left to give even from its start (it is empty or broken).
  std::size_t read(float* stereo, std::size_t frames);
  // How many frames one pass gave, once `read` has reached the end and
  // started again; none before (or for a stream that gives nothing).
  std::optional<std::size_t> pass_frames() const { return pass_frames_; }
  // The frames one pass holds as the file's headers declare them: a hint for
  // reserving, which a damaged file may contradict; 0 when unknown.
  std::size_t declared_frames() const;

 private:
  struct State;
  explicit StreamDecoder(std::unique_ptr<State> state, std::uint32_t rate);
  std::unique_ptr<State> state_;
  std::uint32_t rate_ = 48000;
  std::size_t in_pass_ = 0;  // frames given since the pass began
  std::optional<std::size_t> pass_frames_;
};

// What `play_music` builds: Ogg streams, WAV is held whole and loops from memory.
using MusicSource = std::variant<std::unique_ptr<StreamDecoder>, std::shared_ptr<const Sound>>;
std::expected<MusicSource, DecodeError> open_music(std::span<const std::uint8_t> bytes);

}  // namespace qarto::audio
