// Whole-profile operations: merging two copies of the player's progress, the
// fresh start, the ladders time stamp, and laying a saved profile over the
// one on disk.
#include <algorithm>
#include <limits>

#include "qarto/profile/profile.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::profile {
namespace {

void keep_max(Counters& into, const Counters& other) {
  const auto max = [](auto& a, auto b) { a = std::max(a, b); };
  max(into.total_food, other.total_food);
  max(into.total_drumsticks, other.total_drumsticks);
  max(into.dice_collected, other.dice_collected);
  max(into.eggs_eaten, other.eggs_eaten);
  max(into.largest_sausage_eaten, other.largest_sausage_eaten);
  max(into.total_score, other.total_score);
  max(into.max_length, other.max_length);
  max(into.last_alive_exits, other.last_alive_exits);
  max(into.runs_played, other.runs_played);
  max(into.deaths_total, other.deaths_total);
  max(into.deaths_by_cause.crash, other.deaths_by_cause.crash);
  max(into.deaths_by_cause.crush, other.deaths_by_cause.crush);
  max(into.deaths_by_cause.zap, other.deaths_by_cause.zap);
  max(into.rounds_won, other.rounds_won);
  max(into.pauses, other.pauses);
  max(into.attract_loops_watched, other.attract_loops_watched);
}

}  // namespace

void merge_timestamps(TimeMap& target, TimeMap source) {
  for (auto& [id, time] : source) {
    const auto [it, inserted] = target.try_emplace(id, time);
    if (!inserted) it->second = std::min(it->second, time);
  }
}

void Profile::merge(Profile other) {
  other = migrate_legacy_unlocks(std::move(other));
  version = std::max(std::max(version, other.version), 1u);
  sync_epoch = std::max(sync_epoch, other.sync_epoch);
  merge_timestamps(earned, std::move(other.earned));
  merge_timestamps(unlocks, std::move(other.unlocks));
  keep_max(counters, other.counters);
  // The later ladders game wins; on a tie this profile's stays.
  if (other.ladders.updated_at > ladders.updated_at) ladders = std::move(other.ladders);
  for (auto& [name, theirs] : other.backends) {
    BackendLedger& ours = backends[name];
    ours.acked.merge(theirs.acked);
    ours.tombstones.merge(theirs.tombstones);
  }
}

void Profile::fresh_start(const BackendEarned& backend_earned) {
  version = 1;
  sync_epoch = qartore::core::saturating_add(sync_epoch, std::uint64_t{1});
  counters = {};
  earned.clear();
  unlocks.clear();
  ladders = {};
  // Every ledger named here or in the backends' reports retires what its
  // backend knows of, so reconciliation never brings it back.
  for (const auto& [name, _] : backend_earned) backends.try_emplace(name);
  for (auto& [name, ledger] : backends) {
    ledger.tombstones.merge(ledger.acked);
    if (const auto reported = backend_earned.find(name); reported != backend_earned.end())
      ledger.tombstones.insert(reported->second.begin(), reported->second.end());
    ledger.acked.clear();
  }
}

void Profile::touch_ladders() { ladders.updated_at = now_seconds(); }

Profile apply_changes(const Profile& seen, const Profile& mine, Profile stored) {
  const Profile from = Profile::migrate_legacy_unlocks(seen);
  Profile out = Profile::migrate_legacy_unlocks(std::move(stored));
  // The stored progress predates this game's fresh start, so it goes too;
  // what the other game's ledgers knew is retired with it.
  if (mine.sync_epoch > from.sync_epoch) out.fresh_start({});
  out.merge(mine);
  const auto drop_taken_back = [](const TimeMap& before, const TimeMap& now, TimeMap& result) {
    for (const auto& [id, _] : before) {
      if (!now.contains(id)) result.erase(id);
    }
  };
  drop_taken_back(from.earned, mine.earned, out.earned);
  drop_taken_back(from.unlocks, mine.unlocks, out.unlocks);
  return out;
}

}  // namespace qarto::profile
