/*
 * Checks how a profile turns counters and events into achievements, and achievements into unlocks.
 * A test sets counters directly or through `apply`, runs one of the evaluate calls, and compares
 * the rows returned with the `earned` and `unlocks` maps, which hold a time for each id.
 * Evaluation reads the counters as they stand, so an event has to be applied before it is
 * evaluated. Importing, toggling and setting change the same two maps without looking at the
 * counters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/profile/achievements.hpp"
#include "qarto/profile/event.hpp"
#include "qarto/profile/profile.hpp"

namespace {

using qarto::profile::Achievement;
using qarto::profile::now_seconds;
using qarto::profile::Profile;
using qarto::profile::ProfileEvent;
using qarto::profile::Time;
using qarto::profile::TimeMap;

// Keeps the order of the rows, so comparisons against the result also check the order in which
// achievements are reported.
std::vector<std::string> ids(const std::vector<const Achievement*>& rows) {
  std::vector<std::string> out;
  for (const Achievement* row : rows) out.emplace_back(row->id);
  return out;
}

// Every entry holds one time within [from, to].
void expect_times_between(const TimeMap& map, Time from, Time to) {
  for (const auto& [id, time] : map) {
    EXPECT_GE(time, from) << id;
    EXPECT_LE(time, to) << id;
  }
}

TEST(Achievements, TableRowsAndUnlockLookup) {
  // The row below is picked by position, so inserting a row before it in the table breaks this
  // check.
  EXPECT_EQ(qarto::profile::ACHIEVEMENTS.size(), 7u);
  EXPECT_EQ(qarto::profile::ACHIEVEMENTS[3].description, "Eat a 1\u00d7 sausage snake.");
  for (const Achievement& row : qarto::profile::ACHIEVEMENTS) EXPECT_FALSE(row.hidden) << row.id;
  const struct {
    const char* id;
    std::vector<std::string_view> unlocks;
  } cases[] = {
      {"roll-with-it", {"mode.compendium", "game.ladders"}},
      {"sausage-1", {"width.2", "mode.chonk"}},
      {"park-regular", {"mode.chonk"}},
      {"unknown", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto got = qarto::profile::achievement_unlocks(c.id);
    // Compared as a sequence, so the order of the unlocks counts. An unknown or empty id gives an
    // empty list rather than an error.
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.unlocks) << c.id;
  }
}

TEST(Achievements, CounterAchievementIsEarnedOnceWithItsUnlockAtTheSameTime) {
  Profile p;
  p.counters.eggs_eaten = 13;
  // The clock is read before and after the evaluation, because the exact second it records cannot
  // be known in advance.
  const Time before = now_seconds();
  EXPECT_EQ(ids(p.evaluate()), std::vector<std::string>{"a-dozen-eggs"});
  const Time after = now_seconds();
  ASSERT_TRUE(p.has_earned("a-dozen-eggs"));
  expect_times_between(p.earned, before, after);
  EXPECT_EQ(p.unlocks, (TimeMap{{"mode.crossing", p.earned.at("a-dozen-eggs")}}));
  // The counter still stands at 13, but an achievement already earned is not reported again.
  EXPECT_TRUE(p.evaluate().empty());
  EXPECT_TRUE(p.evaluate_event(ProfileEvent::EggEaten{}).empty());
}

TEST(Achievements, EvaluationFollowsTableOrderAndSharesOneTime) {
  Profile p;
  p.counters.dice_collected = 1;
  p.counters.last_alive_exits = 1;
  p.counters.eggs_eaten = 20;
  // The pause has no bearing on these three achievements; their counters alone earn them. The
  // counters were set in another order than the one expected here, which is the table's.
  EXPECT_EQ(ids(p.evaluate_event(ProfileEvent::Paused{})),
            (std::vector<std::string>{"a-dozen-eggs", "roll-with-it", "last-snake-standing"}));
  const Time t = p.earned.at("a-dozen-eggs");
  EXPECT_EQ(p.earned, (TimeMap{{"a-dozen-eggs", t}, {"roll-with-it", t}, {"last-snake-standing", t}}));
  EXPECT_EQ(p.unlocks,
            (TimeMap{{"mode.crossing", t}, {"mode.compendium", t}, {"game.ladders", t}, {"mode.wso", t}}));
}

TEST(Achievements, SausageRowsNeedTheEventAsWellAsTheCounter) {
  Profile p;
  p.counters.largest_sausage_eaten = 6;
  // A counter of 6 earns nothing by itself, nor with an event of another kind.
  EXPECT_TRUE(p.evaluate().empty());
  EXPECT_TRUE(p.evaluate_event(ProfileEvent::FoodEaten{"x"}).empty());

  // The event's size sets the limit here: with a counter of 6, a sausage of 2 earns the rows for 1
  // and 2 but not the one for 4.
  EXPECT_EQ(ids(p.evaluate_event(ProfileEvent::SausageEaten{2})), (std::vector<std::string>{"sausage-1", "sausage-2"}));
  EXPECT_EQ(p.earned.size(), 2u);
  EXPECT_TRUE(p.has_unlock("width.2"));
  EXPECT_TRUE(p.has_unlock("mode.chonk"));
  EXPECT_TRUE(p.has_unlock("width.4"));
  EXPECT_EQ(p.unlocks.size(), 3u);

  // The counter must hold too: a big event on a small counter earns only what the counter allows.
  Profile small;
  small.counters.largest_sausage_eaten = 1;
  EXPECT_EQ(ids(small.evaluate_event(ProfileEvent::SausageEaten{6})), std::vector<std::string>{"sausage-1"});
}

TEST(Achievements, ApplyThenEvaluateAsTheShellDoes) {
  Profile p;
  const ProfileEvent event = ProfileEvent::SausageEaten{4};
  // Has to come first: `apply` raises the largest-sausage counter, without which the evaluation
  // below would earn no sausage row.
  EXPECT_TRUE(p.apply(event));
  EXPECT_EQ(ids(p.evaluate_triggered(&event)), (std::vector<std::string>{"sausage-1", "sausage-2", "sausage-4"}));
  EXPECT_EQ(p.adventure_max_width(), 6u);
}

TEST(Achievements, ImportRecordsAnyIdAndKeepsExistingTimes) {
  Profile p;
  EXPECT_TRUE(p.import_earned("park-regular", 40));
  EXPECT_EQ(p.earned, (TimeMap{{"park-regular", 40}}));
  EXPECT_EQ(p.unlocks, (TimeMap{{"mode.chonk", 40}}));

  // An unlock already held keeps its time; an id earned already keeps its later time.
  EXPECT_TRUE(p.import_earned("sausage-1", 90));
  // "sausage-1" brings both unlocks, but "mode.chonk" is already held from "park-regular" and
  // stays at 40; only "width.2" gets the new time 90.
  EXPECT_EQ(p.unlocks, (TimeMap{{"mode.chonk", 40}, {"width.2", 90}}));
  EXPECT_FALSE(p.import_earned("sausage-1", 10));
  EXPECT_EQ(p.earned.at("sausage-1"), 90u);

  EXPECT_TRUE(p.import_earned("from-elsewhere", 5));
  // An id outside the table is recorded as earned but adds no unlock, so the two from before
  // remain.
  EXPECT_EQ(p.unlocks.size(), 2u);
}

TEST(Achievements, ToggleAndSetEarnedNeverTakeBackUnlocks) {
  Profile p;
  EXPECT_TRUE(p.toggle_achievement("sausage-1"));
  EXPECT_TRUE(p.has_earned("sausage-1"));
  EXPECT_TRUE(p.has_unlock("width.2"));
  EXPECT_TRUE(p.has_unlock("mode.chonk"));
  EXPECT_TRUE(p.toggle_achievement("sausage-1"));
  EXPECT_FALSE(p.has_earned("sausage-1"));
  EXPECT_TRUE(p.has_unlock("width.2"));
  EXPECT_TRUE(p.has_unlock("mode.chonk"));

  // The result tells whether anything changed, not whether the call succeeded: taking away what
  // was never earned gives false.
  EXPECT_FALSE(p.set_achievement_earned("roll-with-it", false));
  EXPECT_TRUE(p.set_achievement_earned("roll-with-it", true));
  EXPECT_FALSE(p.set_achievement_earned("roll-with-it", true));
  EXPECT_TRUE(p.set_achievement_earned("roll-with-it", false));
  EXPECT_TRUE(p.earned.empty());

  // A removed achievement whose condition still holds comes back at the next evaluation.
  p.counters.dice_collected = 2;
  // The id is reported anew although its unlocks were never lost, because evaluation looks at
  // `earned` and the counter.
  EXPECT_EQ(ids(p.evaluate()), std::vector<std::string>{"roll-with-it"});
}

}  // namespace
