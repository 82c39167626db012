// A sound score read from any bytes: it reads or fails with a located
// message, and a score that reads has an output and a track whose notes
// lie within it.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "tools/sound_score.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto score = sound::parse_score(text, "fuzz.score");
  if (!score) {
    fuzz::check(score.error().starts_with("fuzz.score:"), "a message names the score");
    return 0;
  }
  fuzz::check(!score->output.empty() && !score->tracks.empty(), "a score has an output and a track");
  for (const sound::Track& track : score->tracks) {
    fuzz::check(track.instrument < score->instruments.size(), "a track plays a defined instrument");
    for (const sound::Note& note : track.notes)
      fuzz::check(note.length > 0 && note.start + note.length <= track.length + 1e-9, "notes lie within their track");
  }
  return 0;
}
