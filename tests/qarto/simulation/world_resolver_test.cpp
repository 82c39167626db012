// The world resolver: its reaction table, lifecycle signals by node type, the
// weighted spawn draw, and the rewrite of the hook's length additions.
#include "qarto/simulation/world_resolver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using Lines = std::vector<std::string>;
namespace ge = qarto::scene::game_event;

// An actor world with a resolver and the generator it is built from; rng must be declared before
// resolver, since members are initialised in that order.
struct ResolverWorld : ActorWorld {
  SimpleRng rng{99};
  WorldResolver resolver{rng};

  SceneEvent game(NodeId target, qarto::scene::GameEvent event) {
    return {qarto::scene::scene_event_kind(std::move(event)), runtime.take_event_id(), target};
  }
  SceneEvent signal(NodeId target, const char* state) {
    return {SceneEventKind::LifecycleState{state}, runtime.take_event_id(), target};
  }
  // Returns the resolver's commands as text and does not apply them, so the scene stays as it was
  // and one node can serve several checks. A failed resolve is recorded by EXPECT_TRUE and then
  // gives an empty list, so a test that expects no commands still fails.
  Lines resolve(const SceneEvent& event, SceneCommands hook = {}) {
    auto out = resolver.resolve(scene, registry, event, std::move(hook));
    EXPECT_TRUE(out);
    return out ? lines(*out) : Lines{};
  }
  NodeId living_snake() {
    const NodeId id = snake(world, straight({20, 4}, 4));
    set(id, attr_snake_length(), AttributeValue(std::int32_t{4}));
    return id;
  }
};

TEST(WorldResolver, BlockedBoltsAreRemovedAndBlockedSnakesDie) {
  ResolverWorld w;
  const NodeId bolt = w.actor(lightning_type(), {4.0f, 4.0f, 0.0f});
  EXPECT_EQ(w.resolve(w.game(bolt, ge::MovementBlocked{})), Lines{"remove " + std::to_string(bolt.value)});
  const NodeId snake = w.living_snake();
  EXPECT_EQ(w.resolve(w.game(snake, ge::MovementBlocked{})), lines(snake_death_commands(w.scene, snake, "")));
  // Without this check, two empty lists would satisfy the comparison above.
  EXPECT_FALSE(lines(snake_death_commands(w.scene, snake, "")).empty());
}

TEST(WorldResolver, DestroyRequestsForGoneNodesAndEatersMouths) {
  ResolverWorld w;
  const NodeId snake = w.living_snake();
  // The node named in the request counts, not the event's target: the snake exists, but 999 does
  // not, so nothing is removed.
  EXPECT_TRUE(w.resolve(w.game(snake, ge::DestroyRequest{NodeId{999}})).empty());
  EXPECT_EQ(w.resolve(w.game(snake, ge::DestroyRequest{snake})), Lines{"remove " + std::to_string(snake.value)});
  ge::ActorEaten eaten;
  eaten.eater = snake;
  EXPECT_EQ(w.resolve(w.game(snake, eaten)), Lines{std::to_string(snake.value) + " <- MouthEffect"});
  // These events have no reaction of their own, so with an empty hook the result is empty.
  for (const qarto::scene::GameEvent& ignored :
       {qarto::scene::GameEvent{ge::Hiss{}}, qarto::scene::GameEvent{ge::SoundRequest{"a.ogg", 1.0f, 1.0f}}}) {
    EXPECT_TRUE(w.resolve(w.game(snake, ignored)).empty());
  }
}

TEST(WorldResolver, ZapSignalsRecoverASnakeOnlyOnceItsTimerIsOff) {
  ResolverWorld w;
  const NodeId snake = w.living_snake();
  // Applied for real, so that the snake's timer is running when the first signal arrives. The same
  // signal has an effect only after the enabled flag is cleared below.
  w.apply(arm_lifecycle_commands(snake, "snake.zap", 1.0f, false));
  EXPECT_TRUE(w.resolve(w.signal(snake, "snake.zap")).empty());
  w.set(snake, attr_lifecycle_enabled(), AttributeValue(false));
  const Lines out = w.resolve(w.signal(snake, "snake.zap"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], std::to_string(snake.value) + " actor.animation = String(\"\")");
  EXPECT_TRUE(w.resolve(w.signal(snake, "death")).empty());
}

TEST(WorldResolver, ChickLifecyclesRunEggHatchingChickAndCorpse) {
  ResolverWorld w;
  const NodeId chick = w.actor(chick_type(), {4.0f, 4.0f, 0.0f});
  const std::string n = std::to_string(chick.value);
  // The signal's name picks the next stage, not the stage stored on the chick: none of these
  // results is applied, so the node is the same for each signal. A zapped chick becomes a corpse
  // whose actor state is set back to alive, and the corpse signal ends the chain.
  const Lines egg = w.resolve(w.signal(chick, "chick.egg"));
  ASSERT_FALSE(egg.empty());
  EXPECT_EQ(egg[0], n + " chick.stage = String(\"hatching\")");
  EXPECT_EQ(w.resolve(w.signal(chick, "chick.hatching"))[0], n + " chick.stage = String(\"chick\")");
  const Lines zap = w.resolve(w.signal(chick, "chick.zap"));
  ASSERT_GE(zap.size(), 3u);
  EXPECT_EQ(zap[0], n + " chick.stage = String(\"corpse\")");
  EXPECT_EQ(zap[1], n + " actor.state = String(\"alive\")");
  EXPECT_TRUE(w.resolve(w.signal(chick, "chick.corpse")).empty());
}

TEST(WorldResolver, WeightsOneToThreeSplitTheDrawAtAQuarter) {
  ResolverWorld w;
  const NodeId spawner = w.add(w.world, spawner_type());
  const NodeId first = w.actor(food_type(), {0.0f, 0.0f, 0.0f});
  const NodeId second = w.actor(food_type(), {0.0f, 0.0f, 0.0f});
  w.set(first, qartore::scene::attr_node_name(), text("one"));
  w.set(second, qartore::scene::attr_node_name(), text("three"));
  w.set(first, attr_spawn_weight(), AttributeValue(1.0f));
  w.set(second, attr_spawn_weight(), AttributeValue(3.0f));
  // The name "missing" matches no node and must take no share of the weights. The total is then 1
  // + 3 = 4, and the first candidate owns the draws below 1/4.
  w.set(spawner, attr_spawner_candidates(),
        AttributeValue::list(qartore::attributes::KindIndex::String, {text("missing"), text("one"), text("three")}));
  // Draws below 0.25 choose the first: find a state whose next draw is.
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    SimpleRng rng{seed};
    // The probe draws once from the same state. Equal generators afterwards show that the choice
    // costs exactly one draw.
    SimpleRng probe = rng;
    const float u = probe.unit_float();
    EXPECT_EQ(weighted_spawn_candidate(w.scene, spawner, rng), u < 0.25f ? first : second) << seed;
    EXPECT_EQ(rng, probe);
  }
  // Zero and negative weights leave nothing to choose from, and the generator must then stay
  // untouched.
  w.set(first, attr_spawn_weight(), AttributeValue(0.0f));
  w.set(second, attr_spawn_weight(), AttributeValue(-2.0f));
  SimpleRng untouched{5};
  EXPECT_EQ(weighted_spawn_candidate(w.scene, spawner, untouched), std::nullopt);
  EXPECT_EQ(untouched.state, 5u);
}

TEST(WorldResolver, LengthAdditionsOfSnakesAreRewrittenInPlace) {
  ResolverWorld w;
  const NodeId snake = w.living_snake();
  const NodeId chicken = w.actor(chicken_type(), {4.0f, 4.0f, 0.0f});
  // Four cases in one hook: a snake's length addition is replaced on the spot by the length
  // adjustment commands, the speed setting passes through, the chicken's length addition
  // disappears, and the snake's score addition is kept because it concerns another attribute.
  SceneCommands hook{SceneCommand::AddInt{snake, attr_snake_length(), 3},
                     set_attribute(snake, attr_snake_speed(), AttributeValue(2.0f)),
                     SceneCommand::AddInt{chicken, attr_snake_length(), 3},
                     SceneCommand::AddInt{snake, attr_sim_score(), 1}};
  // The reaction to the event comes first, and the hook's commands follow in their own order.
  Lines expected{std::to_string(snake.value) + " <- MouthEffect"};
  for (const std::string& line : lines(snake_adjust_length_commands(w.scene, snake, 3))) expected.push_back(line);
  expected.push_back(std::to_string(snake.value) + " snake.speed = Float(2.0)");
  expected.push_back(lines({SceneCommand::AddInt{snake, attr_sim_score(), 1}})[0]);
  ge::ActorEaten eaten;
  eaten.eater = snake;
  EXPECT_EQ(w.resolve(w.game(snake, eaten), std::move(hook)), expected);
}

TEST(WorldResolver, SpawnsStopAtTheSpawnersLimitAndMarkTheirSource) {
  ResolverWorld w;
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {40, 20, 1}});
  const NodeId spawner = w.add(w.world, spawner_type());
  w.scene.node_mut(spawner)->set_bounds({{0, 0, 0}, {20, 10, 1}});
  // The hen used as a pattern hangs from the root, outside the world that receives the spawned
  // copies.
  const NodeId hen = w.actor(chicken_type(), {0.0f, 0.0f, 0.0f}, w.scene.root());
  w.set(hen, qartore::scene::attr_node_name(), text("hen"));
  w.set(spawner, attr_spawner_candidates(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("hen")}));
  const Lines spawned = w.resolve(w.game(spawner, ge::SpawnRequest{}));
  // The new actor becomes a child of the world, not of the spawner. This result is not applied, so
  // it does not count towards the limit tested below.
  ASSERT_EQ(spawned, Lines{std::to_string(w.world.value) + " += chicken.node"});
  auto out = w.resolver.resolve(w.scene, w.registry, w.game(spawner, ge::SpawnRequest{}), {});
  ASSERT_TRUE(out);
  const auto* add = (*out)[0].get_if<SceneCommand::AddSerializedChild>();
  EXPECT_EQ(add->node.serialized_string(attr_spawn_source(), ""), std::to_string(spawner.value));
  // Two spawns are applied, one from the resolver and one from the function called directly. Both
  // count for the spawner, so a limit of 2 is already reached and the next request gives nothing.
  w.apply(std::move(*out));
  w.apply(spawn_request_commands(w.scene, w.registry, spawner, w.rng).value());
  w.set(spawner, attr_spawner_max_active(), AttributeValue(std::int32_t{2}));
  EXPECT_TRUE(w.resolve(w.game(spawner, ge::SpawnRequest{})).empty());
}

TEST(WorldResolver, MovesOfTwoWorldsAreResolvedInTwoBatchesInTheirOrder) {
  ResolverWorld w;
  const NodeId other = w.add(w.scene.root(), world_type());
  w.scene.node_mut(other)->set_bounds({{0, 0, 0}, {60, 30, 1}});
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {60, 30, 1}});
  const NodeId here = w.actor(body_type(), {4.0f, 4.0f, 0.0f});
  const NodeId there = w.actor(body_type(), {4.0f, 4.0f, 0.0f}, other);
  const NodeId unplaced = w.group(w.world, {0, 0, 0});
  // The world of the first move in the hook comes first, here the other world. The group has no
  // simulated position, and its move leaves no command behind.
  SceneCommands hook{SceneCommand::Move{there, {2.0f, 0.0f, 0.0f}}, SceneCommand::Move{here, {0.0f, 0.0f, 0.0f}},
                     SceneCommand::Move{here, {1.0f, 0.0f, 0.0f}}, SceneCommand::Move{unplaced, {1.0f, 0.0f, 0.0f}}};
  auto out = w.resolver.resolve(w.scene, w.registry, w.game(here, ge::Hiss{}), std::move(hook));
  ASSERT_TRUE(out);
  std::vector<NodeId> order;
  for (const SceneCommand& c : *out) {
    const auto* set = c.get_if<SceneCommand::SetAttribute>();
    ASSERT_TRUE(set) << qartore::scene::debug_repr(c).compact();
    // A node is noted only when it differs from the one before, so a result of two entries means
    // that the commands of each node stand together; moves handled one by one across the worlds
    // could show a node twice.
    if (order.empty() || order.back() != set->node) order.push_back(set->node);
  }
  EXPECT_EQ(order, (std::vector<NodeId>{there, here}));
}

}  // namespace
