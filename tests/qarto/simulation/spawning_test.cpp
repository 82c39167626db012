#include "qarto/simulation/spawning.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2i;
using qartore::core::Vec3f;

// A 20 × 10 world with a spawner over all of it, and candidates kept outside
// the world: a 2 × 1 food "@@" and a 1 × 1 plain body.
struct Spawning : Visuals {
  NodeId world_node = add_at(scene.root(), world_type(), {}, box(20, 10));
  NodeId spawner = add_at(world_node, spawner_type(), {}, box(20, 10));
  NodeId food = add_at(scene.root(), food_type(), {}, box(2, 1));
  NodeId body = add_at(scene.root(), body_type(), {}, box(1, 1));
  SimpleRng rng{1};

  Spawning() {
    set(food, attr_sim_glyph(), text("@"));
  }
  void area(Vec3i position, Box3i bounds) {
    set(spawner, qartore::scene::attr_local_position(), AttributeValue(position));
    scene.node_mut(spawner)->set_bounds(bounds);
  }
  // Every cell a candidate may take, in visiting order, found by asking
  // with each possible draw.
  std::vector<Vec2i> free_cells(NodeId candidate) {
    std::vector<Vec2i> cells;
    for (std::uint64_t i = 0;; ++i) {
      SimpleRng draw{state_for(i)};
      const std::optional<Vec2i> cell = random_free_spawn_cell(scene, registry, spawner, world_node, candidate, draw);
      if (!cell || (!cells.empty() && *cell == cells.front())) break;
      cells.push_back(*cell);
    }
    return cells;
  }
  // The state whose next draw has `n` in its upper 32 bits.
  static std::uint64_t state_for(std::uint64_t n) {
    constexpr std::uint64_t inverse = 0xc097ef87329e28a5ull;  // of the multiplier, modulo 2^64
    return ((n << 32) - SimpleRng::increment) * inverse;
  }
  NodeId rock(Vec3i position, Box3i bounds) {
    const NodeId id = add_at(world_node, body_type(), position, bounds);
    set(id, attr_contact_shape(), text("bounds"));
    set(id, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(position.x), static_cast<float>(position.y), 0.0f}));
    return id;
  }
};

TEST(Spawning, TheDrawInverseIsRight) {
  SimpleRng draw{Spawning::state_for(7)};
  EXPECT_EQ(draw.next() >> 32, 7u);
  EXPECT_EQ(Spawning::state_for(7), 0xfbe8d23921535015ull);
}

TEST(Spawning, TheSeventhDrawOfThreeCellsTakesTheSecond) {
  Spawning s;
  s.area({4, 2, 0}, box(3, 1));
  // Three cells for a plain body: 4, 5 and 6 on row 2.
  SimpleRng draw{Spawning::state_for(7)};
  const std::uint64_t before = draw.state;
  EXPECT_EQ(random_free_spawn_cell(s.scene, s.registry, s.spawner, s.world_node, s.body, draw), (Vec2i{5, 2}));
  EXPECT_NE(draw.state, before);
}

TEST(Spawning, TheAreaMustLieInTheParent) {
  Spawning s;
  s.area({30, 2, 0}, box(4, 4));
  const std::uint64_t before = s.rng.state;
  EXPECT_FALSE(random_free_spawn_cell(s.scene, s.registry, s.spawner, s.world_node, s.body, s.rng));
  EXPECT_EQ(s.rng.state, before);
  // Partly outside: only the part inside counts.
  s.area({18, 9, 0}, box(4, 4));
  EXPECT_EQ(s.free_cells(s.body), (std::vector<Vec2i>{{18, 9}, {19, 9}}));
}

TEST(Spawning, FoodAndSnakesTakeEvenColumnsOnly) {
  Spawning s;
  s.area({3, 1, 0}, box(1, 1));
  EXPECT_TRUE(s.free_cells(s.food).empty());
  EXPECT_EQ(s.free_cells(s.body), (std::vector<Vec2i>{{3, 1}}));
  const NodeId snake = s.add_at(s.scene.root(), snake_type(), {}, box(2, 1));
  s.set(snake, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{0, 0}}));
  EXPECT_TRUE(s.free_cells(snake).empty());
  s.area({4, 1, 0}, box(2, 1));
  EXPECT_EQ(s.free_cells(snake), (std::vector<Vec2i>{{4, 1}}));
}

TEST(Spawning, TheWholeFootprintMustFit) {
  Spawning s;
  s.area({2, 3, 0}, box(3, 2));
  s.scene.node_mut(s.body)->set_bounds(box(2, 1));
  EXPECT_EQ(s.free_cells(s.body), (std::vector<Vec2i>{{2, 3}, {3, 3}, {2, 4}, {3, 4}}));
  // A rock on (3, 4) leaves the cells whose footprint misses it.
  s.rock({3, 4, 0}, box(1, 1));
  EXPECT_EQ(s.free_cells(s.body), (std::vector<Vec2i>{{2, 3}, {3, 3}}));
}

// A wide snake's footprint has a part per run of its body; the spawn clears
// the cells each part leaves the area from or meets a region at, part by
// part over the whole area. Over seeded rounds of rocks and areas it lists
// the cells that asking every part at every cell lists.
TEST(Spawning, AManyPartFootprintFindsWhatEachPartAtEachCellFinds) {
  Spawning s;
  const NodeId snake = s.add_at(s.scene.root(), snake_type(), {}, box(2, 1));
  s.set(snake, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{4, 3}, {2, 3}, {2, 4}, {2, 5}, {4, 5}}));
  s.set(snake, attr_snake_width(), AttributeValue(std::int32_t{2}));
  const auto reference = [&](NodeId candidate, Box3i area) {
    ShapeMap shapes;
    std::vector<RegionSnapshot> regions = collect(s.scene, s.world_node, shapes);
    std::erase_if(regions, [&](const RegionSnapshot& r) { return r.owner == s.spawner; });
    const qartore::scene::SceneNode& node = *s.scene.node(candidate);
    std::vector<BodyBounds> parts;
    if (candidate == snake) {
      parts = Coverage::union_with(*SnakeShapeState::read(node).coverage());
      const Vec2i at = sim_cell(node);
      for (BodyBounds& p : parts) p = {p.left - at.x, p.top - at.y, p.right - at.x, p.bottom - at.y};
    } else {
      const Box3i b = node.effective_bounds();
      parts = {{float(b.origin.x), float(b.origin.y), float(b.origin.x + b.size.width), float(b.origin.y + b.size.height)}};
    }
    std::vector<std::vector<std::uint8_t>> open;
    for (const BodyBounds& p : parts) open.push_back(free_placements(regions, p, area));
    std::vector<Vec2i> cells;
    for (int dy = 0; dy < area.size.height; ++dy) {
      for (int dx = 0; dx < area.size.width; ++dx) {
        const Vec2i cell{area.origin.x + dx, area.origin.y + dy};
        if (candidate == snake && cell.x % 2 != 0) continue;
        bool fits = true;
        for (std::size_t k = 0; k < parts.size(); ++k) {
          const BodyBounds& p = parts[k];
          const float x = float(cell.x), y = float(cell.y);
          fits = fits && p.left + x >= float(area.origin.x) && p.top + y >= float(area.origin.y) &&
                 p.right + x <= float(area.origin.x + area.size.width) &&
                 p.bottom + y <= float(area.origin.y + area.size.height) &&
                 open[k][static_cast<std::size_t>(dy * area.size.width + dx)] != 0;
        }
        if (fits) cells.push_back(cell);
      }
    }
    return cells;
  };
  SimpleRng rng{20261218};
  const auto draw = [&](std::uint64_t n) { return static_cast<std::int32_t>((rng.next() >> 32) % n); };
  for (int round = 0; round < 12; ++round) {
    s.rock({draw(20), draw(10), 0}, box(1 + draw(3), 1 + draw(2)));
    const Vec3i at{draw(8), draw(4), 0};
    s.area(at, box(6 + draw(12), 3 + draw(6)));
    const Box3i area{{at.x, at.y, 0}, {std::min(20 - at.x, s.node(s.spawner).effective_bounds().size.width),
                                       std::min(10 - at.y, s.node(s.spawner).effective_bounds().size.height), 1}};
    for (const NodeId candidate : {snake, s.body}) {
      EXPECT_EQ(s.free_cells(candidate), reference(candidate, area)) << round;
    }
  }
}

TEST(Spawning, FoodGoesOnlyWhereAllOfItShows) {
  Spawning s;
  s.area({0, 0, 0}, box(6, 2));
  EXPECT_EQ(s.free_cells(s.food), (std::vector<Vec2i>{{0, 0}, {2, 0}, {4, 0}, {0, 1}, {2, 1}, {4, 1}}));
  // A canopy one layer up, drawn but not in the way: food under it would not show.
  const NodeId canopy = s.add_at(s.world_node, body_type(), {2, 1, 0}, box(1, 1));
  s.set(canopy, attr_contact_shape(), text("none"));
  s.scene.node_mut(canopy)->set_layer(1);
  EXPECT_EQ(s.free_cells(s.food), (std::vector<Vec2i>{{0, 0}, {2, 0}, {4, 0}, {0, 1}, {4, 1}}));
  // Food lifted one row is drawn a row higher: off the top of the world from
  // row 0, and clear of the canopy from row 1.
  s.set(s.food, qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, 1}));
  EXPECT_EQ(s.free_cells(s.food), (std::vector<Vec2i>{{0, 1}, {2, 1}, {4, 1}}));
}

TEST(Spawning, FoodUnderAWorldThatDrawsNothingStillNeedsTheView) {
  Spawning s;
  s.area({0, 0, 0}, box(4, 1));
  s.set(s.food, attr_sim_glyph(), text(""));
  // A blank food has no drawn cells and shows anywhere it fits.
  EXPECT_EQ(s.free_cells(s.food), (std::vector<Vec2i>{{0, 0}, {2, 0}}));
}

TEST(Spawning, AnAbsurdAreaGivesNoCell) {
  Spawning s;
  s.scene.node_mut(s.world_node)->set_bounds(box(5000, 5000));
  s.area({0, 0, 0}, box(5000, 5000));
  EXPECT_FALSE(random_free_spawn_cell(s.scene, s.registry, s.spawner, s.world_node, s.body, s.rng));
}

TEST(Spawning, CountsLivingSpawnsBySourceOrKind) {
  Spawning s;
  const auto spawn = [&](const qartore::attributes::NodeTypeId& type, const char* kind, const char* source) {
    const NodeId id = s.add_at(s.world_node, type, {}, box(1, 1));
    s.set(id, attr_edible_kind(), text(kind));
    s.set(id, attr_spawn_source(), text(source));
    return id;
  };
  const std::string own = std::to_string(s.spawner.value);
  spawn(food_type(), "apple", own.c_str());
  spawn(food_type(), "cherry", "99");
  spawn(food_type(), "food", own.c_str());
  const NodeId dead = spawn(snake_type(), "snake", own.c_str());
  s.set(dead, attr_actor_state(), text("dying"));
  const NodeId corpse = spawn(chick_type(), "chicken", own.c_str());
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 3u);  // apple, food, chick
  s.set(s.spawner, attr_spawner_population_kind(), text("fruit"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 2u);  // the apple and the cherry
  s.set(s.spawner, attr_spawner_population_kind(), text("food"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 3u);
  s.set(s.spawner, attr_spawner_population_kind(), text("animal"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 1u);  // the chick, not the dying snake
  s.set(corpse, attr_chick_stage(), text("corpse"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 0u);
  // Without a world, a kind counts nothing.
  const NodeId stray = s.add_at(s.scene.root(), spawner_type(), {}, box(1, 1));
  s.set(stray, attr_spawner_population_kind(), text("fruit"));
  EXPECT_EQ(active_spawn_count(s.scene, stray), 0u);
  EXPECT_EQ(active_spawn_count(s.scene, NodeId{999}), 0u);
}

// Counts by kind are asked every step; a node changed since the last count,
// or another scene with the same ids, must be read afresh.
TEST(Spawning, KindCountsFollowChangesBetweenCounts) {
  const auto fruit = [](Spawning& s, const char* kind, const NodeTypeId& type = food_type()) {
    const NodeId id = s.add_at(s.world_node, type, {}, box(1, 1));
    s.set(id, attr_edible_kind(), text(kind));
    return id;
  };
  Spawning s;
  s.set(s.spawner, attr_spawner_population_kind(), text("fruit"));
  const NodeId apple = fruit(s, "apple");
  // A snake counted as fruit, for a state that can change.
  const NodeId cherry = fruit(s, "cherry", snake_type());
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 2u);
  s.set(apple, attr_edible_kind(), text("none"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 1u);
  s.set(cherry, attr_actor_state(), text("dying"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 0u);
  s.set(apple, attr_edible_kind(), text("apple"));
  s.set(cherry, attr_actor_state(), text("alive"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 2u);
  // Food of a world inside the spawner's world is that world's.
  const NodeId inner = s.add_at(s.world_node, world_type(), {}, box(4, 4));
  (void)s.add_at(inner, food_type(), {}, box(1, 1));
  s.set(s.scene.node(inner)->children().front(), attr_edible_kind(), text("apple"));
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 2u);
  s.scene.remove_node_subtree(cherry).value();
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 1u);

  // The same ids in another scene hold other nodes.
  Spawning other;
  other.set(other.spawner, attr_spawner_population_kind(), text("fruit"));
  (void)fruit(other, "none");
  (void)fruit(other, "none");
  EXPECT_EQ(active_spawn_count(other.scene, other.spawner), 0u);
  EXPECT_EQ(active_spawn_count(s.scene, s.spawner), 1u);
}

// The count by kind as a walk over every node of the scene finds it.
std::uint32_t walked_kind_count(const qartore::scene::Scene& scene, NodeId spawner) {
  const std::optional<NodeId> world = world_for_node(scene, spawner);
  if (!world) return 0;
  const FoodKind kind = parse_food_kind(scene.node(spawner)->attr_str(attr_spawner_population_kind(), ""));
  std::uint32_t count = 0;
  for (const auto& [id, node] : scene.nodes()) {
    if (id == *world || world_for_node(scene, id) != world) continue;
    if (!food_kind_matches(parse_food_kind(node.attr_str(attr_edible_kind(), "none")), kind)) continue;
    if (node.attr_str(attr_actor_state(), "alive") != "alive") continue;
    if (node.node_type() == chick_type() && node.attr_str(attr_chick_stage(), "") == "corpse") continue;
    ++count;
  }
  return count;
}

// A world with food of every sort the count meets, counted once before a
// change so that whatever the count keeps between steps is in place.
struct KindCounting : Spawning {
  NodeId inner = add_at(world_node, world_type(), {}, box(4, 4));
  NodeId apple = edible(world_node, food_type(), "apple");
  NodeId cherry = edible(world_node, food_type(), "cherry");
  NodeId plain = edible(world_node, food_type(), "none");
  // A chick and a snake counted as food, for states that can change.
  NodeId chick = edible(world_node, chick_type(), "meal");
  NodeId snake = edible(world_node, snake_type(), "fruit");
  NodeId inner_food = edible(inner, food_type(), "apple");
  NodeId stone = add_at(world_node, qartore::scene::default_node_type(), {}, box(1, 1));

  KindCounting() { set(spawner, attr_spawner_population_kind(), text("food")); }
  NodeId edible(NodeId parent, const NodeTypeId& type, const char* kind) {
    const NodeId id = add_at(parent, type, {}, box(1, 1));
    set(id, attr_edible_kind(), text(kind));
    return id;
  }
  void retype(NodeId id, const NodeTypeId& type) {
    scene.node_mut(id)->set_node_type(type, registry.node_type(type)->specs);
  }
};

// Each change alone, and all of them one after another (in the order listed,
// which every change can follow), counted against the whole walk: a count
// that keeps anything between steps must see each one.
TEST(Spawning, KindCountsAfterEachChangeMatchTheWholeWalk) {
  struct Case {
    const char* name;
    std::function<void(KindCounting&)> change;
    std::uint32_t expected;
  };
  // Before any change: apple, cherry, chick and snake.
  const std::vector<Case> cases = {
      {"nothing", [](KindCounting&) {}, 4},
      {"a chick becomes a corpse", [](KindCounting& s) { s.set(s.chick, attr_chick_stage(), text("corpse")); }, 3},
      {"a snake dies", [](KindCounting& s) { s.set(s.snake, attr_actor_state(), text("dying")); }, 3},
      {"food added", [](KindCounting& s) { s.edible(s.world_node, food_type(), "cherry"); }, 5},
      {"food added below other food", [](KindCounting& s) { s.edible(s.apple, food_type(), "veg"); }, 5},
      {"food moved into the inner world",
       [](KindCounting& s) { s.scene.reparent_node(s.apple, s.inner, 0).value(); }, 3},
      {"food moved out of the inner world",
       [](KindCounting& s) { s.scene.reparent_node(s.inner_food, s.world_node, 0).value(); }, 5},
      {"food moved out of every world",
       [](KindCounting& s) { s.scene.reparent_node(s.cherry, s.scene.root(), 0).value(); }, 3},
      {"a kind cleared", [](KindCounting& s) { s.set(s.apple, attr_edible_kind(), text("none")); }, 3},
      {"a kind set", [](KindCounting& s) { s.set(s.plain, attr_edible_kind(), text("corn")); }, 5},
      {"food retyped as a plain node",
       [](KindCounting& s) { s.retype(s.cherry, qartore::scene::default_node_type()); }, 3},
      {"a plain node retyped as food",
       [](KindCounting& s) {
         s.retype(s.stone, food_type());
         s.set(s.stone, attr_edible_kind(), text("meal"));
       },
       5},
      {"the inner world retyped as a plain node",
       [](KindCounting& s) { s.retype(s.inner, qartore::scene::default_node_type()); }, 5},
      {"food eaten", [](KindCounting& s) { s.scene.remove_node_subtree(s.apple).value(); }, 3},
      {"the spawner moved into the inner world",
       [](KindCounting& s) { s.scene.reparent_node(s.spawner, s.inner, 0).value(); }, 1},
  };
  for (const Case& c : cases) {
    KindCounting s;
    ASSERT_EQ(active_spawn_count(s.scene, s.spawner), 4u);
    c.change(s);
    EXPECT_EQ(active_spawn_count(s.scene, s.spawner), c.expected) << c.name;
    EXPECT_EQ(active_spawn_count(s.scene, s.spawner), walked_kind_count(s.scene, s.spawner)) << c.name;
  }
  KindCounting all;
  for (const Case& c : cases) {
    (void)active_spawn_count(all.scene, all.spawner);
    c.change(all);
    EXPECT_EQ(active_spawn_count(all.scene, all.spawner), walked_kind_count(all.scene, all.spawner))
        << "after every change up to " << c.name;
  }
}

TEST(Spawning, PlacingASerializedCopy) {
  Spawning s;
  EXPECT_TRUE(has_sim_position(s.scene, s.body));
  EXPECT_FALSE(has_sim_position(s.scene, s.spawner));
  EXPECT_FALSE(has_sim_position(s.scene, NodeId{999}));

  qartore::scene::SerializedNode copy(food_type(), {{qartore::scene::attr_node_name(), text("apple")},
                                                    {qartore::scene::attr_render_boundary(), AttributeValue(true)},
                                                    {attr_sim_glyph(), text("@")}});
  place_spawned_node_at(copy, {6, 3}, true);
  EXPECT_EQ(copy.stored_attribute(qartore::scene::attr_node_name()), nullptr);
  EXPECT_EQ(copy.stored_attribute(qartore::scene::attr_render_boundary()), nullptr);
  EXPECT_EQ(*copy.stored_attribute(attr_sim_position()), AttributeValue(Vec3f{6.0f, 3.0f, 0.0f}));
  EXPECT_EQ(*copy.stored_attribute(qartore::scene::attr_local_position()), AttributeValue(Vec3i{6, 3, 0}));
  EXPECT_EQ(*copy.stored_attribute(attr_sim_glyph()), text("@"));
  qartore::scene::SerializedNode plain(food_type());
  place_spawned_node_at(plain, {1, 2}, false);
  EXPECT_EQ(plain.stored_attribute(attr_sim_position()), nullptr);
}

}  // namespace
