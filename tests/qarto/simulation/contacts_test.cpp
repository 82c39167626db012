// Contact tracking: incremental snapshots, live pairs and their events, sensor
// occupancy and effect cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "movement_fixture.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using namespace movement_test;
namespace ge = qarto::scene::game_event;
using qarto::scene::ContactPhase;

// Checks the path from the regions of a world to contact events. An index of the regions goes into
// a snapshot update, together with an earlier snapshot if there is one, and yields the pairs of
// regions that touch. contact_events then compares these pairs with the live set held by the test,
// brings that set up to date and returns events and commands. A tracker remembers the last
// snapshot for its scene and world. Scene changes must come before the index is built, or the
// snapshot misses them. The property tests compare incremental results with pairs worked out from
// nothing.
std::shared_ptr<const WorldIndex> shared_index(const MovementWorld& w) {
  return std::make_shared<const WorldIndex>(w.index());
}

// The game events of these scene events, with their targets.
std::vector<std::pair<NodeId, qarto::scene::GameEvent>> game_events(const std::vector<SceneEvent>& events) {
  // Each event passed in must hold a game event, since the optional is dereferenced unchecked.
  std::vector<std::pair<NodeId, qarto::scene::GameEvent>> out;
  for (const SceneEvent& e : events) out.emplace_back(e.target, *qarto::scene::game_event_of(e.kind));
  return out;
}

// A wall ten columns wide on row 5, and a snake lying on it.
struct WallWorld : MovementWorld {
  // Members are built in this order, so the wall exists before the snake; the expected pairs and
  // events name the wall first. Snake cells are two columns wide, so the trail covers columns 10
  // to 15 of the wall's 10 to 19.
  NodeId wall_node = wall(world, {10, 5, 0}, {{0, 0, 0}, {10, 1, 1}});
  NodeId snake = snake_at({{14, 5}, {12, 5}, {10, 5}});
  ContactTracker tracker;
  ContactPairs live;

  // Moves the tracker on but leaves the live pairs alone. Those change in contact_events, so
  // several updates can precede one round of events.
  ContactSnapshot update() { return tracker.update(scene, world, shared_index(*this)); }
  ContactEvents events_now() { return contact_events(live, scene, update(), runtime); }
};

TEST(ContactEvents, ASnakeOnAWallIsOnePairWithOneBeganEventPerOwner) {
  WallWorld w;
  const ContactEvents first = w.events_now();
  EXPECT_EQ(w.live.size(), 1u);
  // The wall is keyed as a node and the snake as its part 0. Three trail cells lie on the wall,
  // yet they belong to one region and so make one pair.
  const ContactPair pair{RegionKey::node_key(w.wall_node), RegionKey::part_key(w.snake, 0), w.wall_node, w.snake,
                         false};
  EXPECT_EQ(*w.live.begin(), pair);
  // Each owner receives an event of its own, with itself named first and the other owner second.
  EXPECT_EQ(game_events(first.events),
            (std::vector<std::pair<NodeId, qarto::scene::GameEvent>>{
                {w.wall_node, ge::Collision{w.wall_node, w.snake, w.snake, ContactPhase::Began}},
                {w.snake, ge::Collision{w.snake, w.wall_node, w.wall_node, ContactPhase::Began}}}));
  EXPECT_EQ(first.events[1].id.value, first.events[0].id.value + 1) << "consecutive ids";
  EXPECT_TRUE(first.commands.empty());

  // Sliding along the wall changes no contact.
  w.set_trail(w.snake, {{16, 5}, {14, 5}, {12, 5}});
  EXPECT_TRUE(w.events_now().events.empty());
  // Leaving it ends the contact, for both owners.
  w.set_trail(w.snake, {{16, 7}, {14, 7}, {12, 7}});
  // Row 7 is clear of the wall on row 5, so the pair is missing from the new snapshot and is
  // dropped from the live set as well.
  const ContactEvents left = w.events_now();
  EXPECT_EQ(game_events(left.events),
            (std::vector<std::pair<NodeId, qarto::scene::GameEvent>>{
                {w.wall_node, ge::Collision{w.wall_node, w.snake, w.snake, ContactPhase::Ended}},
                {w.snake, ge::Collision{w.snake, w.wall_node, w.wall_node, ContactPhase::Ended}}}));
  EXPECT_TRUE(w.live.empty());
}

TEST(ContactEvents, LostAndFoundWithinOneStepRaisesNothing) {
  WallWorld w;
  // Makes the pair live first; without this the final call would raise Began events.
  w.events_now();
  // Two phases of one step update the tracker; events come from the last.
  w.set_trail(w.snake, {{16, 7}, {14, 7}, {12, 7}});
  // This snapshot has no pair, but its result is not turned into events. The next events compare
  // the live set with the last snapshot alone, so the gap between them leaves no trace.
  w.update();
  w.set_trail(w.snake, {{14, 5}, {12, 5}, {10, 5}});
  const ContactEvents back = w.events_now();
  EXPECT_TRUE(back.events.empty());
  EXPECT_EQ(w.live.size(), 1u);
}

TEST(ContactEvents, ASensorFlagChangeKeepsThePairsButNotTheirKind) {
  WallWorld w;
  w.set(w.wall_node, attr_contact_sensor(), AttributeValue(true));
  const ContactSnapshot before = w.tracker.update(w.scene, w.world, shared_index(w));
  contact_events(w.live, w.scene, before, w.runtime);
  ASSERT_EQ(w.live.size(), 1u);
  EXPECT_TRUE(w.live.begin()->sensor);

  w.set(w.wall_node, attr_contact_sensor(), AttributeValue(false));
  // Installed after the first update, so the counters cover just the update that follows the flag
  // change.
  contact_test::CounterProbe probe;
  const ContactSnapshot after = w.update();
  // Equal pointers show that the list was handed on, not rebuilt: the flag has no part in whether
  // regions touch. The live pair must still pick up the new flag, which is why it is checked
  // separately below.
  EXPECT_EQ(after.pairs, before.pairs) << "the same shared pair list";
  EXPECT_EQ(probe["contacts.geometry_reused"], 1u);
  EXPECT_EQ(probe["contacts.geometry_queries"], 0u);
  const ContactEvents events = contact_events(w.live, w.scene, after, w.runtime);
  ASSERT_EQ(w.live.size(), 1u);
  EXPECT_FALSE(w.live.begin()->sensor);
  // The sensor contact ended and a collision began.
  ASSERT_EQ(events.events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<ge::Collision>(*qarto::scene::game_event_of(events.events[0].kind)));
  EXPECT_TRUE(std::holds_alternative<ge::Sensor>(*qarto::scene::game_event_of(events.events[2].kind)));
}

TEST(ContactEvents, SensorOccupancy) {
  WallWorld w;
  w.set(w.wall_node, attr_contact_sensor(), AttributeValue(true));
  const ContactEvents entered = w.events_now();
  // Becoming occupied both sets the attribute and emits an event, in that order, on the sensor's
  // node.
  EXPECT_EQ(entered.commands,
            (std::vector<SceneCommand>{
                SceneCommand::SetAttribute{w.wall_node, attr_contact_occupied(), AttributeValue(true)},
                SceneCommand::EmitEvent{qarto::scene::scene_event_kind(ge::SensorOccupied{}), w.wall_node}}));
  w.apply(entered.commands);
  EXPECT_TRUE(w.events_now().commands.empty()) << "still occupied";

  // A sensor that stops being one is vacated although the pair stays.
  w.set(w.wall_node, attr_contact_sensor(), AttributeValue(false));
  // Unless the loss of the flag counts as leaving, contact.occupied would stay true on a node that
  // no longer senses anything.
  const ContactEvents vacated = w.events_now();
  EXPECT_EQ(vacated.commands,
            (std::vector<SceneCommand>{
                SceneCommand::SetAttribute{w.wall_node, attr_contact_occupied(), AttributeValue(false)},
                SceneCommand::EmitEvent{qarto::scene::scene_event_kind(ge::SensorVacated{}), w.wall_node}}));
}

TEST(ContactSnapshot, IdenticalIndexesAreReusedWhole) {
  WallWorld w;
  const auto index = shared_index(w);
  contact_test::CounterProbe probe;
  const ContactSnapshot first = ContactSnapshot::update(std::nullopt, index);
  // Without an earlier snapshot nothing can be reused, so there is one query per region.
  EXPECT_EQ(probe["contacts.geometry_queries"], index->regions().size());
  const ContactSnapshot same = ContactSnapshot::update(first, index);
  // This index is a new object with equal regions. Reuse must therefore go by what the regions
  // hold, not by the address of the index.
  const ContactSnapshot rebuilt = ContactSnapshot::update(first, shared_index(w));
  EXPECT_EQ(same.pairs, first.pairs);
  EXPECT_EQ(rebuilt.pairs, first.pairs);
  EXPECT_EQ(probe["contacts.geometry_reused"], 2u);

  // Another scene starts afresh.
  ContactTracker tracker;
  tracker.update(w.scene, w.world, index);
  EXPECT_TRUE(tracker.previous(w.scene, w.world));
  EXPECT_FALSE(tracker.previous(w.scene, NodeId{999}));
  // The copy has the same nodes and ids, so the tracker has to tell scenes apart by identity and
  // not by content.
  const qartore::scene::Scene copy = w.scene;
  EXPECT_FALSE(tracker.previous(copy, w.world));
}

TEST(ContactSnapshot, OwnersAndLevels) {
  // The regions are 2 by 1 boxes in one row that differ in column, owner and levels. An empty top
  // means the region has no upper limit.
  const auto region = [](std::uint64_t node, std::uint64_t owner, float x, float base, std::optional<float> top) {
    RegionSnapshot r;
    r.key = RegionKey::node_key(NodeId{node});
    r.owner = NodeId{owner};
    r.bounds = {{0, 0, 0}, {2, 1, 1}};
    r.position = {x, 0, 0};
    r.base_z = base;
    r.top_z = top;
    return r;
  };
  const std::vector<RegionSnapshot> regions{
      region(2, 2, 0, 0, 1.0f),      // 0
      region(3, 2, 1, 0, 1.0f),      // 1: same owner as 0
      region(4, 4, 1, 1, std::nullopt),  // 2: its base is 0's top
      region(5, 5, 1, 0, 1.0f),      // 3
  };
  const ContactSnapshot snapshot =
      ContactSnapshot::update(std::nullopt, std::make_shared<const WorldIndex>(WorldIndex::make(regions)));
  // A pair names the later index first. Regions 0 and 1 share owner 2 and are left out. Region 2
  // starts at level 1, exactly where the others end, and levels that only touch do not meet. That
  // leaves region 3 against 0 and 1.
  EXPECT_EQ(*snapshot.pairs, (std::vector<RegionPair>{{3, 0}, {3, 1}}));
}

TEST(ContactSnapshot, RegionAddresses) {
  RegionSnapshot a, b, c;
  a.key = b.key = RegionKey::node_key(NodeId{7});
  c.key = RegionKey::part_key(NodeId{7}, 0);
  const std::vector<RegionSnapshot> regions{a, c, b};
  // The number counts earlier regions with the same key: b repeats a's key and gets 1, while c has
  // a part key of its own and starts at 0. Regions with equal keys can thus still be told apart.
  EXPECT_EQ(addresses(regions), (std::vector<RegionAddress>{{a.key, 0}, {c.key, 0}, {a.key, 1}}));
}

TEST(ContactSnapshot, SameGeometry) {
  RegionSnapshot a;
  a.key = RegionKey::node_key(NodeId{3});
  a.owner = NodeId{3};
  a.position = {1, 2, 0};
  a.top_z = 1.0f;
  // Categories, the sensor flag and the break width do not decide whether regions touch, so
  // changing them must leave the geometry equal.
  RegionSnapshot texts = a;
  texts.categories = SmallString("food");
  texts.sensor = true;
  texts.break_width = 3;
  EXPECT_TRUE(same_geometry(a, texts));
  RegionSnapshot moved = a;
  moved.position.x = 1.5f;
  RegionSnapshot nan = a;
  nan.position.z = std::nanf("");
  RegionSnapshot no_top = a;
  no_top.top_z.reset();
  RegionSnapshot masked = a;
  masked.mask = std::make_shared<const Coverage>(Coverage{{{0, 0, 1, 1}}});
  // Each of these differs from the first region in one point: position, a NaN coordinate, a
  // missing top or an added mask.
  for (const RegionSnapshot* other : {&moved, &nan, &no_top, &masked}) EXPECT_FALSE(same_geometry(a, *other));
  EXPECT_FALSE(same_geometry(nan, nan)) << "NaN is never equal";
}

TEST(EffectCells, WhereAnEffectRegionTouchesAnother) {
  MovementWorld w;
  const NodeId pond = w.wall(w.world, {9, 5, 0}, {{0, 0, 0}, {4, 2, 1}});
  w.set(pond, attr_contact_effect(), contact_test::text("water"));
  w.set(pond, attr_contact_filter(), contact_test::text("*"));
  // The last cell starts at column 8, outside the pond, but its second column, 9, is inside. It is
  // reported under its own column 8, not under the column where they meet.
  const NodeId snake = w.snake_at({{12, 6}, {10, 6}, {8, 6}});
  const ContactSnapshot snapshot = ContactSnapshot::update(std::nullopt, shared_index(w));
  // The pond covers columns 9 to 12 of rows 5 and 6; the snake lies on row 6.
  EXPECT_EQ(effect_cells(snapshot), (std::set<EffectCell>{{pond, snake, 8, 6}, {pond, snake, 10, 6},
                                                          {pond, snake, 12, 6}}));
  // The old snapshot keeps the regions it was made from, so the change is seen only through a new
  // index.
  w.set(pond, attr_contact_broken(), AttributeValue(true));
  EXPECT_TRUE(effect_cells(ContactSnapshot::update(std::nullopt, shared_index(w))).empty()) << "a broken region";
}

// Random regions moved, resized, added and removed step after step: the
// incremental pairs always equal an all-pairs computation from scratch.
TEST(ContactSnapshotProperty, IncrementalPairsEqualAllPairs) {
  // A fixed seed repeats the same worlds from run to run with the same standard library, so a
  // reported world and step can be found again.
  std::mt19937 rng(0x5eed);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto random_region = [&](std::uint64_t node) {
    RegionSnapshot r;
    // Few node ids and part numbers are drawn on purpose wide of uniqueness: two regions may share
    // a key, and the update has to keep them apart.
    r.key = pick(0, 3) == 0 ? RegionKey::part_key(NodeId{node}, static_cast<std::uint64_t>(pick(0, 2)))
                            : RegionKey::node_key(NodeId{node});
    r.owner = NodeId{static_cast<std::uint64_t>(pick(1, 6))};
    r.bounds = {{pick(-1, 1), pick(-1, 1), 0}, {pick(1, 4), pick(1, 3), 1}};
    r.position = {static_cast<float>(pick(0, 16)) * 0.5f, static_cast<float>(pick(0, 8)), 0};
    r.base_z = static_cast<float>(pick(0, 2));
    // Two times in three there is no top. A drawn top may also equal the base, which gives a
    // region of no height.
    if (pick(0, 2) == 0) r.top_z = r.base_z + static_cast<float>(pick(0, 2));
    if (pick(0, 3) == 0) {
      r.mask = std::make_shared<const Coverage>(
          Coverage{{{0, 0, static_cast<float>(pick(1, 2)), 0.5f}, {1, 0.5f, 2, static_cast<float>(pick(1, 2))}}});
    }
    return r;
  };
  // Serves as the reference: it tests every pair with the later index first, in the same order the
  // snapshot must list them.
  const auto brute_force = [](const std::vector<RegionSnapshot>& regions) {
    std::vector<RegionPair> out;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        const RegionSnapshot& a = regions[i];
        const RegionSnapshot& b = regions[j];
        // Levels overlap only when each top lies strictly above the other's base, so a top of 1
        // does not meet a base of 1. A missing top passes.
        const bool levels = (!a.top_z || *a.top_z > b.base_z) && (!b.top_z || *b.top_z > a.base_z);
        if (a.owner != b.owner && levels && intersects(a, b)) out.emplace_back(i, j);
      }
    }
    return out;
  };

  for (int world_no = 0; world_no < 40; ++world_no) {
    std::vector<RegionSnapshot> regions;
    // The limit is drawn again on each pass, so a world starts with at least 2 and at most 14
    // regions, and small worlds are more likely.
    for (int i = 0; i < pick(2, 14); ++i) regions.push_back(random_region(static_cast<std::uint64_t>(pick(2, 9))));
    std::optional<ContactSnapshot> previous;
    for (int step = 0; step < 25; ++step) {
      for (RegionSnapshot& r : regions) {
        // Values 4 to 7 change nothing, so about half of the regions stay as they were and their
        // pairs can be carried over. Value 2 changes the flag without touching the geometry.
        switch (pick(0, 7)) {
          case 0: r.position.x += static_cast<float>(pick(-2, 2)) * 0.5f; break;
          case 1: r.position.y += static_cast<float>(pick(-1, 1)); break;
          case 2: r.sensor = !r.sensor; break;
          case 3: r.top_z = pick(0, 1) ? std::optional<float>(r.base_z + 1.0f) : std::nullopt; break;
          default: break;
        }
      }
      if (pick(0, 3) == 0) regions.push_back(random_region(static_cast<std::uint64_t>(pick(2, 9))));
      // Removing a region from the middle shifts the indices of those behind it, so pairs carried
      // over must be renumbered.
      if (pick(0, 3) == 0 && !regions.empty()) regions.erase(regions.begin() + pick(0, int(regions.size()) - 1));
      const ContactSnapshot next =
          ContactSnapshot::update(previous, std::make_shared<const WorldIndex>(WorldIndex::make(regions)));
      // Stops at the first difference, since later steps would start from a snapshot already known
      // to be wrong.
      ASSERT_EQ(*next.pairs, brute_force(regions)) << "world " << world_no << " step " << step;
      previous = next;
    }
  }
}

// An update need not start from the last snapshot made: one from the
// snapshot before it (as a step that starts again from its start snapshot)
// or from a copy of an older one still finds the pairs of a fresh start.
TEST(ContactSnapshotProperty, UpdatesFromAnyEarlierSnapshotEqualAFreshStart) {
  std::mt19937 rng(0x5eee);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int world_no = 0; world_no < 30; ++world_no) {
    std::vector<RegionSnapshot> regions;
    for (int i = 0; i < pick(3, 12); ++i) {
      RegionSnapshot r;
      r.key = pick(0, 2) == 0 ? RegionKey::part_key(NodeId{static_cast<std::uint64_t>(pick(2, 6))},
                                                    static_cast<std::uint64_t>(pick(0, 2)))
                              : RegionKey::node_key(NodeId{static_cast<std::uint64_t>(pick(2, 6))});
      r.owner = NodeId{static_cast<std::uint64_t>(pick(1, 5))};
      r.bounds = {{0, 0, 0}, {pick(1, 3), pick(1, 2), 1}};
      r.position = {static_cast<float>(pick(0, 12)), static_cast<float>(pick(0, 6)), 0};
      regions.push_back(r);
    }
    std::vector<ContactSnapshot> made;
    for (int step = 0; step < 20; ++step) {
      for (RegionSnapshot& r : regions) {
        if (pick(0, 2) == 0) r.position.x += static_cast<float>(pick(-1, 1));
      }
      // The swap leaves the geometry alone but moves two regions to other indices, so old pairs
      // cannot be copied by position.
      if (pick(0, 4) == 0) std::swap(regions.front(), regions.back());
      const auto index = std::make_shared<const WorldIndex>(WorldIndex::make(regions));
      std::optional<ContactSnapshot> from;
      // Picks one of the last three snapshots. The step back is limited to size - 1, so with a
      // single snapshot made it is 0 and the index stays in range.
      if (!made.empty()) from = made[made.size() - 1 - static_cast<std::size_t>(pick(0, std::min<int>(2, int(made.size()) - 1)))];
      const ContactSnapshot next = ContactSnapshot::update(from, index);
      const ContactSnapshot fresh = ContactSnapshot::update(std::nullopt, index);
      ASSERT_EQ(*next.pairs, *fresh.pairs) << "world " << world_no << " step " << step;
      // Every snapshot is kept as a possible start for later steps, so an update must not alter
      // the one it began from.
      made.push_back(next);
    }
  }
}

}  // namespace
