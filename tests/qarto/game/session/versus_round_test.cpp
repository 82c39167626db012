// Versus rounds over whole sessions: chonk's fat start, a computer-only round
// won and the next one started with the winner kept, deaths still playing,
// a double death, chonk and winner-stays-on with a human.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "tests/qarto/game/session/rules_fixture.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using fixture::snake_slots;

class VersusRounds : public fixture::SessionRules {
 protected:
  static std::int32_t length_of(const GameSession& s, const EntrantState& e) {
    return s.scene.node(*e.node)->attr_int(sim::attr_snake_length(), 0);
  }
  static std::int32_t width_of(const GameSession& s, const EntrantState& e) {
    return sim::snake_width(*s.scene.node(*e.node));
  }
  static bool is_respawn(const GameSessionEvent& e) { return std::holds_alternative<event::EntrantRespawned>(e); }
};

TEST_F(VersusRounds, ChonkRoundOfFourComputerSnakes) {
  GameSession s = build(snake_slots(4), fixture::session_file("chonk"));
  ASSERT_EQ(s.entrants.size(), 4u);
  for (const EntrantState& e : s.entrants) {
    EXPECT_EQ(length_of(s, e), 15);
    EXPECT_EQ(width_of(s, e), 2);
  }
  const NodeId survivor = *s.entrants[2].node;
  for (std::size_t i : {3u, 0u, 1u}) kill(s, *s.entrants[i].node);

  const std::vector<GameSessionEvent> events = handle(s);
  const ScorerView winner = s.scorers[s.entrants[2].scorer].view();
  EXPECT_EQ(winner.score, 10);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], GameSessionEvent(event::Score{winner, 10}));
  EXPECT_EQ(events[1], GameSessionEvent(event::ScorerUpdated{winner}));
  EXPECT_EQ(events[2], GameSessionEvent(event::RoundWon{winner}));
  // The dead were queued in entrant order and placed again on the freed
  // slots, the first queued on the lowest slot.
  const std::vector<std::size_t> order = {0, 1, 3};
  for (std::size_t k = 0; k < 3; ++k) {
    const EntrantState& e = s.entrants[order[k]];
    EXPECT_EQ(events[3 + k], GameSessionEvent(event::EntrantRespawned{e.view(s.scorers[e.scorer])})) << k;
    EXPECT_EQ(e.spawn_slot, order[k]) << k;
    EXPECT_EQ(length_of(s, e), 15) << k;
    EXPECT_EQ(width_of(s, e), 2) << k;
  }
  EXPECT_EQ(s.entrants[2].node, survivor);
  EXPECT_EQ(length_of(s, s.entrants[2]), 15);
  EXPECT_EQ(width_of(s, s.entrants[2]), 2);
  EXPECT_TRUE(s.free_entrants.empty());
  EXPECT_TRUE(s.free_slots.empty());
  EXPECT_EQ(s.phase, SessionPhase::Running);
  EXPECT_FALSE(s.round_winner.has_value());
}

TEST_F(VersusRounds, ComputerOnlyRoundKeepsTheWinnerAndTheQueueRefillsTheSlots) {
  GameSession s = build(snake_slots(4), fixture::session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers));
  ASSERT_EQ(s.entrants.size(), 9u);
  ASSERT_EQ(s.free_entrants, (std::deque<std::size_t>{4, 5, 6, 7, 8}));
  const NodeId survivor = *s.entrants[1].node;
  for (std::size_t i : {0u, 2u, 3u}) kill(s, *s.entrants[i].node);

  const std::vector<GameSessionEvent> events = handle(s);
  EXPECT_EQ(std::get<event::RoundWon>(events[2]).winner.id, s.scorers[s.entrants[1].scorer].id);
  EXPECT_EQ(s.entrants[1].node, survivor);
  // Waiting snakes 4, 5 and 6 take the freed slots 0, 2 and 3; the dead queue behind 7 and 8.
  EXPECT_EQ(std::ranges::count_if(events, is_respawn), 3);
  EXPECT_EQ(s.entrants[4].spawn_slot, 0u);
  EXPECT_EQ(s.entrants[5].spawn_slot, 2u);
  EXPECT_EQ(s.entrants[6].spawn_slot, 3u);
  EXPECT_EQ(s.free_entrants, (std::deque<std::size_t>{7, 8, 0, 2, 3}));
  EXPECT_TRUE(s.round_resolved);

  // Next tick: four alive again, the round reopens; the winner was paid once.
  EXPECT_TRUE(handle(s).empty());
  EXPECT_FALSE(s.round_resolved);
  EXPECT_EQ(s.scorers[s.entrants[1].scorer].score, 10);
}

// An entrant that cannot be placed (here its template names a type nobody
// registered) ends the refill with its error; it and the entrants behind it
// stay queued for the next round and the slots they would have taken stay free.
TEST_F(VersusRounds, AFailedPlacementLeavesTheRestQueued) {
  GameSession s = build(snake_slots(4), fixture::session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers));
  ASSERT_EQ(s.free_entrants, (std::deque<std::size_t>{4, 5, 6, 7, 8}));
  s.entrants[5].template_node.node_type = qartore::attributes::NodeTypeId("no.such.type");
  for (std::size_t i : {0u, 2u, 3u}) kill(s, *s.entrants[i].node);

  std::vector<GameSessionEvent> events;
  const auto handled = s.handle_runtime_events(registry, resources, {}, events);
  ASSERT_FALSE(handled.has_value());
  EXPECT_EQ(s.entrants[4].spawn_slot, 0u);
  EXPECT_TRUE(s.entrants[4].node.has_value());
  for (std::size_t i : {5u, 6u}) {
    EXPECT_FALSE(s.entrants[i].node.has_value()) << i;
    EXPECT_FALSE(s.entrants[i].spawn_slot.has_value()) << i;
  }
  EXPECT_EQ(s.free_entrants, (std::deque<std::size_t>{5, 6, 7, 8, 0, 2, 3}));
  EXPECT_EQ(s.free_slots, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(std::ranges::count_if(events, is_respawn), 1);
}

TEST_F(VersusRounds, ADeathStillPlayingHoldsTheRound) {
  GameSession s = build(snake_slots(2), fixture::session_file("chonk"));
  const NodeId dying = *s.entrants[0].node;
  kill(s, dying, true);
  EXPECT_TRUE(handle(s).empty());
  EXPECT_EQ(s.scorers[s.entrants[1].scorer].score, 0);
  EXPECT_EQ(s.entrants[0].node, dying);

  kill(s, dying, false);
  const std::vector<GameSessionEvent> events = handle(s);
  ASSERT_GE(events.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<event::RoundWon>(events[2]));
  EXPECT_EQ(s.scorers[s.entrants[1].scorer].score, 10);
}

TEST_F(VersusRounds, ADoubleDeathWipesTheScoresOrEndsAHumansGame) {
  GameSession s = build(snake_slots(2), fixture::session_file("winner_stays_on"));
  s.scorers[0].score = 30;
  for (const EntrantState& e : s.entrants) kill(s, *e.node);
  const std::vector<GameSessionEvent> events = handle(s);
  ASSERT_EQ(events.size(), 3u);
  // Wiped while both were off the field, before they were placed again.
  const ScorerView wiped = std::get<event::ScorerUpdated>(events[0]).scorer;
  EXPECT_EQ(wiped.id, s.scorers[0].id);
  EXPECT_EQ(wiped.score, 0);
  EXPECT_FALSE(wiped.node.has_value());
  EXPECT_EQ(s.scorers[0].score, 0);
  EXPECT_TRUE(is_respawn(events[1]) && is_respawn(events[2]));
  EXPECT_EQ(s.active_versus_competitors(), (std::vector<std::size_t>{0, 1}));

  GameSession h = build(snake_slots(2, 1), fixture::session_file("chonk"));
  ASSERT_EQ(h.entrants[0].source, ControllerSource::Human);
  for (const EntrantState& e : h.entrants) kill(h, *e.node);
  const std::vector<GameSessionEvent> ended = handle(h);
  EXPECT_EQ(ended.back(), GameSessionEvent(event::GameOver{}));
  EXPECT_EQ(h.phase, SessionPhase::Over);
  EXPECT_FALSE(h.round_winner.has_value());
}

TEST_F(VersusRounds, ChonkWithAHumanEndsWithItsWinner) {
  for (const std::size_t dead : {0u, 1u}) {
    GameSession s = build(snake_slots(2, 1), fixture::session_file("chonk"));
    kill(s, *s.entrants[dead].node);
    const std::vector<GameSessionEvent> events = handle(s);
    const std::size_t winner = 1 - dead;
    const ScorerView view = s.scorers[s.entrants[winner].scorer].view();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), GameSessionEvent(event::GameOver{})) << dead;
    EXPECT_EQ(events[events.size() - 2], GameSessionEvent(event::RoundWon{view})) << dead;
    // The human's own death is reported with its cause.
    EXPECT_EQ(events.front() == GameSessionEvent(event::Death{"crash"}), dead == 0) << dead;
    EXPECT_EQ(s.round_winner, view) << dead;
    EXPECT_EQ(s.phase, SessionPhase::Over) << dead;
  }
}

TEST_F(VersusRounds, WinnerStaysOnEndsWhenTheLastHumanIsDown) {
  GameSession s = build(snake_slots(3, 1), fixture::session_file("winner_stays_on"));
  kill(s, *s.entrants[0].node);
  const std::vector<GameSessionEvent> events = handle(s);
  EXPECT_EQ(events, (std::vector<GameSessionEvent>{event::Death{"crash"}, event::GameOver{}}));
  EXPECT_EQ(s.phase, SessionPhase::Over);
  EXPECT_EQ(s.active_versus_competitors().size(), 2u);
  // The human is not queued for a round it cannot play.
  EXPECT_TRUE(s.free_entrants.empty());
}

TEST_F(VersusRounds, AComputerThatDiesTwiceInARoundIsQueuedOnce) {
  GameSession s = build(snake_slots(3), fixture::session_file("chonk"));
  std::vector<GameSessionEvent> events;
  ASSERT_TRUE(s.handle_entrant_death(registry, 1, events).has_value());
  ASSERT_TRUE(s.handle_entrant_death(registry, 1, events).has_value());
  EXPECT_EQ(s.free_entrants, (std::deque<std::size_t>{1}));
  EXPECT_FALSE(s.entrants[1].node.has_value());
  EXPECT_FALSE(s.scorers[s.entrants[1].scorer].node.has_value());
  EXPECT_EQ(s.entrants[1].lives, 3);
  EXPECT_TRUE(events.empty());
}

TEST_F(VersusRounds, AHumanWinnerStaysOnPlaysOn) {
  GameSession s = build(snake_slots(2, 1), fixture::session_file("winner_stays_on"));
  // A rotation of one: the next arena is this one, built afresh.
  s.arena_rotation = {"level"};
  kill(s, *s.entrants[1].node);
  const std::vector<GameSessionEvent> events = handle(s);
  ASSERT_GE(events.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<event::RoundWon>(events[2]));
  EXPECT_EQ(events[3], GameSessionEvent(event::PageEntered{"level"}));
  EXPECT_EQ(events[4], GameSessionEvent(event::PhaseChanged{SessionPhase::Running}));
  EXPECT_EQ(s.phase, SessionPhase::Running);
  EXPECT_EQ(s.page_visits["level"], 2u);
  EXPECT_TRUE(s.dormant_areas.empty()) << "the arena left is dropped";
  // Everyone plays again in the new arena.
  EXPECT_TRUE(handle(s).empty());
}

}  // namespace
}  // namespace qarto::game::session
