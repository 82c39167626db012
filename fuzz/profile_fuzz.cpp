// "profile.json" read from any bytes: what reads saves and reads back equal,
// before and after the legacy unlock migration every load applies, and the
// migration changes nothing the second time.
#include "fuzz/player_document.hpp"
#include "qarto/profile/profile.hpp"

using qarto::profile::Profile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto profile = fuzz::read_document<Profile>(fuzz::as_text(data, size));
  if (!profile) return 0;
  fuzz::check_saves_and_reads_back(*profile);
  const Profile migrated = Profile::migrate_legacy_unlocks(*profile);
  fuzz::check(Profile::migrate_legacy_unlocks(migrated) == migrated, "the unlock migration is done once");
  fuzz::check_saves_and_reads_back(migrated);
  return 0;
}
