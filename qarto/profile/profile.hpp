// The player's persisted progress: lifetime counters, earned achievements and
// unlocks with their times, one ledger per achievement backend and the saved
// ladders game. Stored as "profile.json" under the `Profile` storage key.
//
// Sections: times · records · the profile (document, events, achievements,
// unlocks, whole-profile operations).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/persist/storage.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/value.hpp"

namespace qarto::profile {

struct ProfileEvent;
struct Achievement;

// ---- times -------------------------------------------------------------------

// Whole seconds since the Unix epoch.
using Time = std::uint64_t;

// The wall clock in whole seconds since the Unix epoch; 0 when it reads earlier.
Time now_seconds();

// Ids with their times, and sets of ids; both ordered by the ids' bytes, which
// is also the order they are written in.
using TimeMap = std::map<std::string, Time, std::less<>>;
using IdSet = std::set<std::string, std::less<>>;

// ---- records -------------------------------------------------------------------

struct DeathCounters {
  std::uint64_t crash = 0;
  std::uint64_t crush = 0;
  std::uint64_t zap = 0;
  friend bool operator==(const DeathCounters&, const DeathCounters&) = default;
};

// Lifetime counters; they only grow (counts saturate, sizes keep the maximum).
struct Counters {
  std::uint64_t total_food = 0;
  std::uint64_t total_drumsticks = 0;
  std::uint64_t dice_collected = 0;
  std::uint64_t eggs_eaten = 0;
  std::int32_t largest_sausage_eaten = 0;
  std::uint64_t total_score = 0;
  std::int32_t max_length = 0;
  std::uint64_t last_alive_exits = 0;  // read from "levels_last_alive" too
  std::uint64_t runs_played = 0;
  std::uint64_t deaths_total = 0;
  DeathCounters deaths_by_cause;
  std::uint64_t rounds_won = 0;
  std::uint64_t pauses = 0;
  std::uint64_t attract_loops_watched = 0;
  friend bool operator==(const Counters&, const Counters&) = default;
};

// What one achievement backend has accepted, and what it must never hand back
// to this profile after a fresh start.
struct BackendLedger {
  IdSet acked;
  IdSet tombstones;
  friend bool operator==(const BackendLedger&, const BackendLedger&) = default;
};

using BackendMap = std::map<std::string, BackendLedger, std::less<>>;

struct LaddersOpponent {
  std::string id;
  std::uint32_t square = 0;
  friend bool operator==(const LaddersOpponent&, const LaddersOpponent&) = default;
};

// The saved ladders board game. Only stored, merged and reset here.
struct LaddersState {
  Time updated_at = 0;  // 0: never changed
  std::optional<std::string> token;
  std::uint32_t player_square = 0;
  std::vector<LaddersOpponent> opponents;
  std::map<std::uint32_t, std::string> board_bonuses;
  friend bool operator==(const LaddersState&, const LaddersState&) = default;
};

// Per backend name, the achievement ids that backend reports as earned.
using BackendEarned = std::map<std::string, IdSet, std::less<>>;

// ---- the profile -------------------------------------------------------------------

// Operations that may change the profile return whether they did, so the
// caller knows when to save it.
struct Profile {
  std::uint32_t version = 1;
  std::uint64_t sync_epoch = 0;  // number of fresh starts
  BackendMap backends;
  Counters counters;
  TimeMap earned;   // achievement id -> when earned
  TimeMap unlocks;  // unlock id -> when unlocked
  LaddersState ladders;

  friend bool operator==(const Profile&, const Profile&) = default;

  // The JSON form is `qartore::json::Codec<Profile>` (below). Loading never fails: a missing, unreadable or damaged document gives the
  // default profile (a damaged file is kept beside the original). Every loaded
  // profile has its legacy unlocks migrated.
  static Profile load();
  static Profile load_from(const std::filesystem::path& path);
  // Synchronous writes through a temporary file; `save` lays the profile
  // over the one on disk (`apply_changes`).
  persist::IoResult<> save() const;
  persist::IoResult<> save_to(const std::filesystem::path& path) const;

  // Events (events.cpp): folds one event of play into the counters.
  bool apply(ProfileEvent event);

  // Achievements (achievements.cpp). The evaluations return the rows earned by
  // this call, in table order; every one of them and its unlocks get one time.
  std::vector<const Achievement*> evaluate_triggered(const ProfileEvent* event);
  std::vector<const Achievement*> evaluate();
  std::vector<const Achievement*> evaluate_event(const ProfileEvent& event);
  // Records the id as earned at `time` with its unlocks, unless already earned.
  bool import_earned(std::string_view id, Time time);
  bool has_earned(std::string_view id) const;
  bool set_achievement_earned(std::string_view id, bool earned_flag);
  bool toggle_achievement(std::string_view id);

  // Unlocks (unlocks.cpp).
  bool has_unlock(std::string_view id) const;
  bool grant(std::string_view id);
  bool revoke(std::string_view id);
  bool can_access(std::string_view id) const;
  // 1, 2, 4, 6 or 8: the highest width unlock held decides.
  std::uint32_t adventure_max_width() const;
  // Older profiles kept unlock ids among their earned achievements.
  static Profile migrate_legacy_unlocks(Profile profile);

  // Whole-profile operations (merge.cpp).
  // Combines another copy of the player's progress without losing anything
  // either has: maxima of counters, earliest times, the later ladders game.
  void merge(Profile other);
  // Wipes progress; every id a backend acknowledged or reports is retired
  // there so the next reconciliation does not hand it back.
  void fresh_start(const BackendEarned& backend_earned);
  void touch_ladders();
};

// Merges `source` into `target`; an id in both keeps the earlier time.
void merge_timestamps(TimeMap& target, TimeMap source);

// How a save lays this game's profile over the one on disk, so that another
// game of the same player loses nothing: `stored` merged with `mine`
// (`Profile::merge`), after a fresh start made since `seen` (the profile as
// this game last loaded or saved it) is made on `stored` too; earned
// achievements and unlocks that `seen` had and `mine` no longer has (taken
// back on the debug page) leave the result.
Profile apply_changes(const Profile& seen, const Profile& mine, Profile stored);

}  // namespace qarto::profile

// The document's JSON form (profile.cpp). Reading is lenient: missing fields
// take their defaults and unknown members are skipped, but a document that
// does not fit is refused whole. Writing puts every field in declared order.
template <>
struct qartore::json::Codec<qarto::profile::Profile> {
  static Result<qarto::profile::Profile> read(const Node& node);
  static Value write(const qarto::profile::Profile& profile);
};
