// The snapshot cache: reuse of unchanged nodes, what invalidates an entry,
// when the cache starts over, re-entry, and a property test over random edits
// of a generated world.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/perf/perf.hpp"
#include "contact_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::scene::Scene;

using contact_test::text;

// The cache's two counters.
struct Counts : contact_test::CounterProbe {
  std::uint64_t reused() const { return (*this)["index.snapshot_reused"]; }
  std::uint64_t decoded() const { return (*this)["index.snapshot_decoded"]; }
  void clear() { counts.clear(); }
};

std::vector<RegionSnapshot> fresh_decode(const Scene& scene, NodeId world, ShapeMap& shapes);

// A node with no contact shape that is no snake has no regions wherever it
// lies: only a change of its own reads it again, never one above it.
bool shapeless(const Scene& scene, NodeId id) {
  const auto* node = scene.node(id);
  return node && node->node_type() != snake_type() && contact_shape(*node) == "none";
}

// The listed nodes that a change above them reads again.
std::uint64_t shaped(const Scene& scene, NodeId world) {
  const std::vector<NodeId> ids = world_node_ids(scene, world);
  return static_cast<std::uint64_t>(std::ranges::count_if(ids, [&](NodeId id) { return !shapeless(scene, id); }));
}

struct CacheWorld : contact_test::ContactWorld {
  NodeId snake(NodeId parent, Vec2i head, std::int32_t cells) {
    return ContactWorld::snake(parent, contact_test::straight(head, static_cast<std::size_t>(cells)));
  }
  void move_to(NodeId node, Vec3i to) { set(node, qartore::scene::attr_local_position(), AttributeValue(to)); }
  void set_trail(NodeId snake, Vec2i head, std::int32_t cells) {
    ContactWorld::set_trail(snake, contact_test::straight(head, static_cast<std::size_t>(cells)));
  }
  std::vector<RegionSnapshot> collect_world() {
    ShapeMap shapes;
    return collect(scene, world, shapes);
  }
};

TEST(SnapshotCache, ReusesUnchangedNodesAndRereadsChangedOnes) {
  CacheWorld w;
  const NodeId room = w.group(w.world, {5, 0, 0});
  const NodeId in_room = w.wall(room, {1, 1, 0});
  const NodeId sibling = w.wall(w.world, {0, 3, 0});
  (void)w.snake(w.world, {10, 10}, 3);
  Counts counts;
  const std::vector<RegionSnapshot> first = w.collect_world();
  const std::uint64_t listed = world_node_ids(w.scene, w.world).size();
  EXPECT_EQ(counts.decoded(), listed);
  EXPECT_EQ(counts.reused(), 0u);

  counts.clear();
  EXPECT_EQ(w.collect_world(), first);
  EXPECT_EQ(counts.reused(), listed);
  EXPECT_EQ(counts.decoded(), 0u);
  // The same shared masks come back.
  EXPECT_EQ(w.collect_world().back().mask.get(), first.back().mask.get());

  // Moving an ancestor rereads what lies below it; an unrelated sibling
  // does not, nor does the room itself, which has no contact.
  counts.clear();
  w.set(room, qartore::scene::attr_local_position(), AttributeValue(Vec3i{6, 0, 0}));
  const std::vector<RegionSnapshot> moved = w.collect_world();
  EXPECT_EQ(counts.decoded(), 1u);  // the wall in the room
  const auto in_room_region = std::ranges::find(moved, RegionKey::node_key(in_room), &RegionSnapshot::key);
  ASSERT_NE(in_room_region, moved.end());
  EXPECT_EQ(in_room_region->position.x, 7.0f);

  // A node left out loses its entry and is decoded anew when listed again.
  counts.clear();
  ShapeMap shapes;
  std::vector<NodeId> fewer = world_node_ids(w.scene, w.world);
  std::erase(fewer, sibling);
  (void)snapshots::collect(w.scene, w.world, fewer, shapes);
  EXPECT_EQ(snapshots::cached_entries(), fewer.size());
  counts.clear();
  (void)w.collect_world();
  EXPECT_EQ(counts.decoded(), 1u);
}

// The world writes a vehicle's motion, its band's countdown, a hen's hop, a
// snake's step progress, its tongue and its steering every step; no region
// is read from them, so they alone read nothing again (not even the nodes
// below the writer), while a contact setting or a move still does.
TEST(SnapshotCache, WritesNoRegionReadsKeepTheEntry) {
  CacheWorld w;
  const NodeId band = w.add(w.world, road_band_type());
  const NodeId car = w.add(band, qartore::animator::actor_node_type());
  w.scene.node_mut(car)->set_bounds({{0, 0, 0}, {6, 2, 1}});
  w.set(car, attr_contact_shape(), text("bounds"));
  const NodeId hen = w.add(w.world, chicken_type());
  w.scene.node_mut(hen)->set_bounds({{0, 0, 0}, {2, 1, 1}});
  w.set(hen, attr_contact_shape(), text("bounds"));
  (void)w.add(hen, qartore::animator::actor_node_type());
  const NodeId snake = w.snake(w.world, {20, 10}, 3);
  Counts counts;
  const std::vector<RegionSnapshot> first = w.collect_world();
  ASSERT_EQ(first.size(), 5u);  // the car and the hen, then the snake's three cells

  struct Case {
    const char* name;
    std::function<void(float)> write;
    std::uint64_t decoded;
  };
  const Case cases[] = {
      {"motion", [&](float v) { w.set(car, attr_vehicle_accumulator(), AttributeValue(v)); }, 0},
      {"horn", [&](float v) { w.set(car, attr_vehicle_horn_cooldown(), AttributeValue(v)); }, 0},
      {"countdown", [&](float v) { w.set(band, attr_band_countdown(), AttributeValue(v)); }, 0},
      {"both and a countdown", [&](float v) {
         w.set(car, attr_vehicle_lane_accumulator(), AttributeValue(v));
         w.set(band, attr_band_countdown(), AttributeValue(v + 1.0f));
       }, 0},
      {"a contact setting", [&](float v) { w.set(car, attr_contact_damage(), text(v > 2.0f ? "crush" : "burn")); }, 1},
      {"the band's own setting", [&](float v) { w.set(band, attr_band_lanes(), AttributeValue(static_cast<std::int32_t>(v) + 2)); }, 2},
      {"a move", [&](float v) { w.set(car, qartore::scene::attr_local_position(), AttributeValue(Vec3i{static_cast<std::int32_t>(v), 0, 0})); }, 1},
      {"a snake's step progress", [&](float v) { w.set(snake, attr_snake_step_accumulator(), AttributeValue(v / 100.0f)); }, 0},
      {"a snake's tongue", [&](float v) { w.set(snake, attr_snake_tongue_phase(), AttributeValue(v / 100.0f)); }, 0},
      {"a snake's steering", [&](float v) { w.set(snake, attr_snake_pending_direction(), text(v > 8.0f ? "up" : "down")); }, 0},
      {"a hen's hop", [&](float v) { w.set(hen, attr_chicken_hop_remaining(), AttributeValue(v / 100.0f)); }, 0},
      // The hen, not the node below it, which has no contact.
      {"a hen's move", [&](float v) { w.set(hen, attr_sim_position(), AttributeValue(qartore::core::Vec3f{v, 3.0f, 0.0f})); }, 1},
      {"a snake's step", [&](float v) { w.set_trail(snake, {20 + static_cast<std::int32_t>(v), 10}, 3); }, 1},
  };
  float value = 0.5f;
  for (const Case& c : cases) {
    value += 1.0f;
    c.write(value);
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    EXPECT_EQ(collect(w.scene, w.world, cached_shapes), fresh_decode(w.scene, w.world, fresh_shapes)) << c.name;
    EXPECT_EQ(counts.decoded(), c.decoded) << c.name;
  }
}

// The world's chain is looked at once a pass for every entry: a change in
// it or above it reads every entry again (but those of nodes without a
// contact, the world's own included, unless the change is theirs), and once
// read they stand until the next change, however many passes later.
TEST(SnapshotCache, AChangeInTheWorldsChainReadsEveryEntryAgain) {
  CacheWorld w;
  const NodeId holder = w.group(w.scene.root(), {0, 0, 0});
  ASSERT_TRUE(w.scene.reparent_node(w.world, holder, 0));
  const NodeId room = w.group(w.world, {5, 0, 0});
  (void)w.wall(room, {1, 1, 0});
  (void)w.wall(w.world, {0, 3, 0});
  (void)w.snake(w.world, {10, 10}, 3);
  // Both walls and the snake; the world and the room have no contact.
  const std::uint64_t listed = shaped(w.scene, w.world);
  ASSERT_EQ(listed, 3u);
  Counts counts;
  (void)w.collect_world();
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::uint64_t decoded;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"the world moves", [&] { w.move_to(w.world, {12, 20, 0}); }, listed},
      {"nothing after it", [] {}, 0},
      {"nothing again", [] {}, 0},
      {"the world moves back", [&] { w.move_to(w.world, {10, 20, 0}); }, listed},
      {"the node above it moves", [&] { w.move_to(holder, {0, 4, 0}); }, listed},
      {"a room in it moves", [&] { w.move_to(room, {6, 0, 0}); }, 1},
      // A new size is a change of the world itself.
      {"the world is resized", [&] { w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {50, 40, 1}}); }, listed + 1},
      {"above it and in it", [&] {
         w.move_to(holder, {0, 0, 0});
         w.move_to(room, {5, 0, 0});
       }, listed},
  };
  for (const Case& c : cases) {
    c.edit();
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    EXPECT_EQ(collect(w.scene, w.world, cached_shapes), fresh_decode(w.scene, w.world, fresh_shapes)) << c.name;
    EXPECT_EQ(counts.decoded(), c.decoded) << c.name;
  }
}

// Nodes right under the world are kept on their subtree version alone while
// the world's chain stands: each change below must still read what it
// touched again (and only that), and the pass after it must read nothing.
TEST(SnapshotCache, EveryChangeToAKeptWorldChildReadsItAgain) {
  CacheWorld w;
  const NodeId room = w.group(w.world, {5, 0, 0});
  const NodeId in_room = w.wall(room, {1, 1, 0});
  const NodeId wall = w.wall(w.world, {0, 3, 0});
  const NodeId other = w.wall(w.world, {8, 8, 0});
  const NodeId snake = w.snake(w.world, {10, 10}, 3);
  const NodeId masked = w.wall(w.world, {20, 2, 0});
  w.set(masked, attr_contact_shape(), text("sprite-mask"));
  const auto compile = [&](std::int32_t width) {
    w.scene.node_mut(masked)->set_runtime_cache(CompiledContact{
        {}, std::make_shared<const std::vector<MaskRectangle>>(std::vector<MaskRectangle>{{{{0, 0}, {width, 1}}, 0}}),
        masked});
  };
  compile(2);
  Counts counts;
  (void)w.collect_world();
  // The room and the world have no contact: only their own changes read them.
  const auto listed = [&] { return shaped(w.scene, w.world); };
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<std::uint64_t()> decoded;
  };
  const auto n = [](std::uint64_t v) { return [v] { return v; }; };
  const Case cases[] = {
      {"a wall added", [&] { (void)w.wall(w.world, {3, 9, 0}); }, n(1)},
      {"a wall removed", [&] { ASSERT_TRUE(w.scene.remove_node_subtree(other)); }, n(0)},
      {"a wall moved", [&] { w.move_to(wall, {1, 3, 0}); }, n(1)},
      {"a wall moved into the room", [&] { ASSERT_TRUE(w.scene.reparent_node(wall, room, 0)); }, n(1)},
      {"and out of it again", [&] { ASSERT_TRUE(w.scene.reparent_node(wall, w.world, 0)); }, n(1)},
      {"the room's wall moved", [&] { w.move_to(in_room, {2, 1, 0}); }, n(1)},
      {"its category changed", [&] { w.set(wall, attr_contact_category(), text("wall|body")); }, n(1)},
      {"its contact disabled", [&] { w.set(wall, attr_contact_enabled(), AttributeValue(false)); }, n(1)},
      {"its contact enabled", [&] { w.set(wall, attr_contact_enabled(), AttributeValue(true)); }, n(1)},
      {"a snake stepped", [&] { w.set_trail(snake, {12, 10}, 3); }, n(1)},
      {"a mask compiled again", [&] { compile(4); }, n(1)},
      {"the world resized", [&] { w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {50, 40, 1}}); },
       [&] { return listed() + 1; }},
      {"the world moved", [&] { w.move_to(w.world, {3, 0, 0}); }, listed},
  };
  for (const Case& c : cases) {
    c.edit();
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    EXPECT_EQ(collect(w.scene, w.world, cached_shapes), fresh_decode(w.scene, w.world, fresh_shapes)) << c.name;
    EXPECT_EQ(cached_shapes, fresh_shapes) << c.name;
    EXPECT_EQ(counts.decoded(), c.decoded()) << c.name;
    counts.clear();
    (void)w.collect_world();
    EXPECT_EQ(counts.decoded(), 0u) << c.name << ", the pass after";
  }
}

// Nodes deeper in the world are kept on the subtree versions of their chain
// below the world: a change of any node of that chain reads what lies below
// it again, a change beside it reads nothing of it, and a mask taken from a
// node off the chain is checked against that node at every pass.
TEST(SnapshotCache, EveryChangeToTheChainOfAKeptNestedNodeReadsItAgain) {
  CacheWorld w;
  const NodeId hall = w.group(w.world, {2, 0, 0});
  const NodeId room = w.group(hall, {5, 0, 0});
  const NodeId in_room = w.wall(room, {1, 1, 0});
  const NodeId beside = w.wall(hall, {0, 6, 0});
  // A mask of its parent, the mask of a node off its chain.
  const NodeId sprite = w.wall(w.world, {12, 2, 0}, {{0, 0, 0}, {4, 2, 1}}, "none");
  const NodeId own_masked = w.wall(sprite, {}, {{0, 0, 0}, {2, 1, 1}}, "sprite-mask");
  const NodeId source = w.wall(w.world, {30, 2, 0}, {{0, 0, 0}, {4, 2, 1}}, "none");
  const NodeId off_masked = w.wall(w.world, {20, 8, 0}, {{0, 0, 0}, {2, 1, 1}}, "sprite-mask");
  const auto compile = [&](NodeId node, NodeId from, std::int32_t width) {
    w.scene.node_mut(node)->set_runtime_cache(CompiledContact{
        {}, std::make_shared<const std::vector<MaskRectangle>>(std::vector<MaskRectangle>{{{{0, 0}, {width, 1}}, 0}}),
        from});
  };
  compile(own_masked, sprite, 2);
  compile(off_masked, source, 3);
  Counts counts;
  (void)w.collect_world();
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::uint64_t decoded;
  };
  const Case cases[] = {
      {"the hall moved", [&] { w.move_to(hall, {3, 0, 0}); }, 2},  // both walls, not the hall or the room
      {"the room moved", [&] { w.move_to(room, {6, 0, 0}); }, 1},
      {"the room resized", [&] { w.scene.node_mut(room)->set_bounds({{0, 0, 0}, {9, 9, 1}}); }, 2},
      {"the wall beside it moved", [&] { w.move_to(beside, {1, 6, 0}); }, 1},
      {"a wall added to the room", [&] { (void)w.wall(room, {4, 4, 0}); }, 1},
      {"the room's wall moved", [&] { w.move_to(in_room, {2, 1, 0}); }, 1},
      {"the room's wall moved to the hall", [&] { ASSERT_TRUE(w.scene.reparent_node(in_room, hall, 0)); }, 1},
      // The mask below it, not the sprite, whose shape is none.
      {"the sprite moved", [&] { w.move_to(sprite, {13, 2, 0}); }, 1},
      {"the sprite raised", [&] { w.move_to(sprite, {13, 2, 3}); }, 1},
      {"its mask compiled again", [&] { compile(own_masked, sprite, 3); }, 1},
      {"the other mask's source raised", [&] { w.move_to(source, {30, 2, 2}); }, 1},  // the mask, not its source
      {"the other mask compiled again", [&] { compile(off_masked, source, 1); }, 1},
  };
  for (const Case& c : cases) {
    c.edit();
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    EXPECT_EQ(collect(w.scene, w.world, cached_shapes), fresh_decode(w.scene, w.world, fresh_shapes)) << c.name;
    EXPECT_EQ(counts.decoded(), c.decoded) << c.name;
    counts.clear();
    (void)w.collect_world();
    EXPECT_EQ(counts.decoded(), 0u) << c.name << ", the pass after";
  }
}

// A node without a contact below one that moves every step (a snake's
// sprites and markers) keeps its entry through the moves: only a change of
// its own can give it regions, and the first one that does reads it again.
TEST(SnapshotCache, ANodeWithoutAContactIsReadAgainOnlyForItsOwnChanges) {
  CacheWorld w;
  const NodeId carrier = w.group(w.world, {4, 4, 0});
  const NodeId marker = w.wall(carrier, {1, 0, 0}, {{0, 0, 0}, {2, 1, 1}}, "none");
  (void)w.wall(carrier, {0, 2, 0});
  Counts counts;
  (void)w.collect_world();
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::uint64_t decoded;
    std::size_t regions;
  };
  const Case cases[] = {
      {"the carrier moves", [&] { w.move_to(carrier, {5, 4, 0}); }, 1, 1},
      {"the marker moves", [&] { w.move_to(marker, {2, 0, 0}); }, 0, 1},
      {"a name given to it", [&] { w.set(marker, qartore::scene::attr_node_name(), text("marker")); }, 1, 1},
      {"the marker is given a shape", [&] { w.set(marker, attr_contact_shape(), text("bounds")); }, 1, 2},
      {"the carrier moves with it", [&] { w.move_to(carrier, {6, 4, 0}); }, 2, 2},
      {"its shape is taken away", [&] { w.set(marker, attr_contact_shape(), text("none")); }, 1, 1},
      {"the carrier moves without it", [&] { w.move_to(carrier, {7, 4, 0}); }, 1, 1},
      {"the marker is resized", [&] { w.scene.node_mut(marker)->set_bounds({{0, 0, 0}, {4, 1, 1}}); }, 1, 1},
  };
  for (const Case& c : cases) {
    c.edit();
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    const std::vector<RegionSnapshot> cached = collect(w.scene, w.world, cached_shapes);
    EXPECT_EQ(cached, fresh_decode(w.scene, w.world, fresh_shapes)) << c.name;
    EXPECT_EQ(cached.size(), c.regions) << c.name;
    EXPECT_EQ(counts.decoded(), c.decoded) << c.name;
    counts.clear();
    (void)w.collect_world();
    EXPECT_EQ(counts.decoded(), 0u) << c.name << ", the pass after";
  }
}

TEST(SnapshotCache, ACompiledMaskOfItsOwnIsAChange) {
  CacheWorld w;
  const NodeId mask = w.wall(w.world, {});
  w.set(mask, attr_contact_shape(), text("sprite-mask"));
  const auto compile = [&](std::int32_t width) {
    w.scene.node_mut(mask)->set_runtime_cache(CompiledContact{
        {}, std::make_shared<const std::vector<MaskRectangle>>(std::vector<MaskRectangle>{{{{0, 0}, {width, 1}}, 0}}),
        w.world});
  };
  Counts counts;
  EXPECT_TRUE(w.collect_world().empty());  // not compiled yet
  compile(3);
  counts.clear();
  EXPECT_EQ(w.collect_world().front().bounds.size.width, 3);
  EXPECT_EQ(counts.decoded(), 1u);
  compile(3);  // an equal list, but a new one
  counts.clear();
  (void)w.collect_world();
  EXPECT_EQ(counts.decoded(), 1u);
  counts.clear();
  (void)w.collect_world();
  EXPECT_EQ(counts.decoded(), 0u);
}

// Each scene and world has a cache of its own, so that a thread stepping two
// games in turn reads neither again in full; past `Caches::kept` of them the
// least recently used is dropped.
TEST(SnapshotCache, EachWorldAndSceneKeepsItsOwnCache) {
  CacheWorld w;
  const NodeId other_world = w.add(w.scene.root(), world_type());
  (void)w.wall(w.world, {});
  (void)w.wall(other_world, {});
  Counts counts;
  (void)w.collect_world();
  counts.clear();
  ShapeMap shapes;
  (void)collect(w.scene, other_world, shapes);
  EXPECT_EQ(counts.reused(), 0u);
  // Then without a world: nothing reused; then the first world again, which
  // finds its own entries.
  counts.clear();
  (void)collect(w.scene, std::nullopt, shapes);
  EXPECT_EQ(counts.reused(), 0u);
  counts.clear();
  (void)w.collect_world();
  EXPECT_EQ(counts.decoded(), 0u);
  // A copy of the scene is another scene.
  const Scene copy = w.scene;
  counts.clear();
  (void)collect(copy, w.world, shapes);
  EXPECT_EQ(counts.reused(), 0u);
  counts.clear();
  (void)collect(copy, w.world, shapes);
  EXPECT_EQ(counts.decoded(), 0u);
  ASSERT_EQ(snapshots::cached_worlds(), snapshots::Caches::kept);
  // A fifth drops the least recently used (the other world), and keeps the rest.
  const Scene second_copy = w.scene;
  (void)collect(second_copy, w.world, shapes);
  EXPECT_EQ(snapshots::cached_worlds(), snapshots::Caches::kept);
  counts.clear();
  (void)collect(w.scene, other_world, shapes);
  EXPECT_EQ(counts.reused(), 0u);
  counts.clear();
  (void)w.collect_world();
  (void)collect(copy, w.world, shapes);
  EXPECT_EQ(counts.decoded(), 0u);
}

// A collection writes over what the list it is handed held (a spare
// spatial part keeps the regions of an earlier index): whatever that list
// held, longer or shorter, it ends as a fresh decode.
TEST(SnapshotCache, CollectingIntoAFilledListReplacesWhatItHeld) {
  CacheWorld w;
  (void)w.wall(w.world, {1, 1, 0});
  (void)w.wall(w.world, {4, 2, 0});
  (void)w.snake(w.world, {10, 10}, 4);
  ShapeMap fresh_shapes;
  const std::vector<RegionSnapshot> fresh = fresh_decode(w.scene, w.world, fresh_shapes);
  ASSERT_GE(fresh.size(), 3u);
  RegionSnapshot stale = fresh.front();
  stale.position = {40.0f, 40.0f, 0.0f};
  stale.categories = "stale";
  for (const std::size_t held : {std::size_t{0}, std::size_t{1}, fresh.size(), fresh.size() + 5}) {
    std::vector<RegionSnapshot> out(held, stale);
    ShapeMap shapes;
    const std::vector<NodeId> ids = world_node_ids(w.scene, w.world);
    EXPECT_TRUE(snapshots::collect_into(w.scene, w.world, ids, shapes, nullptr, nullptr, out)) << held;
    EXPECT_EQ(out, fresh) << held << " held";
    EXPECT_EQ(shapes, fresh_shapes) << held << " held";
  }
}

// Shapes handed out from the cache must be what a fresh read gives: right
// after a collection, after the snake changed since, and for a snake the
// cache has not met.
TEST(SnapshotCache, SnakeShapesReadAsTheNodeStandsNow) {
  CacheWorld w;
  const NodeId snake = w.snake(w.world, {10, 10}, 4);
  (void)w.collect_world();
  const SnakeShapeState collected = snapshots::snake_shape(w.scene, w.node(snake));
  EXPECT_TRUE(collected == SnakeShapeState::read(w.node(snake)));
  w.set_trail(snake, {14, 12}, 5);
  const SnakeShapeState changed = snapshots::snake_shape(w.scene, w.node(snake));
  EXPECT_TRUE(changed == SnakeShapeState::read(w.node(snake)));
  EXPECT_FALSE(changed == collected);
  const NodeId later = w.snake(w.world, {30, 10}, 3);
  EXPECT_TRUE(snapshots::snake_shape(w.scene, w.node(later)) == SnakeShapeState::read(w.node(later)));
}

// Reaches back into the cache from inside a collection.
struct ReentrantRecorder : qartore::perf::Recorder {
  const Scene* scene = nullptr;
  NodeId world;
  void count(std::string_view name, std::uint64_t) override {
    if (name != "index.snapshot_reused") return;
    ShapeMap shapes;
    (void)collect(*scene, world, shapes);
  }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
};

TEST(SnapshotCacheDeathTest, ReentryStops) {
  CacheWorld w;
  (void)w.wall(w.world, {});
  EXPECT_DEATH(
      {
        ReentrantRecorder recorder;
        recorder.scene = &w.scene;
        recorder.world = w.world;
        qartore::perf::install(&recorder);
        (void)w.collect_world();
      },
      "snapshot cache already borrowed");
}

// ---- property: random edits ----

// What an entry depends on, per node.
using Fingerprint = std::tuple<std::uint64_t, std::optional<NodeId>, Vec3i, Box3i>;
std::map<NodeId, Fingerprint> fingerprints(const Scene& scene) {
  std::map<NodeId, Fingerprint> out;
  for (const auto& [id, node] : scene.nodes()) out[id] = {node.version(), node.parent(), node.local_position(), node.bounds()};
  return out;
}

// Nodes of the list whose chain, or the world's, holds a node that is new or
// changed; of those without a contact, only the new or changed themselves.
std::size_t expected_decoded(const Scene& scene, NodeId world, const std::map<NodeId, Fingerprint>& before) {
  const auto changed = [&](NodeId id) {
    const auto it = before.find(id);
    const auto* node = scene.node(id);
    return it == before.end() ||
           it->second != Fingerprint{node->version(), node->parent(), node->local_position(), node->bounds()};
  };
  const auto chain_changed = [&](NodeId id) {
    const std::vector<NodeId> chain = scene.parent_chain(id).value();
    return std::ranges::any_of(chain, changed);
  };
  const bool world_changed = chain_changed(world);
  std::size_t n = 0;
  for (const NodeId id : world_node_ids(scene, world)) {
    const auto it = before.find(id);
    const bool kept_without_contact =
        shapeless(scene, id) && it != before.end() && std::get<0>(it->second) == scene.node(id)->version();
    n += !kept_without_contact && (world_changed || chain_changed(id));
  }
  return n;
}

// A fresh decode, assembled entry by entry.
std::vector<RegionSnapshot> fresh_decode(const Scene& scene, NodeId world, ShapeMap& shapes) {
  std::vector<RegionSnapshot> others, snakes;
  for (const NodeId id : world_node_ids(scene, world)) {
    snapshots::Entry entry = snapshots::Entry::read(scene, world, id);
    if (entry.snake_state) shapes.insert_or_assign(id, *entry.snake_state);
    auto& into = entry.snake_state ? snakes : others;
    into.insert(into.end(), entry.regions.begin(), entry.regions.end());
  }
  others.insert(others.end(), snakes.begin(), snakes.end());
  return others;
}

// With `interleaved`, another world of the scene and a copy of the scene
// are collected between the rounds, as when a thread steps several games in
// turn: the world's own cache must come through as if alone.
void random_edits_match_a_fresh_decode(bool interleaved) {
  CacheWorld w;
  std::mt19937 random(20261213);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<NodeId> groups{w.world};
  for (int i = 0; i < 4; ++i) groups.push_back(w.group(groups[pick(static_cast<int>(groups.size()))], {pick(9), pick(9), 0}));
  for (int i = 0; i < 14; ++i) (void)w.wall(groups[pick(5)], {pick(20), pick(20), pick(2)});
  for (int i = 0; i < 4; ++i) (void)w.snake(groups[pick(5)], {2 * pick(20), pick(20)}, 1 + pick(5));
  for (int i = 0; i < 4; ++i) {
    const NodeId area = w.add(groups[1 + pick(4)], area_type());
    w.scene.node_mut(area)->set_bounds({{0, 0, 0}, {1 + pick(3), 1, 1}});
  }

  const NodeId other_world = w.add(w.scene.root(), world_type());
  (void)w.wall(other_world, {3, 3, 0});
  const NodeId other_snake = w.snake(other_world, {6, 6}, 3);

  Counts counts;
  (void)w.collect_world();
  for (int round = 0; round < 60; ++round) {
    if (interleaved) {
      ShapeMap shapes;
      (void)collect(w.scene, other_world, shapes);
      const Scene copy = w.scene;
      (void)collect(copy, w.world, shapes);
      if (round % 2 == 0) w.set_trail(other_snake, {2 * pick(20), 8}, 2);
    }
    const auto before = fingerprints(w.scene);
    const int edits = 1 + pick(3);
    for (int e = 0; e < edits; ++e) {
      std::vector<NodeId> candidates = world_node_ids(w.scene, w.world);
      std::erase(candidates, w.world);
      if (candidates.empty()) break;
      const NodeId target = candidates[pick(static_cast<int>(candidates.size()))];
      const auto* node = w.scene.node(target);
      switch (pick(6)) {
        case 0:  // move
          w.set(target, qartore::scene::attr_local_position(), AttributeValue(Vec3i{pick(30), pick(30), 0}));
          break;
        case 1:  // set a contact attribute, or take the contact away or give it back
          if (node->stored_attribute(attr_contact_category()) && pick(2) == 0)
            w.set(target, attr_contact_category(), text(pick(2) ? "body" : "wall|body"));
          else if (node->node_type() != snake_type() && node->stored_attribute(attr_contact_shape()))
            w.set(target, attr_contact_shape(), text(contact_shape(*node) == "none" ? "bounds" : "none"));
          break;
        case 2:  // move a snake along, or disable a contact
          if (node->node_type() == snake_type()) w.set_trail(target, {2 * pick(20), pick(20)}, 1 + pick(5));
          else if (node->stored_attribute(attr_contact_enabled()))
            w.set(target, attr_contact_enabled(), AttributeValue(pick(2) == 0));
          break;
        case 3: {  // reparent under a group that is not below it
          std::vector<NodeId> parents;
          for (const NodeId g : groups)
            if (w.scene.node(g) && !w.scene.is_descendant_of(g, target)) parents.push_back(g);
          if (!parents.empty()) (void)w.scene.reparent_node(target, parents[pick(static_cast<int>(parents.size()))], 0);
          break;
        }
        case 4:  // remove, now and then
          if (pick(3) == 0 && std::ranges::find(groups, target) == groups.end()) (void)w.scene.remove_node_subtree(target);
          break;
        default:  // add a wall
          (void)w.wall(groups[pick(static_cast<int>(groups.size()))], {pick(20), pick(20), 0});
      }
    }
    const std::size_t expected = expected_decoded(w.scene, w.world, before);
    counts.clear();
    ShapeMap cached_shapes, fresh_shapes;
    const std::vector<RegionSnapshot> cached = collect(w.scene, w.world, cached_shapes);
    EXPECT_EQ(cached, fresh_decode(w.scene, w.world, fresh_shapes)) << "round " << round;
    EXPECT_EQ(cached_shapes, fresh_shapes) << "round " << round;
    EXPECT_EQ(counts.decoded(), expected) << "round " << round;
    EXPECT_EQ(counts.reused() + counts.decoded(), world_node_ids(w.scene, w.world).size()) << "round " << round;
  }
}

TEST(SnapshotCacheProperty, RandomEditsMatchAFreshDecode) {
  for (const bool interleaved : {false, true}) {
    SCOPED_TRACE(interleaved ? "interleaved with other worlds" : "alone");
    random_edits_match_a_fresh_decode(interleaved);
  }
}

}  // namespace
