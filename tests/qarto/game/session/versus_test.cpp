// Versus pieces: who is in the round, the sweep of the dead, the round
// decision, the next arena, refilling slots, wiping scores, the chonk shape
// and entrants leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/session/versus.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/scene/document.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
using Step = RoundDecision::Step;

// The tests call the versus functions directly and compare what they return and what they change.
// Those that read actors use this fixture: it builds a page, add_snake puts snakes into its world,
// and entrants point at them by node id. The round, arena and refill rules need no scene, so plain
// tables of input and expected output cover them. Entrants, score lines and the slot queue refer
// to each other by index, so several checks follow those numbers after a change.
class Versus : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  // Must stay below the registry, which it is built from: members are initialised in the order
  // they are declared.
  fixture::BuiltPage page = fixture::build(registry, fixture::document({}));

  // A snake in the world with the given state, lifecycle and length.
  NodeId add_snake(std::string state = "alive", bool dying = false, std::int32_t length = 4) {
    SerializedNode snake(sim::snake_type());
    // Each snake stands 8 further along x than the one before: 8, 16, 24 and so on.
    snake.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{2 * next_x++ * 4, 6, 0}));
    snake.set(sim::attr_actor_state(), fixture::text(std::move(state)));
    snake.set(sim::attr_lifecycle_enabled(), AttributeValue(dying));
    snake.set(sim::attr_snake_length(), AttributeValue(length));
    auto added = qartore::scene::add_serialized_child(page.scene, registry, *page.world, snake);
    EXPECT_TRUE(added.has_value());
    return *added;
  }
  // Every test gets a fixture object of its own, so the count starts again at 1 and the first
  // snake is always at x = 8.
  std::int32_t next_x = 1;
};

EntrantState entrant(std::optional<NodeId> node, ControllerSource source = ControllerSource::Ai, bool ephemeral = false,
                     std::size_t scorer = 0) {
  EntrantState e;
  e.node = node;
  e.source = source;
  e.ephemeral = ephemeral;
  e.scorer = scorer;
  return e;
}

TEST_F(Versus, CompetitorsAndTheQueries) {
  const NodeId alive = add_snake();
  const NodeId dead = add_snake("dead");
  const NodeId human = add_snake();
  const NodeId split = add_snake();
  // By index: 0 alive, 1 dead, 2 without an actor, 3 with an id the scene does not hold, 4 the
  // human, 5 alive but ephemeral. Only 0 and 4 compete, and the answer gives these indices, not
  // node ids.
  const std::vector<EntrantState> entrants = {
      entrant(alive), entrant(dead), entrant(std::nullopt), entrant(NodeId{999}),
      entrant(human, ControllerSource::Human), entrant(split, ControllerSource::Ai, true)};
  EXPECT_EQ(active_versus_competitors(page.scene, entrants), (std::vector<std::size_t>{0, 4}));
  EXPECT_TRUE(versus_has_human_entrant("chonk", entrants));
  EXPECT_TRUE(versus_has_human_entrant("winner_stays_on", entrants));
  EXPECT_FALSE(versus_has_human_entrant("adventure", entrants));
  // The first four leave out the human at index 4, so the mode alone is not enough; the line above
  // shows that a human alone is not either.
  EXPECT_FALSE(versus_has_human_entrant("chonk", std::span(entrants).first(4)));

  struct Case {
    std::string name;
    std::vector<EntrantState> entrants;
    bool only_human;
  };
  // The human must be alive, the others down, and at least two entrants non-ephemeral. In the
  // second row the ephemeral one does not count, which leaves one entrant and no contest.
  const std::vector<Case> cases = {
      {"the human alone among two", {entrant(human, ControllerSource::Human), entrant(dead)}, true},
      {"a single non-ephemeral entrant", {entrant(human, ControllerSource::Human), entrant(split, ControllerSource::Ai, true)},
       false},
      {"the only live one is a computer", {entrant(human, ControllerSource::Ai), entrant(dead, ControllerSource::Human)},
       false},
      {"two alive", {entrant(human, ControllerSource::Human), entrant(alive)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(human_is_only_alive_non_ephemeral_entrant(page.scene, c.entrants), c.only_human) << c.name;
  }
}

TEST_F(Versus, TheSweepWaitsForDeathsStillPlaying) {
  const NodeId alive = add_snake();
  const NodeId done = add_snake("dead");
  const NodeId dying = add_snake("dead", true);
  const NodeId zapped = add_snake("zapped");
  const std::vector<EntrantState> entrants = {entrant(alive), entrant(done), entrant(dying), entrant(zapped),
                                              entrant(NodeId{999})};
  // The dying snake is dead too, but its lifecycle is still enabled: it is held back from the list
  // and the flag says that a death is pending. The live snake and the unknown id add nothing.
  EXPECT_EQ(sweep_dead_entrants(page.scene, entrants), (DeadSweep{{done, zapped}, true}));
  EXPECT_EQ(sweep_dead_entrants(page.scene, std::span(entrants).first(2)), (DeadSweep{{done}, false}));
}

TEST(RoundDecisionTable, EachOutcome) {
  struct Case {
    std::string name;
    RoundCheck check;
    RoundDecision decision;
  };
  // The check's fields in order: winner stays on, a human takes part, the human is the only one
  // alive, the competitors left, the round already paid, there are entrants. A paying step carries
  // the survivor's entrant index, so {2} left gives 2. The paid mark tells rows two to four apart:
  // two alive reopen a paid round, while one alive is paid only if it was not before.
  const std::vector<Case> cases = {
      {"winner stays on, the human is down", {true, true, false, {0, 1}, false, true}, {Step::EndWithoutWinner}},
      {"two play on", {false, false, false, {0, 3}, true, true}, {Step::Reopen}},
      {"a computer round is won", {false, false, false, {2}, false, true}, {Step::PayAndRestart, 2}},
      {"a won round is paid once", {false, false, false, {2}, true, true}, {Step::Wait}},
      {"chonk with a human ends", {false, true, false, {1}, false, true}, {Step::PayAndEnd, 1}},
      {"winner stays on moves on", {true, true, true, {0}, false, true}, {Step::PayAndNextArena, 0}},
      {"nobody left, with a human", {false, true, false, {}, false, true}, {Step::EndWithoutWinner}},
      {"nobody left, computers only", {true, false, false, {}, false, true}, {Step::WipeAndRestart}},
      {"no entrants at all", {true, false, false, {}, false, false}, {Step::Wait}},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_round(c.check), c.decision) << c.name;
}

TEST(NextArena, FollowsTheRotation) {
  const std::vector<std::string> rotation = {"level", "farm", "paddock"};
  EXPECT_EQ(next_arena("paddock", rotation), "level");
  EXPECT_EQ(next_arena("level", rotation), "farm");
  // An arena outside the rotation is its own successor, as is any arena when the rotation is
  // empty; only the last one listed wraps to the first.
  EXPECT_EQ(next_arena("garden", rotation), "garden");
  EXPECT_EQ(next_arena("level", {}), "level");
}

TEST(SlotRefill, LowestSlotFirstAndTheSurplusKept) {
  struct Case {
    std::string name;
    std::vector<std::size_t> freed;
    std::size_t slot_count;
    std::deque<std::size_t> queue;
    std::vector<SlotPlacement> placed;
    std::deque<std::size_t> queue_after;
    std::vector<std::size_t> free_after;
  };
  // In the first row the freed slots 3 and 1 are handed out as 1 then 3, to 7 and 5 from the
  // queue's front, and 6 waits on. In the last, slot 6 is not below the count of 4, so it goes
  // unfilled to the free list and entrant 3 stays queued.
  const std::vector<Case> cases = {
      {"more queued than slots", {3, 1}, 4, {7, 5, 6}, {{1, 7}, {3, 5}}, {6}, {9}},
      {"more slots than queued", {2, 0, 1}, 4, {4}, {{0, 4}}, {}, {9, 1, 2}},
      {"a slot that is gone", {1, 6}, 4, {2, 3}, {{1, 2}}, {3}, {9, 6}},
  };
  for (const Case& c : cases) {
    // The refill changes the caller's queue and free list in place, so each case works on a copy.
    std::deque<std::size_t> queue = c.queue;
    // Slot 9 was free before the refill: it must be neither handed out nor lost, and leftover
    // slots go behind it.
    std::vector<std::size_t> free_slots = {9};
    SlotRefill refill(c.freed, c.slot_count, queue, free_slots);
    std::vector<SlotPlacement> placed;
    while (const auto placement = refill.next()) placed.push_back(*placement);
    // The refill is still in scope here, so the leftovers must be back once next() has run dry,
    // not when it is destroyed.
    EXPECT_EQ(placed, c.placed) << c.name;
    EXPECT_EQ(queue, c.queue_after) << c.name;
    EXPECT_EQ(free_slots, c.free_after) << c.name;
  }
}

// A placement that could not be made stops the refill with nobody lost: its
// entrant goes back to the queue's front ahead of those never taken, and its
// slot and the slots not handed out yet stay free.
TEST(SlotRefill, StoppingKeepsTheUnplacedQueued) {
  std::deque<std::size_t> queue = {7, 5, 6};
  std::vector<std::size_t> free_slots;
  SlotRefill failed(std::vector<std::size_t>{3, 0, 1}, 4, queue, free_slots);
  EXPECT_EQ(failed.next(), (SlotPlacement{0, 7}));
  EXPECT_EQ(failed.next(), (SlotPlacement{1, 5}));
  // True says that the last placement failed: slot 1 and entrant 5 go back, while entrant 0's slot
  // stays taken by 7.
  failed.stop(true);
  EXPECT_EQ(failed.next(), std::nullopt);
  EXPECT_EQ(queue, (std::deque<std::size_t>{5, 6}));
  EXPECT_EQ(free_slots, (std::vector<std::size_t>{1, 3}));

  // Stopped after a placement that was made: only the rest goes back.
  queue = {7, 5, 6};
  free_slots.clear();
  SlotRefill placed(std::vector<std::size_t>{3, 0, 1}, 4, queue, free_slots);
  EXPECT_EQ(placed.next(), (SlotPlacement{0, 7}));
  placed.stop(false);
  // The same end as above by another way: 5 and 6 were not taken yet, nor slots 1 and 3 handed
  // out.
  EXPECT_EQ(queue, (std::deque<std::size_t>{5, 6}));
  EXPECT_EQ(free_slots, (std::vector<std::size_t>{1, 3}));
}

TEST(WipeScores, OnlyNonZeroLinesAreReported) {
  std::vector<ScorerState> scorers(3);
  scorers[0].score = 10;
  scorers[2].score = -4;
  std::vector<GameSessionEvent> events;
  wipe_versus_scores(scorers, events);
  for (const ScorerState& line : scorers) EXPECT_EQ(line.score, 0);
  EXPECT_EQ(events, (std::vector<GameSessionEvent>{event::ScorerUpdated{scorers[0].view()},
                                                   event::ScorerUpdated{scorers[2].view()}}));
}

TEST_F(Versus, TheChonkShapeOnTemplateAndActor) {
  // Length 6 and, below, a tail growth of 3 differ from the chonk values, so the checks fail if
  // the reset leaves them alone.
  const NodeId snake = add_snake("alive", false, 6);
  EntrantState e = entrant(snake);
  e.template_node = SerializedNode(sim::snake_type());
  e.template_node.set(sim::attr_snake_growth_tail_width(), AttributeValue(3.0f));
  ASSERT_TRUE(reset_chonk_entrant(page.scene, e).has_value());
  EXPECT_EQ(e.template_node.serialized_int(sim::attr_snake_length(), 0), 15);
  EXPECT_EQ(e.template_node.serialized_int(sim::attr_snake_width(), 0), 2);
  EXPECT_EQ(*e.template_node.stored_attribute(sim::attr_snake_growth_tail_width()), AttributeValue(0.0f));
  EXPECT_EQ(*e.template_node.stored_attribute(sim::attr_snake_growth_from_head()), AttributeValue(0.0f));
  const qartore::scene::SceneNode& actor = *page.scene.node(snake);
  EXPECT_EQ(actor.attr_int(sim::attr_snake_length(), 0), 15);
  EXPECT_EQ(sim::snake_width(actor), 2);

  // Without an actor only the template changes; a gone actor is passed over.
  EntrantState waiting = entrant(std::nullopt);
  ASSERT_TRUE(reset_chonk_entrant(page.scene, waiting).has_value());
  EXPECT_EQ(waiting.template_node.serialized_int(sim::attr_snake_length(), 0), 15);
  EntrantState gone = entrant(NodeId{999});
  EXPECT_TRUE(reset_chonk_entrant(page.scene, gone).has_value());
}

TEST_F(Versus, AnEphemeralEntrantLeavesWithItsLine) {
  std::vector<EntrantState> entrants;
  for (std::size_t i = 0; i < 5; ++i) entrants.push_back(entrant(add_snake(), ControllerSource::Ai, false, i));
  // Entrant 2 owns line 3 and entrant 3 line 2.
  entrants[2].scorer = 3;
  // Crossing the two lines makes entrant index and line index differ, so a removal that mixes them
  // up is caught.
  entrants[3].scorer = 2;
  entrants[2].ephemeral = true;
  // Kept now, because after the removal index 2 is another entrant.
  const NodeId leaving = *entrants[2].node;
  std::vector<ScorerState> scorers(5);
  for (std::size_t i = 0; i < 5; ++i) scorers[i].id = "line" + std::to_string(i);
  std::deque<std::size_t> queue = {4, 2, 1, 3};

  ASSERT_TRUE(remove_ephemeral_entrant(page.scene, entrants, scorers, queue, 2).has_value());
  EXPECT_EQ(page.scene.node(leaving), nullptr);
  ASSERT_EQ(entrants.size(), 4u);
  std::vector<std::size_t> lines;
  for (const EntrantState& e : entrants) lines.push_back(e.scorer);
  EXPECT_EQ(lines, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(scorers[entrants[2].scorer].id, "line2");
  EXPECT_EQ(scorers[entrants[3].scorer].id, "line4");
  // The queue holds entrant indices: 2 is dropped, 4 becomes 3, 3 becomes 2, and 1 stays, in the
  // same order.
  EXPECT_EQ(queue, (std::deque<std::size_t>{3, 1, 2}));
  EXPECT_EQ(scorers.size(), 4u);

  // Past the end: nothing.
  EXPECT_TRUE(remove_ephemeral_entrant(page.scene, entrants, scorers, queue, 9).has_value());
  EXPECT_EQ(entrants.size(), 4u);
}

}  // namespace
}  // namespace qarto::game::session
