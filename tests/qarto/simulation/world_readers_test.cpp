/*
 * Checks the random number source, the functions that read attributes and positions from scene
 * nodes, the lists of nodes below a world, and the lattice arithmetic of snakes. Scene tests build
 * a small tree in ReaderWorld, set attributes on its nodes and compare what the readers return.
 * Where a reader takes a generator, its state is compared too, because a draw spent or saved
 * shifts the results that follow. Missing, NaN, negative, swapped and huge values have fixed
 * answers here.
 */
#include "qarto/simulation/world_readers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "world_fixture.hpp"

namespace {

using qarto::simulation::SimpleRng;
using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;
namespace geo = qarto::simulation::geometry;

TEST(SimpleRng, FollowsFromItsSeed) {
  SimpleRng zero{0};
  EXPECT_EQ(zero.next(), 0x14057b7ef767814full);
  EXPECT_EQ(zero.next(), 0x1a08ee1184ba6d32ull);
  SimpleRng a{42}, b{42};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.unit_float(), b.unit_float());
  SimpleRng unit{0};
  // Shifting a 64-bit draw by 40 leaves its top 24 bits, which a float holds exactly; the factor
  // is 2^-24.
  EXPECT_EQ(unit.unit_float(), static_cast<float>(0x14057b7ef767814full >> 40) * 5.9604645e-8f);
  // The largest draw still gives a value below 1.
  EXPECT_LT(static_cast<float>(0xffffffu) * 5.9604645e-8f, 1.0f);
}

TEST(SimpleRng, RangeCases) {
  SimpleRng rng{42};
  EXPECT_EQ(rng.range_i32_inclusive(2, 5), 3);
  EXPECT_EQ(rng.range_i32_inclusive(2, 5), 3);
  EXPECT_EQ(rng.range_i32_inclusive(2, 5), 3);
  EXPECT_EQ(rng.range_i32_inclusive(2, 5), 5);
  // With the bounds the wrong way round, the second argument comes back whatever the draw, but the
  // draw is still spent.
  SimpleRng swapped{42};
  for (int i = 0; i < 20; ++i) {
    const std::uint64_t before = swapped.state;
    EXPECT_EQ(swapped.range_i32_inclusive(5, 2), 2);
    EXPECT_NE(swapped.state, before);  // still advances
  }
  SimpleRng wide{9};
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(wide.range_i32_inclusive(lo, hi), lo);  // the span wraps to 0 and counts as 1
  SimpleRng many{3};
  for (int i = 0; i < 200; ++i) {
    const std::int32_t v = many.range_i32_inclusive(-3, 3);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
  }
}

// A root, a world below it and a food node in that world. Members are initialised in declaration
// order, so world has to stay above food, which is added beneath it.
struct ReaderWorld : world_test::WorldScene {
  qartore::core::NodeId world = add(scene.root(), sim::world_type());
  qartore::core::NodeId food = add(world, sim::food_type());
};

TEST(AttrRangeF32, Cases) {
  ReaderWorld w;
  const auto& food = w.node(w.food);
  const auto lo = sim::attr_spawner_min_period(), hi = sim::attr_spawner_max_period();
  // Neither attribute on a food node: the default minimum, no draw.
  SimpleRng rng{5};
  EXPECT_EQ(sim::attr_range_f32(food, lo, hi, 3.0f, rng), 3.0f);
  EXPECT_EQ(rng.state, 5u);
  using world_test::snake_with;
  // The minimum, 2, lies above the maximum, 1, so the minimum is returned without a draw. The
  // integer attribute is read as a float.
  EXPECT_EQ(sim::attr_range_f32(snake_with({{lo, AttributeValue(std::int32_t{2})}, {hi, AttributeValue(1.0f)}}), lo, hi,
                                9.0f, rng),
            2.0f);
  EXPECT_EQ(rng.state, 5u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The copy is taken before the call, so its next draw is the one the call uses. A NaN minimum
  // counts as 0, not as the default of 9, and the result is 0 + 4 * u.
  SimpleRng copy = rng;
  const float drawn = sim::attr_range_f32(
      snake_with({{lo, AttributeValue(nan)}, {hi, AttributeValue(std::int32_t{4})}}), lo, hi, 9.0f, rng);
  EXPECT_EQ(drawn, 0.0f + 4.0f * copy.unit_float());
  EXPECT_EQ(rng, copy);
  // Only a maximum: the range starts at the default minimum.
  EXPECT_EQ(sim::attr_range_f32(snake_with({{hi, AttributeValue(std::int32_t{1})}}), lo, hi, 3.0f, rng), 3.0f);
}

TEST(SimCell, RoundsHalfAwayAndFallsBack) {
  ReaderWorld w;
  struct Case {
    Vec3f position;
    Vec2i cell;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Halves go away from zero (2.5 to 3, -2.5 to -3), NaN becomes 0, and values beyond 32 bits stop
  // at the nearest limit. The lowest limit is written as a difference because 2147483648 does not
  // fit an int.
  for (const Case& c : {Case{{2.5f, -2.5f, 0.0f}, {3, -3}}, Case{{nan, 1.49f, 0.0f}, {0, 1}},
                        Case{{3e10f, -3e10f, 0.0f}, {2147483647, -2147483647 - 1}}}) {
    w.set(w.food, sim::attr_sim_position(), AttributeValue(c.position));
    EXPECT_EQ(sim::sim_cell(w.node(w.food)), c.cell) << c.position.x;
  }
  w.set(w.food, sim::attr_sim_position(), AttributeValue(Vec3f{1.5f, 0.0f, -0.5f}));
  EXPECT_EQ(sim::sim_point(w.node(w.food)), (Vec3i{2, 0, -1}));
  // This node has no simulated position, as the last check shows, so the cell and the point come
  // from the position it was added with.
  const auto group = w.scene.add_node(w.world, {7, 8, 9}, {}).value();
  EXPECT_EQ(sim::sim_cell(w.node(group)), (Vec2i{7, 8}));
  EXPECT_EQ(sim::sim_point(w.node(group)), (Vec3i{7, 8, 9}));
  EXPECT_FALSE(sim::sim_position(w.node(group)));
}

// The world's node list is kept between calls while the structure stands:
// every add, removal and reparenting must show at the next call, and a copy
// of the scene, changed apart, must not be answered from the original.
TEST(WorldReaders, WorldNodeListsFollowStructureChanges) {
  ReaderWorld w;
  const auto inner = w.scene.add_node(w.food, {}, {}).value();
  EXPECT_EQ(sim::world_nodes(w.scene, w.world), (std::vector{w.food, inner}));
  EXPECT_EQ(sim::world_node_ids(w.scene, w.world), (std::vector{w.world, w.food, inner}));
  const auto added = w.scene.add_node(w.world, {}, {}).value();
  EXPECT_EQ(sim::world_nodes(w.scene, w.world), (std::vector{w.food, inner, added}));
  ASSERT_TRUE(w.scene.reparent_node(inner, w.scene.root(), 0));
  EXPECT_EQ(sim::world_nodes(w.scene, w.world), (std::vector{w.food, added}));
  EXPECT_EQ(sim::world_node_ids(w.scene, w.world), (std::vector{w.world, w.food, added}));

  // Node ids are the same in the copy, so the list must be told apart by scene as well as by world
  // id.
  qartore::scene::Scene copy = w.scene;
  ASSERT_TRUE(copy.remove_node_subtree(w.food));
  EXPECT_EQ(sim::world_nodes(copy, w.world), (std::vector{added}));
  EXPECT_EQ(sim::world_nodes(w.scene, w.world), (std::vector{w.food, added}));
  // Another subtree of the same scene is listed for itself.
  EXPECT_EQ(sim::world_nodes(w.scene, w.scene.root()), (std::vector{w.world, w.food, inner, added}));
}

TEST(WorldReaders, WorldOfNodeBoundsAndCap) {
  ReaderWorld w;
  const auto inner = w.scene.add_node(w.food, {}, {}).value();
  // The search goes up through the parents and starts with the node itself, so a world is its own
  // world. The root, above any world, and an unknown id give nothing.
  EXPECT_EQ(sim::world_for_node(w.scene, inner), w.world);
  EXPECT_EQ(sim::world_for_node(w.scene, w.world), w.world);
  EXPECT_FALSE(sim::world_for_node(w.scene, w.scene.root()));
  EXPECT_FALSE(sim::world_for_node(w.scene, qartore::core::NodeId{999}));
  w.scene.node_mut(w.world)->set_bounds({{1, 2, 0}, {40, 20, 1}});
  EXPECT_EQ(sim::world_bounds_for_node(w.scene, inner), (qartore::core::Box3i{{1, 2, 0}, {40, 20, 1}}));
  EXPECT_EQ(sim::world_nodes(w.scene, w.world), (std::vector{w.food, inner}));
  // A negative or NaN cap reads as 0, the same answer as for an unknown node.
  w.set(w.world, sim::attr_world_snake_speed_cap(), AttributeValue(-4.0f));
  EXPECT_EQ(sim::world_snake_speed_cap(w.scene, w.world), 0.0f);
  w.set(w.world, sim::attr_world_snake_speed_cap(), AttributeValue(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(sim::world_snake_speed_cap(w.scene, w.world), 0.0f);
  w.set(w.world, sim::attr_world_snake_speed_cap(), AttributeValue(12.0f));
  EXPECT_EQ(sim::world_snake_speed_cap(w.scene, w.world), 12.0f);
  EXPECT_EQ(sim::world_snake_speed_cap(w.scene, qartore::core::NodeId{999}), 0.0f);
}

TEST(WorldReaders, TickCountdown) {
  using world_test::snake_with;
  const auto id = sim::attr_spawner_countdown();
  const auto node = snake_with({{id, AttributeValue(std::int32_t{2})}});
  const auto set = [&](float v) { return qartore::scene::SceneCommand::SetAttribute{node.id(), id, AttributeValue(v)}; };
  // A running countdown yields the command that stores the rest: 2 - 0.5 = 1.5. A negative step
  // counts as 0, so time cannot be added. Reaching 0 yields no command, and text in place of a
  // number does the same even with a step of 0.
  EXPECT_EQ(sim::tick_countdown(node, node.id(), id, 0.5f), set(1.5f));
  EXPECT_EQ(sim::tick_countdown(node, node.id(), id, -3.0f), set(2.0f));
  EXPECT_FALSE(sim::tick_countdown(node, node.id(), id, 2.0f));
  EXPECT_FALSE(sim::tick_countdown(snake_with({{id, AttributeValue::string("soon")}}), node.id(), id, 0.0f));
}

TEST(WorldReaders, SplashGeometryAndTrailList) {
  using A = std::array<std::int32_t, 4>;
  EXPECT_EQ(sim::splash_geometry(0), (A{6, 4, 14, 6}));
  EXPECT_EQ(sim::splash_geometry(1), (A{6, 4, 14, 6}));
  // Values below 1 are treated as 1. At 4 the first two numbers are four times those at 1 (24 and
  // 16), but the others are not: 50 rather than 56, 21 rather than 24. The largest input stops at
  // the 32-bit limit instead of wrapping.
  EXPECT_EQ(sim::splash_geometry(4), (A{24, 16, 50, 21}));
  EXPECT_EQ(sim::splash_geometry(-7), (A{6, 4, 14, 6}));
  EXPECT_EQ(sim::splash_geometry(std::numeric_limits<std::int32_t>::max())[0], std::numeric_limits<std::int32_t>::max());
  const std::vector<Vec2i> cells{{4, 3}, {2, 3}};
  const AttributeValue list = sim::vec2i_list(cells);
  EXPECT_EQ(list, AttributeValue::list(qartore::attributes::KindIndex::Vec2i,
                                       {AttributeValue(Vec2i{4, 3}), AttributeValue(Vec2i{2, 3})}));
}

TEST(Lattice, PointsSnapsAndDirections) {
  struct Case {
    std::int32_t x, lattice, snap;
  };
  // The lattice index is x / 2 rounded down, and the snap is twice that. For -1 this gives -1 and
  // -2, where plain integer division would give 0.
  for (const Case& c : {Case{4, 2, 4}, Case{5, 2, 4}, Case{-1, -1, -2}, Case{-2, -1, -2}, Case{0, 0, 0}}) {
    EXPECT_EQ(geo::snake_lattice_point(c.x), c.lattice) << c.x;
    EXPECT_EQ(geo::snake_snap_point(c.x), c.snap) << c.x;
  }
  // A step is two cells across but one cell down. From (4, 3), x = 5 is still the same lattice
  // column, so (5, 3) is no move and (5, 4) is a plain step down. Diagonals and steps of two rows
  // have no direction.
  EXPECT_EQ(geo::snake_direction(4, 3, 6, 3), Direction2::Right);
  EXPECT_EQ(geo::snake_direction(4, 3, 2, 3), Direction2::Left);
  EXPECT_EQ(geo::snake_direction(4, 3, 5, 3), std::nullopt);
  EXPECT_EQ(geo::snake_direction(4, 3, 4, 2), Direction2::Up);
  EXPECT_EQ(geo::snake_direction(4, 3, 5, 4), Direction2::Down);
  EXPECT_EQ(geo::snake_direction(4, 3, 6, 4), std::nullopt);
  EXPECT_EQ(geo::snake_direction(4, 3, 4, 5), std::nullopt);
}

}  // namespace
