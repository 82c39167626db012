// Physical contacts: swept contact times, the order of contacts, and worlds
// stepped phase by phase in which snakes meet, eat, break, burn and die.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "movement_fixture.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using namespace movement_test;
namespace ge = qarto::scene::game_event;
using D = Direction2;

// A one-cell region of its own owner standing at `now`, having come from `from`.
struct Mover {
  RegionSnapshot region;
  Motion motion() const {
    return {&region, from, {region.position.x - from.x, region.position.y - from.y, 0.0f}};
  }
  Vec3f from;
};
Mover mover(std::uint64_t owner, Vec3f from, Vec3f now, std::int32_t width = 1) {
  Mover m;
  m.region.key = RegionKey::node_key(NodeId{owner});
  m.region.owner = NodeId{owner};
  m.region.bounds = {{0, 0, 0}, {width, 1, 1}};
  m.region.position = now;
  m.from = from;
  return m;
}

// Motions by their definition, region by region, with no order assumed of
// either list.
std::vector<Motion> motions_by_definition(std::span<const RegionSnapshot> start, std::span<const RegionSnapshot> now) {
  std::vector<Motion> out;
  for (const RegionSnapshot& r : now) {
    if (r.segment && r.segment->index > 0) {
      out.push_back({&r, r.position, {}});
      continue;
    }
    const RegionSnapshot* last = nullptr;
    for (const RegionSnapshot& s : start) {
      if (s.enabled && s.key == r.key) last = &s;
    }
    const Vec3f from = last ? last->position : r.position;
    out.push_back({&r, from, {r.position.x - from.x, r.position.y - from.y, r.position.z - from.z}});
  }
  return out;
}

// Bit for bit, so that NaN positions compare too.
bool same_bits(Vec3f a, Vec3f b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

TEST(StepMotions, FollowTheirDefinitionOverSeededLists) {
  std::mt19937 rng(20261218);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Few nodes and parts, so that keys repeat within a list and between the two.
  const auto random_region = [&] {
    RegionSnapshot r;
    const auto node = NodeId{static_cast<std::uint64_t>(1 + pick(5))};
    r.key = pick(2) == 0 ? RegionKey::node_key(node) : RegionKey::part_key(node, static_cast<std::uint64_t>(pick(4)));
    r.owner = node;
    if (pick(2) == 0) r.segment = SegmentInfo{static_cast<std::uint64_t>(pick(3)), 3, 1};
    r.enabled = pick(4) != 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r.position = {static_cast<float>(pick(9)) - 4.0f, pick(20) == 0 ? nan : static_cast<float>(pick(9)),
                  static_cast<float>(pick(3))};
    return r;
  };
  // In key order as an index lists them, or not.
  const auto key_order = [](const RegionSnapshot& a, const RegionSnapshot& b) { return a.key < b.key; };
  std::vector<Motion> motions;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<RegionSnapshot> start(static_cast<std::size_t>(pick(12)));
    std::vector<RegionSnapshot> now(static_cast<std::size_t>(pick(12)));
    std::ranges::generate(start, random_region);
    std::ranges::generate(now, random_region);
    if (pick(4) != 0) std::ranges::stable_sort(start, key_order);
    if (pick(4) != 0) std::ranges::stable_sort(now, key_order);
    motions.assign(static_cast<std::size_t>(pick(3)), Motion{});  // whatever the list held before
    step_motions(start, now, motions);
    const std::vector<Motion> expected = motions_by_definition(start, now);
    ASSERT_EQ(motions.size(), expected.size()) << "trial " << trial;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(motions[i].region, expected[i].region) << "trial " << trial << " region " << i;
      ASSERT_TRUE(same_bits(motions[i].start, expected[i].start)) << "trial " << trial << " region " << i;
      ASSERT_TRUE(same_bits(motions[i].displacement, expected[i].displacement)) << "trial " << trial << " region " << i;
    }
  }
}

TEST(ContactTime, Table) {
  struct Case {
    const char* name;
    Mover a, b;
    std::optional<float> time;
  };
  const Case cases[] = {
      {"into a still region", mover(2, {0, 0, 0}, {4, 0, 0}), mover(3, {2, 0, 0}, {2, 0, 0}), 0.25f},
      {"towards each other", mover(2, {0, 0, 0}, {4, 0, 0}), mover(3, {3, 0, 0}, {-1, 0, 0}), 0.25f},
      {"overlapping from the start", mover(2, {0, 0, 0}, {4, 0, 0}), mover(3, {0.5f, 0, 0}, {0.5f, 0, 0}), 0.0f},
      {"along a shared edge", mover(2, {0, 0, 0}, {0, 3, 0}), mover(3, {1, 1, 0}, {1, 1, 0}), std::nullopt},
      {"apart and still", mover(2, {0, 0, 0}, {0, 0, 0}), mover(3, {1, 0, 0}, {1, 0, 0}), std::nullopt},
      {"missing ahead", mover(2, {0, 0, 0}, {0, -3, 0}), mover(3, {0, 1, 0}, {0, 1, 0}), std::nullopt},
      {"diagonal crossing", mover(2, {0, 0, 0}, {4, 4, 0}), mover(3, {2, 2, 0}, {2, 2, 0}), 0.25f},
  };
  for (const Case& c : cases) EXPECT_EQ(contact_time(c.a.motion(), c.b.motion()), c.time) << c.name;
  // Passing through: neither overlaps at the start nor at the end.
  const Mover a = mover(2, {0, 0, 0}, {6, 0, 0});
  const Mover b = mover(3, {4, 0, 0}, {-2, 0, 0});
  const std::optional<float> t = contact_time(a.motion(), b.motion());
  ASSERT_TRUE(t);
  EXPECT_GT(*t, 0.0f);
  EXPECT_LT(*t, 1.0f);
}

// ---- Worlds stepped phase by phase ----

struct ContactsWorld : MovementWorld {
  // A food of the `food.node` type on one cell that snakes may eat.
  NodeId food_at(Vec3f at) {
    const NodeId id = add(world, food_type());
    set(id, attr_sim_position(), AttributeValue(at));
    set(id, qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {2, 1, 1}}));
    set(id, attr_contact_shape(), contact_test::text("bounds"));
    set(id, attr_contact_sensor(), AttributeValue(true));
    set(id, attr_contact_category(), contact_test::text("food"));
    set(id, attr_contact_filter(), contact_test::text("snake"));
    return id;
  }
  void widen(NodeId snake, std::int32_t width) {
    set(snake, attr_snake_width(), AttributeValue(width));
    std::vector<AttributeValue> widths(trail(snake).size(), AttributeValue(width));
    set(snake, attr_snake_segment_widths(),
        AttributeValue::list(qartore::attributes::KindIndex::Int, std::move(widths)));
  }
  NodeId damaging_wall(Vec3i at, Box3i bounds, const char* damage) {
    const NodeId id = wall(world, at, bounds);
    set(id, attr_contact_damage(), contact_test::text(damage));
    return id;
  }
};

TEST(PhysicalContacts, ASnakeEatsTheFoodItStepsOnto) {
  ContactsWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId food = w.food_at({12, 4, 0});
  w.ready(snake);
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{12, 4}));
  EXPECT_EQ(w.length(snake), 4);
  EXPECT_FALSE(w.node(food).attr_bool(attr_contact_enabled(), true));
  EXPECT_EQ(w.count_events<ge::FoodEaten>(), 1u);
  EXPECT_EQ(w.count_events<ge::ActorEaten>(), 1u);
}

TEST(PhysicalContacts, EachSnakeAndFoodOfAStepIsJudgedByItsOwnSettings) {
  // Snakes in rows of their own step onto foods of different settings in
  // one pass: what one owner allows must not carry over to another.
  struct Row {
    const char* name;
    const char* rule;    // the food's size rule, none to keep its own
    bool food_switched_off;
    bool eaten;
  };
  const Row rows[] = {
      {"an ordinary food", nullptr, false, true},
      {"a food nothing eats", "never", false, false},
      {"a food with its contact off", nullptr, true, false},
      {"another ordinary food", nullptr, false, true},
  };
  ContactsWorld w;
  std::vector<std::pair<NodeId, NodeId>> placed;
  std::int32_t y = 1;
  for (const Row& row : rows) {
    const NodeId snake = w.snake_at(contact_test::straight({10, y}, 3));
    const NodeId food = w.food_at({12.0f, static_cast<float>(y), 0.0f});
    if (row.rule) w.set(food, attr_edible_rule(), contact_test::text(row.rule));
    if (row.food_switched_off) w.set(food, attr_contact_enabled(), AttributeValue(false));
    w.ready(snake);
    placed.emplace_back(snake, food);
    y += 2;
  }
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  std::size_t meals = 0;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const auto [snake, food] = placed[k];
    EXPECT_EQ(w.length(snake), rows[k].eaten ? 4 : 3) << rows[k].name;
    if (rows[k].eaten) {
      ++meals;
      EXPECT_FALSE(w.node(food).attr_bool(attr_contact_enabled(), true)) << rows[k].name;
    }
  }
  EXPECT_EQ(w.count_events<ge::FoodEaten>(), meals);
}

TEST(PhysicalContacts, ASnakeDiesAgainstADamagingWall) {
  ContactsWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId wall = w.damaging_wall({12, 4, 0}, {{0, 0, 0}, {2, 1, 1}}, "crash");
  w.set(wall, attr_contact_solid(), AttributeValue(true));
  w.ready(snake);
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{10, 4})) << "refused";
  EXPECT_EQ(w.state(snake), "dying") << "the refused move still reaches the wall";
}

// Two wide snakes side by side: the right one turns its corner away while
// the left one's corner slides one segment along beside its head. The body
// enters no new ground, so nothing touches the head and both live on.
TEST(PhysicalContacts, AWideBodyRoundingItsCornerDoesNotStrikeAHeadBesideIt) {
  ContactsWorld w;
  std::vector<Vec2i> rounding;
  for (std::int32_t x = 38; x >= 24; x -= 2) rounding.push_back({x, 9});
  for (std::int32_t y = 8; y >= 2; --y) rounding.push_back({24, y});
  std::vector<Vec2i> turning{{28, 7}, {28, 6}, {28, 5}};
  for (std::int32_t x = 28; x <= 50; x += 2) turning.push_back({x, 4});
  const NodeId corner = w.snake_at(rounding, D::Right);
  const NodeId turner = w.snake_at(turning, D::Down);
  w.set(turner, attr_snake_pending_direction(), contact_test::text("right"));
  for (const NodeId snake : {corner, turner}) {
    w.widen(snake, 2);
    w.ready(snake);
  }
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.trail(turner).front(), (Vec2i{30, 7}));
  EXPECT_EQ(w.trail(corner).front(), (Vec2i{40, 9}));
  EXPECT_EQ(w.state(turner), "alive");
  EXPECT_EQ(w.state(corner), "alive");
}

TEST(PhysicalContacts, ARegionDamagesAVictimOncePerStep) {
  ContactsWorld w;
  // Every segment of a twelve-cell snake lies on a zapping strip: one zap.
  const NodeId snake = w.snake_at(contact_test::straight({30, 4}, 12));
  w.damaging_wall({0, 4, 0}, {{0, 0, 0}, {40, 1, 1}}, "zap");
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.length(snake), 7);
  EXPECT_EQ(w.state(snake), "alive");
  EXPECT_EQ(w.count_events<ge::SoundRequest>(), 1u);
}

TEST(PhysicalContacts, ABodyTeleportedFarStillMeetsWhatLiesInItsWay) {
  ContactsWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({30, 4}, 12));
  w.damaging_wall({5000, 4, 0}, {{0, 0, 0}, {2, 1, 1}}, "zap");
  const WorldIndex start = w.index();
  // Data moves the whole snake 10,000 columns in one step: its sweep is too
  // wide to walk cell by cell, but the index still finds the strip under it.
  w.set_trail(snake, contact_test::straight({10030, 4}, 12));
  const WorldIndex now = w.index();
  const std::vector<RegionPair> none;
  ASSERT_TRUE(resolve_physical_contacts(w.scene, w.registry, w.runtime, start, now, none, {}, w.events));
  EXPECT_EQ(w.length(snake), 7);
}

TEST(PhysicalContacts, ALightningBoltIsUsedUpOnItsFirstVictim) {
  ContactsWorld w;
  const NodeId first = w.snake_at({{12, 4}, {12, 5}, {12, 6}}, D::Up);
  const NodeId second = w.snake_at({{14, 4}, {14, 5}, {14, 6}}, D::Up);
  const NodeId bolt = w.add(w.world, lightning_type());
  w.set(bolt, attr_sim_position(), AttributeValue(Vec3f{12, 4, 0}));
  w.set(bolt, qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {4, 1, 1}}));
  w.set(bolt, attr_contact_shape(), contact_test::text("bounds"));
  w.set(bolt, attr_contact_sensor(), AttributeValue(true));
  w.set(bolt, attr_contact_category(), contact_test::text("lightning"));
  w.set(bolt, attr_contact_filter(), contact_test::text("*"));
  w.set(bolt, attr_contact_damage(), contact_test::text("zap"));
  w.set(bolt, attr_contact_damage_targets(), contact_test::text("snake chicken chick"));
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.state(first), "dying");
  EXPECT_EQ(w.state(second), "alive");
  EXPECT_FALSE(w.node(bolt).attr_bool(attr_contact_enabled(), true));
  EXPECT_EQ(w.events_to(bolt), (std::vector<qarto::scene::GameEvent>{ge::DestroyRequest{bolt}}));
}

TEST(PhysicalContacts, ABrokenRegionIsSkipped) {
  ContactsWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({12, 4}, 3));
  const NodeId fence = w.wall(w.world, {8, 4, 0}, {{0, 0, 0}, {6, 1, 1}});
  w.set(fence, attr_contact_break_width(), AttributeValue(std::int32_t{1}));
  w.set(fence, attr_contact_break_part(), contact_test::text("any"));
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_TRUE(w.node(fence).attr_bool(attr_contact_broken(), false));
  EXPECT_EQ(w.events_to(fence), (std::vector<qarto::scene::GameEvent>{ge::ContactBroken{snake}}))
      << "three segments touch it, it breaks once";
}

TEST(PhysicalContacts, OneMealPerPairOfActors) {
  ContactsWorld w;
  // A snake two wide runs into the middle of a thin one lying across its way.
  const NodeId wide = w.snake_at(contact_test::straight({10, 5}, 3));
  w.widen(wide, 2);
  std::vector<Vec2i> column;
  for (std::int32_t y = 1; y <= 10; ++y) column.push_back({12, y});
  const NodeId thin = w.snake_at(column, D::Up);
  w.ready(wide);
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_EQ(w.count_events<ge::ActorEaten>(), 1u);
  const std::vector<Vec2i> left = w.trail(thin);
  ASSERT_FALSE(left.empty());
  EXPECT_LT(left.size(), column.size());
  EXPECT_TRUE(std::equal(left.begin(), left.end(), column.begin())) << "the head keeps the cells before the bite";
  EXPECT_GT(w.length(wide), 3);
}

TEST(PhysicalContacts, EqualTimesGoByTheLeadsColumn) {
  ContactsWorld w;
  // Two snakes on their foods at the start of the step: the meal further
  // left is settled first, whatever the order the pairs were found in.
  const NodeId right_snake = w.snake_at(contact_test::straight({40, 4}, 3));
  const NodeId left_snake = w.snake_at(contact_test::straight({20, 6}, 3));
  const NodeId right_food = w.food_at({40, 4, 0});
  const NodeId left_food = w.food_at({20, 6, 0});
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  std::vector<NodeId> eaten;
  for (const SceneEvent& e : w.events) {
    if (std::holds_alternative<ge::FoodEaten>(*qarto::scene::game_event_of(e.kind))) eaten.push_back(e.target);
  }
  EXPECT_EQ(eaten, (std::vector<NodeId>{left_food, right_food}));
  EXPECT_EQ(w.length(right_snake), 4);
  EXPECT_EQ(w.length(left_snake), 4);
}

TEST(PhysicalContacts, ARefusedFirstListEndsThePassWithoutEvents) {
  ContactsWorld w;
  const NodeId owner = w.snake_at(contact_test::straight({30, 8}, 3));
  const NodeId breaker = w.snake_at(contact_test::straight({10, 4}, 3));
  // A breakable region whose node is not in the scene, under the breaker's head.
  RegionSnapshot fence;
  fence.key = RegionKey::node_key(NodeId{999});
  fence.owner = owner;
  fence.bounds = {{0, 0, 0}, {2, 1, 1}};
  fence.position = {10, 4, 0};
  fence.categories = SmallString("body");
  fence.filter = SmallString("body");
  fence.break_width = 1;
  std::vector<RegionSnapshot> regions{fence};
  const WorldIndex whole = w.index();
  for (const RegionSnapshot& r : whole.owner_regions(breaker)) regions.push_back(r);
  const WorldIndex index = WorldIndex::make(regions);
  const std::vector<RegionPair> pairs{{1, 0}};
  const auto done = resolve_physical_contacts(w.scene, w.registry, w.runtime, index, index, pairs, {}, w.events);
  ASSERT_FALSE(done);
  EXPECT_TRUE(w.events.empty());
}

// A head listed under a part key of no segment's number looks its start up
// like any head, also when a region before it in the list was looked up
// among the head and node keys alone.
TEST(PhysicalContacts, AHeadUnderAnOddPartKeySweepsFromItsStart) {
  ContactsWorld w;
  const NodeId breaker = w.snake_at(contact_test::straight({20, 4}, 3));
  const NodeId fence = w.wall(w.world, {12, 4, 0}, {{0, 0, 0}, {1, 1, 1}});
  w.set(fence, attr_contact_break_width(), AttributeValue(std::int32_t{1}));
  const WorldIndex whole = w.index();
  const auto regions_moved_by = [&](float dx) {
    std::vector<RegionSnapshot> regions;
    for (const RegionSnapshot& r : whole.owner_regions(fence)) regions.push_back(r);
    for (const RegionSnapshot& r : whole.owner_regions(breaker)) {
      if (!r.segment || r.segment->index != 0) continue;
      regions.push_back(r);
      regions.back().key = RegionKey::part_key(breaker, 3);
      regions.back().position.x += dx;
    }
    return regions;
  };
  // The head runs from column 20 to 8, through the fence, within the step.
  const WorldIndex start = WorldIndex::make(regions_moved_by(0.0f));
  const WorldIndex now = WorldIndex::make(regions_moved_by(-12.0f));
  ASSERT_EQ(now.regions().size(), 2u);
  const std::vector<RegionPair> none;
  ASSERT_TRUE(resolve_physical_contacts(w.scene, w.registry, w.runtime, start, now, none, {}, w.events));
  EXPECT_TRUE(w.node(fence).attr_bool(attr_contact_broken(), false));
  EXPECT_EQ(w.events_to(fence), (std::vector<qarto::scene::GameEvent>{ge::ContactBroken{breaker}}));
}

TEST(PhysicalContacts, Counters) {
  ContactsWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  w.food_at({12, 4, 0});
  w.ready(snake);
  contact_test::CounterProbe probe;
  ASSERT_TRUE(w.step_with_contacts(0.0f));
  EXPECT_GE(probe["contacts.candidate_pairs"], 1u);
  EXPECT_EQ(probe["contacts.swept_hits"], 1u);
}

// ---- Disturbances ----

TEST(Disturbances, ASweepOverThreeNewCells) {
  ContactsWorld w;
  const NodeId pond = w.wall(w.world, {20, 4, 0}, {{0, 0, 0}, {12, 1, 1}});
  w.set(pond, attr_contact_effect(), contact_test::text("water"));
  w.set(pond, attr_contact_sound(), contact_test::text("audio/sfx/splash.ogg"));
  w.set(pond, attr_contact_filter(), contact_test::text("*"));
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const ContactSnapshot before = ContactSnapshot::update(std::nullopt, std::make_shared<const WorldIndex>(w.index()));
  EXPECT_TRUE(disturbance_commands(w.world, before, before).empty()) << "identical snapshots";
  w.set_trail(snake, contact_test::straight({24, 4}, 3));
  const ContactSnapshot after = ContactSnapshot::update(before, std::make_shared<const WorldIndex>(w.index()));
  const std::vector<SceneCommand> commands = disturbance_commands(w.world, before, after);
  // A splash per cell, the sound after the first.
  ASSERT_EQ(commands.size(), 4u);
  for (const std::size_t k : {0u, 2u, 3u}) {
    const auto* add = commands[k].get_if<SceneCommand::AddSerializedChild>();
    ASSERT_TRUE(add) << k;
    EXPECT_EQ(add->parent, w.world);
  }
  EXPECT_EQ(emitted(commands, pond),
            (std::vector<qarto::scene::GameEvent>{ge::SoundRequest{"audio/sfx/splash.ogg", 1.0f, 1.0f}}));
  // Still in the same cells: nothing new.
  const ContactSnapshot again = ContactSnapshot::update(after, std::make_shared<const WorldIndex>(w.index()));
  EXPECT_TRUE(disturbance_commands(w.world, after, again).empty());
}

}  // namespace
