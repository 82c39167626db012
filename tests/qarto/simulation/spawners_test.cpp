// Spawners: the countdown, the request with a new period, a full population
// that stands the countdown still, outputs that die, and switched-off spawners.
#include "qarto/simulation/spawners.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using Lines = std::vector<std::string>;

// Steps one spawner, or several, and compares the commands asked for with expected text. The
// fixture gives its spawner one candidate and a longest period of 3 seconds. Each test sets
// countdowns, limits or switches by hand before a step, because step turns the commands into text
// and applies none of them itself. Members initialize in order, so the id text in n needs spawner
// declared above it.
struct SpawnerWorld : ActorWorld {
  NodeId spawner = add(world, spawner_type());
  std::string n = std::to_string(spawner.value);
  SimpleRng rng{3};
  SpawnerWorld() {
    set(spawner, attr_spawner_candidates(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("apple")}));
    set(spawner, attr_spawner_max_period(), AttributeValue(3.0f));
  }
  // The spawner's id, written as decimal text in the spawn source, ties this chicken to the
  // spawner; no population kind is set here, so outputs are counted by that source.
  NodeId output(const char* state = "alive") {
    const NodeId id = actor(chicken_type(), {4.0f, 4.0f, 0.0f});
    set(id, attr_spawn_source(), text(n.c_str()));
    set(id, attr_actor_state(), text(state));
    return id;
  }
  Lines step(float dt = 1.0f / 60.0f) {
    // Ids are gathered anew each step, so outputs added since the last one are seen.
    const std::vector<NodeId> ids = world_nodes(scene, world);
    return lines(spawner_commands(scene, ids, dt, rng));
  }
};

TEST(Spawners, ACountdownRunsOutIntoARequestAndAFreshPeriod) {
  SpawnerWorld w;
  // 0.01 is less than one default step of 1/60, about 0.0167, so a single step uses it up.
  w.set(w.spawner, attr_spawner_countdown(), AttributeValue(0.01f));
  EXPECT_EQ(w.step(), (Lines{w.n + " spawner.countdown = Float(3.0)", w.n + " <- SpawnRequest"}));
  // The fresh period came without a draw: the generator still holds its seed.
  EXPECT_EQ(w.rng.state, 3u);
  w.set(w.spawner, attr_spawner_countdown(), AttributeValue(1.0f));
  EXPECT_EQ(w.step(0.5f), Lines{w.n + " spawner.countdown = Float(0.5)"});
}

TEST(Spawners, AFullPopulationStandsTheCountdownStill) {
  SpawnerWorld w;
  w.set(w.spawner, attr_spawner_max_active(), AttributeValue(std::int32_t{2}));
  w.output();
  const NodeId second = w.output();
  w.set(w.spawner, attr_spawner_countdown(), AttributeValue(0.5f));
  // Two living outputs meet the limit of 2, so not even a countdown write comes out.
  EXPECT_TRUE(w.step().empty());
  // Already run out while full: the period starts over, but no request goes with it.
  w.set(w.spawner, attr_spawner_countdown(), AttributeValue(0.0f));
  EXPECT_EQ(w.step(), Lines{w.n + " spawner.countdown = Float(3.0)"});
  // A dying output no longer counts: the countdown runs on.
  w.set(second, attr_actor_state(), text("dying"));
  // One living output of two allowed leaves room, so 0.5 - 0.25 gives 0.25.
  w.set(w.spawner, attr_spawner_countdown(), AttributeValue(0.5f));
  EXPECT_EQ(w.step(0.25f), Lines{w.n + " spawner.countdown = Float(0.25)"});
}

// Spawners that count by kind: each reads its own world's count of its own
// kind, however many others count the same kind or world in the same pass.
TEST(Spawners, CountsByKindBelongToTheSpawnersWorldAndKind) {
  SpawnerWorld w;
  // A countdown of zero makes each of these due at once, so only the count against the limit
  // decides whether it requests.
  const auto spawner = [&](NodeId world, const char* kind, std::int32_t limit) {
    const NodeId id = w.add(world, spawner_type());
    w.set(id, attr_spawner_candidates(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("apple")}));
    w.set(id, attr_spawner_max_period(), AttributeValue(3.0f));
    w.set(id, attr_spawner_population_kind(), text(kind));
    w.set(id, attr_spawner_max_active(), AttributeValue(limit));
    w.set(id, attr_spawner_countdown(), AttributeValue(0.0f));
    return std::to_string(id.value);
  };
  // The one apple gives counts of 1 of 1 for full, 1 of 2 for room, and 0 of 1 for animals and
  // elsewhere.
  const NodeId apple = w.actor(food_type(), {2.0f, 2.0f, 0.0f});
  w.set(apple, attr_edible_kind(), text("apple"));
  const NodeId other = w.add(w.scene.root(), world_type());
  const std::string full = spawner(w.world, "fruit", 1);
  const std::string room = spawner(w.world, "fruit", 2);
  const std::string animals = spawner(w.world, "animal", 1);
  const std::string elsewhere = spawner(other, "fruit", 1);
  std::vector<NodeId> ids = world_nodes(w.scene, w.world);
  for (const NodeId id : world_nodes(w.scene, other)) ids.push_back(id);
  // Both worlds go through one pass in id order, which the expected lines follow.
  std::ranges::sort(ids);
  // Keeps the fixture's own spawner out of the expected lines.
  w.set(w.spawner, attr_spawner_enabled(), AttributeValue(false));
  // Only the full spawner stands still (a fresh period, no request).
  EXPECT_EQ(lines(spawner_commands(w.scene, ids, 1.0f / 60.0f, w.rng)),
            (Lines{full + " spawner.countdown = Float(3.0)", room + " spawner.countdown = Float(3.0)",
                   room + " <- SpawnRequest", animals + " spawner.countdown = Float(3.0)",
                   animals + " <- SpawnRequest", elsewhere + " spawner.countdown = Float(3.0)",
                   elsewhere + " <- SpawnRequest"}));
}

TEST(Spawners, SwitchedOffOrWithoutCandidatesNothingHappens) {
  SpawnerWorld w;
  w.set(w.spawner, attr_spawner_enabled(), AttributeValue(false));
  EXPECT_TRUE(w.step().empty());
  // Back on, so that the empty candidate list alone accounts for the silence.
  w.set(w.spawner, attr_spawner_enabled(), AttributeValue(true));
  w.set(w.spawner, attr_spawner_candidates(), AttributeValue::list(qartore::attributes::KindIndex::String, {}));
  EXPECT_TRUE(w.step().empty());
}

}  // namespace
