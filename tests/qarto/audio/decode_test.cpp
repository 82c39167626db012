// The decoders: what they make of good files, and the bounds that turn an
// absurd or broken file into a decode error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qarto/audio/decode.hpp"

namespace qarto::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
  std::ifstream in(QARTO_SOURCE_DIR "/tests/qarto/audio/fixtures/audio/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends the low `size` bytes of the value, least significant first, as WAV stores numbers: 8000
// (0x1F40) in 4 bytes becomes 40 1F 00 00.
void put(Bytes& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The tag must have at least four characters; exactly four are written, without the terminator.
void put(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A 16-bit PCM WAV; `declared` overrides the data chunk's length.
Bytes wav(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples,
          std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes out;
  put(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes: the 44-byte header counts as 36, so three samples
  // give 42. It follows the real samples even when `declared` overrides the data length.
  put(out, static_cast<std::uint32_t>(36 + samples.size() * 2), 4);
  put(out, "WAVE");
  put(out, "fmt ");
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, channels, 2);
  put(out, rate, 4);
  put(out, rate * channels * 2, 4);
  put(out, channels * 2, 2);
  put(out, 16, 2);
  put(out, "data");
  put(out, declared.value_or(static_cast<std::uint32_t>(samples.size() * 2)), 4);
  for (std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

TEST(DecodeSound, OggVorbisDecodesWhole) {
  const auto sound = decode_sound(fixture("tone.ogg"));
  // The error text is evaluated only when the assertion fails, so error() is never asked of a
  // sound that decoded.
  ASSERT_TRUE(sound) << sound.error().text;
  EXPECT_EQ(sound->rate, 48000u);
  // 12000 frames at 48000 Hz are a quarter of a second.
  EXPECT_EQ(sound->frames(), 12000u);
  float peak = 0.0f;
  for (float s : sound->samples) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, 0.5f, 0.03f);
}

TEST(DecodeSound, MonoWavIsDoubledIntoStereo) {
  // Samples scale by 1/32768, so 16384 becomes 0.5, and each one appears twice in a row, for left
  // and right.
  const auto sound = decode_sound(wav(1, 8000, {16384, -16384, 0}));
  ASSERT_TRUE(sound) << sound.error().text;
  EXPECT_EQ(sound->rate, 8000u);
  EXPECT_EQ(sound->samples, (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f, 0.0f, 0.0f}));
}

// A data chunk of length 0 (here with stray bytes after it) holds no sound:
// it decodes to an empty sound, which plays as nothing, alone or as music.
TEST(DecodeSound, AnEmptyWavDataChunkIsAnEmptySound) {
  for (const Bytes& bytes : {fixture("empty-data-chunk.wav"), wav(2, 22050, {})}) {
    const auto sound = decode_sound(bytes);
    ASSERT_TRUE(sound) << sound.error().text;
    EXPECT_EQ(sound->frames(), 0u);
    auto music = open_music(bytes);
    ASSERT_TRUE(music) << music.error().text;
    EXPECT_EQ(std::get<std::shared_ptr<const Sound>>(*music)->frames(), 0u);
  }
  // The rate comes from the header, so it is known even with no frames.
  EXPECT_EQ(decode_sound(fixture("empty-data-chunk.wav"))->rate, 8000u);
}

TEST(DecodeSound, BadAndAbsurdFilesGiveTheirText) {
  Bytes truncated_ogg = fixture("tone.ogg");
  // The first bytes still carry the Ogg signature, so the file is recognised as Ogg and fails
  // later, with a different text from unknown data.
  truncated_ogg.resize(60);
  Bytes ogg_garbage{'O', 'g', 'g', 'S'};
  ogg_garbage.resize(400, 0x5a);
  const std::vector<std::int16_t> ten(10, 0);
  Bytes header_only = wav(1, 8000, ten);
  // 36 bytes are the 12-byte RIFF header and the 24-byte format chunk, so the file ends just
  // before the data tag.
  header_only.resize(36);
  Bytes long_wav;
  {
    // 61 seconds of 8-bit mono at 8 kHz, every byte present.
    long_wav = wav(1, 8000, {});
    // Offsets into the 44-byte header that wav() writes: block align at 32, bits per sample at 34,
    // data length at 40. Both 16-bit fields hold small values, so changing the low byte is enough.
    long_wav[34] = 8;  // bits per sample
    long_wav[32] = 1;  // block align
    // One byte is one frame here, so 488000 bytes last 61 seconds, just past the limit of 60.
    const std::uint32_t length = 61 * 8000;
    std::memcpy(long_wav.data() + 40, &length, 4);
    // The bytes must really be there, or the chunk would count as truncated before its length in
    // seconds mattered. 128 is the midpoint of unsigned 8-bit samples, which is silence.
    long_wav.resize(long_wav.size() + length, 128);
  }
  const struct {
    const char* name;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"empty", {}, "unrecognised audio format (not Ogg Vorbis or WAV)"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "unrecognised audio format (not Ogg Vorbis or WAV)"},
      {"Ogg cut short", truncated_ogg, "not Ogg Vorbis data"},
      {"Ogg page of noise", ogg_garbage, "not Ogg Vorbis data"},
      {"six channels", wav(6, 8000, ten), "unsupported channel count 6 (mono or stereo only)"},
      {"no channels", wav(0, 8000, ten), "unsupported channel count 0 (mono or stereo only)"},
      {"a megahertz", wav(1, 1000000, ten), "unsupported sample rate 1000000 Hz (8000 to 192000)"},
      {"4 GB of data claimed", wav(1, 8000, ten, 0xFFFFFFF0u), "truncated WAV chunk"},
      {"longer than an effect", long_wav, "sound longer than 60 seconds"},
      {"no data", header_only, "WAV file without data"},
  };
  for (const auto& c : cases) {
    const auto sound = decode_sound(c.bytes);
    // Has to stop the test on failure, since the next check reads error(), which a decoded sound
    // doesn't have.
    ASSERT_FALSE(sound) << c.name;
    EXPECT_EQ(sound.error().text, c.text) << c.name;
  }
}

TEST(DecodeSound, AnOggLongerThanTheBoundIsRefused) {
  // The track has 13230 frames at 44100 Hz, which is 0.3 seconds, so a bound of 0.1 refuses it.
  const auto sound = decode_sound(fixture("loop.ogg"), 0.1);
  ASSERT_FALSE(sound);
  EXPECT_EQ(sound.error().text, "sound longer than 0.1 seconds");
}

TEST(StreamDecoder, LoopsWithoutAGap) {
  const Bytes bytes = fixture("loop.ogg");
  auto stream = StreamDecoder::open(bytes);
  ASSERT_TRUE(stream) << stream.error().text;
  EXPECT_EQ((*stream)->rate(), 44100u);
  // Three and a half times the 13230-frame track, read in odd pieces.
  std::vector<float> out(46305 * 2);
  // Counts frames, while the buffer holds two floats for each. As 777 doesn't divide 13230, full
  // reads cross the first seam midway: 17 of them reach frame 13209, and the next one runs over
  // the end of the track.
  std::size_t done = 0;
  while (done < 46305) done += (*stream)->read(out.data() + 2 * done, std::min<std::size_t>(777, 46305 - done));
  EXPECT_EQ(done, 46305u);
  // The seams at 13230 and 26460 look like the start: the same frames again.
  for (std::size_t seam : {13230u, 26460u}) {
    // Compares the left channel only, and exactly: a gap or a dropped frame at the seam would
    // shift the samples.
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(out[2 * (seam + i)], out[2 * i]) << seam + i;
  }
}

TEST(OpenMusic, WavIsHeldWholeAndOggStreams) {
  // The four samples make two stereo frames.
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const Sound>>(*open_music(wav(2, 22050, {1, 2, 3, 4}))));
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<StreamDecoder>>(*open_music(fixture("loop.ogg"))));
  EXPECT_EQ(open_music(Bytes{'x'}).error().text, "unrecognised audio format (not Ogg Vorbis or WAV)");
}

}  // namespace
}  // namespace qarto::audio
