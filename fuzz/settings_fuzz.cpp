// "settings.json" read from any bytes. What reads either saves and reads back
// equal, or holds a volume with no JSON number (an infinity from a huge
// number) and is refused by the saver; normalised settings, what the game
// keeps, always save, read back equal and are already normal.
#include <cmath>

#include "fuzz/player_document.hpp"
#include "qarto/settings/settings.hpp"

using qarto::settings::Settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = fuzz::read_document<Settings>(fuzz::as_text(data, size));
  if (!settings) return 0;

  const auto& audio = settings->audio;
  const bool finite =
      std::isfinite(audio.master_volume) && std::isfinite(audio.music_volume) && std::isfinite(audio.sfx_volume);
  if (finite) {
    fuzz::check_saves_and_reads_back(*settings);
  } else {
    fuzz::check(!qarto::persist::serialize_json(*settings), "a volume with no JSON number is refused by the saver");
  }

  const Settings normal = settings->normalized();
  fuzz::check(normal.normalized() == normal, "normalised settings are normal");
  fuzz::check_saves_and_reads_back(normal);
  return 0;
}
