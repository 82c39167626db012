// The path searches: both roads of `distances_to`, weighted and unweighted
// lattices, the memo and probe counts, the bounded flood fill, the
// generation wrap and the grid's invariants.
#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <set>

#include "nav_fixture.hpp"

namespace {

using namespace nav_test;
using Distances = std::vector<std::optional<std::uint16_t>>;

// A field of width × height cells at the origin; `blocked` cells refuse entry.
struct Field {
  SearchGrid grid;
  std::set<Vec2i> blocked;
  std::map<Vec2i, int> asked;

  explicit Field(std::int32_t width = 10, std::int32_t height = 10, Size2i costs = {1, 1}, Size2i pitch = {1, 1})
      : grid(Rect2i{{0, 0}, {width, height}}, pitch, costs) {}
  auto passable() {
    return [this](Vec2i c) {
      ++asked[c];
      return !blocked.contains(c);
    };
  }
  bool each_asked_once() const {
    return std::ranges::all_of(asked, [](const auto& entry) { return entry.second == 1; });
  }
};

Distances run(SearchWorkspace& ws, Field& f, const std::vector<Vec2i>& targets, const std::vector<Vec2i>& candidates) {
  Distances out(candidates.size());
  const TargetDistances d = ws.distances_to(f.grid, targets, candidates, out, f.passable());
  EXPECT_EQ(d.candidates.size(), candidates.size());
  return out;
}

// Eleven targets make one candidate take the per-candidate road.
std::vector<Vec2i> many_targets(Vec2i first) {
  std::vector<Vec2i> out;
  for (int i = 0; i < 11; ++i) out.push_back({first.x, first.y + i % 3});
  for (int i = 0; i < 11; ++i) out.push_back({first.x + 1 + i % 2, first.y});
  return out;
}

TEST(DistancesTo, Table) {
  struct Case {
    const char* name;
    std::vector<Vec2i> targets;
    std::vector<Vec2i> candidates;
    Distances expected;
  };
  const Case cases[] = {
      {"a candidate that is a target", {{3, 3}}, {{3, 3}}, {0}},
      {"straight line", {{0, 0}}, {{4, 0}, {0, 6}}, {4, 6}},
      {"two equal candidates", {{0, 0}}, {{2, 2}, {2, 2}}, {4, 4}},
      {"nearest of two targets", {{0, 0}, {9, 9}}, {{8, 8}}, {2}},
      {"candidate outside", {{0, 0}}, {{10, 0}, {-1, 0}}, {std::nullopt, std::nullopt}},
      {"target outside ignored", {{-5, 0}, {0, 0}}, {{1, 0}}, {1}},
      {"no targets", {}, {{1, 0}}, {std::nullopt}},
      {"no candidates", {{1, 1}}, {}, {}},
  };
  for (const Case& c : cases) {
    SearchWorkspace ws;
    Field f;
    EXPECT_EQ(run(ws, f, c.targets, c.candidates), c.expected) << c.name;
  }
}

TEST(DistancesTo, BlockedCellsOnBothRoads) {
  // One candidate at a time: with many targets it searches from itself.
  for (const bool reverse : {false, true}) {
    std::vector<Vec2i> targets = reverse ? many_targets({0, 0}) : std::vector<Vec2i>{{0, 0}};
    targets.push_back({2, 1});  // a blocked target is still a target
    const std::pair<Vec2i, std::optional<std::uint16_t>> cases[] = {{{5, 5}, std::nullopt}, {{3, 1}, 1}};
    for (const auto& [candidate, expected] : cases) {
      SearchWorkspace ws;
      Field f;
      f.blocked = {{5, 5}, {2, 0}, {2, 1}, {2, 2}};
      PerfProbe probe;
      EXPECT_EQ(run(ws, f, targets, {candidate}), Distances{expected}) << candidate.x << ", reverse " << reverse;
      EXPECT_EQ(probe.scope_of("nav.reverse"), reverse ? 1u : 0u);
      EXPECT_TRUE(f.each_asked_once()) << "reverse " << reverse;
    }
  }
}

TEST(DistancesTo, BothRoadsAgree) {
  Field f(12, 9);
  f.blocked = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {8, 8}, {8, 7}, {8, 6}, {8, 5}};
  const std::vector<Vec2i> targets = many_targets({9, 1});
  for (const Vec2i c : {Vec2i{0, 0}, Vec2i{6, 8}, Vec2i{11, 8}, Vec2i{3, 8}}) {
    SearchWorkspace reverse, forward;
    PerfProbe probe;
    const Distances one = run(reverse, f, targets, {c});
    EXPECT_EQ(probe.scope_of("nav.reverse"), 1u);
    // Four candidates take the one-search road with the same targets.
    const Distances four = run(forward, f, targets, {c, c, c, c});
    EXPECT_EQ(probe.scope_of("nav.reverse"), 1u);
    EXPECT_EQ(one[0], four[0]) << c.x << "," << c.y;
    EXPECT_TRUE(one[0]);
  }
}

TEST(DistancesTo, ReverseRoadDropsRepeatsAndOutsideTargets) {
  // 4 distinct targets inside among many repeats: back to the one-search road.
  SearchWorkspace ws;
  Field f;
  std::vector<Vec2i> targets(20, Vec2i{9, 9});
  for (const Vec2i t : {Vec2i{-1, 0}, Vec2i{0, 9}, Vec2i{9, 0}, Vec2i{5, 5}}) targets.push_back(t);
  PerfProbe probe;
  EXPECT_EQ(run(ws, f, targets, {{0, 0}}), Distances{9});
  EXPECT_EQ(probe.scope_of("nav.reverse"), 0u);
  EXPECT_EQ(probe.scope_of("nav.distances"), 1u);
}

TEST(DistancesTo, CostsAndTheDistanceLimit) {
  SearchWorkspace ws;
  Field plain(10, 10, {1, 1});
  EXPECT_EQ(run(ws, plain, {{0, 0}}, {{3, 2}}), Distances{5});
  Field wide(10, 10, {2, 1});
  EXPECT_EQ(run(ws, wide, {{0, 0}}, {{3, 2}}), Distances{8});
  Field pitched(10, 10, {1, 1}, {2, 1});
  EXPECT_EQ(run(ws, pitched, {{0, 0}}, {{4, 2}, {3, 2}}), (Distances{4, std::nullopt})) << "off the pitch";
  Field dear(10, 1, {30000, 1});
  EXPECT_EQ(run(ws, dear, {{0, 0}}, {{2, 0}, {3, 0}}), (Distances{60000, std::nullopt})) << "65535 is never reached";
}

TEST(DistancesTo, ADiscoveredTargetNotYetSettledDoesNotCount) {
  // From the candidate (0, 0), the far target (2, 0) is queued when (1, 0),
  // the nearer target, settles; the search stops there.
  SearchWorkspace ws;
  Field f;
  const std::vector<Vec2i> targets = {{1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 1}};
  Distances out(1);
  ws.distances_to(f.grid, targets, std::vector<Vec2i>{{0, 0}}, out, f.passable());
  EXPECT_EQ(out[0], 1);
}

TEST(DistancesTo, CountersAndTargetDistances) {
  SearchWorkspace ws;
  Field f(4, 1);
  PerfProbe probe;
  const std::vector<Vec2i> candidates = {{3, 0}, {9, 9}};
  Distances out(2);
  const TargetDistances d = ws.distances_to(f.grid, std::vector<Vec2i>{{0, 0}}, candidates, out, f.passable());
  EXPECT_EQ(d.get({3, 0}), 3);
  EXPECT_EQ(d.get({9, 9}), std::nullopt);
  EXPECT_EQ(d.get({1, 0}), std::nullopt);
  EXPECT_TRUE(d.any_reached());
  EXPECT_EQ(probe.count_of("nav.unreached_targets"), 1u);
  EXPECT_EQ(probe.count_of("nav.distance_cells"), 4u);
  // With no candidates the seeds alone count.
  Distances none;
  ws.distances_to(f.grid, std::vector<Vec2i>{{0, 0}, {1, 0}}, std::vector<Vec2i>{}, none, f.passable());
  EXPECT_EQ(probe.count_of("nav.distance_cells"), 6u);
}

// The cheapest cost from any target to each candidate, by a plain search
// over every cell: targets cost 0 whatever their passability, any other
// cell must be passable to be entered, and a cost past 65534 is not followed.
Distances cheapest(const Field& f, const std::vector<Vec2i>& targets, const std::vector<Vec2i>& candidates) {
  const Size2i pitch = f.grid.pitch(), costs = f.grid.costs();
  std::map<Vec2i, std::uint32_t> best;
  using Entry = std::pair<std::uint32_t, Vec2i>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  for (const Vec2i t : targets) {
    if (f.grid.contains(t) && !best.contains(t)) open.push({best[t] = 0, t});
  }
  while (!open.empty()) {
    const auto [d, at] = open.top();
    open.pop();
    if (d != best[at]) continue;
    const std::pair<Vec2i, std::int32_t> steps[] = {{{0, -pitch.height}, costs.height}, {{0, pitch.height}, costs.height},
                                                    {{-pitch.width, 0}, costs.width}, {{pitch.width, 0}, costs.width}};
    for (const auto& [step, cost] : steps) {
      const Vec2i n = at + step;
      const std::uint32_t next = d + static_cast<std::uint32_t>(cost);
      if (!f.grid.contains(n) || f.blocked.contains(n) || next > max_search_distance) continue;
      if (const auto it = best.find(n); it != best.end() && it->second <= next) continue;
      open.push({best[n] = next, n});
    }
  }
  Distances out;
  for (const Vec2i c : candidates) {
    const auto it = best.find(c);
    out.push_back(it == best.end() ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(it->second)));
  }
  return out;
}

// A seeded search problem: a field with a share of its cells blocked, the
// targets and one to `most_candidates` candidates; with `outside`, now and
// then a cell just beyond the field.
struct RandomField {
  const char* name;
  Size2i size;
  Size2i pitch;
  Size2i costs;
  int blocked_percent;
  int targets;
};
struct RandomProblem {
  Field field;
  std::vector<Vec2i> targets;
  std::vector<Vec2i> candidates;
};
RandomProblem random_problem(std::mt19937& random, const RandomField& c, bool outside, int most_candidates) {
  RandomProblem p{Field(c.size.width, c.size.height, c.costs, c.pitch), {}, {}};
  const int margin = outside ? 1 : 0;
  const auto cell = [&] {
    return Vec2i{static_cast<std::int32_t>(random() % (c.size.width + 2 * margin)) - margin,
                 static_cast<std::int32_t>(random() % (c.size.height + 2 * margin)) - margin};
  };
  for (std::int32_t y = 0; y < c.size.height; ++y) {
    for (std::int32_t x = 0; x < c.size.width; ++x) {
      if (static_cast<int>(random() % 100) < c.blocked_percent) p.field.blocked.insert({x, y});
    }
  }
  for (int i = 0; i < c.targets; ++i) p.targets.push_back(cell());
  const int count = 1 + static_cast<int>(random() % most_candidates);
  for (int i = 0; i < count; ++i) p.candidates.push_back(cell());
  return p;
}

// Over random fields, both roads answer exactly what a search of every cell
// answers, and ask about each cell at most once: going toward the wanted
// cells first leaves out only cells no cheapest path needs.
TEST(DistancesTo, EveryAnswerIsTheCheapestCostOverRandomFields) {
  const RandomField cases[] = {
      {"open field, one target", {30, 20}, {1, 1}, {1, 1}, 0, 1},
      {"snake lattice, few targets", {40, 20}, {2, 1}, {1, 1}, 20, 3},
      {"snake lattice, many targets", {40, 20}, {2, 1}, {1, 1}, 20, 30},
      {"snake lattice, a maze", {40, 20}, {2, 1}, {1, 1}, 45, 12},
      {"chicken ground, weighted", {24, 16}, {1, 1}, {1, 2}, 25, 1},
      {"weighted, many targets", {24, 16}, {1, 1}, {3, 2}, 30, 25},
      {"dear steps past the limit", {40, 3}, {1, 1}, {5000, 1}, 10, 2},
  };
  std::mt19937 random(20261216);
  SearchWorkspace ws;  // one for all, as a session keeps one
  for (const RandomField& c : cases) {
    for (int trial = 0; trial < 60; ++trial) {
      auto [f, targets, candidates] = random_problem(random, c, true, 4);
      EXPECT_EQ(run(ws, f, targets, candidates), cheapest(f, targets, candidates)) << c.name << ", trial " << trial;
      EXPECT_TRUE(f.each_asked_once()) << c.name << ", trial " << trial;
    }
  }
}

// The cost of entering each cell from the sources: a closed cell gets the
// cost of the step into it but leads nowhere; sources and `open` cells pass
// whatever their passability.
std::map<Vec2i, std::uint32_t> entry_costs(const Field& f, const std::vector<Vec2i>& sources,
                                           const std::set<Vec2i>& open = {}) {
  const Size2i pitch = f.grid.pitch(), costs = f.grid.costs();
  std::map<Vec2i, std::uint32_t> best;
  using Entry = std::pair<std::uint32_t, Vec2i>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> frontier;
  for (const Vec2i s : sources) {
    if (f.grid.contains(s) && !best.contains(s)) frontier.push({best[s] = 0, s});
  }
  while (!frontier.empty()) {
    const auto [d, at] = frontier.top();
    frontier.pop();
    if (d != best[at]) continue;
    if (d > 0 && f.blocked.contains(at) && !open.contains(at)) continue;
    const std::pair<Vec2i, std::int32_t> steps[] = {{{0, -pitch.height}, costs.height}, {{0, pitch.height}, costs.height},
                                                    {{-pitch.width, 0}, costs.width}, {{pitch.width, 0}, costs.width}};
    for (const auto& [step, cost] : steps) {
      const Vec2i n = at + step;
      const std::uint32_t next = d + static_cast<std::uint32_t>(cost);
      if (!f.grid.contains(n) || next > max_search_distance) continue;
      if (const auto it = best.find(n); it != best.end() && it->second <= next) continue;
      frontier.push({best[n] = next, n});
    }
  }
  return best;
}

// Passability is asked when a cell leaves the frontier, not when it joins
// it: a search toward its wanted cells asks only about the cells it takes,
// and a closed candidate is answered once it is taken.
TEST(DistancesTo, AsksOnlyTheCellsItTakes) {
  struct Case {
    const char* name;
    std::vector<Vec2i> targets;
    Vec2i candidate;
    std::set<Vec2i> blocked;
    std::optional<std::uint16_t> expected;
    std::set<Vec2i> asked;
  };
  const Case cases[] = {
      {"a straight line", {{0, 0}}, {5, 0}, {}, 5, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"a closed candidate ends the search", {{0, 0}}, {3, 0}, {{3, 0}}, std::nullopt, {{1, 0}, {2, 0}, {3, 0}}},
      // From the candidate to the nearest target, (2, 0); targets are never asked.
      {"the per-candidate road", many_targets({0, 0}), {6, 0}, {}, 4, {{6, 0}, {5, 0}, {4, 0}, {3, 0}}},
  };
  for (const Case& c : cases) {
    SearchWorkspace ws;
    Field f;
    f.blocked = c.blocked;
    EXPECT_EQ(run(ws, f, c.targets, {c.candidate}), Distances{c.expected}) << c.name;
    std::set<Vec2i> asked;
    for (const auto& [cell, times] : f.asked) asked.insert(cell);
    EXPECT_EQ(asked, c.asked) << c.name;
  }

  // Over random fields: a cell is asked at most once, and only when the
  // search could take it, its cost to enter plus the least cost left to the
  // nearest wanted cell being no more than the dearest answer it had to find.
  const RandomField fields[] = {
      {"snake lattice, few targets", {40, 20}, {2, 1}, {1, 1}, 25, 2},
      {"snake lattice, many targets", {40, 20}, {2, 1}, {1, 1}, 25, 30},
      {"chicken ground, weighted", {24, 16}, {1, 1}, {1, 2}, 30, 1},
      {"weighted, many targets", {24, 16}, {1, 1}, {3, 2}, 30, 25},
  };
  std::mt19937 random(1216);
  SearchWorkspace ws;
  for (const RandomField& c : fields) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::string name = std::string(c.name) + ", trial " + std::to_string(trial);
      auto [f, targets, candidates] = random_problem(random, c, false, 3);
      PerfProbe probe;
      const Distances answers = run(ws, f, targets, candidates);
      ASSERT_EQ(answers, cheapest(f, targets, candidates)) << name;
      EXPECT_TRUE(f.each_asked_once()) << name;

      // One search from the targets toward the candidates, or on the
      // per-candidate road one from each candidate toward the targets, which
      // pass unasked. Each asked cell must be one some search could take.
      struct Search {
        std::map<Vec2i, std::uint32_t> costs;
        const std::vector<Vec2i>* wanted;
        std::optional<std::uint32_t> dearest;  // none when some wanted cell cannot be entered
      };
      std::vector<Search> searches;
      const std::set<Vec2i> target_set(targets.begin(), targets.end());
      const bool reverse = probe.scope_of("nav.reverse") == 1;
      if (reverse) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
          const auto found = answers[i] ? std::optional<std::uint32_t>(*answers[i]) : std::nullopt;
          searches.push_back({entry_costs(f, {candidates[i]}, target_set), &targets, found});
        }
      } else {
        Search one{entry_costs(f, targets), &candidates, 0};
        for (const Vec2i w : candidates) {
          const auto it = one.costs.find(w);
          if (it == one.costs.end()) one.dearest = std::nullopt;
          else if (one.dearest) one.dearest = std::max(*one.dearest, it->second);
        }
        searches.push_back(std::move(one));
      }
      const auto could_take = [&](const Search& search, Vec2i asked) {
        const auto it = search.costs.find(asked);
        if (it == search.costs.end()) return false;
        if (!search.dearest) return true;
        std::uint32_t left = UINT32_MAX;
        for (const Vec2i w : *search.wanted) left = std::min(left, f.grid.least_cost(asked, w));
        return it->second + left <= *search.dearest;
      };
      std::vector<Vec2i> needless;
      for (const auto& [asked, times] : f.asked) {
        const bool taken = std::ranges::any_of(searches, [&](const Search& search) { return could_take(search, asked); });
        if (!taken || (reverse && target_set.contains(asked))) needless.push_back(asked);
      }
      EXPECT_TRUE(needless.empty()) << name << ": asked about " << needless.size() << " cells, first "
                                    << needless.front().x << "," << needless.front().y;
    }
  }
}

TEST(ReachableCount, Table) {
  struct Case {
    const char* name;
    Vec2i start;
    std::size_t limit;
    std::set<Vec2i> blocked;
    std::size_t expected;
  };
  const Case cases[] = {
      {"open field, limit 5", {5, 5}, 5, {}, 5},
      {"limit 0", {5, 5}, 0, {}, 0},
      {"limit 1", {5, 5}, 1, {}, 1},
      {"outside", {10, 5}, 5, {}, 0},
      {"blocked start still counts", {0, 0}, 100, {{0, 0}, {2, 0}, {0, 2}, {1, 1}}, 3},
      {"walled in", {0, 0}, 100, {{1, 0}, {0, 1}}, 1},
      {"everything", {0, 0}, 1000, {}, 100},
  };
  for (const Case& c : cases) {
    SearchWorkspace ws;
    Field f;
    f.blocked = c.blocked;
    EXPECT_EQ(ws.reachable_count(f.grid, c.start, c.limit, f.passable()), c.expected) << c.name;
    EXPECT_TRUE(f.each_asked_once()) << c.name;
    EXPECT_FALSE(f.asked.contains(c.start)) << c.name << ": the start is not asked";
  }
}

// The cells a fill reached are the ones it counted, and a fill from any of
// them, when the first start is passable, counts the same: what a decision
// relies on to measure the room behind its candidates once. Random walls,
// limits below, at and above the room sizes.
TEST(ReachableCount, CellsAFillReachedShareItsCount) {
  std::mt19937 random(1217);
  for (int trial = 0; trial < 200; ++trial) {
    Field f(9, 7);
    for (std::int32_t y = 0; y < 7; ++y) {
      for (std::int32_t x = 0; x < 9; ++x) {
        if (random() % 100 < 35) f.blocked.insert({x, y});
      }
    }
    const Vec2i start{static_cast<std::int32_t>(random() % 9), static_cast<std::int32_t>(random() % 7)};
    const std::size_t limit = 1 + random() % 40;
    SearchWorkspace ws;
    const std::size_t count = ws.reachable_count(f.grid, start, limit, f.passable());
    std::vector<Vec2i> reached;
    for (std::int32_t y = 0; y < 7; ++y) {
      for (std::int32_t x = 0; x < 9; ++x) {
        if (ws.reached(f.grid, {x, y})) reached.push_back({x, y});
      }
    }
    ASSERT_EQ(reached.size(), count) << "trial " << trial;
    EXPECT_FALSE(ws.reached(f.grid, {9, 0})) << "outside";
    if (f.blocked.contains(start)) continue;
    for (const Vec2i cell : reached) {
      SearchWorkspace again;
      EXPECT_EQ(again.reachable_count(f.grid, cell, limit, f.passable()), count)
          << "trial " << trial << " from " << cell.x << "," << cell.y;
    }
  }
}

// Cells asked last leave the count as it was: over random walls, random
// sets of costly cells and limits below, at and above the room sizes, the
// count equals the plain fill's, each cell is asked once at most, the
// reached cells are the counted ones, and a costly cell is asked only when
// the room without any of them falls short of the limit.
TEST(ReachableCount, CellsAskedLastCountTheSame) {
  std::mt19937 random(4099);
  for (int trial = 0; trial < 300; ++trial) {
    Field plain(9, 7), deferred(9, 7), without(9, 7);
    std::set<Vec2i> costly;
    for (std::int32_t y = 0; y < 7; ++y) {
      for (std::int32_t x = 0; x < 9; ++x) {
        if (random() % 100 < 30) plain.blocked.insert({x, y});
        if (random() % 100 < 20) costly.insert({x, y});
      }
    }
    deferred.blocked = plain.blocked;
    without.blocked = plain.blocked;
    without.blocked.insert(costly.begin(), costly.end());
    const Vec2i start{static_cast<std::int32_t>(random() % 9), static_cast<std::int32_t>(random() % 7)};
    const std::size_t limit = 1 + random() % 40;
    const std::string name = "trial " + std::to_string(trial);

    SearchWorkspace ws;
    const std::size_t expected = SearchWorkspace{}.reachable_count(plain.grid, start, limit, plain.passable());
    const std::size_t count = ws.reachable_count(deferred.grid, start, limit, deferred.passable(),
                                                 [&](Vec2i c) { return costly.contains(c); });
    EXPECT_EQ(count, expected) << name;
    EXPECT_TRUE(deferred.each_asked_once()) << name;
    std::size_t reached = 0;
    for (std::int32_t y = 0; y < 7; ++y) {
      for (std::int32_t x = 0; x < 9; ++x) reached += ws.reached(deferred.grid, {x, y}) ? 1 : 0;
    }
    EXPECT_EQ(reached, count) << name;

    const std::size_t cheap_room = SearchWorkspace{}.reachable_count(without.grid, start, limit, without.passable());
    const bool asked_costly = std::ranges::any_of(deferred.asked, [&](const auto& a) { return costly.contains(a.first); });
    if (cheap_room >= limit) EXPECT_FALSE(asked_costly) << name << ": the cheap cells held the room";
  }
}

TEST(SearchWorkspace, GenerationStampsAndTheWrap) {
  SearchWorkspace ws;
  Field f;
  EXPECT_EQ(run(ws, f, {{0, 0}}, {{9, 9}}), Distances{18});
  EXPECT_EQ(ws.generation(), 1u);
  f.blocked = {{8, 9}, {9, 8}};
  EXPECT_EQ(run(ws, f, {{0, 0}}, {{9, 9}}), Distances{std::nullopt}) << "old answers do not leak";
  ws.set_generation_for_tests(UINT32_MAX);
  f.blocked.clear();
  EXPECT_EQ(run(ws, f, {{0, 0}}, {{9, 9}}), Distances{18});
  EXPECT_EQ(ws.generation(), 1u);
  EXPECT_TRUE(std::ranges::all_of(ws.cells(), [](const SearchCell& c) { return c.stamp <= 1; }))
      << "the wrap zeroes every cell";
}

TEST(SearchWorkspace, PopTakesTheHeapInOrder) {
  SearchWorkspace ws;
  Field f(10, 10, {2, 3});
  // One weighted search leaves the workspace empty; pop then gives nothing.
  run(ws, f, {{0, 0}}, {{1, 1}});
  while (ws.pop(f.grid, true)) {
  }
  EXPECT_FALSE(ws.pop(f.grid, true));
  EXPECT_FALSE(ws.pop(f.grid, false));
}

TEST(SearchGridDeathTest, BrokenInvariantsStop) {
  EXPECT_DEATH(SearchGrid(Rect2i{{0, 0}, {-1, 4}}, {1, 1}, {1, 1}), "negative");
  EXPECT_DEATH(SearchGrid(Rect2i{{0, 0}, {4, 4}}, {0, 1}, {1, 1}), "pitch");
  EXPECT_DEATH(SearchGrid(Rect2i{{0, 0}, {4, 4}}, {1, 1}, {1, 65535}), "cost");
  EXPECT_DEATH(SearchGrid(Rect2i{{0, 0}, {4, 4}}, {1, 1}, {0, 1}), "cost");
  SearchWorkspace ws;
  Field f;
  Distances short_buffer(1);
  const std::vector<Vec2i> two = {{0, 0}, {1, 1}};
  EXPECT_DEATH(ws.distances_to(f.grid, std::vector<Vec2i>{{0, 0}}, two, short_buffer, f.passable()), "buffer");
}

}  // namespace
