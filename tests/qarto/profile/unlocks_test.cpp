/*
 * Covers the table of gated ids and the Profile methods that answer from it: access, granting and
 * revoking, the adventure width, and the move of old unlocks out of earned. Access comes either
 * from an entry in unlocks or from being one of the table's modes, and many cases are chosen to
 * keep those two ways apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "qarto/profile/profile.hpp"
#include "qarto/profile/unlocks.hpp"

namespace {

using qarto::profile::Profile;
using qarto::profile::TimeMap;
using qarto::profile::UNLOCKABLES;
using qarto::profile::UnlockKind;

TEST(Unlocks, TableHoldsEveryGatedIdOnce) {
  EXPECT_EQ(UNLOCKABLES.size(), 19u);
  for (std::size_t i = 0; i < UNLOCKABLES.size(); ++i)
    for (std::size_t j = i + 1; j < UNLOCKABLES.size(); ++j) EXPECT_NE(UNLOCKABLES[i].id, UNLOCKABLES[j].id);
  // The fixed positions, here and on the next line, make a reordering of the table fail as well as
  // a change of its size.
  EXPECT_EQ(UNLOCKABLES[15].title, "2\u00d7 width");
  EXPECT_EQ(UNLOCKABLES[6].kind, UnlockKind::Game);
  EXPECT_EQ(static_cast<int>(UnlockKind::Width), 4);
}

TEST(Unlocks, AccessOnTheDefaultProfile) {
  // Nothing is held, so only the modes in the table are open. The "mode." prefix alone is not
  // enough, and ids must match exactly, case and spaces included.
  const Profile p;
  const struct {
    const char* id;
    bool open;
  } cases[] = {
      {"mode.nokia", true},         {"mode.wso", true},           {"mode.chonk", true},
      {"mode.crossing", true},      {"mode.compendium", true},    {"game.ladders", false},
      {"snake.viper", false},       {"snake.classic", false},     {"world.garden-gate", false},
      {"width.2", false},           {"mode.unknown", false},      {"mode.", false},
      {"Mode.nokia", false},        {"mode.nokia ", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.can_access(c.id), c.open) << c.id;
}

TEST(Unlocks, UnlocksOpenTheirContentWhateverTheirId) {
  Profile p;
  EXPECT_TRUE(p.grant("snake.viper"));
  EXPECT_TRUE(p.can_access("snake.viper"));
  const auto first = p.unlocks.at("snake.viper");
  // Moves the time back by 100 so that a second grant that wrote a new time would be noticed even
  // within the same second.
  p.unlocks["snake.viper"] = first - 100;
  EXPECT_FALSE(p.grant("snake.viper"));
  EXPECT_EQ(p.unlocks.at("snake.viper"), first - 100);

  // Ids outside the table, mode ids included, open only when held.
  EXPECT_TRUE(p.grant("mode.secret"));
  EXPECT_TRUE(p.can_access("mode.secret"));

  EXPECT_TRUE(p.revoke("snake.viper"));
  EXPECT_FALSE(p.can_access("snake.viper"));
  EXPECT_FALSE(p.revoke("snake.viper"));
  EXPECT_FALSE(p.revoke("never-held"));
  // A table mode stays open even when revoked.
  EXPECT_FALSE(p.revoke("mode.nokia"));
  EXPECT_TRUE(p.can_access("mode.nokia"));
}

TEST(Unlocks, AdventureWidthIsTheHighestHeld) {
  // The highest width counts without the lower ones: "width.8" alone gives 8. Widths 3 and 10 are
  // not recognised, so holding them leaves the base width of 1.
  const struct {
    std::vector<const char*> held;
    std::uint32_t width;
  } cases[] = {
      {{}, 1},
      {{"width.2"}, 2},
      {{"width.4"}, 4},
      {{"width.2", "width.6"}, 6},
      {{"width.8"}, 8},
      {{"width.2", "width.4", "width.6", "width.8"}, 8},
      {{"width.3", "width.10"}, 1},
  };
  for (const auto& c : cases) {
    Profile p;
    for (const char* id : c.held) p.unlocks[id] = 1;
    EXPECT_EQ(p.adventure_max_width(), c.width) << c.held.size();
  }
}

TEST(Unlocks, LegacyUnlocksMoveOutOfEarned) {
  // In the second case the unlock is already held, so its 200 stays and the older 100 from earned
  // is dropped, unlike in a merge, where the earliest time wins. "world.other" is no gated id and
  // stays in earned.
  const struct {
    TimeMap earned, unlocks, want_earned, want_unlocks;
  } cases[] = {
      {{{"mode.wso", 100}, {"a-dozen-eggs", 50}}, {}, {{"a-dozen-eggs", 50}}, {{"mode.wso", 100}}},
      {{{"mode.wso", 100}, {"a-dozen-eggs", 50}}, {{"mode.wso", 200}}, {{"a-dozen-eggs", 50}}, {{"mode.wso", 200}}},
      {{{"width.8", 1}, {"snake.maggot", 2}, {"world.other", 3}}, {{"x", 9}}, {{"world.other", 3}},
       {{"width.8", 1}, {"snake.maggot", 2}, {"x", 9}}},
  };
  for (const auto& c : cases) {
    Profile p;
    p.earned = c.earned;
    p.unlocks = c.unlocks;
    p.counters.pauses = 4;
    const Profile once = Profile::migrate_legacy_unlocks(p);
    EXPECT_EQ(once.earned, c.want_earned);
    EXPECT_EQ(once.unlocks, c.want_unlocks);
    EXPECT_EQ(once.counters, p.counters);
    // Running it again must change nothing, because profiles already migrated pass through it on
    // later loads.
    EXPECT_EQ(Profile::migrate_legacy_unlocks(once), once);
  }
}

}  // namespace
