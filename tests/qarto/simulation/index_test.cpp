// Contact regions read from nodes, region geometry, and the order in which
// a world's regions are collected.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/masks.hpp"
#include "contact_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

using contact_test::text;
using RegionWorld = contact_test::ContactWorld;

// Each case names a node and the regions it must give, in order. The nodes are built so that a
// wrong source would show: bounds that must be ignored, offsets that differ, and switches on
// either the area or its owner.
TEST(RegionRead, Table) {
  RegionWorld w;
  const Box3i box{{0, 0, 0}, {3, 2, 1}};
  const NodeId plain = w.scene.add_node(w.world, {}, box).value();
  const NodeId none = w.wall(w.world, {}, box, "none");
  const NodeId wall = w.wall(w.world, {4, 5, 2}, box);
  const NodeId feet = w.add(w.world, chicken_type());
  w.set(feet, attr_contact_shape(), text("feet"));
  // Feet ignore the node's bounds: the expected region is 2 x 1 at the sim position, whose half
  // column is kept.
  w.scene.node_mut(feet)->set_bounds({{1, 1, 0}, {9, 9, 1}});
  w.set(feet, attr_sim_position(), AttributeValue(Vec3f{2.5f, 3.0f, 0.0f}));
  // Given the contact attributes alone, this chicken has no height to read, so its top is expected
  // at 1 where the other chicken's is at 3.
  const NodeId short_chicken = w.scene.add_typed_node(w.world, chicken_type(), {}, box, contact_attributes()).value();
  w.set(short_chicken, attr_contact_shape(), text("feet"));
  // The region takes its position from the owning wall and carries the area's own offset in its
  // bounds, so in the world it starts at (4 + 3, 5 + 1).
  const NodeId area = w.scene.add_typed_node(wall, area_type(), {3, 1, 0}, box, area_attributes()).value();
  const NodeId off_area = w.scene.add_typed_node(wall, area_type(), {}, box, area_attributes()).value();
  w.set(off_area, attr_contact_enabled(), AttributeValue(false));
  // Switching off the owner switches off its area too. Such a region is still returned, with
  // enabled false, whereas a disabled snake returns none.
  const NodeId off_owner = w.wall(w.world, {}, box);
  w.set(off_owner, attr_contact_enabled(), AttributeValue(false));
  const NodeId under_off = w.scene.add_typed_node(off_owner, area_type(), {}, box, area_attributes()).value();
  const NodeId masked = w.wall(w.world, {}, box, "sprite-mask");
  const NodeId compiled = w.wall(w.world, {}, box, "sprite-mask");
  // The cache is filled by hand, so no sprite has to be compiled. This node stands at z 0; the
  // expected bases 2, 5 and 10 are the z of the wall named here, 2, plus each rectangle's 0, 3 and
  // 8.
  w.scene.node_mut(compiled)->set_runtime_cache(CompiledContact{
      {}, std::make_shared<const std::vector<MaskRectangle>>(std::vector<MaskRectangle>{
              {{{0, 0}, {2, 1}}, 0}, {{{0, 1}, {4, 1}}, 3}, {{{5, 5}, {1, 1}}, 8}}),
      wall});
  const NodeId zapper = w.wall(w.world, {}, box);
  w.set(zapper, attr_contact_damage(), text("zap"));
  w.set(zapper, attr_contact_sensor(), AttributeValue(true));
  w.set(zapper, attr_contact_category(), text("fence"));
  w.set(zapper, attr_contact_break_width(), AttributeValue(std::int32_t{3}));
  w.set(zapper, attr_contact_break_part(), text("any"));

  struct Expect {
    Box3i bounds;
    Vec3f position;
    NodeId owner;
    std::optional<float> top_z;
    float base_z;
    bool enabled = true;
  };
  const struct {
    const char* name;
    NodeId node;
    std::vector<Expect> regions;
  } cases[] = {
      {"no stored shape", plain, {}},
      {"shape none", none, {}},
      {"bounds, placed relative to the world", wall, {{box, {4, 5, 2}, wall, std::nullopt, 2}}},
      {"feet of a chicken at its sim.position", feet, {{{{0, 0, 0}, {2, 1, 1}}, {2.5f, 3, 0}, feet, 3.0f, 0}}},
      {"a chicken without a height is 1 high", short_chicken, {{{{0, 0, 0}, {2, 1, 1}}, {0, 0, 0}, short_chicken, 1.0f, 0}}},
      {"an area is its parent's, offset by its own position", area, {{{{3, 1, 0}, {3, 2, 1}}, {4, 5, 2}, wall, std::nullopt, 2}}},
      {"a disabled area under an enabled owner", off_area, {{box, {4, 5, 2}, wall, std::nullopt, 2, false}}},
      {"an enabled area under a disabled owner", under_off, {{box, {0, 0, 0}, off_owner, std::nullopt, 0, false}}},
      {"a sprite mask not compiled yet", masked, {}},
      {"a compiled sprite mask: one region per part",
       compiled,
       {{{{0, 0, 0}, {2, 1, 1}}, {}, compiled, std::nullopt, 2},
        {{{0, 1, 0}, {4, 1, 1}}, {}, compiled, std::nullopt, 5},
        {{{5, 5, 0}, {1, 1, 1}}, {}, compiled, std::nullopt, 10}}},
  };
  for (const auto& c : cases) {
    const std::vector<RegionSnapshot> regions = read_all_with_world(w.scene, c.node, w.world);
    ASSERT_EQ(regions.size(), c.regions.size()) << c.name;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      const RegionSnapshot& r = regions[i];
      // The key names the node that was read, even for an area whose owner is its parent; the
      // parts of one mask share a key.
      EXPECT_EQ(r.key, RegionKey::node_key(c.node)) << c.name;
      EXPECT_EQ(r.bounds, c.regions[i].bounds) << c.name << " " << i;
      EXPECT_EQ(r.position, c.regions[i].position) << c.name;
      EXPECT_EQ(r.owner, c.regions[i].owner) << c.name;
      EXPECT_EQ(r.top_z, c.regions[i].top_z) << c.name;
      EXPECT_EQ(r.base_z, c.regions[i].base_z) << c.name << " " << i;
      EXPECT_EQ(r.enabled, c.regions[i].enabled) << c.name;
      EXPECT_FALSE(r.segment) << c.name;
    }
  }
  // Without a world the scene position counts.
  EXPECT_EQ(read_all_with_world(w.scene, wall, std::nullopt).front().position, (Vec3f{14, 25, 2}));

  // Texts, flags, the contact response and the effect come from the node.
  const RegionSnapshot z = read_all_with_world(w.scene, zapper, w.world).front();
  EXPECT_EQ(z.categories.view(), "fence");
  EXPECT_EQ(z.filter.view(), "body");
  EXPECT_TRUE(z.sensor);
  EXPECT_FALSE(z.solid);
  EXPECT_EQ(z.break_width, 3);
  EXPECT_TRUE(z.break_any_part);
  ASSERT_TRUE(z.damage);
  EXPECT_EQ(z.damage->damage, "zap");
  EXPECT_FALSE(read_all_with_world(w.scene, wall, w.world).front().damage);
}

TEST(RegionRead, SnakeSegments) {
  RegionWorld w;
  // The group lifts the snake by 4: base and top of the segments become 4 and 5, while their
  // position keeps z 0.
  const NodeId group = w.scene.add_node(w.world, {0, 0, 4}, {}).value();
  const NodeId snake = w.snake(group, {{6, 2}, {4, 2}, {2, 2}});
  w.set(snake, attr_contact_category(), text("body|snake|player"));
  w.set(snake, attr_contact_damage(), text("crush"));
  w.set(snake, attr_snake_width(), AttributeValue(std::int32_t{1}));
  ShapeMap states;
  // The group is no snake, so it must add neither a region nor a state.
  const NodeId both[] = {snake, group};
  const std::vector<RegionSnapshot> regions = snake_segments_with_states(w.scene, both, states);
  ASSERT_EQ(regions.size(), 3u);
  ASSERT_TRUE(states.contains(snake));
  EXPECT_EQ(states.size(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(regions[i].key, RegionKey::part_key(snake, i));
    EXPECT_EQ(regions[i].segment->count, 3u);
    EXPECT_EQ(regions[i].categories.view(), "body|snake|player");
    EXPECT_EQ(regions[i].base_z, 4.0f);
    EXPECT_EQ(regions[i].top_z, 5.0f);
    // Compared as pointers: the segments share one effect instead of holding equal copies.
    EXPECT_EQ(regions[i].damage.get(), regions[0].damage.get());
    EXPECT_TRUE(regions[i].solid);
  }
  EXPECT_EQ(regions[2].position, (Vec3f{2, 2, 0}));
  // Reading the single node must give the same list as the batch call for snakes.
  EXPECT_EQ(read_all_with_world(w.scene, snake, w.world), regions);

  // A disabled snake has no regions at all.
  w.set(snake, attr_contact_enabled(), AttributeValue(false));
  // A fresh map, since the first one already holds the snake; it must stay empty.
  ShapeMap none;
  EXPECT_TRUE(snake_segments_with_states(w.scene, both, none).empty());
  EXPECT_TRUE(none.empty());
}

// The limit of 4096 is inclusive and holds for each side: 5000 columns or 4097 rows drop the
// region, 4096 x 4096 is kept.
TEST(RegionRead, AMisSizedRegionIsLeftOutAndReportedOnce) {
  RegionWorld w;
  const NodeId huge = w.wall(w.world, {}, {{0, 0, 0}, {5000, 2, 1}});
  const NodeId tall = w.wall(w.world, {}, {{0, 0, 0}, {2, 4097, 1}});
  const NodeId fits = w.wall(w.world, {}, {{0, 0, 0}, {4096, 4096, 1}});
  testing::internal::CaptureStderr();
  // Read before the tall wall, because the one message names the first region that was left out.
  EXPECT_TRUE(read_all_with_world(w.scene, huge, w.world).empty());
  EXPECT_TRUE(read_all_with_world(w.scene, tall, w.world).empty());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_all_with_world(w.scene, fits, w.world).size(), 1u);
  // Once per process: an earlier test in this program may have said it already.
  EXPECT_TRUE(said.empty() || said == "qarto world: contact region of NodeId(" + std::to_string(huge.value) +
                                          ") spans more than 4096 x 4096 cells and is left out\n")
      << said;
}

TEST(RegionRead, BodyAndResponseReaders) {
  RegionWorld w;
  const NodeId body = w.add(w.world, body_type());
  w.set(body, attr_sim_position(), AttributeValue(Vec3f{1, 2, 3}));
  EXPECT_EQ(BodySnapshot::read(w.scene, body), (BodySnapshot{body, {1, 2, 3}, {}}));
  // The world node and an id that is not in the scene both read as no value instead of failing.
  EXPECT_EQ(BodySnapshot::read(w.scene, w.world), std::nullopt);
  EXPECT_EQ(BodySnapshot::read(w.scene, NodeId{999}), std::nullopt);
  w.set(body, attr_contact_pass_width(), AttributeValue(std::int32_t{2}));
  w.set(body, attr_contact_broken(), AttributeValue(true));
  EXPECT_EQ(ContactResponse::read(w.node(body)), (ContactResponse{2, 0, false, true}));
}

// Leaving out the mask keeps the pointer null and the whole bounds count; an empty Coverage is a
// mask that covers nothing.
RegionSnapshot box_region(Box3i bounds, Vec3f position, std::optional<Coverage> mask = std::nullopt) {
  RegionSnapshot r;
  r.bounds = bounds;
  r.position = position;
  if (mask) r.mask = std::make_shared<const Coverage>(*mask);
  return r;
}

TEST(RegionGeometry, StrictOverlapsMasksAndCells) {
  const Box3i two_by_one{{0, 0, 0}, {2, 1, 1}};
  const RegionSnapshot a = box_region(two_by_one, {0, 0, 0});
  const RegionSnapshot touching = box_region(two_by_one, {2, 0, 0});
  const RegionSnapshot over = box_region(two_by_one, {1.5f, 0.5f, 0});
  EXPECT_FALSE(intersects(a, touching));
  EXPECT_TRUE(intersects(a, over));
  // The cells stand in for the stored positions and are not added to them: the first region spans
  // columns 1 to 3, the other 2 to 4. An offset of 2 would have put the other at 4 to 6, out of
  // reach.
  EXPECT_TRUE(intersects_at(a, {1, 0}, touching, {2, 0}));
  // A present but empty mask meets nothing.
  EXPECT_FALSE(intersects(a, box_region(two_by_one, {1, 0, 0}, Coverage{})));
  // A mask narrows the bounds: only its lower right pixel is covered.
  const RegionSnapshot corner = box_region(two_by_one, {0, 0, 0}, Coverage{{{1, 0.5f, 2, 1}}});
  // This neighbour ends at x 1, where the covered part begins, though the bounds of the two
  // overlap.
  EXPECT_FALSE(intersects(corner, box_region(two_by_one, {-1, 0, 0})));
  EXPECT_TRUE(intersects(corner, over));
  // Placed at (1, 0.5), this mask lands exactly on the corner's covered part; the next one starts
  // at x 2 and merely touches it.
  EXPECT_TRUE(intersects(corner, box_region(two_by_one, {1, 0.5f, 0}, Coverage{{{0, 0, 1, 0.5f}}})));
  EXPECT_FALSE(intersects(corner, box_region(two_by_one, {1, 0.5f, 0}, Coverage{{{1, 0, 2, 0.5f}}})));
  EXPECT_TRUE(intersects_bounds(corner, {1.5f, 0.75f, 3, 3}));
  EXPECT_FALSE(intersects_bounds(corner, {0, 0, 1, 1}));

  // From 3.5 to 5.5 the region reaches into three columns: a partly covered cell counts as
  // occupied.
  EXPECT_EQ(occupied_cells(box_region(two_by_one, {3.5f, 2, 0})), (std::vector<Vec2i>{{3, 2}, {4, 2}, {5, 2}}));
  EXPECT_EQ(occupied_cells(corner), (std::vector<Vec2i>{{1, 0}}));
  const RegionSnapshot pair[] = {corner, box_region(two_by_one, {1, 0, 0})};
  EXPECT_EQ(occupied_cell_set(pair), (CellSet{{1, 0}, {2, 0}}));

  EXPECT_EQ(world_runs(box_region(two_by_one, {3.5f, 2, 0})), (std::vector<BodyBounds>{{3.5f, 2, 5.5f, 3}}));
  // The mask moves with the position: left 1 + 3, top 0.5 + 2, right 2 + 3, bottom 1 + 2.
  EXPECT_EQ(world_runs(box_region(two_by_one, {3, 2, 0}, Coverage{{{1, 0.5f, 2, 1}}})),
            (std::vector<BodyBounds>{{4, 2.5f, 5, 3}}));
  EXPECT_TRUE(world_runs(box_region(two_by_one, {3, 2, 0}, Coverage{})).empty());
  // The start is floored, not cut towards zero, or column -1 would be lost; the end is exclusive,
  // so a right edge at 1 stops at column 0.
  EXPECT_EQ(cells_for_bounds({-0.5f, 1.5f, 1, 2}), (std::vector<Vec2i>{{-1, 1}, {0, 1}}));
}

// Cells of a coordinate: the same as saturating the library's floor and
// ceiling, at the edges of the 32-bit range, of exactness and of sign, and
// over a spread of bit patterns.
TEST(RegionGeometry, CellsOfACoordinateAreItsSaturatedFloorAndCeiling) {
  const auto floor_ref = [](float v) { return qartore::core::saturating_cast<std::int32_t>(std::floor(v)); };
  const auto ceil_ref = [](float v) { return qartore::core::saturating_cast<std::int32_t>(std::ceil(v)); };
  // Values next to a change of behaviour: 8388607.5 is the largest float with a fraction,
  // 2147483520 the largest below 2^31, and -2147483904 the first below the 32-bit range. NaN can
  // be listed because the integer results are compared, not the floats.
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.999999f, -2.999999f, 1e-30f, -1e-30f,
                               16777215.0f, 16777216.0f, 16777218.0f, -16777217.5f, 8388607.5f, -8388607.5f,
                               2147483520.0f, 2147483648.0f, -2147483520.0f, -2147483648.0f, -2147483904.0f, 1e20f,
                               -1e20f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min()};
  std::uint32_t bits = 12345;
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    // Raw bits spread over the whole exponent range, so few land near ordinary coordinates; the
    // second form fills in values within about 2.1 million of zero, many with a fraction.
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(static_cast<float>(static_cast<std::int32_t>(bits)) / 1024.0f);
  }
  for (const float v : values) {
    EXPECT_EQ(floor_to_cell(v), floor_ref(v)) << v;
    EXPECT_EQ(ceil_to_cell(v), ceil_ref(v)) << v;
  }
}

TEST(RegionCollect, OtherNodesFirstThenSnakesEachInNodeOrder) {
  RegionWorld w;
  // Snakes and walls are made in turn, so the expected order cannot come from creation order
  // alone.
  const NodeId snake_a = w.snake(w.world, {{0, 0}, {-2, 0}});
  const NodeId wall_a = w.wall(w.world, {}, {{0, 0, 0}, {1, 1, 1}});
  const NodeId snake_b = w.snake(w.world, {{8, 8}});
  const NodeId wall_b = w.wall(w.world, {}, {{0, 0, 0}, {1, 1, 1}});
  // Added under the root instead of the world: collecting with the world skips it, collecting
  // without one finds 6 regions instead of 5.
  const NodeId outside = w.wall(w.scene.root(), {}, {{0, 0, 0}, {1, 1, 1}});
  ShapeMap states;
  const std::vector<RegionSnapshot> regions = collect(w.scene, w.world, states);
  std::vector<RegionKey> keys;
  for (const RegionSnapshot& r : regions) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<RegionKey>{RegionKey::node_key(wall_a), RegionKey::node_key(wall_b),
                                          RegionKey::part_key(snake_a, 0), RegionKey::part_key(snake_a, 1),
                                          RegionKey::part_key(snake_b, 0)}));
  // One state per snake, not per segment; walls leave none.
  EXPECT_EQ(states.size(), 2u);
  // Without a world every node of the scene counts.
  ShapeMap scene_states;
  EXPECT_EQ(collect(w.scene, std::nullopt, scene_states).size(), 6u);
  EXPECT_EQ(all(w.scene, w.world), regions);
  (void)outside;
}

}  // namespace
