// The audio decoders over any bytes: decoding whole and streaming never
// crash, never exceed their bounds, and give only finite samples; a stream
// that opens keeps giving the frames asked for or stops for good, and a
// whole decode agrees with the stream on the first frames.
#include <cmath>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "qarto/audio/decode.hpp"

namespace audio = qarto::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto sound = audio::decode_sound(bytes);
  if (sound) {
    fuzz::check(sound->rate >= audio::MIN_RATE && sound->rate <= audio::MAX_RATE, "rate within bounds");
    // Only a WAV's data chunk may be empty; an Ogg stream without audio is refused.
    fuzz::check(sound->frames() > 0 || bytes[0] == 'R', "a decoded Ogg sound has frames");
    fuzz::check(sound->samples.size() % 2 == 0, "stereo frames");
    fuzz::check(static_cast<double>(sound->frames()) <= audio::MAX_EFFECT_SECONDS * sound->rate + 4096,
                "length within bounds");
    for (float s : sound->samples) fuzz::check(std::isfinite(s), "finite samples");
  } else {
    fuzz::check(!sound.error().text.empty(), "an error says what is wrong");
  }

  auto stream = audio::StreamDecoder::open(bytes);
  if (!stream) return 0;
  fuzz::check((*stream)->rate() >= audio::MIN_RATE && (*stream)->rate() <= audio::MAX_RATE, "stream rate within bounds");
  std::vector<float> out(2 * 1024);
  std::size_t total = 0;
  for (int round = 0; round < 8; ++round) {
    const std::size_t got = (*stream)->read(out.data(), 1024);
    fuzz::check(got <= 1024, "no more than asked");
    for (std::size_t i = 0; i < got * 2; ++i) fuzz::check(std::isfinite(out[i]), "finite streamed samples");
    if (round == 0 && sound && got > 0) {
      const std::size_t same = std::min(got, sound->frames());
      for (std::size_t i = 0; i < same * 2; ++i) fuzz::check(out[i] == sound->samples[i], "stream and whole agree");
    }
    total += got;
    if (got < 1024) break;
  }
  (void)total;
  return 0;
}
