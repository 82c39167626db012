// The rules after a world advance outside the versus modes: points with
// extra lives, eating reports, deaths with lives and respawns, the end of the
// game, dead snakes that were no entrants, and split-off snakes joining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "tests/qarto/game/session/rules_fixture.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
namespace ge = qarto::scene::game_event;
using fixture::snake_slots;
using qartore::attributes::AttributeValue;

// The tests let no time pass: they set up the actors, hand runtime events to handle and compare
// the session's events that come back. A death takes two parts, the state of the actor and the
// report that its animation has played, and some tests give one without the other. Event lists are
// mostly compared whole, so the order of the events is part of what is tested.
class Deaths : public fixture::SessionRules {};

TEST_F(Deaths, ThreeLivesThenTheGameEnds) {
  GameSession s = build(snake_slots(2, 1), fixture::session_file("adventure"));
  ASSERT_EQ(s.entrants.size(), 1u);  // the adventure's computer snake is a resident
  // The cause is worked out from the animation the actor is playing: zap gives "zap", squash gives
  // "crush" and fall gives "crash". The animation is set below before each death is reported.
  const std::vector<std::string> causes = {"zap", "crush", "crash"};
  for (std::uint8_t death = 0; death < 3; ++death) {
    // Read again in every round, because each respawn makes a new node and the old id is dead.
    const NodeId actor = *s.entrants[0].node;
    ASSERT_TRUE(s.scene.node_mut(actor)
                    ->set_attribute(qartore::animator::attr_actor_animation(),
                                    fixture::text(death == 0 ? "zap" : death == 1 ? "squash" : "fall"))
                    .has_value());
    // A leftover intent, so that the check after the respawn can show it was cleared and does not
    // steer the new actor.
    s.entrants[0].intent = ControllerIntent{Direction2::Up};
    const std::vector<GameSessionEvent> events = handle(s, {death_played(actor)});
    // Deaths 0, 1 and 2 leave 2, 1 and 0 lives.
    const auto lives = static_cast<std::uint8_t>(2 - death);
    // Taken after the rules ran, when the line may already point at the new actor. The expected
    // change therefore copies the other fields one by one and leaves the node empty: it reports
    // the entrant in the moment between losing one actor and getting the next.
    const ScorerView line = s.scorers[0].view();
    std::vector<GameSessionEvent> expected = {
        event::EntrantChanged{EntrantView{{.node = std::nullopt, .id = line.id, .name = line.name, .kind = line.kind,
                                           .skin = line.skin, .scheme = line.scheme, .serial = line.serial,
                                           .variant = line.variant, .score = line.score},
                                          0, ControllerSource::Human, lives}},
        event::Death{causes[death]}};
    if (lives > 0) {
      // The respawn comes last, after the change and the cause of death. On the third death the
      // end of the game takes its place.
      expected.push_back(event::EntrantRespawned{s.entrant_view(s.entrants[0])});
      EXPECT_EQ(s.phase, SessionPhase::Running) << int(death);
      EXPECT_NE(s.entrants[0].node, actor);
      // Scorer and entrant both keep the actor's id, and the respawn has to update the two
      // together.
      EXPECT_EQ(s.scorers[0].node, s.entrants[0].node);
      EXPECT_FALSE(s.entrants[0].intent.has_value());
    } else {
      expected.push_back(event::GameOver{});
      EXPECT_EQ(s.phase, SessionPhase::Over);
      EXPECT_FALSE(s.entrants[0].node.has_value());
    }
    EXPECT_EQ(events, expected) << "death " << int(death);
    // The dead actor leaves the scene on the last death as well, when nothing replaces it.
    EXPECT_EQ(s.scene.node(actor), nullptr);
  }
  // The respawn stood where the template stands, at the slot's cell.
  EXPECT_EQ(s.entrants[0].lives, 0);
}

TEST_F(Deaths, AComputerDeathSendsNoDeathAndADemoEndsAtItsFirst) {
  GameSession s = build(snake_slots(2), fixture::session_file("food_demo"));
  ASSERT_EQ(s.entrants.size(), 2u);
  const NodeId actor = *s.entrants[1].node;
  const std::vector<GameSessionEvent> events = handle(s, {death_played(actor)});
  // Three events and no Death among them. The computer snake still loses a life and respawns
  // before the game ends, so a demo ends at this death although two lives are left.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<event::EntrantChanged>(events[0]).entrant.lives, 2);
  EXPECT_EQ(events[1], GameSessionEvent(event::EntrantRespawned{s.entrant_view(s.entrants[1])}));
  EXPECT_EQ(events[2], GameSessionEvent(event::GameOver{}));
  EXPECT_EQ(s.phase, SessionPhase::Over);
  // A second death in the same game reports no second game over.
  const std::vector<GameSessionEvent> later = handle(s, {death_played(*s.entrants[0].node)});
  // Counts only the end of the game, since the second death may well report other things.
  EXPECT_EQ(std::ranges::count_if(later, [](const GameSessionEvent& e) { return std::holds_alternative<event::GameOver>(e); }),
            0);
}

TEST_F(Deaths, ADeadSnakeThatIsNoEntrantIsRemovedOnceItsDeathHasPlayed) {
  SerializedNode stray(sim::snake_type());
  stray.set(qartore::scene::attr_node_name(), fixture::text("Stray"));
  // Copied before the stray is killed, so the two differ only in name and in state.
  SerializedNode alive = stray;
  alive.set(qartore::scene::attr_node_name(), fixture::text("Alive"));
  GameSession s = build(snake_slots(1, 1), fixture::session_file("food_demo"), {stray, alive});
  const NodeId stray_id = *s.scene.find_by_name("Stray");
  const NodeId alive_id = *s.scene.find_by_name("Alive");
  // Only the stray is dead, yet a played death is reported for both. The living one must stay: the
  // report alone does not remove a snake.
  kill(s, stray_id);
  // Neither snake is an entrant, so no lives change and no event comes back.
  EXPECT_TRUE(handle(s, {death_played(stray_id), death_played(alive_id)}).empty());
  EXPECT_EQ(s.scene.node(stray_id), nullptr);
  EXPECT_NE(s.scene.node(alive_id), nullptr);
  // The entry in the controlled list has to go with the node, or it would name an actor that no
  // longer exists.
  EXPECT_TRUE(std::ranges::none_of(s.controlled, [&](const ControlledActorState& c) { return c.node == stray_id; }));
  // Other lifecycle names are not deaths.
  EXPECT_TRUE(handle(s, {{qartore::scene::SceneEventKind::LifecycleState{"default"}, {}, *s.entrants[0].node}}).empty());
  EXPECT_EQ(s.entrants[0].lives, 3);
}

// The threshold moves on by 10000 for each life given. In the first case 9990 + 20020 = 30010
// passes 10000, 20000 and 30000, which makes 3 + 3 = 6 lives and leaves the threshold at 40000.
// The second case ends at 9999, one point short.
TEST_F(Deaths, PointsPopupsAndExtraLives) {
  struct Case {
    std::string name;
    std::string mode;
    std::int32_t start;
    std::int32_t points;
    std::uint8_t lives;
    std::int32_t threshold;
  };
  const std::vector<Case> cases = {
      {"three lives at once", "adventure", 9990, 20020, 6, 40000},
      {"just short", "adventure", 9990, 9, 3, 10000},
      {"a loss counts too", "adventure", 10500, -100, 4, 20000},
      {"no lives outside adventure", "food_demo", 9990, 20020, 3, 10000},
  };
  for (const Case& c : cases) {
    GameSession s = build(snake_slots(1, 1), fixture::session_file(c.mode));
    // Set directly, without a score event, so the threshold has not yet reacted to it. That is why
    // the third case gains a life while losing points: 10500 - 100 = 10400 is still over 10000.
    s.scorers[0].score = c.start;
    const NodeId actor = *s.entrants[0].node;
    // The sound request travels with the points and adds nothing to the expected events.
    const std::vector<GameSessionEvent> events =
        handle(s, {world_event(ge::ScoreRequest{std::nullopt, actor, c.points}, actor),
                   world_event(ge::SoundRequest{"audio/sfx/eat.ogg", 1.0f, 1.0f}, actor)});
    EXPECT_EQ(s.entrants[0].lives, c.lives) << c.name;
    EXPECT_EQ(s.extra_life_threshold, c.threshold) << c.name;
    // Both events carry the scorer's line with the new total already in it.
    std::vector<GameSessionEvent> expected = {event::Score{s.scorers[0].view(), c.points},
                                              event::ScorerUpdated{s.scorers[0].view()}};
    // Every case starts with 3 lives, so the entrant is reported only when that number has
    // changed, and once even for three lives gained together.
    if (c.lives != 3) expected.push_back(event::EntrantChanged{s.entrants[0].view(s.scorers[0])});
    EXPECT_EQ(events, expected) << c.name;
    // A loss of points changes the score but shows no popup.
    EXPECT_EQ(s.scene.nodes_of_type(score_popup_type()).size(), c.points > 0 ? 1u : 0u) << c.name;
  }
}

TEST_F(Deaths, AFailureEndsTheRulesAndKeepsWhatHappenedBefore) {
  GameSession s = build(snake_slots(1, 1), fixture::session_file("adventure"));
  const NodeId actor = *s.entrants[0].node;
  // A registry without the popup's type: the first positive score fails.
  qartore::scene::TypeRegistry bare;
  std::vector<GameSessionEvent> events;
  // Events are handled in order. The first meal is reported, the score fails on its popup, and the
  // second meal is not reached.
  auto handled = s.handle_runtime_events(bare, resources,
                                         {world_event(ge::FoodEaten{"@", actor}, NodeId{990}),
                                          world_event(ge::ScoreRequest{std::nullopt, actor, 5}, actor),
                                          world_event(ge::FoodEaten{"%", actor}, NodeId{991})},
                                         events);
  ASSERT_FALSE(handled.has_value());
  EXPECT_EQ(handled.error(), (qartore::scene::RuntimeError{qartore::scene::RuntimeError::Scene{
                                 qartore::scene::SceneError{qartore::scene::SceneError::MissingNodeType{score_popup_type()}}}}));
  EXPECT_EQ(events, (std::vector<GameSessionEvent>{event::FoodEaten{"@"}}));
  // The points are added before the popup is made, so they stay on the line although no score
  // event was sent.
  EXPECT_EQ(s.scorers[0].score, 5);
}

TEST_F(Deaths, EatingIsReportedForPlayersOnly) {
  GameSession s = build(snake_slots(2, 1), fixture::session_file("food_demo"));
  const NodeId human = *s.entrants[0].node;
  const NodeId computer = *s.entrants[1].node;
  // Names the computer snake as the actor, which is why the report below carries the second
  // scorer's line.
  const ge::ActorEaten eaten{"snake", std::nullopt, std::string("flat"), computer, NodeId{999}, 1.5, 2};
  const std::vector<GameSessionEvent> events =
      handle(s, {world_event(ge::FoodEaten{"@", computer}, NodeId{998}), world_event(ge::FoodEaten{"%", human}, NodeId{997}),
                 world_event(eaten, NodeId{999})});
  // The computer's "@" is dropped and the human's "%" is kept, but an eaten actor is reported even
  // for a computer snake.
  EXPECT_EQ(events, (std::vector<GameSessionEvent>{
                        event::FoodEaten{"%"},
                        event::ActorEaten{s.scorers[1].view(), std::nullopt, eaten},
                    }));
}

TEST_F(Deaths, ASplitOffJoinsAndLeavesAtItsDeathInVersus) {
  for (const std::string mode : {"winner_stays_on", "food_demo"}) {
    GameSession s = build(snake_slots(3), fixture::session_file(mode));
    SerializedNode split(sim::snake_type());
    // This attribute names the snake it came from, and the new scorer's id is built on it: "Mamba"
    // gives "mamba.split1".
    split.set(sim::attr_snake_split_from(), fixture::text("Mamba"));
    split.set(qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{30, 2, 0}));
    auto added = qartore::scene::add_serialized_child(s.scene, registry, *s.world_node, split);
    ASSERT_TRUE(added.has_value());
    // A score on another line, to show later that removing the split-off's line leaves the others
    // as they were.
    s.scorers[0].score = 7;

    // No runtime event is passed in: the session finds the new snake in the scene by itself.
    const std::vector<GameSessionEvent> joined = handle(s);
    ASSERT_EQ(s.entrants.size(), 4u) << mode;
    ASSERT_EQ(joined.size(), 1u) << mode;
    EXPECT_EQ(std::get<event::EntrantJoined>(joined[0]).entrant.scorer.id, "mamba.split1") << mode;
    EXPECT_TRUE(s.entrants[3].ephemeral);
    // Once it has joined it is an entrant and must not be listed among the other controlled actors
    // as well.
    EXPECT_TRUE(std::ranges::none_of(s.controlled, [&](const ControlledActorState& c) { return c.node == *added; }));

    kill(s, *added);
    const std::vector<GameSessionEvent> died = handle(s, {death_played(*added)});
    EXPECT_EQ(s.scene.node(*added), nullptr) << mode;
    // The two modes part here: one removes the entrant together with its scorer, the other keeps
    // it with no lives and ends the game.
    if (mode == "winner_stays_on") {
      // Leaves with its line, and the round goes on.
      EXPECT_TRUE(died.empty()) << mode;
      EXPECT_EQ(s.entrants.size(), 3u) << mode;
      EXPECT_EQ(s.scorers.size(), 3u) << mode;
      EXPECT_EQ(s.scorers[0].score, 7) << mode;
    } else {
      // Stays with no life left; with no human the demo is over.
      EXPECT_EQ(s.entrants.size(), 4u) << mode;
      EXPECT_EQ(s.entrants[3].lives, 0) << mode;
      EXPECT_EQ(died.back(), GameSessionEvent(event::GameOver{})) << mode;
    }
  }
}

}  // namespace
}  // namespace qarto::game::session
