// Chickens: laying (timers, snake heads, the chick count, the egg cell and
// its shuffle), hops with their animators, landing, and stopping the dead.
#include "qarto/simulation/chicken.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::added;
using actor_test::last_set;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using Lines = std::vector<std::string>;

// Checks the commands that chicken_commands and chicken_hop_commands give for one bird in a small
// world. HenWorld puts a hen at (10, 4) with a lay countdown of 0, so her first step is already
// due to lay. A test changes attributes, takes a step and compares the returned commands, as text
// or by the nodes they add; they reach the scene through apply, so a test of several steps has to
// apply them in between. Each test owns its generator, and comparing it with a replayed one shows
// how many draws a step made.
struct HenWorld : ActorWorld {
  NodeId hen;
  HenWorld() {
    scene.node_mut(world)->set_bounds({{0, 0, 0}, {100, 40, 1}});
    hen = actor(chicken_type(), Vec3f{10.0f, 4.0f, 0.0f});
    set(hen, attr_chicken_lay_countdown(), AttributeValue(0.0f));
  }
  SceneCommands step(SimpleRng& rng, float dt = 0.1f) {
    const StepView v = view();
    return chicken_commands(scene, world, v, dt, rng);
  }
  // The cell of the egg laid by these commands, if any.
  static std::optional<Vec3i> egg(const SceneCommands& out) {
    // The egg is taken to be the first node added. Its local position must be stored as a Vec3i,
    // since both lookups are dereferenced unchecked.
    const auto nodes = added(out);
    if (nodes.empty()) return std::nullopt;
    return *nodes.front()->stored_attribute(qartore::scene::attr_local_position())->get_if<Vec3i>();
  }
};

TEST(ChickenLaying, EggGoldenAndItsNextTimer) {
  HenWorld w;
  SimpleRng rng{5};
  SimpleRng replay{5};
  const SceneCommands out = w.step(rng);
  // The new timer is 20 plus 20 times one draw. The replay generator has the same seed and makes
  // just that draw, so equal generators below also prove that a free cell beneath her costs no
  // shuffle.
  const float next = 20.0f + 20.0f * replay.unit_float();
  EXPECT_EQ(lines(out), (Lines{std::to_string(w.world.value) + " += chick.node",
                               std::to_string(w.hen.value) + " chicken.lay_countdown = " +
                                   qartore::attributes::debug_repr(AttributeValue(next)).compact()}));
  EXPECT_EQ(rng, replay);
  // The egg lies one row below the hen, 4 + 1 = 5, and its whole cell and float positions must
  // agree. Whole nodes are compared, so an extra attribute fails the test just as a wrong one
  // does.
  const qartore::scene::SerializedNode expected(
      chick_type(), {{attr_chick_stage(), text("egg")},
                     {qartore::scene::attr_bounds(), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}})},
                     {qartore::scene::attr_local_position(), AttributeValue(Vec3i{10, 5, 0})},
                     {attr_sim_position(), AttributeValue(Vec3f{10.0f, 5.0f, 0.0f})},
                     {attr_lifecycle_enabled(), AttributeValue(true)},
                     {attr_lifecycle_state(), text("chick.egg")},
                     {attr_lifecycle_duration(), AttributeValue(4.0f)},
                     {attr_contact_sensor(), AttributeValue(true)},
                     {attr_contact_category(), text("chick")},
                     {attr_contact_filter(), text("snake")},
                     {attr_contact_shape(), text("bounds")}});
  EXPECT_EQ(*added(out).front(), expected);
}

TEST(ChickenLaying, SnakeHeadsWithinFiveWait) {
  // Rows are counted from the hen at row 4: a head on row 9 is 5 away and still holds her back,
  // one on row 10 is 6 away and does not.
  for (const auto& [head_y, lays] : {std::pair{9, false}, std::pair{10, true}}) {
    HenWorld w;
    w.snake(w.world, straight({10, head_y}, 3));
    SimpleRng rng{1};
    EXPECT_EQ(HenWorld::egg(w.step(rng)).has_value(), lays) << "head at row " << head_y;
  }
  // Columns count half: 9 columns and 1 row away is 1 + 5 = 6.
  HenWorld w;
  // Half of 9 is rounded up to 5. Rounded down, the sum would be 4 + 1 = 5 and she would wait, so
  // this case pins the rounding.
  w.snake(w.world, straight({19, 5}, 1));
  SimpleRng rng{1};
  EXPECT_TRUE(HenWorld::egg(w.step(rng)));
}

TEST(ChickenLaying, SixLivingChicksStopLaying) {
  HenWorld w;
  std::vector<NodeId> chicks;
  // The chicks stand on row 30, far from the egg cell, so that their number alone can stop her.
  for (int i = 0; i < 6; ++i) chicks.push_back(w.actor(chick_type(), Vec3f{50.0f + 4.0f * i, 30.0f, 0.0f}));
  SimpleRng rng{1};
  // Being refused gives no command at all: the countdown stays at 0, no new timer is drawn, and
  // she can lay as soon as the count drops.
  EXPECT_TRUE(w.step(rng).empty());
  EXPECT_EQ(rng, SimpleRng{1});
  w.set(chicks[2], attr_chick_stage(), text("corpse"));
  EXPECT_TRUE(HenWorld::egg(w.step(rng)));
}

TEST(ChickenLaying, BlockedBelowShufflesTheFourCells) {
  // The shuffled orders under these seeds were worked out by hand from the
  // generator: seed 2 gives (12, 4) first, seed 5 (8, 4), seed 12345 (10, 5)
  // and then (10, 3), since (10, 5) does not fit.
  for (const auto& [seed, cell] : {std::pair{std::uint64_t{2}, Vec3i{12, 4, 0}},
                                   std::pair{std::uint64_t{5}, Vec3i{8, 4, 0}},
                                   std::pair{std::uint64_t{12345}, Vec3i{10, 3, 0}}}) {
    HenWorld w;
    // An egg is two columns wide, so one at (10, 5) would also cover column 11, and this single
    // cell is enough to block it.
    w.wall(w.world, {11, 5, 0}, {{0, 0, 0}, {1, 1, 1}});
    SimpleRng rng{seed};
    EXPECT_EQ(HenWorld::egg(w.step(rng)), cell) << seed;
    // Four choices and the next timer: five draws.
    SimpleRng replay{seed};
    for (int i = 0; i < 5; ++i) replay.next();
    EXPECT_EQ(rng, replay);
  }

  // With every cell around her taken or outside, she waits.
  HenWorld edge;
  // From (0, 0) the cells to the left and above fall outside the world; the two walls take the
  // cell below and the one to the right.
  edge.set(edge.hen, attr_sim_position(), AttributeValue(Vec3f{0.0f, 0.0f, 0.0f}));
  edge.wall(edge.world, {0, 1, 0}, {{0, 0, 0}, {1, 1, 1}});
  edge.wall(edge.world, {2, 0, 0}, {{0, 0, 0}, {1, 1, 1}});
  SimpleRng other{3};
  EXPECT_TRUE(edge.step(other).empty());
}

TEST(ChickenLaying, TimersAndCocks) {
  HenWorld w;
  w.set(w.hen, attr_chicken_lay_countdown(), AttributeValue(-1.0f));
  SimpleRng rng{8};
  SimpleRng replay{8};
  // A countdown of -1 is replaced by a drawn timer, which is not yet shortened by the 0.1 of that
  // same step. The next step takes off its 0.5 without drawing, so one replayed draw covers both
  // steps.
  const float drawn = 20.0f + 20.0f * replay.unit_float();
  SceneCommands out = w.step(rng);
  EXPECT_EQ(*last_set(out, w.hen, "chicken.lay_countdown"), AttributeValue(drawn));
  w.apply(out);
  out = w.step(rng, 0.5f);
  EXPECT_EQ(*last_set(out, w.hen, "chicken.lay_countdown"), AttributeValue(drawn - 0.5f));
  EXPECT_EQ(rng, replay);

  // A cock never lays and never draws.
  HenWorld cock;
  cock.set(cock.hen, attr_chicken_sex(), text("m"));
  // A hen with this countdown would draw a timer, so the empty result shows that the sex is what
  // stops it.
  cock.set(cock.hen, attr_chicken_lay_countdown(), AttributeValue(-1.0f));
  SimpleRng untouched{8};
  EXPECT_TRUE(cock.step(untouched).empty());
  EXPECT_EQ(untouched, SimpleRng{8});
}

TEST(ChickenHop, GoldenAndAirTime) {
  HenWorld w;
  // A contact shape gives her feet to switch off in the air; without it the hop has no
  // contact.enabled command.
  w.set(w.hen, attr_contact_shape(), text("bounds"));
  const std::string h = std::to_string(w.hen.value);
  const SceneCommands out = chicken_hop_commands(w.scene, w.hen, 10.0f, 4.0f, Direction2::Left, 3, 0.42f);
  // The simulated position jumps to the landing cell at once, 10 - 3 = 7, while
  // node.local_position is left alone until she lands. Meanwhile the animators carry the move.
  EXPECT_EQ(lines(out), (Lines{h + " sim.position = Vec3f(Vec3f { x: 7.0, y: 4.0, z: 0.0 })",
                               h + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })",
                               h + " node.direction = String(\"left\")", h + " chicken.hop_remaining = Float(0.42)",
                               h + " contact.enabled = Bool(false)", h + " += animator.node", h + " += animator.node",
                               h + " += animator.node", h + " animator.base_valid = Bool(false)"}));
  const auto animators = added(out);
  const auto travel = *animators[0];
  EXPECT_EQ(travel.attributes.size(), 7u);
  EXPECT_EQ(*travel.stored_attribute(qartore::scene::attr_node_name()), text("__chicken_hop.travel"));
  EXPECT_EQ(*travel.stored_attribute(qartore::animator::attr_animator_translate_to()), AttributeValue(Vec3i{-3, 0, 0}));
  // The travel starts after a tenth of the air time and lasts eight tenths, so it ends where the
  // drop begins: 0.042 + 0.336 = 0.378, which is 0.9 of 0.42. The lift of 1 and the drop of -1
  // cancel out.
  EXPECT_EQ(*travel.stored_attribute(qartore::animator::attr_animator_delay()), AttributeValue(0.1f * 0.42f));
  EXPECT_EQ(*travel.stored_attribute(qartore::animator::attr_animator_duration()), AttributeValue(0.8f * 0.42f));
  EXPECT_EQ(*animators[1]->stored_attribute(qartore::animator::attr_animator_translate_to()), AttributeValue(Vec3i{0, 0, 1}));
  EXPECT_EQ(*animators[2]->stored_attribute(qartore::animator::attr_animator_translate_to()), AttributeValue(Vec3i{0, 0, -1}));
  EXPECT_EQ(*animators[2]->stored_attribute(qartore::animator::attr_animator_delay()), AttributeValue(0.9f * 0.42f));

  // A hop of 1 (or less) is one cell; without feet no contact change.
  const SceneCommands short_hop = chicken_hop_commands(w.scene, w.actor(chicken_type(), Vec3f{}), 2.0f, 2.0f,
                                                       Direction2::Down, 0, 0.14f);
  // The text before the first space is the id of a hen made just for this call, so it is cut off.
  EXPECT_EQ(lines(short_hop)[0].substr(lines(short_hop)[0].find(' ')),
            " sim.position = Vec3f(Vec3f { x: 2.0, y: 3.0, z: 0.0 })");
  // The nine commands of the hop above, less contact.enabled.
  EXPECT_EQ(short_hop.size(), 8u);

  // Each cell takes 0.14, with at least one cell counted: 0 cells give 0.14 and 3 give 0.42.
  EXPECT_FLOAT_EQ(chicken_hop_air_duration(0), 0.14f);
  EXPECT_FLOAT_EQ(chicken_hop_air_duration(1), 0.14f);
  EXPECT_FLOAT_EQ(chicken_hop_air_duration(3), 0.42f);
}

TEST(ChickenHop, LandingSettlesInTheSameStep) {
  HenWorld w;
  w.set(w.hen, attr_contact_shape(), text("bounds"));
  w.apply(chicken_hop_commands(w.scene, w.hen, 10.0f, 4.0f, Direction2::Right, 1, 0.14f));
  // Must stop the test on failure, because the ids of the first three children are read by
  // position further down.
  ASSERT_EQ(w.node(w.hen).children().size(), 3u);
  // An animator that is not part of the hop. It must outlive the landing, so clearing the hen of
  // every animator would fail.
  const NodeId other_child = w.add(w.hen, qartore::animator::animator_node_type());
  SimpleRng rng{1};
  // In the air she does not lay.
  SceneCommands out = w.step(rng, 0.1f);
  EXPECT_EQ(lines(out), Lines{std::to_string(w.hen.value) + " chicken.hop_remaining = " +
                              qartore::attributes::debug_repr(AttributeValue(0.14f - 0.1f)).compact()});
  w.apply(out);
  // About 0.04 of air time is left, less than this step of 0.1, so the remainder is held at 0
  // instead of going negative, and she lands. Her lay countdown is still 0, yet the landing step
  // adds no egg.
  out = w.step(rng, 0.1f);
  const std::string h = std::to_string(w.hen.value);
  const std::vector<NodeId> hops(w.node(w.hen).children().begin(), w.node(w.hen).children().begin() + 3);
  EXPECT_EQ(lines(out), (Lines{h + " chicken.hop_remaining = Float(0.0)", h + " contact.enabled = Bool(true)",
                               "remove " + std::to_string(hops[0].value), "remove " + std::to_string(hops[1].value),
                               "remove " + std::to_string(hops[2].value),
                               h + " sim.position = Vec3f(Vec3f { x: 11.0, y: 4.0, z: 0.0 })",
                               h + " node.local_position = Vec3i(Vec3i { x: 11, y: 4, z: 0 })",
                               h + " animator.base_valid = Bool(false)"}));
  w.apply(out);
  EXPECT_EQ(w.node(w.hen).children(), std::vector<NodeId>{other_child});
}

TEST(ChickenStop, TheDeadAreStoppedEveryStep) {
  HenWorld w;
  w.set(w.hen, attr_actor_state(), text("dying"));
  const std::string h = std::to_string(w.hen.value);
  const Lines stopped{h + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })",
                      h + " chicken.hop_remaining = Float(0.0)",
                      h + " sim.position = Vec3f(Vec3f { x: 10.0, y: 4.0, z: 0.0 })",
                      h + " node.local_position = Vec3i(Vec3i { x: 10, y: 4, z: 0 })",
                      h + " animator.base_valid = Bool(false)"};
  SimpleRng rng{1};
  // The second round starts from a hen who is already stopped and expects the same five commands,
  // so stopping must not be skipped when nothing would change.
  for (int i = 0; i < 2; ++i) {
    const SceneCommands out = w.step(rng);
    EXPECT_EQ(lines(out), stopped);
    w.apply(out);
  }
  // Without a contact shape there are no feet to report; with one, the hen herself is the region
  // and her node bounds are the answer.
  EXPECT_EQ(chicken_foot_region(w.scene, w.hen), std::nullopt);
  EXPECT_EQ(chicken_foot_bounds(w.scene, w.hen), std::nullopt);
  w.set(w.hen, attr_contact_shape(), text("bounds"));
  w.scene.node_mut(w.hen)->set_bounds({{0, 0, 0}, {4, 2, 1}});
  EXPECT_EQ(chicken_foot_region(w.scene, w.hen), w.hen);
  EXPECT_EQ(chicken_foot_bounds(w.scene, w.hen), (qartore::core::Box3i{{0, 0, 0}, {4, 2, 1}}));
}

}  // namespace
