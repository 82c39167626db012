// The world runtime: frame time into fixed steps (the catch-up clamp, the
// step tolerance, frozen time), the missing-resources error, descent
// markers, controller events kept out of the hooks, a replay of a generated
// world that must repeat bit for bit, and a soak over random worlds that
// checks after every step what the rules promise.
#include "qarto/simulation/runtime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "generated_world.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/scene/node.hpp"

namespace {

using namespace qarto::simulation;
using generated_world::Recipe;
using generated_world::World;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;

// Every node's id, type, parent, children, bounds, position, flags and held
// attribute values, and the runtime's own state, as one hash.
std::uint64_t digest(const qartore::scene::Scene& scene, const WorldRuntime& runtime) {
  std::string text;
  // Nodes are written in the order the scene yields them, so a change in that order alters the
  // digest just as a change in a value does.
  for (const auto& [id, node] : scene.nodes()) {
    text += std::to_string(id.value) + ' ' + std::string(node.node_type().as_str()) + ' ' +
            std::to_string(node.parent().value_or(NodeId{}).value) + " [";
    for (const NodeId child : node.children()) text += std::to_string(child.value) + ',';
    text += "] " + qartore::core::debug_repr(node.local_position()).compact() +
            qartore::core::debug_repr(node.bounds()).compact() + (node.hidden() ? "h" : "-");
    for (const auto& [attribute, value] : node.attributes()) {
      text += ' ' + std::string(attribute.as_str()) + '=' + qartore::attributes::debug_repr(value).compact();
    }
    text += '\n';
  }
  // The random states, the time carry-over and the next event id are included because two runs can
  // differ there while their nodes still look alike, and would only drift apart visibly in later
  // steps.
  text += std::to_string(runtime.rng().state) + ' ' + std::to_string(runtime.tongues().random_state()) + ' ' +
          std::to_string(runtime.ticks()) + ' ' + qartore::core::debug_float_text(runtime.accumulator()) + ' ' +
          std::to_string(runtime.scene_runtime().next_event_id.value) + '\n';
  // The live contact pairs carry over between steps, so they are part of what must repeat.
  for (const ContactPair& pair : runtime.live_pairs()) {
    text += std::to_string(pair.first_owner.value) + '-' + std::to_string(pair.second_owner.value) +
            (pair.sensor ? "s " : " ");
  }
  for (const auto& [snake, cycle] : runtime.tongues().cycles()) {
    text += std::to_string(snake.value) + (cycle.visible ? '+' : '-') + qartore::core::debug_float_text(cycle.remaining);
  }
  // Starting from the fixed offset basis makes the hash depend on the text alone.
  qartore::core::FnvHasher hasher(qartore::core::FnvHasher::offset_basis);
  hasher.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return hasher.finish();
}

// Steps of the replay; QARTO_REPLAY_STEPS asks for another length (5000 is
// the full run).
int replay_steps() {
  const char* asked = std::getenv("QARTO_REPLAY_STEPS");
  // Text that is not a number becomes 0 with atoi and so falls back to the default.
  const int steps = asked ? std::atoi(asked) : 0;
  // At least 10 steps are needed because the test passes a tenth of this as the digest interval,
  // and a smaller count would make that interval zero and the remainder below a division by zero.
  return steps >= 10 ? steps : 60;
}

// Builds a new world and runtime on each call, so nothing but the arguments and the recipe can
// shape the result. The interval must not be zero.
std::vector<std::uint64_t> replay(std::uint64_t seed, int steps, int every) {
  World w(Recipe{});
  WorldRuntime runtime = WorldRuntime::with_seed(seed);
  const WorldControllers steer = w.controllers();
  std::vector<std::uint64_t> digests;
  for (int i = 1; i <= steps; ++i) {
    auto advanced = runtime.advance_with_assets(w.scene, w.registry, w.world, 1.0f / 60.0f, steer, w.resources);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the loop is left on the next line, giving a shorter list.
    EXPECT_TRUE(advanced) << (advanced ? "" : advanced.error().message());
    if (!advanced) break;
    if (i % every == 0) digests.push_back(digest(w.scene, runtime));
  }
  return digests;
}

// With the default 60 steps a digest is taken after every sixth, giving ten. Comparing along the
// way shows roughly when two runs part, which a single digest at the end would not.
TEST(WorldRuntimeReplay, AWorldIsAFunctionOfItsSeed) {
  const int steps = replay_steps();
  const std::vector<std::uint64_t> first = replay(7, steps, steps / 10);
  const std::vector<std::uint64_t> second = replay(7, steps, steps / 10);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first, second);
  // The run with the other seed stops after the first interval, so its one digest is compared with
  // the state of seed 7 after the same number of steps. Without this check a digest that ignored
  // the seed would pass.
  EXPECT_NE(replay(8, steps / 10, steps / 10), std::vector<std::uint64_t>{first[0]});
}

// The replay and the benchmark measure a level, not a pile-up: walls that
// all stood on one cell touched each other pairwise and flooded the first
// drain past its cap.
TEST(WorldRuntimeReplay, TheGeneratedWorldStartsWithoutAPileUp) {
  World w(Recipe{});
  WorldRuntime runtime = WorldRuntime::with_seed(11);
  const WorldControllers steer = w.controllers();
  for (int i = 0; i < 3; ++i) {
    // No dropped events means the contacts of the first steps fit within the drain's cap.
    const auto out = runtime.advance_with_assets(w.scene, w.registry, w.world, 1.0f / 60.0f, steer, w.resources);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->outcome.dropped_events, 0u) << "step " << i;
  }
  for (const ContactPair& pair : runtime.live_pairs()) {
    // Walls are plain bodies here, so a live pair with a body on both sides means two walls touch.
    // Pairs with one body are allowed.
    EXPECT_FALSE(w.scene.node(pair.first_owner)->node_type() == body_type() &&
                 w.scene.node(pair.second_owner)->node_type() == body_type())
        << "walls " << pair.first_owner.value << " and " << pair.second_owner.value << " overlap";
  }
}

}  // namespace

namespace {

using contact_test::CounterProbe;

// Keeps a small generated world together with a runtime of its own, so each instance starts with
// zero ticks and no time carried over. Tests that feed several frame times use one instance for
// each, since leftover time would change the next count.
struct SmallWorld : World {
  SmallWorld() : World(Recipe{80, 30, 2, 1, 1, false, false, 3, 24}) {}
  WorldRuntime runtime;
  // Without an argument the controllers are empty and the snakes get no steering. The error is
  // handed back for the caller to check.
  std::expected<WorldAdvanceOutcome, qartore::scene::RuntimeError> advance(float dt,
                                                                           const WorldControllers& steer = {}) {
    return runtime.advance_with_assets(scene, registry, world, dt, steer, resources);
  }
};

// Preparing the road bands belongs to the advance and not to a step, so they are initialized even
// when the frame brings no time at all.
TEST(WorldRuntime, ZeroTimeRunsNoStepButStartsTheRoads) {
  SmallWorld w;
  const auto out = w.advance(0.0f);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->steps, 0u);
  EXPECT_EQ(w.runtime.ticks(), 0u);
  for (const NodeId band : w.scene.nodes_of_type(road_band_type())) {
    EXPECT_TRUE(w.scene.node(band)->attr_bool(attr_band_initialized(), false));
  }
}

// A frame of one second is cut to 0.25 seconds, which is 15 steps of 1/60. The other 0.75 seconds
// are reported as dropped, both in the outcome and as 750000 microseconds in the counter.
TEST(WorldRuntime, ALongFrameIsClampedToTheCatchUpLimit) {
  SmallWorld w;
  CounterProbe probe;
  const auto out = w.advance(1.0f);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->steps, 15u);
  EXPECT_NEAR(out->simulated_seconds, 0.25f, 1e-6f);
  EXPECT_NEAR(out->dropped_seconds, 0.75f, 1e-6f);
  EXPECT_EQ(probe["sim.catch_up_clamps"], 1u);
  EXPECT_EQ(probe["sim.dropped_us"], 750000u);
  EXPECT_EQ(w.runtime.ticks(), 15u);
}

// A step is 0.01666667 seconds. A frame short of that by about 0.00000007 still runs one, so
// rounding does not cost a step, but a frame short by about 0.0000007 does not.
TEST(WorldRuntime, TheStepToleranceAndFrozenTime) {
  SmallWorld w;
  EXPECT_EQ(w.advance(0.0166666f)->steps, 1u);
  SmallWorld short_of;
  EXPECT_EQ(short_of.advance(0.016666f)->steps, 0u);
  SmallWorld frozen;
  // A negative time scale acts as frozen time. It must not run steps, and it must not leave a
  // negative or positive remainder that would shift later frames.
  frozen.set(frozen.world, attr_world_time_scale(), AttributeValue(-1.0f));
  EXPECT_EQ(frozen.advance(1.0f)->steps, 0u);
  EXPECT_EQ(frozen.runtime.accumulator(), 0.0f);
}

TEST(WorldRuntime, ControllerEventsAreReportedButNeverReachTheHooks) {
  SmallWorld w;
  const NodeId snake = w.snakes.front();
  // The controller emits a hiss directly as an event, which separates what controllers report from
  // what the rules raise themselves.
  const WorldControllers hiss = [&](const qartore::scene::Scene&, float) {
    return SceneCommands{emit_game(snake, qarto::scene::game_event::Hiss{})};
  };
  const auto out = w.advance(1.0f / 60.0f, hiss);
  ASSERT_TRUE(out);
  ASSERT_FALSE(out->outcome.events.empty());
  // The controller's event has to be first in the list, ahead of whatever the step itself adds.
  const qarto::scene::GameEvent* first = qarto::scene::game_event_of(out->outcome.events.front().kind);
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<qarto::scene::game_event::Hiss>(*first));
  for (const qartore::scene::SceneEvent& event : out->outcome.events) {
    const qarto::scene::GameEvent* game = qarto::scene::game_event_of(event.kind);
    // Events of other kinds give a null game event, so the pointer is tested before the variant is
    // read.
    const auto* sound = game ? std::get_if<qarto::scene::game_event::SoundRequest>(game) : nullptr;
    if (sound) {
      // A request for this sound would show that a hook had answered the hiss. Other sound
      // requests may appear, as the step runs its usual rules.
      EXPECT_NE(sound->path, "audio/sfx/hiss.ogg");
    }
  }
}

// The plain advance has no resources to work with and returns an error instead of running steps.
TEST(WorldRuntime, AdvancingNeedsRenderResources) {
  SmallWorld w;
  const auto out = w.runtime.advance(w.scene, w.registry, w.world, 1.0f / 60.0f);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "world runtime requires asset resources");
}

// ---- Soak ----

// Steps per world; QARTO_SOAK_STEPS asks for more.
int soak_steps() {
  const char* asked = std::getenv("QARTO_SOAK_STEPS");
  const int steps = asked ? std::atoi(asked) : 0;
  // A missing, zero, negative or unreadable setting gives 120 steps.
  return steps > 0 ? steps : 120;
}

// Checks the scene after one advance. The incremental snapshot is both read and replaced, so calls
// must follow the steps of a single world in order. A fatal assertion only leaves this function,
// and the caller has to look for it before going on.
void check_promises(const World& w, const WorldRuntime& runtime, const WorldAdvanceOutcome& out,
                    std::optional<ContactSnapshot>& incremental, const std::string& where) {
  const qartore::scene::Scene& scene = w.scene;
  for (const auto& [id, node] : scene.nodes()) {
    if (const auto position = sim_position(node)) {
      ASSERT_TRUE(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z))
          << where << " node " << id.value;
    }
    // The rules below hold for snakes under the simulated world; snakes elsewhere in the scene are
    // skipped.
    if (node.node_type() != snake_type() || !scene.is_descendant_of(id, w.world)) continue;
    ASSERT_GE(node.attr_int(attr_snake_length(), 0), 0) << where;
    const auto trail = stored_trail_items(node);
    // A snake without a trail has no head, so widths.front() further down would have nothing to
    // read.
    if (!trail || trail->empty()) continue;
    const std::vector<std::int32_t> widths = snake_segment_widths(node);
    const auto directions = qartore::core::parse_direction_list(node.attr_string(attr_snake_segment_directions(), ""));
    ASSERT_EQ(widths.size(), trail->size()) << where << " snake " << id.value;
    // A fresh copy holds no directions (running state) until its first state commands.
    if (!directions.empty()) {
      ASSERT_EQ(directions.size(), trail->size()) << where << " snake " << id.value;
    }
    for (const std::int32_t width : widths) ASSERT_TRUE(width >= 1 && width <= snake_max_width(node)) << where;
    // The stored width is that of the head segment; segments further back may differ from it.
    ASSERT_EQ(node.attr_int(attr_snake_width(), 1), widths.front()) << where << " snake " << id.value;
  }

  // Two living snakes that block each other never overlap.
  const auto index = std::make_shared<const WorldIndex>(WorldIndex::build(scene, w.world));
  // Starting from no earlier snapshot computes the pairs from scratch, which makes this the
  // reference for the incremental result.
  const ContactSnapshot fresh = ContactSnapshot::update(std::nullopt, index);
  for (const auto& [i, j] : *fresh.pairs) {
    const RegionSnapshot& a = index->region(i);
    const RegionSnapshot& b = index->region(j);
    const qartore::scene::SceneNode* owner_a = scene.node(a.owner);
    const qartore::scene::SceneNode* owner_b = scene.node(b.owner);
    // Only pairs of snake segments whose owners are both still in the scene are judged.
    if (!a.segment || !b.segment || !owner_a || !owner_b) continue;
    // A snake without a stored state counts as alive.
    if (owner_a->attr_string(attr_actor_state(), "alive") != "alive" ||
        owner_b->attr_string(attr_actor_state(), "alive") != "alive") {
      continue;
    }
    // Both directions must block for the overlap to be forbidden. If only one side blocks the
    // other, the pair may overlap.
    ASSERT_FALSE(region_blocks(a, b) && region_blocks(b, a))
        << where << " snakes " << a.owner.value << " and " << b.owner.value << " overlap";
  }
  // The incremental pairs equal the fresh ones.
  incremental = ContactSnapshot::update(incremental, index);
  ASSERT_EQ(*incremental->pairs, *fresh.pairs) << where;
  // The index built from the thread's kept snapshots equals one built on a
  // copy of the scene on a thread of its own, with nothing kept.
  const qartore::scene::Scene copy = scene;
  const std::vector<RegionSnapshot> afresh =
      std::async(std::launch::async, [&] { return WorldIndex::build(copy, w.world).spatial()->regions; }).get();
  ASSERT_EQ(index->spatial()->regions, afresh) << where;

  std::optional<qartore::core::EventId> last;
  for (const qartore::scene::SceneEvent& event : out.outcome.events) {
    if (last) {
      // Event ids must rise strictly within one advance, which rules out duplicates as well as a
      // wrong order.
      ASSERT_GT(event.id.value, last->value) << where;
    }
    last = event.id;
  }
  (void)runtime;
}

// All four worlds are drawn from one generator with a fixed seed, so a failure repeats. Adding,
// removing or reordering a draw changes every value drawn after it, including the later worlds.
TEST(WorldRuntimeSoak, RandomWorldsKeepTheirPromises) {
  const int steps = soak_steps();
  SimpleRng draw{2024};
  for (int world_number = 0; world_number < 4; ++world_number) {
    Recipe recipe;
    // Doubling keeps the width even, between 60 and 140.
    recipe.width = 2 * draw.range_i32_inclusive(30, 70);
    recipe.height = draw.range_i32_inclusive(20, 45);
    recipe.snakes = draw.range_i32_inclusive(2, 8);
    recipe.chickens = draw.range_i32_inclusive(0, 4);
    recipe.bands = draw.range_i32_inclusive(0, 2);
    recipe.crusher = draw.range_i32_inclusive(0, 1) == 1;
    recipe.layout_seed = draw.next();
    recipe.turn_every = static_cast<std::uint64_t>(draw.range_i32_inclusive(6, 30));
    World w(recipe);
    WorldRuntime runtime = WorldRuntime::with_seed(draw.next());
    const WorldControllers steer = w.controllers();
    // Declared per world, because pairs from one world's index mean nothing in the next.
    std::optional<ContactSnapshot> incremental;
    for (int i = 0; i < steps; ++i) {
      const std::string where = "world " + std::to_string(world_number) + " step " + std::to_string(i);
      auto out = runtime.advance_with_assets(w.scene, w.registry, w.world, 1.0f / 60.0f, steer, w.resources);
      ASSERT_TRUE(out) << where << ": " << out.error().message();
      check_promises(w, runtime, *out, incremental, where);
      // Stops the whole test at the first broken promise; otherwise the loop would go on stepping
      // a world already known to be wrong.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace

namespace {

// An area whose contact damages only while it descends, lowered by an
// animator for a tenth of a second.
TEST(WorldRuntime, DescendingFlagsFollowTheStepsAnimation) {
  SmallWorld w;
  const NodeId area = w.add(w.world, area_type(), {10, 10, 0}, {{0, 0, 0}, {4, 2, 1}});
  w.set(area, attr_contact_damage_when(), generated_world::text("descending"));
  // The animator is a child of the area it lowers.
  const NodeId animator = w.add(area, qartore::animator::animator_node_type());
  w.set(animator, qartore::animator::attr_animator_translate_to(), AttributeValue(qartore::core::Vec3i{0, 0, -60}));
  // At 1/60 a step, 0.1 seconds is about six steps, so the ten steps below run past the end of the
  // movement.
  w.set(animator, qartore::animator::attr_animator_duration(), AttributeValue(0.1f));
  const auto descending = [&] { return w.scene.node(area)->attr_bool(attr_contact_descending(), false); };
  std::vector<bool> seen;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(w.advance(1.0f / 60.0f));
    seen.push_back(descending());
  }
  // The third step lies in the middle of the descent and the tenth well after it. The flag must
  // therefore be cleared again once the area stops, or it would go on dealing damage at rest.
  EXPECT_TRUE(seen[2]);
  EXPECT_FALSE(seen.back());
}

}  // namespace
