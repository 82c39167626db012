/*
 * Turns WAV or Ogg Vorbis bytes held in memory into interleaved stereo float samples at the file's
 * own rate. The format is told from the leading tags, not from a file name. `decode_sound` decodes
 * a whole sound within a length limit; `open_music` decodes a WAV at once but hands an Ogg to a
 * `StreamDecoder`, which decodes on demand and loops. Both Ogg routes share `VorbisFile`, which
 * reads the caller's bytes in place. Failures come back as a `DecodeError` with a text.
 */
#include "qarto/audio/decode.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarto::audio {
namespace {

// False when the bytes end before the tag does, so callers need not check the length first.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, const char* tag) {
  const std::size_t n = std::strlen(tag);
  return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, tag, n) == 0;
}

bool is_wav(std::span<const std::uint8_t> bytes) { return starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WAVE"); }

// The bare `std::unexpected` converts to any `std::expected` with this error type, so every
// decoder here can return it directly.
std::unexpected<DecodeError> fail(std::string text) { return std::unexpected(DecodeError{std::move(text)}); }

// The rate is taken as 64 bits because libvorbis gives a `long`: narrowing it first could turn a
// huge rate into one that passes.
std::expected<void, DecodeError> check_format(std::uint32_t channels, std::uint64_t rate) {
  if (channels < 1 || channels > MAX_CHANNELS) return fail(fmt::format("unsupported channel count {} (mono or stereo only)", channels));
  if (rate < MIN_RATE || rate > MAX_RATE)
    return fail(fmt::format("unsupported sample rate {} Hz ({} to {})", rate, MIN_RATE, MAX_RATE));
  return {};
}

std::string too_long(double max_seconds) { return fmt::format("sound longer than {} seconds", max_seconds); }

}  // namespace

bool is_ogg(std::span<const std::uint8_t> bytes) { return starts_with(bytes, 0, "OggS"); }

// ---- Ogg Vorbis over memory ----------------------------------------------------

// Named, not anonymous: the stream decoder's state holds a `VorbisFile`, and a
// class of external linkage may not hold a type of internal linkage.
namespace ogg_memory {

// Borrows the bytes, which must outlive the reader. `position` stays within 0 and the size, so the
// subtraction in `memory_read` cannot wrap.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// Follows `fread`: counts whole items and returns fewer at the end. With 10 bytes left and items
// of 4, it copies 8 bytes and returns 2.
std::size_t memory_read(void* out, std::size_t size, std::size_t count, void* source) {
  auto* reader = static_cast<MemoryReader*>(source);
  if (size == 0) return 0;
  const std::size_t left = reader->bytes.size() - reader->position;
  const std::size_t items = std::min(count, left / size);
  std::memcpy(out, reader->bytes.data() + reader->position, items * size);
  reader->position += items * size;
  return items;
}

// Follows `fseek`: `SEEK_SET` keeps the base at 0, and a target outside the bytes gives -1 and
// leaves the position alone. The very end is a valid target, as libvorbisfile seeks there to learn
// the length.
int memory_seek(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(reader->position);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(reader->bytes.size());
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(reader->bytes.size())) return -1;
  reader->position = static_cast<std::size_t>(target);
  return 0;
}

long memory_tell(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

std::string vorbis_text(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Ogg Vorbis data";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "invalid Vorbis header";
    case OV_EFAULT: return "Vorbis decoder fault";
    case OV_EIMPL: return "unsupported Vorbis feature";
    case OV_EINVAL: return "invalid Vorbis stream";
    case OV_EBADLINK: return "invalid Ogg stream section";
    case OV_ENOSEEK: return "Ogg stream not seekable";
    default: return fmt::format("Vorbis error {}", code);
  }
}

// An open Vorbis file; pinned in place, as libvorbisfile keeps a pointer to its reader.
struct VorbisFile {
  MemoryReader reader;
  OggVorbis_File file{};
  bool open = false;
  int channels = 0;
  std::uint32_t rate = 0;

  ~VorbisFile() {
    if (open) ov_clear(&file);
  }

  // Call once, on an object already at its final address. The bytes are not copied, so they must
  // outlive it.
  std::expected<void, DecodeError> start(std::span<const std::uint8_t> bytes) {
    reader.bytes = bytes;
    // No close callback: the memory belongs to the caller, so `ov_clear` must not release it.
    const ov_callbacks callbacks{memory_read, memory_seek, nullptr, memory_tell};
    if (int code = ov_open_callbacks(&reader, &file, nullptr, 0, callbacks); code != 0) return fail(vorbis_text(code));
    // Set only after a successful open, since libvorbisfile cleans up after a failed one itself.
    // From here on the destructor clears the file, also when a check below refuses it.
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr) return fail("invalid Vorbis header");
    // Negative values become 0, which `check_format` refuses, instead of wrapping to large
    // unsigned ones.
    if (auto ok = check_format(static_cast<std::uint32_t>(std::max(info->channels, 0)),
                               static_cast<std::uint64_t>(std::max(info->rate, 0L)));
        !ok)
      return ok;
    channels = info->channels;
    rate = static_cast<std::uint32_t>(info->rate);
    return {};
  }

  // Appends up to `frames` stereo frames to `out`; 0 at the end. Holes in
  // the stream are skipped; other errors end it. A chained file whose later
  // section changes its format ends there too.
  std::size_t read(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
      float** pcm = nullptr;
      int section = 0;
      // libvorbisfile may give fewer frames than asked, hence the loop. The cap of 4096 also keeps
      // the count within an `int`. `pcm` points at the library's own buffers, so the samples are
      // copied out before the next call.
      const long got = ov_read_float(&file, &pcm, static_cast<int>(std::min<std::size_t>(frames - done, 4096)), &section);
      if (got == OV_HOLE) continue;
      if (got <= 0) break;
      const vorbis_info* info = ov_info(&file, -1);
      // Checked after every read, as `pcm` has one array per channel of the current section: a
      // stereo file going on in mono would have no `pcm[1]`.
      if (info == nullptr || info->channels != channels || info->rate != static_cast<long>(rate)) break;
      // A crafted stream can decode to anything; the mixer takes only finite samples.
      auto finite = [](float s) { return std::isfinite(s) ? s : 0.0f; };
      for (long i = 0; i < got; ++i) {
        const float left = finite(pcm[0][i]);
        // Mono goes to both sides, so `out` always needs room for two floats per frame.
        const float right = channels == 2 ? finite(pcm[1][i]) : left;
        out[2 * (done + i)] = left;
        out[2 * (done + i) + 1] = right;
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
};

}  // namespace ogg_memory

namespace {

using ogg_memory::VorbisFile;

std::expected<Sound, DecodeError> decode_vorbis(std::span<const std::uint8_t> bytes, double max_seconds) {
  VorbisFile vorbis;
  if (auto ok = vorbis.start(bytes); !ok) return std::unexpected(ok.error());
  // The limit in frames: 10 seconds at 44100 Hz are 441000. Exactly that many pass; one more is
  // refused.
  const auto max_frames = static_cast<std::size_t>(max_seconds * vorbis.rate);
  Sound sound;
  sound.rate = vorbis.rate;
  // The declared length only sizes the reservation, and only within the limit; the frames really
  // decoded are what the loop checks.
  const ogg_int64_t declared = ov_pcm_total(&vorbis.file, -1);
  if (declared > 0 && static_cast<std::uint64_t>(declared) <= max_frames)
    sound.samples.reserve(static_cast<std::size_t>(declared) * 2);
  constexpr std::size_t chunk = 4096;
  for (;;) {
    const std::size_t have = sound.frames();
    // Tested before each chunk grows the buffer, so a long stream overshoots the limit by at most
    // one chunk before it is refused.
    if (have > max_frames) return fail(too_long(max_seconds));
    sound.samples.resize((have + chunk) * 2);
    const std::size_t got = vorbis.read(sound.samples.data() + have * 2, chunk);
    sound.samples.resize((have + got) * 2);
    if (got == 0) break;
  }
  if (sound.frames() > max_frames) return fail(too_long(max_seconds));
  // Unlike an empty WAV, which is a valid silent sound, an Ogg that yields no frame is an error.
  if (sound.frames() == 0) return fail("no audio in the stream");
  return sound;
}

// ---- WAV through SDL -----------------------------------------------------------

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

// Walks the RIFF chunks before SDL sees them: every chunk must lie inside the
// file, and the format and length must keep to the bounds.
std::expected<void, DecodeError> check_wav(std::span<const std::uint8_t> bytes, double max_seconds) {
  // Skips "RIFF", the 4-byte size and "WAVE", which `is_wav` has already found.
  std::size_t at = 12;
  bool have_format = false;
  std::uint32_t rate = 0;
  std::uint32_t block = 0;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = read_le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    // Compared by subtraction, which cannot wrap as the loop condition keeps `body` within the
    // file.
    if (length > bytes.size() - body) return fail("truncated WAV chunk");
    if (starts_with(bytes, at, "fmt ")) {
      if (length < 16) return fail("invalid WAV format chunk");
      const std::uint32_t channels = read_le(bytes, body + 2, 2);
      rate = read_le(bytes, body + 4, 4);
      block = read_le(bytes, body + 12, 2);
      if (auto ok = check_format(channels, rate); !ok) return ok;
      have_format = true;
    } else if (starts_with(bytes, at, "data")) {
      if (!have_format) return fail("WAV data before its format");
      // `length / block` is the number of frames: 176400 bytes in blocks of 4 are 44100 frames,
      // one second at 44100 Hz. The test of `block` prevents a division by zero.
      if (block > 0 && static_cast<double>(length / block) > max_seconds * rate) return fail(too_long(max_seconds));
      return {};
    }
    // RIFF pads chunks to an even length: a body at 20 with length 5 puts the next chunk at 26,
    // not 25.
    at = body + length + (length & 1);
  }
  return fail("WAV file without data");
}

std::expected<Sound, DecodeError> decode_wav(std::span<const std::uint8_t> bytes, double max_seconds) {
  if (auto ok = check_wav(bytes, max_seconds); !ok) return std::unexpected(ok.error());
  SDL_RWops* ops = SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
  if (ops == nullptr) return fail(SDL_GetError());
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close `ops` itself, on failure too, so it is not freed here.
  if (SDL_LoadWAV_RW(ops, 1, &spec, &data, &length) == nullptr) return fail(SDL_GetError());
  std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> owned(data, SDL_FreeWAV);
  if (auto ok = check_format(spec.channels, static_cast<std::uint64_t>(std::max(spec.freq, 0))); !ok)
    return std::unexpected(ok.error());

  Sound sound;
  sound.rate = static_cast<std::uint32_t>(spec.freq);
  // An empty data chunk is a valid file of no sound (SDL may hand back no
  // buffer at all for it): it plays as silence that ends at once.
  if (length == 0 || owned == nullptr) return sound;

  // Changes only the sample format; channels and rate stay as they are in the file.
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0)
    return fail(SDL_GetError());
  // SDL converts in place, so the buffer must hold the data at its largest: 8-bit samples grow
  // fourfold as floats.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length) * std::max(cvt.len_mult, 1));
  std::memcpy(buffer.data(), owned.get(), length);
  cvt.buf = buffer.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return fail(SDL_GetError());
  // Without a conversion the data is float already and keeps its length. For 16-bit stereo, 8
  // bytes become 16, which makes 2 frames.
  const std::size_t converted = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
  const std::size_t frames = converted / sizeof(float) / spec.channels;

  sound.samples.resize(frames * 2);
  const auto* source = reinterpret_cast<const float*>(buffer.data());
  for (std::size_t i = 0; i < frames; ++i) {
    const float left = source[i * spec.channels];
    const float right = spec.channels == 2 ? source[i * 2 + 1] : left;
    sound.samples[2 * i] = std::isfinite(left) ? left : 0.0f;
    sound.samples[2 * i + 1] = std::isfinite(right) ? right : 0.0f;
  }
  return sound;
}

constexpr const char* UNKNOWN_FORMAT = "unrecognised audio format (not Ogg Vorbis or WAV)";

}  // namespace

std::expected<Sound, DecodeError> decode_sound(std::span<const std::uint8_t> bytes, double max_seconds) {
  if (is_wav(bytes)) return decode_wav(bytes, max_seconds);
  if (is_ogg(bytes)) return decode_vorbis(bytes, max_seconds);
  return fail(UNKNOWN_FORMAT);
}

struct StreamDecoder::State {
  ogg_memory::VorbisFile vorbis;
};

StreamDecoder::StreamDecoder(std::unique_ptr<State> state, std::uint32_t rate) : state_(std::move(state)), rate_(rate) {}
// Defined here, where `State` is complete, as its `unique_ptr` must be able to delete it.
StreamDecoder::~StreamDecoder() = default;

std::expected<std::unique_ptr<StreamDecoder>, DecodeError> StreamDecoder::open(std::span<const std::uint8_t> bytes) {
  if (!is_ogg(bytes)) return fail(UNKNOWN_FORMAT);
  // On the heap, so the reader that libvorbisfile points to keeps its address when ownership moves
  // to the decoder.
  auto state = std::make_unique<State>();
  if (auto ok = state->vorbis.start(bytes); !ok) return std::unexpected(ok.error());
  const std::uint32_t rate = state->vorbis.rate;
  return std::unique_ptr<StreamDecoder>(new StreamDecoder(std::move(state), rate));
}

std::size_t StreamDecoder::declared_frames() const {
  const ogg_int64_t declared = ov_pcm_total(&state_->vorbis.file, -1);
  return declared > 0 ? static_cast<std::size_t>(declared) : 0;
}

// Loops to fill the request. A 1000-frame track asked for 2500 gives 1000, rewinds, gives 1000,
// rewinds and gives 500, leaving `in_pass_` at 500. Fewer come back only when a rewind fails or a
// fresh pass yields nothing.
std::size_t StreamDecoder::read(float* stereo, std::size_t frames) {
  std::size_t done = 0;
  // One pass from the start that yields nothing means there is nothing to loop.
  bool restarted = false;
  while (done < frames) {
    const std::size_t got = state_->vorbis.read(stereo + 2 * done, frames - done);
    done += got;
    in_pass_ += got;
    if (got > 0) {
      restarted = false;
      continue;
    }
    if (restarted || ov_pcm_seek(&state_->vorbis.file, 0) != 0) break;
    restarted = true;
    // The length of a pass is noted once, at the first end reached, from the frames really
    // decoded.
    if (!pass_frames_ && in_pass_ > 0) pass_frames_ = in_pass_;
    in_pass_ = 0;
  }
  return done;
}

// A streamed Ogg goes on reading `bytes` while it plays, so they must outlive the returned source;
// a WAV is decoded into its own samples.
std::expected<MusicSource, DecodeError> open_music(std::span<const std::uint8_t> bytes) {
  if (is_wav(bytes)) {
    auto sound = decode_wav(bytes, MAX_WHOLE_TRACK_SECONDS);
    if (!sound) return std::unexpected(sound.error());
    return MusicSource(std::make_shared<const Sound>(std::move(*sound)));
  }
  auto stream = StreamDecoder::open(bytes);
  if (!stream) return std::unexpected(stream.error());
  return MusicSource(std::move(*stream));
}

}  // namespace qarto::audio
