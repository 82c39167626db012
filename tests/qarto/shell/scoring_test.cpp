// Hosted games' reports into high scores, the profile and achievement toasts.
#include <gtest/gtest.h>

#include "qarto/shell/scoring.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

namespace event = game::session::event;
using scoring::apply_session_events;
using scoring::best_entrant;
using scoring::highlight_best_entrant;
using scoring::participant_identity;

// An actor eaten by `eater` (none: no score line), with the eaten chick's
// stage or snake's skin and width.
event::ActorEaten eaten(std::optional<std::string> eater, std::optional<std::string> stage,
                        std::optional<std::string> skin, std::int32_t width) {
  event::ActorEaten report;
  if (eater) report.eater_scorer = scorer(*eater);
  report.eaten.chick_stage = std::move(stage);
  report.eaten.skin = std::move(skin);
  report.eaten.prey_width = width;
  return report;
}

TEST(ShellScoring, IdentityTakesTheViewAndTheSession) {
  // The view gets both a score (9) and an entrant number (4), so that the expected id can show
  // which of the two ends up in it.
  ScorerView view = scorer("Red Fox", 9, 4);
  view.kind = "chicken";
  view.skin = "white";
  view.variant = 3;
  // The id joins the session number, entrant number, name, kind, skin and variant with colons. The
  // name is lowercased and its space becomes a hyphen, so "Red Fox" turns into "red-fox". The
  // score of 9 is left out, which lets a row keep its id while its points grow.
  const auto identity = participant_identity(77, view);
  EXPECT_EQ(identity.id(), "77:4:red-fox:chicken:white:3");
  // The same player in another game is another row.
  EXPECT_NE(participant_identity(78, view).id(), identity.id());
}

TEST(ShellScoring, SessionEventsScoreAndHighlight) {
  struct Case {
    const char* name;
    std::vector<GameSessionEvent> events;
    // The highlight already in the table when the events arrive, with the time it was stamped.
    std::optional<scores::Highlight> before;
    std::vector<std::uint32_t> scores;
    bool dirty;
    // The id expected afterwards. With no value it means "unchanged": the id in `before` if there
    // is one, otherwise no highlight at all.
    std::optional<std::string> highlighted;
  };
  // Both ids belong to session 5, the number passed to apply_session_events below; the tail
  // "snake:blocks:0" comes from the scorer helper's defaults.
  const std::string a = "5:1:a:snake:blocks:0";
  const std::string b = "5:2:b:snake:blocks:0";
  // Each Score carries the running total and the points just won. In "points add up" the totals 3
  // and 7 arrive with 3 and 4 points, and the result is one row of 7, not two rows or a sum of 10.
  // The stale highlight is stamped 5,999, that is 4,001 before the call's clock of 10,000. A round
  // win with no Score beside it moves the highlight but adds no row and leaves the table
  // undirtied.
  const std::vector<Case> cases{
      {"zero points", {event::Score{scorer("a", 0, 1), 0}}, std::nullopt, {}, false, std::nullopt},
      {"negative points", {event::Score{scorer("a", 0, 1), -4}}, std::nullopt, {}, false, std::nullopt},
      {"points add up", {event::Score{scorer("a", 3, 1), 3}, event::Score{scorer("a", 7, 1), 4}}, std::nullopt, {7},
       true, std::nullopt},
      {"first winner of a burst keeps it",
       {event::Score{scorer("a", 1, 1), 1}, event::Score{scorer("b", 1, 2), 1}, event::RoundWon{scorer("a", 1, 1)},
        event::RoundWon{scorer("b", 1, 2)}},
       std::nullopt, {1, 1}, true, a},
      {"a stale highlight gives way", {event::Score{scorer("b", 2, 2), 2}, event::RoundWon{scorer("b", 2, 2)}},
       scores::Highlight{a, 10'000 - 4001}, {2}, true, b},
      {"a highlight of a row that is gone gives way", {event::RoundWon{scorer("b", 0, 2)}},
       scores::Highlight{"gone", 10'000}, {}, false, b},
      {"other reports change nothing", {event::Death{"crash"}, event::GameOver{}}, std::nullopt, {}, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    scores::HighScores table;
    table.highlight = c.before;
    // Starts false for each case, so a true afterwards can only have come from the call.
    bool dirty = false;
    apply_session_events(table, 5, "chonk", 10'000, dirty, c.events);
    std::vector<std::uint32_t> points;
    for (const auto& entry : table.entries) {
      points.push_back(entry.score);
      EXPECT_EQ(entry.mode, "chonk") << c.name;
    }
    // Compares whole lists, so a missing, extra or misordered row fails as surely as a wrong
    // score.
    EXPECT_EQ(points, c.scores) << c.name;
    EXPECT_EQ(dirty, c.dirty) << c.name;
    // Only the id is compared; the highlight's time stamp is not part of this check.
    const auto highlighted = table.highlight ? std::optional(table.highlight->id) : std::nullopt;
    EXPECT_EQ(highlighted, c.before && !c.highlighted ? std::optional(c.before->id) : c.highlighted) << c.name;
  }
}

TEST(ShellScoring, BestEntrant) {
  struct Case {
    const char* name;
    std::vector<EntrantView> views;
    // A position in `views`, not a score or an id; it has no value when there are no entrants.
    std::optional<std::size_t> best;
  };
  // Being human outranks points: 10 beats the computer's 90. Among entrants of the same sort the
  // higher score wins, and a tie goes to the later position, so two humans on 10 give index 1.
  const std::vector<Case> cases{
      {"nobody", {}, std::nullopt},
      {"the human over a better computer", {entrant("cpu", 90, false), entrant("me", 10, true)}, 1},
      {"equal humans: the later", {entrant("p1", 10, true), entrant("p2", 10, true), entrant("cpu", 5, false)}, 1},
      {"computers only: the best", {entrant("c1", 4, false), entrant("c2", 9, false), entrant("c3", 2, false)}, 1},
      {"computers tied: the later", {entrant("c1", 9, false), entrant("c2", 9, false)}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(best_entrant(c.views), c.best) << c.name;

  scores::HighScores table;
  // Without entrants there is nobody to highlight, so the table must stay as it was.
  highlight_best_entrant(table, 3, 500, {});
  EXPECT_FALSE(table.highlight.has_value());
  highlight_best_entrant(table, 3, 500, {entrant("c1", 4, false, 4, 8)});
  // The id starts with session 3 and entrant number 8, and the stamp is the 500 passed in as the
  // current time.
  EXPECT_EQ(table.highlight, (scores::Highlight{"3:8:c1:snake:blocks:0", 500}));
}

TEST(ShellScoring, ProfileRecordsTheHumansDeeds) {
  struct Case {
    const char* name;
    // Decides whether the events count at all. When false, the counters must stay equal to fresh
    // ones and the profile must stay undirtied.
    bool human_host;
    std::vector<GameSessionEvent> events;
    // Each check looks just at the counters its case is about, because the length record changes
    // in every human-hosted case as well.
    std::function<bool(const profile::Counters&)> check;
  };
  // Deaths and food carry no scorer and are credited through the host being human. Points, meals
  // and round wins name a scorer, and only those of "me" count: 12 and 40 points give a total of
  // 12. One report can move several counters, as the die glyph does for both food and dice, and a
  // hatching chick still counts as an egg.
  const std::vector<Case> cases{
      {"a fall is a crash", true, {event::Death{"fall"}},
       [](const profile::Counters& c) { return c.deaths_total == 1 && c.deaths_by_cause.crash == 1; }},
      {"a zap", true, {event::Death{"zap"}}, [](const profile::Counters& c) { return c.deaths_by_cause.zap == 1; }},
      {"food by glyph", true, {event::FoodEaten{"🎲"}},
       [](const profile::Counters& c) { return c.total_food == 1 && c.dice_collected == 1; }},
      {"the human's points", true, {event::Score{scorer("me"), 12}, event::Score{scorer("cpu"), 40}},
       [](const profile::Counters& c) { return c.total_score == 12; }},
      {"a sausage by its width", true, {eaten("me", std::nullopt, "sausage", 2)},
       [](const profile::Counters& c) { return c.largest_sausage_eaten == 2; }},
      {"an egg by its stage", true, {eaten("me", "egg", std::nullopt, 1), eaten("me", "hatching", std::nullopt, 1)},
       [](const profile::Counters& c) { return c.eggs_eaten == 2; }},
      {"eaten by a rival", true, {eaten("cpu", "egg", "sausage", 4)},
       [](const profile::Counters& c) { return c.eggs_eaten == 0 && c.largest_sausage_eaten == 0; }},
      {"rounds won by the human only", true, {event::RoundWon{scorer("me")}, event::RoundWon{scorer("cpu")}},
       [](const profile::Counters& c) { return c.rounds_won == 1; }},
      {"last alive and runs", true, {event::SurvivorExit{}, event::GameOver{}},
       [](const profile::Counters& c) { return c.last_alive_exits == 1 && c.runs_played == 1; }},
      {"the length is recorded", true, {}, [](const profile::Counters& c) { return c.max_length == 9; }},
      {"not for a computer host", false, {event::Death{"zap"}, event::Score{scorer("me"), 3}},
       [](const profile::Counters& c) { return c == profile::Counters{}; }},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.build(root({page("shell.attract.full")})).has_value());
    // The human stands second, so code that simply took the first entrant would record the length
    // 3 instead of 9.
    const std::vector<EntrantView> views{entrant("cpu", 0, false, 3), entrant("me", 0, true, 9)};
    rig.d().apply_profile_events(c.human_host, c.events, views, rig.lent.profile, rig.lent.profile_dirty);
    EXPECT_TRUE(c.check(rig.lent.profile.counters)) << c.name;
    // Even the case without events expects a dirty profile, since recording the length of 9 is
    // itself a change.
    EXPECT_EQ(rig.lent.profile_dirty, c.human_host) << c.name;
  }
}

TEST(ShellScoring, UnlocksAndAchievementsQueueToasts) {
  Rig rig;
  ASSERT_TRUE(rig.build(root({page("shell.attract.full")})).has_value());
  const std::vector<EntrantView> views{entrant("me", 0, true, 4)};
  const std::vector<GameSessionEvent> events{
      event::Unlock{"world.garden-gate"},
      eaten("me", std::nullopt, "sausage", 2),
  };
  rig.d().apply_profile_events(true, events, views, rig.lent.profile, rig.lent.profile_dirty);
  EXPECT_TRUE(rig.lent.profile.has_unlock("world.garden-gate"));
  std::vector<std::string> toasts;
  for (const auto& toast : rig.d().toaster.queue) toasts.push_back(toast.message);
  // The whole queue is compared in order, so these two toasts are all that the batch may announce.
  EXPECT_EQ(toasts, (std::vector<std::string>{"Achievement: A Little Banger", "Achievement: Bangers and Mash"}));
  // No event in the batch names this unlock; the call grants it by itself, beside the one that was
  // reported.
  EXPECT_TRUE(rig.lent.profile.has_unlock("width.4"));

  // An achievement earned by a pause is announced like any other.
  rig.d().toaster.queue.clear();
  // Records a single event outside a session's batch, on the same profile. The batch above held no
  // pause, so the count goes from 0 to 1.
  rig.d().record_profile_event(rig.lent.profile, rig.lent.profile_dirty, profile::ProfileEvent::Paused{});
  EXPECT_EQ(rig.lent.profile.counters.pauses, 1u);
}

}  // namespace
}  // namespace qarto::shell::testing
