/*
 * Checks how two versions of one profile become one. merge joins two copies with no common past to
 * compare, by maxima, earliest times and unions. apply_changes also gets the state both games
 * started from, and so can tell a removal from an addition. The fresh start tests belong here
 * because a wipe has to hold against copies that still carry the old progress.
 */
#include <gtest/gtest.h>

#include <limits>

#include "qarto/profile/profile.hpp"

namespace {

using qarto::profile::BackendLedger;
using qarto::profile::Profile;
using qarto::profile::TimeMap;

// into is a copy and plays the part of "ours", so the arguments given by the caller stay as they
// were and can be merged again the other way round.
Profile merged(Profile into, const Profile& other) {
  into.merge(other);
  return into;
}

// Two copies of one player's progress that each have something the other lacks.
Profile left() {
  Profile p;
  p.version = 0;
  p.sync_epoch = 2;
  p.earned = {{"roll-with-it", 300}, {"sausage-1", 10}};
  p.unlocks = {{"width.2", 10}, {"game.ladders", 400}};
  p.counters.total_food = 10;
  // Each side has one negative record, -1 here and -2 for the sausage on the right, so a merge
  // that kept always the same side would fail.
  p.counters.max_length = -1;
  p.counters.largest_sausage_eaten = 3;
  p.counters.deaths_by_cause.crash = 7;
  p.backends["A"] = {{"roll-with-it"}, {"x"}};
  p.backends["only-left"] = {{"a"}, {}};
  return p;
}
Profile right() {
  Profile p;
  p.version = 0;
  p.sync_epoch = 5;
  p.earned = {{"roll-with-it", 500}, {"a-dozen-eggs", 20}};
  p.unlocks = {{"game.ladders", 100}};
  p.counters.total_food = 25;
  p.counters.max_length = 3;
  p.counters.largest_sausage_eaten = -2;
  p.counters.deaths_by_cause.zap = 1;
  p.backends["A"] = {{"a-dozen-eggs"}, {"y"}};
  p.backends["B"] = {{}, {"z"}};
  return p;
}

TEST(ProfileMerge, KeepsMaximaAndEarliestTimesInEitherOrder) {
  // Greatest, earliest and union do not depend on the order. Only the ladders tie rule does, and
  // both sides have default ladders here.
  const Profile ab = merged(left(), right());
  const Profile ba = merged(right(), left());
  EXPECT_EQ(ab, ba);

  // Both sides have version 0, so the result shows the lower bound of 1.
  EXPECT_EQ(ab.version, 1u);
  EXPECT_EQ(ab.sync_epoch, 5u);
  EXPECT_EQ(ab.earned, (TimeMap{{"a-dozen-eggs", 20}, {"roll-with-it", 300}, {"sausage-1", 10}}));
  EXPECT_EQ(ab.unlocks, (TimeMap{{"game.ladders", 100}, {"width.2", 10}}));
  EXPECT_EQ(ab.counters.total_food, 25u);
  EXPECT_EQ(ab.counters.max_length, 3);
  EXPECT_EQ(ab.counters.largest_sausage_eaten, 3);
  EXPECT_EQ(ab.counters.deaths_by_cause.crash, 7u);
  EXPECT_EQ(ab.counters.deaths_by_cause.zap, 1u);
  // Acked ids and tombstones are united separately, each with its own kind.
  EXPECT_EQ(ab.backends.at("A"), (BackendLedger{{"a-dozen-eggs", "roll-with-it"}, {"x", "y"}}));
  EXPECT_EQ(ab.backends.at("B"), (BackendLedger{{}, {"z"}}));
  EXPECT_EQ(ab.backends.at("only-left"), (BackendLedger{{"a"}, {}}));
  // Merged counters earn nothing until the next evaluation.
  EXPECT_FALSE(ab.earned.contains("last-snake-standing"));
}

TEST(ProfileMerge, VersionIsTheGreaterAndNeverZero) {
  const struct {
    std::uint32_t a, b, want;
  } cases[] = {{0, 0, 1}, {0, 3, 3}, {7, 2, 7}, {4294967295u, 1, 4294967295u}};
  for (const auto& c : cases) {
    Profile a, b;
    a.version = c.a;
    b.version = c.b;
    EXPECT_EQ(merged(a, b).version, c.want) << c.a << " " << c.b;
  }
}

TEST(ProfileMerge, LaterLaddersGameWinsAndTiesKeepOurs) {
  Profile ours;
  ours.ladders.updated_at = 50;
  ours.ladders.player_square = 3;
  Profile theirs;
  theirs.ladders.updated_at = 50;
  theirs.ladders.token = std::string("t");
  theirs.ladders.player_square = 9;
  theirs.ladders.opponents = {{"o", 4}};
  theirs.ladders.board_bonuses = {{2, "b"}};
  // The ladders state is taken whole and not field by field: on equal times none of their token,
  // opponents or bonuses may get into ours.
  EXPECT_EQ(merged(ours, theirs).ladders, ours.ladders);
  theirs.ladders.updated_at = 51;
  EXPECT_EQ(merged(ours, theirs).ladders, theirs.ladders);
  // The later game also wins when it is the one merged into.
  EXPECT_EQ(merged(theirs, ours).ladders, theirs.ladders);
}

TEST(ProfileMerge, OtherProfileHasItsLegacyUnlocksMigrated) {
  Profile ours;
  ours.unlocks = {{"width.4", 90}};
  Profile theirs;
  // "width.4" still sits in earned here. It has to move to unlocks before the times are compared,
  // or our 90 would stay instead of the earlier 40.
  theirs.earned = {{"width.4", 40}, {"sausage-2", 41}};
  const Profile p = merged(ours, theirs);
  EXPECT_EQ(p.earned, (TimeMap{{"sausage-2", 41}}));
  EXPECT_EQ(p.unlocks, (TimeMap{{"width.4", 40}}));
}

TEST(ProfileMerge, TimestampsKeepTheEarliest) {
  TimeMap target{{"a", 5}, {"b", 1}, {"only-target", 9}};
  // "c" arrives with time 0 and is kept as 0: zero is an ordinary time, not a mark for absent.
  qarto::profile::merge_timestamps(target, {{"a", 3}, {"b", 4}, {"c", 0}});
  EXPECT_EQ(target, (TimeMap{{"a", 3}, {"b", 1}, {"c", 0}, {"only-target", 9}}));
}

TEST(ProfileFreshStart, WipesProgressAndRetiresWhatBackendsKnow) {
  Profile p = left();
  p.version = 9;
  p.sync_epoch = 3;
  p.ladders.updated_at = 8;
  p.ladders.opponents = {{"o", 1}};
  p.backends = {{"A", {{"a-dozen-eggs"}, {"old"}}}};
  // For backend A the acked id, the old tombstone and the id passed in all end up as tombstones,
  // and acked is left empty. B was unknown to the profile and gets an entry of its own. The
  // version goes back to its default, while the epoch moves on from 3 to 4.
  p.fresh_start({{"B", {"sausage-1"}}, {"A", {"roll-with-it"}}});

  Profile want;
  want.sync_epoch = 4;
  want.backends = {{"A", {{}, {"a-dozen-eggs", "old", "roll-with-it"}}}, {"B", {{}, {"sausage-1"}}}};
  EXPECT_EQ(p, want);
}

// Wrapping to 0 would make the newest wipe look oldest, since merging keeps the greater epoch.
TEST(ProfileFreshStart, EpochSaturates) {
  Profile p;
  p.sync_epoch = std::numeric_limits<std::uint64_t>::max();
  p.fresh_start({});
  EXPECT_EQ(p.sync_epoch, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(p.backends.empty());
}

// A save lays this game's profile over the one on disk: what the other game
// added since stays, what this game took back stays gone.
TEST(ProfileSaves, ChangesOfBothGamesMeetAndWhatOneTookBackStaysGone) {
  Profile seen;  // as both games loaded it
  seen.earned = {{"sausage-1", 10}, {"roll-with-it", 20}};
  seen.unlocks = {{"width.2", 10}, {"game.ladders", 15}};
  seen.counters.total_food = 5;
  Profile stored = seen;  // the other game's saves since
  stored.earned["a-dozen-eggs"] = 30;
  stored.counters.total_food = 9;
  stored.backends["A"] = {{"a-dozen-eggs"}, {}};
  Profile mine = seen;  // this game's copy
  mine.earned.erase("roll-with-it");
  mine.unlocks.erase("game.ladders");
  mine.unlocks["width.4"] = 40;
  mine.counters.total_food = 7;
  mine.counters.pauses = 2;
  mine.ladders.updated_at = 60;
  mine.ladders.player_square = 4;

  // "roll-with-it" is in seen and stored but not in mine, so this game took it back and it goes.
  // "a-dozen-eggs" is in stored only, so the other game added it and it stays. Without seen the
  // two could not be told apart.
  const Profile out = qarto::profile::apply_changes(seen, mine, stored);
  EXPECT_EQ(out.earned, (TimeMap{{"a-dozen-eggs", 30}, {"sausage-1", 10}}));
  EXPECT_EQ(out.unlocks, (TimeMap{{"width.2", 10}, {"width.4", 40}}));
  // The greater of 7 and 9, not the sum of what both games added to the starting 5.
  EXPECT_EQ(out.counters.total_food, 9u) << "counters keep the greater, as merging does";
  EXPECT_EQ(out.counters.pauses, 2u);
  EXPECT_EQ(out.ladders, mine.ladders);
  EXPECT_EQ(out.backends.at("A"), (BackendLedger{{"a-dozen-eggs"}, {}}));
}

TEST(ProfileSaves, AFreshStartSinceTheLastSaveWipesTheStoredProgressToo) {
  Profile seen = left();
  Profile stored = right();
  Profile mine = seen;
  // Raises the epoch of mine from 2 to 3, while seen stays at 2.
  mine.fresh_start({});
  mine.earned["sausage-1"] = 99;  // earned again after the fresh start
  const Profile out = qarto::profile::apply_changes(seen, mine, stored);
  EXPECT_EQ(out.earned, (TimeMap{{"sausage-1", 99}}));
  EXPECT_TRUE(out.unlocks.empty());
  EXPECT_EQ(out.counters, qarto::profile::Counters{});
  // One above the stored epoch 5, not the 3 of this game's copy, so the wipe also outranks what
  // was on disk.
  EXPECT_EQ(out.sync_epoch, 6u);
  // The ids that the stored copy had acked or retired join those from this game as tombstones.
  EXPECT_EQ(out.backends.at("A"), (BackendLedger{{}, {"a-dozen-eggs", "roll-with-it", "x", "y"}}));
}

TEST(ProfileLadders, TouchStampsOnlyTheTime) {
  Profile p;
  p.ladders.player_square = 5;
  const auto before = qarto::profile::now_seconds();
  p.touch_ladders();
  EXPECT_GE(p.ladders.updated_at, before);
  EXPECT_LE(p.ladders.updated_at, qarto::profile::now_seconds());
  EXPECT_EQ(p.ladders.player_square, 5u);
}

}  // namespace
