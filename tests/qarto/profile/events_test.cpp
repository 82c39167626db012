/*
 * Runs single events through Profile::apply and checks both the resulting counters and the
 * returned flag. Most of it is one table of before, event and after, with the records and the full
 * counters tested at their edges. The second test covers the world unlock, which writes to unlocks
 * instead of counters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "qarto/profile/event.hpp"
#include "qarto/profile/profile.hpp"

namespace {

using qarto::profile::Counters;
using qarto::profile::Profile;
using qarto::profile::ProfileEvent;
using E = ProfileEvent;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
const std::string drumstick = "\xF0\x9F\x8D\x97";
const std::string die = "\xF0\x9F\x8E\xB2";
const std::string egg = "\xF0\x9F\xA5\x9A";

// Each case starts from `before`, applies one event and expects `after` and
// the returned flag.
struct Case {
  const char* name;
  Counters before;
  ProfileEvent event;
  Counters after;
  // What apply must return: whether the profile changed, not whether the event was understood. A
  // score of 0 gives false.
  bool changed;
};

// field is a pointer to a member of Counters. c is taken by value, so a caller's counters are not
// touched, and without a third argument the result is all defaults except for the one field.
Counters with(auto field, auto value, Counters c = {}) {
  c.*field = value;
  return c;
}

TEST(ProfileEvents, EachEventChangesItsCounters) {
  Counters food_and_drumstick = with(&Counters::total_food, 1u);
  food_and_drumstick.total_drumsticks = 1;
  Counters food_and_die = with(&Counters::total_food, 1u);
  food_and_die.dice_collected = 1;
  // Expected both for the egg glyph eaten as food and for EggEaten: either way the food count and
  // the egg count go up by one.
  Counters food_and_egg = with(&Counters::total_food, 1u);
  food_and_egg.eggs_eaten = 1;
  // With the food count at its maximum, eating an egg still raises eggs_eaten, so the flag stays
  // true. Plain food then has nothing left to raise and gives false.
  Counters full_food = with(&Counters::total_food, max_u64);
  Counters full_food_one_egg = full_food;
  full_food_one_egg.eggs_eaten = 1;
  Counters zap_death = with(&Counters::deaths_total, 1u);
  zap_death.deaths_by_cause.zap = 1;
  Counters crush_death = with(&Counters::deaths_total, 1u);
  crush_death.deaths_by_cause.crush = 1;
  Counters crash_death = with(&Counters::deaths_total, 1u);
  crash_death.deaths_by_cause.crash = 1;
  // The same rule for deaths: a full total does not stop the count by cause.
  Counters full_deaths = with(&Counters::deaths_total, max_u64);
  Counters full_deaths_one_zap = full_deaths;
  full_deaths_one_zap.deaths_by_cause.zap = 1;

  // Glyphs and causes are matched as whole strings: an egg with extra bytes is plain food, and
  // "Zap" or an empty cause counts as a crash. Sums stop at the maximum instead of wrapping: max -
  // 5 plus 7 gives max and true, a further 7 gives false. Length and sausage are records, replaced
  // only by a greater value, and a negative score is ignored rather than subtracted.
  const Case cases[] = {
      {"food", {}, E::FoodEaten{"x"}, with(&Counters::total_food, 1u), true},
      {"drumstick", {}, E::FoodEaten{drumstick}, food_and_drumstick, true},
      {"die", {}, E::FoodEaten{die}, food_and_die, true},
      {"egg glyph", {}, E::FoodEaten{egg}, food_and_egg, true},
      {"egg glyph with variation selector", {}, E::FoodEaten{egg + "\xEF\xB8\x8F"},
       with(&Counters::total_food, 1u), true},
      {"egg", {}, E::EggEaten{}, food_and_egg, true},
      {"egg with food full", full_food, E::EggEaten{}, full_food_one_egg, true},
      {"egg glyph with food full", full_food, E::FoodEaten{egg}, full_food_one_egg, true},
      {"food full", full_food, E::FoodEaten{"x"}, full_food, false},
      {"score", {}, E::ScoreGained{7}, with(&Counters::total_score, 7u), true},
      {"score zero", {}, E::ScoreGained{0}, {}, false},
      {"score negative", with(&Counters::total_score, 3u), E::ScoreGained{-5}, with(&Counters::total_score, 3u),
       false},
      {"score saturates", with(&Counters::total_score, max_u64 - 5), E::ScoreGained{7},
       with(&Counters::total_score, max_u64), true},
      {"score full", with(&Counters::total_score, max_u64), E::ScoreGained{7}, with(&Counters::total_score, max_u64),
       false},
      {"length same", with(&Counters::max_length, 4), E::LengthReached{4}, with(&Counters::max_length, 4), false},
      {"length one more", with(&Counters::max_length, 4), E::LengthReached{5}, with(&Counters::max_length, 5), true},
      {"length negative", {}, E::LengthReached{-3}, {}, false},
      {"sausage", with(&Counters::largest_sausage_eaten, 2), E::SausageEaten{4},
       with(&Counters::largest_sausage_eaten, 4), true},
      {"sausage smaller", with(&Counters::largest_sausage_eaten, 2), E::SausageEaten{1},
       with(&Counters::largest_sausage_eaten, 2), false},
      {"last alive", {}, E::LastAliveExit{}, with(&Counters::last_alive_exits, 1u), true},
      {"run", {}, E::RunPlayed{}, with(&Counters::runs_played, 1u), true},
      {"zap", {}, E::Died{"zap"}, zap_death, true},
      {"crush", {}, E::Died{"crush"}, crush_death, true},
      {"Zap in other case", {}, E::Died{"Zap"}, crash_death, true},
      {"empty cause", {}, E::Died{""}, crash_death, true},
      {"zap with deaths full", full_deaths, E::Died{"zap"}, full_deaths_one_zap, true},
      {"round won", {}, E::RoundWon{}, with(&Counters::rounds_won, 1u), true},
      {"paused", {}, E::Paused{}, with(&Counters::pauses, 1u), true},
      {"paused full", with(&Counters::pauses, max_u64), E::Paused{}, with(&Counters::pauses, max_u64), false},
      {"attract loop", {}, E::AttractLoopWatched{}, with(&Counters::attract_loops_watched, 1u), true},
  };
  for (const Case& c : cases) {
    Profile p;
    p.counters = c.before;
    EXPECT_EQ(p.apply(c.event), c.changed) << c.name;
    // Comparing the whole struct also catches an event that moves a counter it should leave alone.
    EXPECT_EQ(p.counters, c.after) << c.name;
    EXPECT_TRUE(p.unlocks.empty()) << c.name;
  }
}

TEST(ProfileEvents, WorldUnlockGrantsOnlyTheGardenGate) {
  Profile p;
  // Read before the event, so the stored time can be equal or later but not earlier.
  const auto before = qarto::profile::now_seconds();
  EXPECT_TRUE(p.apply(E::WorldUnlock{"world.garden-gate"}));
  ASSERT_TRUE(p.unlocks.contains("world.garden-gate"));
  EXPECT_GE(p.unlocks.at("world.garden-gate"), before);
  // The id is already held, so the second event changes nothing.
  EXPECT_FALSE(p.apply(E::WorldUnlock{"world.garden-gate"}));

  Profile other;
  // Near misses in case and spacing must fail, and so must "snake.viper", which Profile::grant
  // accepts but this event does not.
  for (const char* id : {"world.other", "snake.viper", "World.garden-gate", " world.garden-gate"})
    EXPECT_FALSE(other.apply(E::WorldUnlock{id})) << id;
  EXPECT_EQ(other, Profile{});
}

}  // namespace
