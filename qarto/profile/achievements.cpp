// The achievements table and earning, importing and removing achievements.
#include "qarto/profile/achievements.hpp"

#include <algorithm>

namespace qarto::profile {
namespace {

// Each table row holds only a span over its ids, so these arrays need static storage to outlive
// every use of the row.
constexpr std::string_view dozen_eggs_unlocks[] = {"mode.crossing"};
constexpr std::string_view roll_unlocks[] = {"mode.compendium", "game.ladders"};
constexpr std::string_view last_snake_unlocks[] = {"mode.wso"};
constexpr std::string_view sausage_1_unlocks[] = {"width.2", "mode.chonk"};
constexpr std::string_view sausage_2_unlocks[] = {"width.4"};
constexpr std::string_view sausage_4_unlocks[] = {"width.6"};
constexpr std::string_view sausage_6_unlocks[] = {"width.8"};
// Earned outside the table; it still grants its mode.
constexpr std::string_view park_regular_unlocks[] = {"mode.chonk"};

// Tests the largest sausage so far, not a tally: a record of 4 satisfies the conditions for 1, 2
// and 4.
template <std::int32_t Size>
bool sausage_counter(const Counters& c) {
  return c.largest_sausage_eaten >= Size;
}

// Tests the size in the event itself; an event of another kind never passes.
template <std::int32_t Size>
bool sausage_event(const ProfileEvent& event) {
  const auto* sausage = std::get_if<ProfileEvent::SausageEaten>(&event.value);
  return sausage != nullptr && sausage->size >= Size;
}

}  // namespace

// The sausage rows carry both tests, so a stored record alone does not earn them: a sausage event
// must come with it.
const std::array<Achievement, 7> ACHIEVEMENTS{{
    {"a-dozen-eggs", "A snaker's dozen", "Eat 13 eggs.", dozen_eggs_unlocks,
     [](const Counters& c) { return c.eggs_eaten >= 13; }},
    {"roll-with-it", "Roll With It", "Collect your first die.", roll_unlocks,
     [](const Counters& c) { return c.dice_collected >= 1; }},
    {"last-snake-standing", "Last Snake Standing", "Be the last snake alive.", last_snake_unlocks,
     [](const Counters& c) { return c.last_alive_exits >= 1; }},
    {"sausage-1", "A Little Banger", "Eat a 1\u00d7 sausage snake.", sausage_1_unlocks, sausage_counter<1>,
     sausage_event<1>},
    {"sausage-2", "Bangers and Mash", "Eat a 2\u00d7 sausage snake.", sausage_2_unlocks, sausage_counter<2>,
     sausage_event<2>},
    {"sausage-4", "Sausage Supper", "Eat a 4\u00d7 sausage snake.", sausage_4_unlocks, sausage_counter<4>,
     sausage_event<4>},
    {"sausage-6", "The Full English", "Eat a 6\u00d7 sausage snake.", sausage_6_unlocks, sausage_counter<6>,
     sausage_event<6>},
}};

// The pointer refers into the static table, so it stays valid and must not be freed.
const Achievement* find_achievement(std::string_view id) {
  const auto it = std::ranges::find(ACHIEVEMENTS, id, &Achievement::id);
  return it == ACHIEVEMENTS.end() ? nullptr : &*it;
}

std::span<const std::string_view> achievement_unlocks(std::string_view id) {
  if (const Achievement* row = find_achievement(id)) return row->unlocks;
  if (id == "park-regular") return park_regular_unlocks;
  return {};
}

// Awards every row whose tests pass and returns those newly earned, in table order. Conditions
// read the counters, so the event has to be applied first: after a size 4 sausage is applied, its
// event can earn sausage-1, sausage-2 and sausage-4 in one call.
std::vector<const Achievement*> Profile::evaluate_triggered(const ProfileEvent* event) {
  const Time now = now_seconds();
  std::vector<const Achievement*> out;
  for (const Achievement& row : ACHIEVEMENTS) {
    if (has_earned(row.id) || !row.condition(counters)) continue;
    // Without an event, rows that need one are passed over.
    if (row.event_condition != nullptr && (event == nullptr || !row.event_condition(*event))) continue;
    // Uses the one time taken above, so rows earned together share a stamp.
    import_earned(row.id, now);
    out.push_back(&row);
  }
  return out;
}

std::vector<const Achievement*> Profile::evaluate() { return evaluate_triggered(nullptr); }

std::vector<const Achievement*> Profile::evaluate_event(const ProfileEvent& event) {
  return evaluate_triggered(&event);
}

// Accepts ids outside the table as well; they are recorded as earned even if they grant nothing.
// An id already earned keeps its time, grants nothing again and returns false.
bool Profile::import_earned(std::string_view id, Time time) {
  if (!earned.try_emplace(std::string(id), time).second) return false;
  // An unlock already held keeps its first time.
  for (std::string_view unlock : achievement_unlocks(id)) unlocks.try_emplace(std::string(unlock), time);
  return true;
}

bool Profile::has_earned(std::string_view id) const { return earned.contains(id); }

// The result says whether the earned map changed, so repeating a call with the same flag returns
// false.
bool Profile::set_achievement_earned(std::string_view id, bool earned_flag) {
  if (earned_flag) return import_earned(id, now_seconds());
  const auto it = earned.find(id);
  if (it == earned.end()) return false;
  earned.erase(it);
  return true;
}

bool Profile::toggle_achievement(std::string_view id) {
  // Removing an achievement leaves the unlocks it granted.
  if (set_achievement_earned(id, false)) return true;
  // Reached only when there was nothing to remove, so the id is new here and gets the current
  // time.
  return import_earned(id, now_seconds());
}

}  // namespace qarto::profile
