// Unlocks: holding, granting and revoking them, access checks and the move of
// unlock ids that older profiles kept among their earned achievements.
#include "qarto/profile/unlocks.hpp"

#include <algorithm>

#include "qarto/profile/profile.hpp"

namespace qarto::profile {

const Unlockable* find_unlockable(std::string_view id) {
  const auto it = std::ranges::find(UNLOCKABLES, id, &Unlockable::id);
  return it == UNLOCKABLES.end() ? nullptr : &*it;
}

bool Profile::has_unlock(std::string_view id) const { return unlocks.contains(id); }

bool Profile::grant(std::string_view id) {
  if (has_unlock(id)) return false;
  unlocks.emplace(std::string(id), now_seconds());
  return true;
}

bool Profile::revoke(std::string_view id) {
  const auto it = unlocks.find(id);
  if (it == unlocks.end()) return false;
  unlocks.erase(it);
  return true;
}

bool Profile::can_access(std::string_view id) const {
  // The game modes of the table are open to everyone; everything else,
  // including mode ids outside the table, needs its unlock.
  if (id.starts_with("mode.") && find_unlockable(id) != nullptr) return true;
  return has_unlock(id);
}

std::uint32_t Profile::adventure_max_width() const {
  if (has_unlock("width.8")) return 8;
  if (has_unlock("width.6")) return 6;
  if (has_unlock("width.4")) return 4;
  if (has_unlock("width.2")) return 2;
  return 1;
}

Profile Profile::migrate_legacy_unlocks(Profile profile) {
  for (const Unlockable& row : UNLOCKABLES) {
    const auto legacy = profile.earned.find(row.id);
    if (legacy == profile.earned.end()) continue;
    // An unlock already held keeps its own time.
    profile.unlocks.try_emplace(std::string(row.id), legacy->second);
    profile.earned.erase(legacy);
  }
  return profile;
}

}  // namespace qarto::profile
