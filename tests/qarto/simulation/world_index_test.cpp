// The world index: bucketing, candidate order and deduplication, reuse of the
// published spatial part, snake shapes, prepared moves, agreement with a
// brute-force scan, and the one-axis body move that queries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/region_tests.hpp"

namespace qarto::simulation {
// Reaches the candidate scratch to put the generation near its wrap.
struct WorldIndexTestAccess {
  static void set_generation(const WorldIndex&, std::uint32_t generation) {
    WorldIndex::dedupe().write([&](auto& d) { d.generation = generation; });
  }
  static std::uint32_t generation(const WorldIndex&) {
    return WorldIndex::dedupe().read([](const auto& d) { return d.generation; });
  }
};
}  // namespace qarto::simulation

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using contact_test::text;

RegionSnapshot region_at(std::uint64_t owner, Box3i bounds, Vec3f position) {
  RegionSnapshot r;
  r.key = RegionKey::node_key(NodeId{owner});
  r.owner = NodeId{owner};
  r.bounds = bounds;
  r.position = position;
  r.categories = "body";
  r.filter = "body";
  r.solid = true;
  return r;
}

Box3i box(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return {{x, y, 0}, {w, h, 1}}; }

TEST(WorldIndexBuckets, Table) {
  struct Case {
    const char* name;
    std::vector<RegionSnapshot> regions;
    BodyBounds query;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"2.75 covers column 2", {region_at(1, box(0, 0, 1, 1), {2.75f, 0, 0})}, {2, 0, 3, 1}, {0}},
      {"2.75 covers column 3", {region_at(1, box(0, 0, 1, 1), {2.75f, 0, 0})}, {3, 0, 4, 1}, {0}},
      {"2.75 misses column 1", {region_at(1, box(0, 0, 1, 1), {2.75f, 0, 0})}, {1, 0, 2, 1}, {}},
      {"width 0 at 3.0 has no bucket", {region_at(1, box(0, 0, 0, 1), {3.0f, 0, 0})}, {-10, -10, 10, 10}, {}},
      {"width 0 at 3.5 is in column 3", {region_at(1, box(0, 0, 0, 1), {3.5f, 0, 0})}, {3, 0, 4, 1}, {0}},
      {"zero-width query on a line", {region_at(1, box(0, 0, 4, 1), {0, 0, 0})}, {2, 0, 2, 1}, {}},
      {"zero-width query inside a column", {region_at(1, box(0, 0, 4, 1), {0, 0, 0})}, {2.5f, 0, 2.5f, 1}, {0}},
      {"four buckets, listed once where first met",
       {region_at(1, box(0, 0, 1, 1), {1, 1, 0}), region_at(2, box(0, 0, 2, 2), {0, 0, 0}), region_at(3, box(0, 0, 1, 1), {0, 0, 0})},
       {0, 0, 2, 2},
       {1, 2, 0}},
      {"rows first, then columns",
       {region_at(1, box(0, 0, 1, 1), {5, 0, 0}), region_at(2, box(0, 0, 1, 1), {0, 1, 0})},
       {0, 0, 6, 2},
       {0, 1}},
      {"a query far larger than the world", {region_at(1, box(0, 0, 1, 1), {5, 0, 0}), region_at(2, box(0, 0, 1, 1), {0, 1, 0})},
       {-1e9f, -1e9f, 1e9f, 1e9f},
       {0, 1}},
      // A region spanning cells is in each cell its box touches, partly or whole.
      {"spanning: its last partly covered cell", {region_at(1, box(0, 0, 3, 2), {0.5f, 0.5f, 0})}, {3, 2, 4, 3}, {0}},
      {"spanning: past its last cell", {region_at(1, box(0, 0, 3, 2), {0.5f, 0.5f, 0})}, {4, 0, 5, 3}, {}},
      {"spanning: a middle cell, met once though the query spans more",
       {region_at(1, box(0, 0, 3, 2), {0.5f, 0.5f, 0})},
       {1, 1, 3, 3},
       {0}},
      // The edges of the occupied cells: left and top in negative cells, the
      // right and bottom ones exactly, and one cell beyond each.
      {"the top left edge, in negative cells",
       {region_at(1, box(0, 0, 1, 1), {-1.5f, -0.25f, 0}), region_at(2, box(0, 0, 2, 1), {6, 4, 0})},
       {-2, -1, -1, 0},
       {0}},
      {"one cell left of the left edge",
       {region_at(1, box(0, 0, 1, 1), {-1.5f, -0.25f, 0}), region_at(2, box(0, 0, 2, 1), {6, 4, 0})},
       {-3, -1, -2, 1},
       {}},
      {"the bottom right edge exactly",
       {region_at(1, box(0, 0, 1, 1), {-1.5f, -0.25f, 0}), region_at(2, box(0, 0, 2, 1), {6, 4, 0})},
       {7, 4, 8, 5},
       {1}},
      {"one cell beyond the bottom right edge",
       {region_at(1, box(0, 0, 1, 1), {-1.5f, -0.25f, 0}), region_at(2, box(0, 0, 2, 1), {6, 4, 0})},
       {8, 5, 9, 6},
       {}},
      // Cells between regions hold nothing, in an occupied row or column and not.
      {"an empty cell in an occupied row",
       {region_at(1, box(0, 0, 1, 1), {0, 0, 0}), region_at(2, box(0, 0, 1, 1), {4, 0, 0}), region_at(3, box(0, 0, 1, 1), {2, 3, 0})},
       {1, 0, 4, 1},
       {}},
      {"an empty row between occupied ones",
       {region_at(1, box(0, 0, 1, 1), {0, 0, 0}), region_at(2, box(0, 0, 1, 1), {4, 0, 0}), region_at(3, box(0, 0, 1, 1), {2, 3, 0})},
       {0, 1, 5, 3},
       {}},
      {"height 0 on a row's line has no cell", {region_at(1, box(0, 0, 2, 0), {1, 1, 0})}, {0, 0, 4, 4}, {}},
      {"the far edge of the largest region",
       {region_at(1, box(0, 0, 4096, 1), {-2048, 0, 0}), region_at(2, box(0, 0, 1, 1), {0, 0, 0})},
       {2047, 0, 2048, 1},
       {0}},
  };
  for (const Case& c : cases) {
    const WorldIndex index = WorldIndex::make(c.regions);
    EXPECT_EQ(index.candidate_indices_for_bounds(c.query), c.expected) << c.name;
    EXPECT_EQ(index.owner_indices(c.regions.front().owner).size(), 1u) << c.name;
  }
  EXPECT_TRUE(WorldIndex::make({}).candidate_indices_for_bounds({0, 0, 5, 5}).empty());
  EXPECT_TRUE(WorldIndex::make({}).owner_indices(NodeId{4}).empty());
}

TEST(WorldIndexBuckets, TheGenerationWrapsWithoutLosingCandidates) {
  const WorldIndex index = WorldIndex::make({region_at(1, box(0, 0, 3, 3), {0, 0, 0}), region_at(2, box(0, 0, 1, 1), {1, 1, 0})});
  EXPECT_EQ(index.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{0, 1}));
  WorldIndexTestAccess::set_generation(index, 4294967295u);
  EXPECT_EQ(index.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(WorldIndexTestAccess::generation(index), 1u);
  EXPECT_EQ(index.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{0, 1}));
  // Every index of a thread shares the scratch: a copy and a larger index
  // queried in turn each find their own candidates, and nothing more.
  const WorldIndex copy(index);
  EXPECT_EQ(copy.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(WorldIndexTestAccess::generation(index), 3u);
  EXPECT_EQ(copy.spatial(), index.spatial());
  const WorldIndex larger = WorldIndex::make({region_at(5, box(0, 0, 1, 1), {8, 8, 0}), region_at(6, box(0, 0, 2, 2), {0, 0, 0}),
                                              region_at(7, box(0, 0, 1, 1), {2, 2, 0})});
  EXPECT_EQ(larger.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(index.candidate_indices_for_bounds({0, 0, 3, 3}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(larger.candidate_indices_for_bounds({8, 8, 9, 9}), (std::vector<std::size_t>{0}));
}

// Empty when the two spatial parts hold the same lists; else the first that differs.
std::string spatial_difference(const SpatialIndex& a, const SpatialIndex& b) {
  if (a.regions != b.regions) return "regions";
  if (a.entries != b.entries || a.entry_cells != b.entry_cells) return "entries";
  if (a.row_starts != b.row_starts) return "row starts";
  if (a.owned != b.owned || a.owners.size() != b.owners.size()) return "owned";
  for (std::size_t i = 0; i < a.owners.size(); ++i) {
    if (a.owners[i].node != b.owners[i].node || a.owners[i].first != b.owners[i].first || a.owners[i].end != b.owners[i].end)
      return "owners";
  }
  if (a.occupied_min != b.occupied_min || a.occupied_max != b.occupied_max) return "occupied box";
  return {};
}

// A spatial part no index holds any more is emptied and filled again by the
// next index made on its thread; one an index still holds is left alone. The
// part filled again holds exactly what one made on a thread of its own (a
// new part) holds, whatever it held before: more regions, other owners, a
// wider box, rows too far apart to count, or none at all.
TEST(WorldIndexBuckets, ASpatialPartFilledAgainEqualsANewOne) {
  const std::vector<RegionSnapshot> wide{region_at(3, box(0, 0, 9, 4), {-2, -1, 0}), region_at(8, box(0, 0, 1, 1), {30, 6, 0}),
                                         region_at(5, box(0, 0, 2, 2), {1.5f, 2, 0})};
  const std::vector<RegionSnapshot> small{region_at(4, box(0, 0, 1, 2), {2, 1, 0}), region_at(4, box(0, 0, 1, 1), {2.5f, 1, 0})};
  // Rows this far apart are sorted rather than counted, and keep no row starts.
  const std::vector<RegionSnapshot> far{region_at(6, box(0, 0, 1, 1), {0, 0, 0}), region_at(7, box(0, 0, 1, 1), {3, 2e6f, 0})};
  const std::vector<RegionSnapshot> none;
  struct Case {
    const char* name;
    const std::vector<RegionSnapshot>& before;
    const std::vector<RegionSnapshot>& after;
  };
  const Case cases[] = {
      {"fewer regions", wide, small}, {"more regions", small, wide}, {"sorted, then counted", far, small},
      {"counted, then sorted", wide, far}, {"then none", wide, none}, {"none, then some", none, small},
  };
  const auto made_apart = [](const std::vector<RegionSnapshot>& regions) {
    return std::async(std::launch::async, [&] { return WorldIndex::make(regions); }).get();
  };
  for (const Case& c : cases) {
    const SpatialIndex* released = nullptr;
    {
      const WorldIndex before = WorldIndex::make(c.before);
      released = before.spatial().get();
    }
    const WorldIndex after = WorldIndex::make(c.after);
    EXPECT_EQ(after.spatial().get(), released) << c.name << ": the released part is filled again";
    const WorldIndex fresh = made_apart(c.after);
    EXPECT_EQ(spatial_difference(*after.spatial(), *fresh.spatial()), "") << c.name;
    if (!c.after.empty()) {
      EXPECT_EQ(after.candidate_indices_for_bounds({-1e9f, -1e9f, 1e9f, 1e9f}),
                fresh.candidate_indices_for_bounds({-1e9f, -1e9f, 1e9f, 1e9f}))
          << c.name;
    }

    // While an index holds its part, the next one gets another.
    const WorldIndex next = WorldIndex::make(c.before);
    EXPECT_NE(next.spatial(), after.spatial()) << c.name;
    EXPECT_EQ(spatial_difference(*after.spatial(), *fresh.spatial()), "") << c.name << ", with the next made";
    EXPECT_EQ(spatial_difference(*next.spatial(), *made_apart(c.before).spatial()), "") << c.name;
  }
}

// A bucketing that keeps an earlier part's entries of the regions still in
// their cells lists exactly what a bucketing of every region lists, whatever
// moved: within a cell, across cells, onto a cell another region holds, out of
// the box, to no area at all, most of the regions, or when the earlier part
// does not match (other owners, another count, rows too far apart to count).
TEST(WorldIndexBuckets, ABucketingFromAnEarlierPartEqualsAFreshOne) {
  const std::vector<RegionSnapshot> start{
      region_at(3, box(0, 0, 9, 4), {-2, -1, 0}), region_at(8, box(0, 0, 1, 1), {30, 6, 0}),
      region_at(5, box(0, 0, 2, 2), {1.5f, 2, 0}), region_at(5, box(0, 0, 1, 1), {12, 3, 0}),
      region_at(9, box(0, 0, 3, 1), {20, 0, 0}),  region_at(9, box(0, 0, 1, 1), {4, 9, 0}),
      region_at(2, box(0, 0, 1, 1), {6, 6, 0}),   region_at(2, box(0, 0, 1, 1), {7, 6, 0})};
  const auto moved = [&](std::initializer_list<std::pair<std::size_t, Vec3f>> moves) {
    std::vector<RegionSnapshot> regions = start;
    for (const auto& [i, to] : moves) regions[i].position = to;
    return regions;
  };
  std::vector<RegionSnapshot> no_area = start;
  no_area[2].bounds = box(0, 0, 0, 2);
  std::vector<RegionSnapshot> other_owner = start;
  other_owner[6].owner = NodeId{4};
  std::vector<RegionSnapshot> one_more = start;
  one_more.push_back(region_at(1, box(0, 0, 1, 1), {0, 0, 0}));
  // Regions come and go mid-list too: a snake grows, a thing appears.
  const auto inserted = [&](std::size_t at, const RegionSnapshot& region, std::vector<RegionSnapshot> regions = {}) {
    if (regions.empty()) regions = start;
    regions.insert(regions.begin() + static_cast<std::ptrdiff_t>(at), region);
    return regions;
  };
  const auto erased = [&](std::size_t at) {
    std::vector<RegionSnapshot> regions = start;
    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(at));
    return regions;
  };
  struct Case {
    const char* name;
    std::vector<RegionSnapshot> before;
    std::vector<RegionSnapshot> after;
  };
  const Case cases[] = {
      {"nothing moved", start, start},
      {"within its cells", start, moved({{1, {30.25f, 6, 0}}})},
      {"one cell on", start, moved({{1, {31, 6, 0}}})},
      {"onto a cell a later region holds", start, moved({{7, {6, 6, 0}}})},
      {"onto a cell an earlier region holds", start, moved({{6, {7, 6, 0}}})},
      {"two swapped", start, moved({{6, {7, 6, 0}}, {7, {6, 6, 0}}})},
      {"beyond the box", start, moved({{3, {-40, 50, 0}}})},
      {"into a shrunken box", moved({{3, {-40, 50, 0}}}), start},
      {"to no area", start, no_area},
      {"from no area", no_area, start},
      {"most of them", start,
       moved({{0, {0, 0, 0}}, {1, {1, 1, 0}}, {2, {2, 2, 0}}, {4, {3, 3, 0}}, {5, {4, 4, 0}}, {6, {5, 5, 0}}})},
      {"rows too far apart to count", start, moved({{5, {4, 3e6f, 0}}})},
      {"and back", moved({{5, {4, 3e6f, 0}}}), start},
      {"another owner at a place", start, other_owner},
      {"one region more", start, one_more},
      {"one region fewer", one_more, start},
      {"one more in the middle", start, inserted(3, region_at(7, box(0, 0, 2, 2), {8, 2, 0}))},
      {"one fewer in the middle", inserted(3, region_at(7, box(0, 0, 2, 2), {8, 2, 0})), start},
      {"one more first", start, inserted(0, region_at(7, box(0, 0, 1, 1), {9, 9, 0}))},
      {"one more beyond the box", start, inserted(4, region_at(7, box(0, 0, 1, 1), {60, -9, 0}))},
      {"one more on a cell others hold", start, inserted(5, region_at(7, box(0, 0, 1, 1), {6, 6, 0}))},
      {"one more without area", start, inserted(2, no_area[2])},
      {"one fewer at the edge of the box", start, erased(0)},
      {"one fewer inside the box", start, erased(6)},
      {"two more, one moved besides",
       moved({{1, {31, 6, 0}}}),
       inserted(6, region_at(7, box(0, 0, 1, 1), {6, 7, 0}), inserted(2, region_at(6, box(0, 0, 1, 1), {3, 3, 0})))},
      {"one more, the same key as the next", start, inserted(7, start[7])},
  };
  for (const Case& c : cases) {
    const WorldIndex before = WorldIndex::make(c.before);
    const WorldIndex kept = WorldIndex::make(c.after, before.spatial().get());
    const WorldIndex fresh = WorldIndex::make(c.after);
    EXPECT_EQ(spatial_difference(*kept.spatial(), *fresh.spatial()), "") << c.name;
    EXPECT_EQ(kept.candidate_indices_for_bounds({-1e9f, -1e9f, 1e9f, 1e9f}),
              fresh.candidate_indices_for_bounds({-1e9f, -1e9f, 1e9f, 1e9f}))
        << c.name;
  }
}

// Many seeded steps of a world's regions as play changes them: walls stand
// at the edges; of the rest most stand still, some step a cell or part of
// one, a few jump, change size or pass to another owner, and regions come
// (anywhere in the list, walls' places included) and go. Each step buckets
// from the part of the step before, as builds do, and must list exactly what
// a bucketing from nothing lists, and answer queries the same.
TEST(WorldIndexBuckets, SeededStepsFromTheStepBeforeEqualFreshBucketings) {
  std::mt19937 random(20261218);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto quarter = [&](int lo, int hi) { return static_cast<float>(uniform(lo * 4, hi * 4)) / 4.0f; };
  constexpr std::uint64_t walls = 4;
  std::uint64_t next_owner = 10;
  const auto placed_anywhere = [&] {
    return region_at(next_owner++, box(0, 0, uniform(0, 4), uniform(0, 3)), {quarter(-18, 56), quarter(-8, 26), 0});
  };
  for (int world = 0; world < 6; ++world) {
    std::vector<RegionSnapshot> regions{region_at(1, box(0, 0, 80, 1), {-20, -10, 0}), region_at(2, box(0, 0, 80, 1), {-20, 29, 0}),
                                        region_at(3, box(0, 0, 1, 38), {-20, -9, 0}), region_at(4, box(0, 0, 1, 38), {59, -9, 0})};
    for (int i = 0; i < 30 + 10 * world; ++i) regions.push_back(placed_anywhere());
    std::optional<WorldIndex> kept(WorldIndex::make(regions));
    for (int step = 0; step < 150; ++step) {
      for (RegionSnapshot& r : regions) {
        if (r.key.node.value <= walls) continue;
        const int roll = uniform(0, 99);
        if (roll < 10) r.position.x += quarter(-1, 1);
        else if (roll < 15) r.position.y += static_cast<float>(uniform(-1, 1));
        else if (roll < 16) r.position = {quarter(-18, 56), quarter(-8, 26), 0};
        else if (roll < 17) r.bounds = box(0, 0, uniform(0, 4), uniform(0, 3));
        else if (roll < 18) r.owner = NodeId{static_cast<std::uint64_t>(uniform(10, 20))};
      }
      for (int n = uniform(0, 2) - 1; n > 0; --n) {
        regions.insert(regions.begin() + uniform(0, static_cast<int>(regions.size())), placed_anywhere());
      }
      for (int n = uniform(0, 2) - 1; n > 0; --n) {
        const auto at = regions.begin() + uniform(0, static_cast<int>(regions.size()) - 1);
        if (at->key.node.value > walls) regions.erase(at);
      }
      const std::string where = "world " + std::to_string(world) + " step " + std::to_string(step);
      std::optional<WorldIndex> next(WorldIndex::make(regions, kept->spatial().get()));
      const WorldIndex fresh = WorldIndex::make(regions);
      ASSERT_EQ(spatial_difference(*next->spatial(), *fresh.spatial()), "") << where;
      const float x = quarter(-20, 60), y = quarter(-10, 30);
      const BodyBounds rect{x, y, x + quarter(0, 12), y + quarter(0, 6)};
      ASSERT_EQ(next->candidate_indices_for_bounds(rect), fresh.candidate_indices_for_bounds(rect)) << where;
      kept.reset();
      kept.emplace(std::move(*next));
    }
  }
}

struct IndexWorld : contact_test::ContactWorld {
  NodeId food = add(world, food_type());
  IndexWorld() {
    set(food, attr_contact_shape(), text("bounds"));
    scene.node_mut(food)->set_bounds(box(0, 0, 2, 1));
    set(food, attr_sim_position(), AttributeValue(Vec3f{4.0f, 2.0f, 0.0f}));
    wall(world, {10, 3, 0});
  }
};

TEST(WorldIndexBuild, AnUnchangedWorldReusesThePublishedSpatialPart) {
  IndexWorld w;
  contact_test::CounterProbe probe;
  const WorldIndex first = WorldIndex::build(w.scene, w.world);
  first.publish(w.scene, w.world);
  const WorldIndex second = WorldIndex::build(w.scene, w.world);
  EXPECT_EQ(second.spatial(), first.spatial());
  EXPECT_EQ(probe["index.spatial_reused"], 1u);
  EXPECT_EQ(probe["index.builds"], 2u);
  EXPECT_EQ(second.regions().size(), 2u);

  w.set(w.food, attr_sim_position(), AttributeValue(Vec3f{4.25f, 2.0f, 0.0f}));
  const WorldIndex moved = WorldIndex::build(w.scene, w.world);
  EXPECT_NE(moved.spatial(), first.spatial());
  EXPECT_EQ(probe["index.spatial_reused"], 1u);
  // Outside world mode nothing published is used.
  const WorldIndex whole = WorldIndex::build(w.scene, std::nullopt);
  EXPECT_NE(whole.spatial(), first.spatial());
  // Publishing on a missing world node stores nothing and does not fail.
  moved.publish(w.scene, NodeId{999});
}

TEST(WorldIndexBuild, AnUnchangedWorldSharesThePublishedSnakeShapes) {
  IndexWorld w;
  const NodeId snake = w.snake(w.world, contact_test::straight({20, 5}, 3));
  const WorldIndex first = WorldIndex::build(w.scene, w.world);
  first.publish(w.scene, w.world);
  const WorldIndex second = WorldIndex::build(w.scene, w.world);
  EXPECT_EQ(second.spatial(), first.spatial());
  EXPECT_EQ(&second.snake_shapes(), &first.snake_shapes());

  // A copy edits shapes of its own: the published ones, and the moves
  // prepared from them, stay as they were.
  WorldIndex edited(second);
  ASSERT_TRUE(second.prepared_snake_move(snake, 22, 5, 1));
  edited.edit_snake_shapes().erase(snake);
  EXPECT_FALSE(edited.prepared_snake_move(snake, 22, 5, 1));
  EXPECT_TRUE(first.snake_shapes().contains(snake));
  EXPECT_EQ(WorldIndex::build(w.scene, w.world).snake_shapes(), first.snake_shapes());

  // A snake that moves is read again; a shape the published index lists
  // beyond the snakes' own entries is never taken as unchanged.
  w.set_trail(snake, contact_test::straight({24, 5}, 3));
  const WorldIndex moved = WorldIndex::build(w.scene, w.world);
  EXPECT_NE(moved.spatial(), first.spatial());
  EXPECT_EQ(moved.snake_shapes().at(snake).trail.to_vector(), (std::vector<Vec2i>{{24, 5}, {22, 5}, {20, 5}}));
  moved.publish(w.scene, w.world);
  w.set(snake, attr_contact_shape(), text("none"));
  const NodeId area = w.scene.add_typed_node(snake, area_type(), {}, box(0, 0, 2, 1), area_attributes()).value();
  w.set(area, attr_contact_shape(), text("bounds"));
  const WorldIndex owned = WorldIndex::build(w.scene, w.world);
  owned.publish(w.scene, w.world);
  EXPECT_TRUE(WorldIndex::build(w.scene, w.world).snake_shapes().contains(snake));
}

// Builds published one after another, as a step makes them: the next build
// compares only what it reads again with the index bucketed before it, so
// each must still equal a build on a copy of the scene (on a thread of its
// own, with nothing kept), and share the published part exactly when its
// regions are the same.
TEST(WorldIndexBuild, ABuildAfterABucketedOneEqualsAFreshBuild) {
  IndexWorld w;
  const NodeId a = w.wall(w.world, {20, 3, 0});
  const NodeId b = w.wall(w.world, {24, 3, 0});
  w.set(b, attr_contact_enabled(), AttributeValue(false));
  const NodeId snake = w.snake(w.world, contact_test::straight({30, 5}, 3));
  const auto fresh_regions = [&] {
    const qartore::scene::Scene copy = w.scene;
    return std::async(std::launch::async, [&] { return WorldIndex::build(copy, w.world).spatial()->regions; }).get();
  };
  const auto enable = [&](NodeId node, bool on) { w.set(node, attr_contact_enabled(), AttributeValue(on)); };
  struct Case {
    const char* name;
    std::function<void()> edit;
    bool shared;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"a wall moved", [&] { w.set(a, qartore::scene::attr_local_position(), AttributeValue(Vec3i{21, 3, 0})); }, false},
      {"nothing after it", [] {}, true},
      {"a wall read again, the same", [&] { w.set(a, qartore::scene::attr_node_name(), text("a")); }, true},
      // One region fewer in one entry, one more in a later one: as many in all.
      {"one wall off, the next on", [&] {
         enable(a, false);
         enable(b, true);
       }, false},
      {"and back", [&] {
         enable(a, true);
         enable(b, false);
       }, false},
      {"the snake stepped", [&] { w.set_trail(snake, contact_test::straight({32, 5}, 3)); }, false},
      {"the food and the snake moved", [&] {
         w.set(w.food, attr_sim_position(), AttributeValue(Vec3f{5.0f, 2.0f, 0.0f}));
         w.set_trail(snake, contact_test::straight({34, 5}, 3));
       }, false},
      {"nothing at last", [] {}, true},
  };
  WorldIndex::build(w.scene, w.world).publish(w.scene, w.world);
  for (const Case& c : cases) {
    const auto published = WorldIndex::build(w.scene, w.world).spatial();
    c.edit();
    const WorldIndex index = WorldIndex::build(w.scene, w.world);
    index.publish(w.scene, w.world);
    EXPECT_EQ(index.spatial()->regions, fresh_regions()) << c.name;
    EXPECT_EQ(spatial_difference(*index.spatial(), *WorldIndex::make(fresh_regions()).spatial()), "") << c.name;
    EXPECT_EQ(index.spatial() == published, c.shared) << c.name;
  }
}

TEST(WorldIndexBuild, ASnakeOwningAnAreaRegionHasItsShape) {
  IndexWorld w;
  const NodeId snake = w.snake(w.world, contact_test::straight({20, 5}, 3));
  w.set(snake, attr_contact_shape(), text("none"));
  const NodeId area = w.scene.add_typed_node(snake, area_type(), {}, box(0, 0, 2, 1), area_attributes()).value();
  w.set(area, attr_contact_shape(), text("bounds"));
  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  ASSERT_EQ(index.owner_indices(snake).size(), 1u);
  ASSERT_TRUE(index.snake_shapes().contains(snake));
  EXPECT_EQ(index.snake_shapes().at(snake).trail.size(), 3u);
}

TEST(WorldIndexPreparedMoves, SharedAndClassified) {
  IndexWorld w;
  const NodeId snake = w.snake(w.world, {{10, 4}, {8, 4}, {6, 4}});
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{3}));
  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  EXPECT_FALSE(index.prepared_snake_move(w.food, 12, 4, 1));
  EXPECT_FALSE(index.prepared_snake_move(NodeId{999}, 12, 4, 1));
  const auto step = index.prepared_snake_move(snake, 12, 4, 1);
  ASSERT_TRUE(step);
  EXPECT_EQ(index.prepared_snake_move(snake, 12, 4, 1), step);
  EXPECT_TRUE(step->moved);
  EXPECT_FALSE(step->jump);
  EXPECT_EQ(step->length, 3u);
  EXPECT_FALSE(step->old_cells->empty());
  ASSERT_FALSE(step->regions.empty());
  EXPECT_EQ(step->regions.front().position, (Vec3f{12, 4, 0}));
  const auto jump = index.prepared_snake_move(snake, 14, 4, 1);
  EXPECT_TRUE(jump->moved);
  EXPECT_TRUE(jump->jump);
  const auto still = index.prepared_snake_move(snake, 10, 4, 2);
  EXPECT_FALSE(still->moved);
  EXPECT_FALSE(still->jump);
  // A copy shares the moves already prepared.
  const WorldIndex copy(index);
  EXPECT_EQ(copy.prepared_snake_move(snake, 12, 4, 1), step);
}

TEST(WorldIndexPreparedMoves, ABuildOfAnUnchangedWorldSharesThePublishedMovesAndAChangedOneDoesNot) {
  IndexWorld w;
  const NodeId snake = w.snake(w.world, {{10, 4}, {8, 4}, {6, 4}});
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{3}));
  const WorldIndex published = WorldIndex::build(w.scene, w.world);
  published.publish(w.scene, w.world);
  const auto step = published.prepared_snake_move(snake, 12, 4, 1);
  ASSERT_TRUE(step);
  EXPECT_EQ(WorldIndex::build(w.scene, w.world).prepared_snake_move(snake, 12, 4, 1), step);

  // The snake stepped: the same key now previews another body.
  w.set_trail(snake, {{12, 4}, {10, 4}, {8, 4}});
  const WorldIndex moved = WorldIndex::build(w.scene, w.world);
  const auto after = moved.prepared_snake_move(snake, 12, 4, 1);
  ASSERT_TRUE(after);
  EXPECT_NE(after, step);
  EXPECT_FALSE(after->moved);
  EXPECT_EQ(after->regions.front().position, (Vec3f{12, 4, 0}));
  // The published index's own moves are untouched.
  EXPECT_EQ(published.prepared_snake_move(snake, 12, 4, 1), step);
}

// Placements over a whole area agree with asking the index cell by cell, for
// random regions (masks with runs inside, across and outside their box, some
// empty, some without area or at NaN) and parts (fractional, without area),
// and at coordinates too large for the area-wide answer.
TEST(WorldIndexProperty, FreePlacementsEqualFootprintQueriesCellByCell) {
  std::mt19937 random(20261215);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto quarter = [&](int lo, int hi) { return static_cast<float>(uniform(lo * 4, hi * 4)) / 4.0f; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::size_t blocked = 0, open = 0;
  for (int round = 0; round < 80; ++round) {
    const bool far = round % 10 == 9;
    const std::int32_t base = far ? 8388608 : 0;
    std::vector<RegionSnapshot> regions;
    const int count = uniform(0, 12);
    for (int i = 0; i < count; ++i) {
      Vec3f at{quarter(-8, 8) + static_cast<float>(base), quarter(-6, 6), 0};
      if (uniform(0, 15) == 0) at.x = nan;
      RegionSnapshot r = region_at(static_cast<std::uint64_t>(i + 1),
                                   box(uniform(-2, 2), uniform(-2, 2), uniform(0, 5), uniform(0, 3)), at);
      if (uniform(0, 2) == 0) {
        auto mask = std::make_shared<Coverage>();
        for (int k = uniform(0, 3); k > 0; --k) {
          const float x = quarter(-3, 5), y = quarter(-3, 3);
          mask->runs.push_back({x, y, x + quarter(0, 3), y + quarter(0, 2)});
        }
        r.mask = mask;
      }
      regions.push_back(r);
    }
    const WorldIndex index = WorldIndex::make(regions);
    for (int q = 0; q < 6; ++q) {
      const float px = quarter(-2, 2), py = quarter(-2, 2);
      const BodyBounds part{px, py, px + quarter(0, 3), py + quarter(0, 2)};
      const Box3i area = box(base + uniform(-12, 0), uniform(-9, 0), uniform(0, 14), uniform(0, 10));
      const std::vector<std::uint8_t> free = free_placements(regions, part, area);
      ASSERT_EQ(free.size(), static_cast<std::size_t>(area.size.width * area.size.height));
      std::size_t k = 0;
      for (std::int32_t y = area.origin.y; y < area.origin.y + area.size.height; ++y) {
        for (std::int32_t x = area.origin.x; x < area.origin.x + area.size.width; ++x, ++k) {
          const float fx = static_cast<float>(x), fy = static_cast<float>(y);
          const bool expected = index.footprint_free({part.left + fx, part.top + fy, part.right + fx, part.bottom + fy});
          ASSERT_EQ(free[k] != 0, expected) << "round " << round << " part " << q << " cell " << x << ", " << y;
          (expected ? open : blocked) += 1;
        }
      }
    }
  }
  EXPECT_GT(blocked, 1000u);  // the fixture must block and free plenty of cells
  EXPECT_GT(open, 1000u);
}

// Candidates, contacts, bounds queries and footprints agree with a scan of
// every region, for random regions (some masked) and rectangles.
TEST(WorldIndexProperty, QueriesEqualABruteForceScan) {
  std::mt19937 random(20261213);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto quarter = [&](int lo, int hi) { return static_cast<float>(uniform(lo * 4, hi * 4)) / 4.0f; };
  for (int round = 0; round < 60; ++round) {
    std::vector<RegionSnapshot> regions;
    const int count = uniform(0, 25);
    for (int i = 0; i < count; ++i) {
      RegionSnapshot r = region_at(static_cast<std::uint64_t>(uniform(1, 6)),
                                box(uniform(-2, 2), uniform(-2, 2), uniform(0, 4), uniform(0, 3)),
                                {quarter(-8, 8), quarter(-6, 6), 0});
      if (uniform(0, 3) == 0) {
        auto mask = std::make_shared<Coverage>();
        mask->runs.push_back({0.0f, 0.0f, 1.0f, 0.5f});
        r.mask = mask;
      }
      regions.push_back(r);
    }
    const WorldIndex index = WorldIndex::make(regions);
    for (int q = 0; q < 20; ++q) {
      const float x = quarter(-10, 10), y = quarter(-8, 8);
      const BodyBounds rect = uniform(0, 9) == 0 ? BodyBounds{-1e7f, -1e7f, 1e7f, 1e7f}
                                                 : BodyBounds{x, y, x + quarter(0, 6), y + quarter(0, 4)};
      // Brute-force candidates: every region whose cells meet the rectangle's,
      // in the order its first cell is met.
      std::vector<std::size_t> expected;
      const auto lo = [](float v) { return static_cast<std::int64_t>(std::floor(v)); };
      const auto hi = [](float v) { return static_cast<std::int64_t>(std::ceil(v)); };
      const std::int64_t y0 = std::max<std::int64_t>(lo(rect.top), -20), y1 = std::min<std::int64_t>(hi(rect.bottom), 20);
      const std::int64_t x0 = std::max<std::int64_t>(lo(rect.left), -20), x1 = std::min<std::int64_t>(hi(rect.right), 20);
      for (std::int64_t cy = y0; cy < y1; ++cy) {
        for (std::int64_t cx = x0; cx < x1; ++cx) {
          for (std::size_t i = 0; i < regions.size(); ++i) {
            const BodyBounds b = world_bounds(regions[i]);
            const bool covers = cx >= lo(b.left) && cx < hi(b.right) && cy >= lo(b.top) && cy < hi(b.bottom);
            if (covers && std::ranges::find(expected, i) == expected.end()) expected.push_back(i);
          }
        }
      }
      ASSERT_EQ(index.candidate_indices_for_bounds(rect), expected) << "round " << round;

      bool any_overlap = false, any_owner_one = false;
      for (const RegionSnapshot& r : regions) {
        any_overlap = any_overlap || intersects_bounds(r, rect);
        any_owner_one = any_owner_one || (intersects_bounds(r, rect) && r.owner == NodeId{1});
      }
      EXPECT_EQ(index.footprint_free(rect), !any_overlap);
      EXPECT_EQ(index.contacts_bounds(rect, [](const RegionSnapshot& r) { return r.owner == NodeId{1}; }), any_owner_one);
    }
    for (const RegionSnapshot& query : regions) {
      std::vector<const RegionSnapshot*> expected;
      for (const RegionSnapshot& r : regions) {
        if (intersects(query, r)) expected.push_back(&r);
      }
      std::vector<const RegionSnapshot*> found = index.contacts(query);
      std::vector<const RegionSnapshot*> sorted = found;
      const auto by_address = [](const RegionSnapshot* a, const RegionSnapshot* b) { return a < b; };
      std::ranges::sort(sorted, by_address);
      std::vector<std::size_t> expected_at, found_at;
      for (const RegionSnapshot* r : expected) expected_at.push_back(static_cast<std::size_t>(r - regions.data()));
      for (const RegionSnapshot* r : sorted) found_at.push_back(static_cast<std::size_t>(r - index.regions().data()));
      std::ranges::sort(expected_at);
      EXPECT_EQ(found_at, expected_at) << "bounds " << query.bounds.origin.x << "," << query.bounds.origin.y << " "
                                       << query.bounds.size.width << "x" << query.bounds.size.height << " at "
                                       << query.position.x << "," << query.position.y << " mask " << bool(query.mask)
                                       << " cands " << index.candidate_indices_for_bounds(world_bounds(query)).size();
    }
  }
}

// Regions far apart keep their buckets sparse; queries of a few rows search
// row by row, queries of many rows walk the entries. Both must list the
// candidates as the dense table does: rows, then columns, first met.
TEST(WorldIndexProperty, FarApartRegionsAnswerAsNearOnes) {
  std::mt19937 random(20261214);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto lo = [](float v) { return static_cast<std::int64_t>(std::floor(v)); };
  const auto hi = [](float v) { return static_cast<std::int64_t>(std::ceil(v)); };
  for (int round = 0; round < 40; ++round) {
    std::vector<RegionSnapshot> regions;
    const int count = uniform(2, 12);
    for (int i = 0; i < count; ++i) {
      // Some stand near the origin, the others up to 300,000 cells away.
      const bool far = uniform(0, 2) == 0;
      const float x = static_cast<float>(far ? uniform(-300000, 300000) : uniform(-6, 6));
      const float y = static_cast<float>(far ? uniform(-300000, 300000) : uniform(-6, 6));
      regions.push_back(region_at(static_cast<std::uint64_t>(uniform(1, 4)), box(0, 0, uniform(1, 3), uniform(1, 3)), {x, y, 0}));
    }
    const WorldIndex index = WorldIndex::make(regions);
    for (int q = 0; q < 30; ++q) {
      const RegionSnapshot& near = regions[static_cast<std::size_t>(uniform(0, count - 1))];
      const float x = near.position.x + static_cast<float>(uniform(-3, 3));
      const float y = near.position.y + static_cast<float>(uniform(-3, 3));
      const int shape = uniform(0, 3);
      const BodyBounds rect = shape == 0   ? BodyBounds{-1e7f, -1e7f, 1e7f, 1e7f}
                              : shape == 1 ? BodyBounds{x, -1e7f, x + 4.0f, 1e7f}
                                           : BodyBounds{x, y, x + static_cast<float>(uniform(0, 5)), y + static_cast<float>(uniform(0, 5))};
      // Every (cell, region) pair under the rectangle, in row-major order.
      struct Hit {
        std::int64_t y, x;
        std::size_t region;
      };
      std::vector<Hit> hits;
      for (std::size_t i = 0; i < regions.size(); ++i) {
        const BodyBounds b = world_bounds(regions[i]);
        for (std::int64_t cy = std::max(lo(b.top), lo(rect.top)); cy < std::min(hi(b.bottom), hi(rect.bottom)); ++cy) {
          for (std::int64_t cx = std::max(lo(b.left), lo(rect.left)); cx < std::min(hi(b.right), hi(rect.right)); ++cx) {
            hits.push_back({cy, cx, i});
          }
        }
      }
      std::ranges::stable_sort(hits, [](const Hit& a, const Hit& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      std::vector<std::size_t> expected;
      for (const Hit& h : hits) {
        if (std::ranges::find(expected, h.region) == expected.end()) expected.push_back(h.region);
      }
      ASSERT_EQ(index.candidate_indices_for_bounds(rect), expected) << "round " << round << " query " << q;
    }
  }
}

// ---- resolve_axis ----

struct AxisCase {
  const char* name;
  std::vector<RegionSnapshot> regions;  // the body's own are owner 1
  std::optional<Box3i> world;
  Vec3f delta;
  AxisResult expected;
};

TEST(ResolveAxis, Table) {
  const Vec3f start{4, 2, 0};
  RegionSnapshot bolt = region_at(1, box(0, 0, 1, 1), start);
  bolt.categories = "lightning";
  RegionSnapshot soft = region_at(3, box(0, 0, 2, 1), {6, 2, 0});
  soft.solid = false;
  const AxisCase cases[] = {
      {"no delta", {region_at(1, box(0, 0, 2, 1), start)}, box(0, 0, 10, 10), {0, 0, 0}, {std::nullopt, start, false}},
      {"free", {region_at(1, box(0, 0, 2, 1), start)}, box(0, 0, 10, 10), {1, 0, 0}, {std::nullopt, {5, 2, 0}, false}},
      {"up to the edge", {region_at(1, box(0, 0, 2, 1), start)}, box(0, 0, 10, 10), {4, 0, 0}, {std::nullopt, {8, 2, 0}, false}},
      {"past the edge by a fraction", {region_at(1, box(0, 0, 2, 1), start)}, box(0, 0, 10, 10), {4.25f, 0, 0},
       {std::nullopt, start, true}},
      {"no world box", {region_at(1, box(0, 0, 2, 1), start)}, std::nullopt, {40, 0, 0}, {std::nullopt, {44, 2, 0}, false}},
      {"blocked by a solid region",
       {region_at(1, box(0, 0, 2, 1), start), region_at(2, box(0, 0, 2, 1), {6, 2, 0}), region_at(3, box(0, 0, 2, 1), {5, 2, 0})},
       box(0, 0, 10, 10), {1.5f, 0, 0}, {RegionHit{NodeId{3}, NodeId{3}}, start, false}},
      {"touching does not block", {region_at(1, box(0, 0, 2, 1), start), region_at(2, box(0, 0, 2, 1), {7, 2, 0})},
       box(0, 0, 10, 10), {1, 0, 0}, {std::nullopt, {5, 2, 0}, false}},
      {"a region that is not solid", {region_at(1, box(0, 0, 2, 1), start), soft}, box(0, 0, 10, 10), {1, 0, 0},
       {std::nullopt, {5, 2, 0}, false}},
      {"lightning passes through", {bolt, region_at(2, box(0, 0, 2, 1), {4, 3, 0})}, box(0, 0, 10, 10), {0, 1, 0},
       {std::nullopt, {4, 3, 0}, false}},
      {"lightning leaves the sides", {bolt}, box(0, 0, 10, 10), {-9, 0, 0}, {std::nullopt, {-5, 2, 0}, false}},
      {"lightning below the world stops", {bolt}, box(0, 0, 10, 10), {0, 8, 0}, {std::nullopt, start, true}},
  };
  for (const AxisCase& c : cases) {
    const WorldIndex index = WorldIndex::make(c.regions);
    EXPECT_EQ(resolve_axis(index, c.world, BodySnapshot{NodeId{1}, start, {}}, c.delta), c.expected) << c.name;
  }
}

}  // namespace
