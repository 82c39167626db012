// Snake shapes: reading and previewing, glyph and ribbon coverage, the
// coverage cache's limits and order, regions of a shape, and the coverage
// operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/skins/body.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/perf/perf.hpp"
#include "contact_fixture.hpp"
#include "move_preview_check.hpp"

namespace {

using namespace qarto::simulation;
using qarto::skins::SnakeSkin;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::core::Vec3f;

SnakeShapeState state_of(std::vector<Vec2i> trail, std::vector<std::int32_t> widths, SnakeSkin skin,
                         Direction2 direction = Direction2::Right, std::size_t length = 100) {
  SnakeShapeState state;
  state.trail = SharedList<Vec2i>(std::move(trail));
  state.widths = SharedList<std::int32_t>(std::move(widths));
  state.appearance.skin = skin;
  state.direction = direction;
  state.length = length;
  return state;
}

using contact_test::straight;

std::vector<std::int32_t> ones(std::size_t n) { return std::vector<std::int32_t>(n, 1); }

BodyBounds run(float l, float t, float r, float b) { return {l, t, r, b}; }

using CountProbe = contact_test::CounterProbe;

TEST(SnakeShape, PreviewTable) {
  const SnakeShapeState base = state_of({{10, 5}, {8, 5}, {6, 5}}, {2, 1, 1}, SnakeSkin::Blocks, Direction2::Right, 3);
  const struct {
    const char* name;
    SnakeShapeState from;
    Vec2i head;
    std::int32_t width;
    std::vector<Vec2i> trail;
    std::vector<std::int32_t> widths;
    Direction2 direction;
  } cases[] = {
      {"empty trail", state_of({}, {}, SnakeSkin::Blocks), {4, 4}, 3, {{4, 4}}, {3}, Direction2::Right},
      {"same head sets only the width", base, {10, 5}, 4, {{10, 5}, {8, 5}, {6, 5}}, {4, 1, 1}, Direction2::Right},
      {"step right drops the tail", base, {12, 5}, 1, {{12, 5}, {10, 5}, {8, 5}}, {1, 2, 1}, Direction2::Right},
      {"step down turns", base, {10, 6}, 1, {{10, 6}, {10, 5}, {8, 5}}, {1, 2, 1}, Direction2::Down},
      {"step up turns", base, {10, 4}, 1, {{10, 4}, {10, 5}, {8, 5}}, {1, 2, 1}, Direction2::Up},
      {"one column inside the lattice cell keeps the direction", base, {11, 5}, 1, {{11, 5}, {10, 5}, {8, 5}},
       {1, 2, 1}, Direction2::Right},
      {"jump of two columns and a row moves everything", base, {12, 6}, 5, {{12, 6}, {10, 6}, {8, 6}}, {5, 1, 1},
       Direction2::Right},
      {"a longer jump too", base, {30, 1}, 1, {{30, 1}, {28, 1}, {26, 1}}, {1, 1, 1}, Direction2::Right},
  };
  for (const auto& c : cases) {
    const SnakeShapeState moved = c.from.preview(c.head, c.width);
    EXPECT_EQ(moved.trail.to_vector(), c.trail) << c.name;
    EXPECT_EQ(moved.widths.to_vector(), c.widths) << c.name;
    EXPECT_EQ(moved.direction, c.direction) << c.name;
    EXPECT_EQ(moved.length, c.from.length) << c.name;
  }
  // A trail longer than the length loses its tail in the preview.
  const SnakeShapeState longer = state_of(straight({10, 5}, 5), ones(5), SnakeSkin::Blocks, Direction2::Right, 2);
  EXPECT_EQ(longer.preview({12, 5}, 1).trail.to_vector(), (std::vector<Vec2i>{{12, 5}, {10, 5}}));
  EXPECT_EQ(longer.preview({12, 5}, 1).widths.size(), 2u);
}

TEST(SnakeShape, ReadsTheNode) {
  world_test::WorldScene w;
  const NodeId snake = w.add(w.scene.root(), snake_type());
  w.set(snake, attr_snake_trail(),
        AttributeValue::list(KindIndex::Vec2i, {AttributeValue(Vec2i{4, 2}), AttributeValue(Vec2i{4, 3})}));
  w.set(snake, attr_snake_segment_directions(), AttributeValue::string(" sideways, up ,left"));
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{-4}));
  w.set(snake, attr_snake_skin(), AttributeValue::string("classic"));
  SnakeShapeState state = SnakeShapeState::read(w.node(snake));
  EXPECT_EQ(state.trail.to_vector(), (std::vector<Vec2i>{{4, 2}, {4, 3}}));
  EXPECT_EQ(state.widths.to_vector(), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(state.direction, Direction2::Up);
  EXPECT_EQ(state.length, 1u);
  EXPECT_EQ(state.appearance.skin, SnakeSkin::Classic);

  // No direction word: node.direction. Squashing draws a noodle.
  w.set(snake, attr_snake_segment_directions(), AttributeValue::string("Up"));
  w.set(snake, qartore::scene::attr_node_direction(), AttributeValue::string("down"));
  w.set(snake, attr_actor_state(), AttributeValue::string("dying"));
  w.set(snake, qartore::animator::attr_actor_animation(), AttributeValue::string("squash"));
  state = SnakeShapeState::read(w.node(snake));
  EXPECT_EQ(state.direction, Direction2::Down);
  EXPECT_EQ(state.appearance.skin, SnakeSkin::Noodle);
  EXPECT_EQ(*snake_coverage(w.node(snake)).front().bounds(), run(4, 2, 6, 3));
}

TEST(SnakeShape, ClassicCellsCoverTwoFullRows) {
  const SnakeShapeState state = state_of(straight({10, 5}, 3), ones(3), SnakeSkin::Classic);
  const SharedCoverage coverage = state.coverage();
  ASSERT_EQ(coverage->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const float x = 10.0f - 2.0f * static_cast<float>(i);
    EXPECT_EQ((*coverage)[i].runs, (std::vector<BodyBounds>{run(x, 5.0f, x + 2, 5.5f), run(x, 5.5f, x + 2, 6.0f)}))
        << i;
  }
}

TEST(SnakeShape, NoodleCellsCoverWhatTheirGlyphFills) {
  // Head (4, 0) heading down, then (4, -1) above it, then (2, -1) to its left.
  const SnakeShapeState state =
      state_of({{4, 0}, {4, -1}, {2, -1}, {0, -1}}, ones(4), SnakeSkin::Noodle, Direction2::Down);
  const CoverageList coverage = sample_coverage(state);
  // The head: its whole cell.
  EXPECT_EQ(coverage[0].runs, (std::vector<BodyBounds>{run(4, 0, 6, 0.5f), run(4, 0.5f, 6, 1)}));
  // "╮ " (head side down, tail side left): the left column only.
  EXPECT_EQ(coverage[1].runs, (std::vector<BodyBounds>{run(4, -1, 5, -0.5f), run(4, -0.5f, 5, 0)}));
  // "──": both columns, both halves.
  EXPECT_EQ(coverage[2].runs, (std::vector<BodyBounds>{run(2, -1, 4, -0.5f), run(2, -0.5f, 4, 0)}));
  // Skinny "▄▄" covers only the lower halves.
  const SnakeShapeState skinny = state_of(straight({10, 5}, 3), ones(3), SnakeSkin::Skinny);
  EXPECT_EQ(sample_coverage(skinny)[1].runs, (std::vector<BodyBounds>{run(8, 5.5f, 10, 6)}));
}

TEST(SnakeShape, OneWideSegmentSamplesTheWholeBodyAsARibbon) {
  std::vector<std::int32_t> widths = ones(8);
  widths[3] = 2;
  CountProbe probe;
  const CoverageList wide = sample_coverage(state_of(straight({20, 5}, 8), widths, SnakeSkin::Blocks));
  EXPECT_GT(probe["shape.sampled_pixels"], 0u);
  const CoverageList thin = sample_coverage(state_of(straight({20, 5}, 8), ones(8), SnakeSkin::Blocks));
  EXPECT_NE(wide, thin);
  ASSERT_EQ(wide.size(), 8u);
  // Every pixel belongs to one region only.
  PixelSet seen;
  for (const Coverage& region : wide) {
    for (const Vec2i p : region.pixels()) EXPECT_TRUE(seen.insert(p).second) << p.x << "," << p.y;
  }
  // Sampled runs are row-major, and same-row runs never touch.
  for (const Coverage& region : wide) {
    for (std::size_t i = 1; i < region.runs.size(); ++i) {
      const BodyBounds& a = region.runs[i - 1];
      const BodyBounds& b = region.runs[i];
      EXPECT_TRUE(a.top < b.top || (a.top == b.top && a.right < b.left));
    }
  }
}

// The coverage as every pixel centre of the body's box samples it, one by
// one: what `sample_coverage` must give however it passes empty stretches.
CoverageList per_pixel_coverage(const SnakeShapeState& state) {
  const std::span<const Vec2i> trail = state.trail.span();
  std::vector<Vec2i> cells;
  for (const Vec2i c : trail) cells.push_back({c.x >> 1, c.y});
  qarto::skins::SnakeBodySpec spec;
  spec.segment_widths = state.widths.span();
  spec.cells = cells;
  spec.width = static_cast<float>(state.widths[0]);
  spec.length = static_cast<float>(trail.size() - 1);
  spec.skin = state.appearance.skin;
  spec.heading = state.direction;
  const auto shape = spec.shape();
  if (!shape) return {};
  qartore::core::Bounds2f box = shape->ribbon.bounds();
  if (const auto& disc = shape->head_disc) {
    box.min = {std::fmin(box.min.x, disc->center.x - disc->radius), std::fmin(box.min.y, disc->center.y - disc->radius)};
    box.max = {std::fmax(box.max.x, disc->center.x + disc->radius), std::fmax(box.max.y, disc->center.y + disc->radius)};
  }
  const auto x0 = static_cast<std::int32_t>(std::floor(2.0f * box.min.x));
  const auto x1 = static_cast<std::int32_t>(std::ceil(2.0f * box.max.x));
  const auto y0 = static_cast<std::int32_t>(std::floor(2.0f * box.min.y));
  const auto y1 = static_cast<std::int32_t>(std::ceil(2.0f * box.max.y));
  CoverageList out(trail.size());
  for (std::int32_t py = y0; py < y1; ++py) {
    for (std::int32_t px = x0; px < x1; ++px) {
      const Vec2f centre{(static_cast<float>(px) + 0.5f) * 0.5f, (static_cast<float>(py) + 0.5f) * 0.5f};
      const qarto::skins::BodySample sample = shape->sample(centre);
      if (sample.kind == qarto::skins::BodySample::Kind::Outside) continue;
      const std::uint64_t region = sample.kind == qarto::skins::BodySample::Kind::HeadDisc
                                       ? 0
                                       : std::min<std::uint64_t>(sample.cells_from_head, trail.size() - 1);
      std::vector<BodyBounds>& runs = out[region].runs;
      const float top = static_cast<float>(py) * 0.5f, left = static_cast<float>(px);
      if (!runs.empty() && runs.back().top == top && runs.back().right == left) runs.back().right += 1.0f;
      else runs.push_back(run(left, top, left + 1.0f, static_cast<float>(py + 1) * 0.5f));
    }
  }
  return out;
}

// A random winding trail (lattice steps that turn often, so heads come back
// near their own trail) with widths 1 to 8 per segment or one for all, at
// least one of them wider than 1; every fourth trail lies far out, where
// floats round cell centres.
SnakeShapeState winding_state(std::mt19937& random, int round, SnakeSkin skin, Direction2 heading_now) {
  const auto cells = std::uniform_int_distribution<std::size_t>(1, 70)(random);
  const int turn_odds = std::uniform_int_distribution<int>(1, 6)(random);
  const Vec2i steps[] = {{2, 0}, {0, 1}, {-2, 0}, {0, -1}};
  int heading = std::uniform_int_distribution<int>(0, 3)(random);
  const std::int32_t far = round % 4 == 3 ? std::int32_t{1} << (12 + round % 11) : 0;
  std::vector<Vec2i> trail{{far + std::uniform_int_distribution<std::int32_t>(-40, 40)(random),
                            far / 2 + std::uniform_int_distribution<std::int32_t>(-20, 20)(random)}};
  while (trail.size() < cells) {
    if (std::uniform_int_distribution<int>(0, turn_odds)(random) == 0)
      heading = (heading + (std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 1 : 3)) % 4;
    trail.push_back({trail.back().x + steps[heading].x, trail.back().y + steps[heading].y});
  }
  const auto widest = std::uniform_int_distribution<std::int32_t>(1, 8)(random);
  std::vector<std::int32_t> widths(cells, widest);
  if (std::uniform_int_distribution<int>(0, 1)(random) == 0)
    for (std::int32_t& w : widths) w = std::uniform_int_distribution<std::int32_t>(1, widest)(random);
  if (widths[0] == 1 && cells > 1) widths[0] = widest;
  return state_of(trail, widths, skin, heading_now, trail.size());
}

// Random winding trails of every skin, with and without a head disc, any
// heading, near the origin and far from it.
TEST(SnakeShape, SampledCoverageMatchesSamplingEveryPixel) {
  std::mt19937 random(20261213);
  const SnakeSkin skins[] = {SnakeSkin::Stripes, SnakeSkin::Blocks,  SnakeSkin::Skinny,
                             SnakeSkin::Noodle,  SnakeSkin::Sausage, SnakeSkin::Scales};
  const Direction2 headings[] = {Direction2::Right, Direction2::Left, Direction2::Up, Direction2::Down};
  std::size_t discs = 0;
  for (int round = 0; round < 300; ++round) {
    const SnakeShapeState state =
        winding_state(random, round, skins[round % std::size(skins)], headings[std::size_t(round) % std::size(headings)]);
    const std::span<const std::int32_t> widths = state.widths.span();
    // One-wide snakes are covered by their glyphs, not sampled.
    if (std::ranges::all_of(widths, [](std::int32_t w) { return w == 1; })) continue;
    if (state.appearance.skin != SnakeSkin::Sausage && widths[0] >= 2) ++discs;
    ASSERT_EQ(sample_coverage(state), per_pixel_coverage(state)) << "round " << round;
  }
  EXPECT_GT(discs, 100u);
}

// What a prepared move newly claims is the new coverage less every pixel the
// body covers now, whichever way the work is saved: steps every way, a move
// in place that widens the head, and a jump.
TEST(SnakeShape, PreparedMovesClaimWhatTheBodyDoesNotCoverNow) {
  std::mt19937 random(58);
  for (int round = 0; round < 60; ++round) {
    const SnakeShapeState state = winding_state(random, round, SnakeSkin::Stripes, Direction2::Right);
    const std::vector<Vec2i> now = *state.pixels();
    const PixelSet covered(now.begin(), now.end());
    const Vec2i head = state.trail[0];
    const std::int32_t width = state.widths[0];
    const std::pair<Vec2i, std::int32_t> moves[] = {
        {{head.x + 2, head.y}, width}, {{head.x - 2, head.y}, width}, {{head.x, head.y + 1}, width},
        {{head.x, head.y - 1}, width}, {head, width + 1},              {{head.x + 6, head.y + 3}, width}};
    for (const auto& [to, w] : moves) {
      const auto move = state.prepare_move(NodeId{3}, to, w, nullptr);
      const CoverageList& fresh = move->fresh_coverage;
      const CoverageList& after = *state.preview(to, w).coverage();
      ASSERT_EQ(fresh.size(), after.size());
      for (std::size_t k = 0; k < after.size(); ++k) {
        ASSERT_EQ(fresh[k].runs, k == 0 ? after[k].runs : after[k].without_pixels(covered).runs)
            << "round " << round << " to " << to.x << "," << to.y << " segment " << k;
      }
      // Each fresh region's mask is its region's mask placed at its position,
      // less the pixels covered now, moved back to it.
      ASSERT_EQ(move->fresh_regions.size(), move->regions.size());
      for (std::size_t i = 0; i < move->regions.size(); ++i) {
        const RegionSnapshot& whole = move->regions[i];
        if (!whole.mask || whole.segment->index == 0) continue;
        const float x = whole.position.x, y = whole.position.y;
        Coverage placed;
        for (const BodyBounds& b : whole.mask->runs) placed.runs.push_back(run(b.left + x, b.top + y, b.right + x, b.bottom + y));
        std::vector<BodyBounds> want;
        for (const BodyBounds& b : placed.without_pixels(covered).runs)
          want.push_back(run(b.left - x, b.top - y, b.right - x, b.bottom - y));
        ASSERT_EQ(move->fresh_regions[i].mask->runs, want)
            << "round " << round << " to " << to.x << "," << to.y << " region " << i;
      }
    }
  }
}

// A trail from its head: each letter is the side (L, R, U, D) on which the
// next cell toward the tail lies, a lattice step (two columns, one row) away.
std::vector<Vec2i> trail_from(Vec2i head, std::string_view path) {
  std::vector<Vec2i> trail{head};
  for (const char c : path) {
    Vec2i next = trail.back();
    if (c == 'L') next.x -= 2;
    if (c == 'R') next.x += 2;
    if (c == 'U') next.y -= 1;
    if (c == 'D') next.y += 1;
    trail.push_back(next);
  }
  return trail;
}

// Every move a decision previews (the four steps, one back onto the neck, a
// move in place with a wider head, a jump), made through a cache that holds
// the current body, equals the move made from a whole resample, over a table
// of bodies, skins and widths: thin, a wide head on a thin body, and ribbons
// wide all along, tapering, or widest in the middle (the widest segment, the
// tail's width and the length all shape a ribbon).
TEST(SnakeShape, PreparedMovesEqualAWholeResample) {
  struct Body {
    const char* name;
    Vec2i head;
    const char* path;
    std::size_t length;  // cells kept: more than the trail grows it, fewer shrinks it
    Direction2 direction;
  };
  const Body bodies[] = {
      {"straight", {20, 10}, "LLLLL", 6, Direction2::Right},
      {"curled", {20, 10}, "DDLLUUUURRRR", 13, Direction2::Up},
      {"touching itself", {20, 10}, "DLUUR", 6, Direction2::Down},
      {"at the world's edge", {0, 0}, "DDRR", 5, Direction2::Up},
      {"past the world's edge", {-2, -1}, "LUL", 4, Direction2::Right},
      {"growing", {20, 10}, "LLD", 9, Direction2::Right},
      {"shrinking", {20, 10}, "LLDDRR", 3, Direction2::Right},
      {"one cell", {20, 10}, "", 1, Direction2::Left},
      {"one cell growing", {20, 10}, "", 4, Direction2::Left},
  };
  const SnakeSkin skins[] = {SnakeSkin::Noodle, SnakeSkin::Skinny, SnakeSkin::Sausage, SnakeSkin::Blocks,
                             SnakeSkin::Classic, SnakeSkin::Stripes};
  struct Widths {
    const char* name;
    std::vector<std::int32_t> (*of)(std::size_t cells);
  };
  const Widths width_patterns[] = {
      {"thin", [](std::size_t n) { return ones(n); }},
      {"wide head", [](std::size_t n) {
         std::vector<std::int32_t> w = ones(n);
         w.front() = 3;
         return w;
       }},
      {"wide all along", [](std::size_t n) { return std::vector<std::int32_t>(n, 3); }},
      {"tapering", [](std::size_t n) {
         std::vector<std::int32_t> w;
         for (std::size_t i = 0; i < n; ++i) w.push_back(std::max<std::int32_t>(4 - static_cast<std::int32_t>(i / 2), 1));
         return w;
       }},
      {"widest in the middle", [](std::size_t n) {
         std::vector<std::int32_t> w(n, 2);
         w[n / 2] = 5;
         return w;
       }},
  };
  for (const Body& body : bodies) {
    const std::vector<Vec2i> trail = trail_from(body.head, body.path);
    for (const SnakeSkin skin : skins) {
      for (const Widths& pattern : width_patterns) {
        const std::vector<std::int32_t> widths = pattern.of(trail.size());
        const SnakeShapeState state = state_of(trail, widths, skin, body.direction, body.length);
        const Vec2i h = trail.front();
        const std::pair<Vec2i, std::int32_t> moves[] = {
            {{h.x + 2, h.y}, widths.front()}, {{h.x - 2, h.y}, widths.front()}, {{h.x, h.y + 1}, widths.front()},
            {{h.x, h.y - 1}, widths.front()}, {h, widths.front() + 1},          {h, 1},
            {{h.x + 8, h.y + 3}, widths.front()}, {{h.x + 2, h.y}, 2}};
        for (const auto& [to, w] : moves) {
          EXPECT_EQ(testing_support::prepared_move_difference(state, NodeId{5}, to, w), "")
              << body.name << ", skin " << static_cast<int>(skin) << ", " << pattern.name << ", to " << to.x
              << "," << to.y << " width " << w;
        }
      }
    }
  }
}

TEST(SnakeShape, WideShortSnakesLeaveTailRegionsEmptyAndRegionsSkipThem) {
  const SnakeShapeState state = state_of(straight({40, 10}, 10), std::vector<std::int32_t>(10, 8), SnakeSkin::Blocks);
  const SharedCoverage coverage = state.coverage();
  std::vector<std::uint64_t> non_empty;
  for (std::size_t i = 0; i < coverage->size(); ++i)
    if (!(*coverage)[i].runs.empty()) non_empty.push_back(i);
  ASSERT_LT(non_empty.size(), 10u);
  const std::vector<RegionSnapshot> regions = state.regions(NodeId{7});
  ASSERT_EQ(regions.size(), non_empty.size());
  for (std::size_t k = 0; k < regions.size(); ++k) EXPECT_EQ(regions[k].segment->index, non_empty[k]);
}

TEST(SnakeShape, ATrailAcrossTheWorldIsSampledAsWholeCells) {
  testing::internal::CaptureStderr();
  const SnakeShapeState state = state_of({{0, 0}, {20000, 0}}, {2, 2}, SnakeSkin::Blocks);
  const CoverageList coverage = sample_coverage(state);
  (void)sample_coverage(state);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(coverage[0].runs, (std::vector<BodyBounds>{run(0, 0, 2, 0.5f), run(0, 0.5f, 2, 1)}));
  EXPECT_EQ(coverage[1].runs, (std::vector<BodyBounds>{run(20000, 0, 20002, 0.5f), run(20000, 0.5f, 20002, 1)}));
  EXPECT_EQ(said, "qarto world: snake body spans more than 4096 x 4096 pixels, sampled as whole cells\n");
}

TEST(SnakeShape, RegionsOfAClassicSnake) {
  const SnakeShapeState thin = state_of(straight({10, 5}, 2), ones(2), SnakeSkin::Classic);
  const std::vector<RegionSnapshot> regions = thin.regions(NodeId{9});
  ASSERT_EQ(regions.size(), 2u);
  const RegionSnapshot& tail = regions[1];
  EXPECT_EQ(tail.key, RegionKey::part_key(NodeId{9}, 1));
  EXPECT_EQ(tail.owner, NodeId{9});
  EXPECT_EQ(tail.segment, (SegmentInfo{1, 2, 1}));
  EXPECT_EQ(tail.categories.view(), "body|snake");
  EXPECT_EQ(tail.filter.view(), "body");
  EXPECT_EQ(tail.mask->runs, (std::vector<BodyBounds>{run(0, 0, 2, 0.5f), run(0, 0.5f, 2, 1)}));
  EXPECT_EQ(tail.bounds, (qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}}));
  EXPECT_EQ(tail.position, (Vec3f{8, 5, 0}));
  EXPECT_EQ(tail.top_z, 1.0f);
  EXPECT_EQ(tail.base_z, 0.0f);
  EXPECT_TRUE(tail.enabled && tail.solid && !tail.sensor && !tail.damage);
  EXPECT_TRUE(state_of({}, {}, SnakeSkin::Classic).regions(NodeId{9}).empty());
  EXPECT_TRUE(state_of({}, {}, SnakeSkin::Classic).coverage()->empty());
}

// ---- the cache ----

CoverageList runs_coverage(std::size_t runs) {
  Coverage c;
  for (std::size_t i = 0; i < runs; ++i) c.runs.push_back(run(0, static_cast<float>(i), 1, static_cast<float>(i) + 0.5f));
  return {c};
}

SnakeShapeState numbered(std::int32_t i) { return state_of({{2 * i, 0}}, {1}, SnakeSkin::Blocks); }

TEST(CoverageCache, TheLeastRecentlyUsedShapeGoesFirst) {
  CoverageCache cache;
  for (std::int32_t i = 0; i < 128; ++i)
    ASSERT_TRUE(cache.insert(numbered(i), std::make_shared<const CoverageList>(runs_coverage(1))));
  EXPECT_EQ(cache.entries.size(), 128u);
  // A hit on the oldest makes it the newest; the 129th evicts the next oldest.
  ASSERT_TRUE(cache.find(numbered(0)));
  EXPECT_EQ(std::ranges::max_element(cache.entries, {}, &CoverageCache::Entry::used)->state, numbered(0));
  ASSERT_TRUE(cache.insert(numbered(128), std::make_shared<const CoverageList>(runs_coverage(1))));
  EXPECT_EQ(cache.entries.size(), 128u);
  EXPECT_FALSE(cache.find(numbered(1)));
  EXPECT_TRUE(cache.find(numbered(0)));
  EXPECT_EQ(cache.held_runs, 128u);
}

// Over a long run of hits, misses and evictions (by count and by runs), the
// cache holds what a plain least-recently-used list holds, in its order.
TEST(CoverageCache, EvictsAsAPlainListWould) {
  CoverageCache cache;
  std::vector<std::pair<std::int32_t, std::size_t>> model;  // oldest first: shape, runs
  std::mt19937 random(7);
  for (int op = 0; op < 4000; ++op) {
    const auto i = static_cast<std::int32_t>(random() % 300);
    const auto at = std::ranges::find(model, i, &std::pair<std::int32_t, std::size_t>::first);
    if (random() % 2 == 0) {
      ASSERT_EQ(cache.find(numbered(i)) != nullptr, at != model.end()) << "op " << op;
      if (at != model.end()) {
        const auto kept = *at;
        model.erase(at);
        model.push_back(kept);
      }
      continue;
    }
    if (at != model.end()) continue;
    // Now and then a shape large enough to evict by runs alone.
    const std::size_t runs = random() % 50 == 0 ? 30000 : 1 + random() % 40;
    ASSERT_TRUE(cache.insert(numbered(i), std::make_shared<const CoverageList>(runs_coverage(runs))));
    std::size_t held = 0;
    for (const auto& m : model) held += m.second;
    while (model.size() > 127 || (!model.empty() && held + runs > 65536)) {
      held -= model.front().second;
      model.erase(model.begin());
    }
    model.emplace_back(i, runs);
  }
  std::vector<CoverageCache::Entry*> by_use;
  for (CoverageCache::Entry& e : cache.entries) by_use.push_back(&e);
  std::ranges::sort(by_use, {}, &CoverageCache::Entry::used);
  ASSERT_EQ(by_use.size(), model.size());
  for (std::size_t k = 0; k < model.size(); ++k) EXPECT_EQ(by_use[k]->state, numbered(model[k].first)) << k;
}

TEST(CoverageCache, RunBudget) {
  CoverageCache cache;
  ASSERT_TRUE(cache.insert(numbered(0), std::make_shared<const CoverageList>(runs_coverage(10))));
  // Exactly the budget is kept, alone.
  ASSERT_TRUE(cache.insert(numbered(1), std::make_shared<const CoverageList>(runs_coverage(65536))));
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.held_runs, 65536u);
  // One more run is never kept and evicts nothing.
  EXPECT_FALSE(cache.insert(numbered(2), std::make_shared<const CoverageList>(runs_coverage(65537))));
  EXPECT_EQ(cache.entries.size(), 1u);
  // Nor is a trail longer than 8192 cells.
  EXPECT_FALSE(cache.insert(state_of(straight({0, 0}, 8193), ones(8193), SnakeSkin::Blocks),
                            std::make_shared<const CoverageList>(runs_coverage(1))));
  EXPECT_TRUE(cache.insert(state_of(straight({0, 0}, 8192), ones(8192), SnakeSkin::Blocks),
                           std::make_shared<const CoverageList>(runs_coverage(1))));
}

TEST(CoverageCache, TheThreadCacheSamplesEachShapeOnce) {
  const SnakeShapeState state = state_of(straight({100, 50}, 6), {4, 4, 4, 4, 4, 4}, SnakeSkin::Stripes);
  CountProbe probe;
  const SharedCoverage first = state.coverage();
  // An equal state built apart hits, and shares the list.
  const SharedCoverage second = state_of(straight({100, 50}, 6), {4, 4, 4, 4, 4, 4}, SnakeSkin::Stripes).coverage();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(probe["shape.cache_misses"], 1u);
  EXPECT_EQ(probe["shape.cache_hits"], 1u);
  EXPECT_TRUE(coverage_cached(state));
  // A preview is a shape of its own.
  EXPECT_FALSE(coverage_cached(state.preview({102, 50}, 4)));
}

// What is worked out from a coverage is kept with it: the pixels and the
// regions' masks come out as computed afresh, shared by equal states, and a
// shape the cache will not hold (a trail too long) still gets them right.
TEST(CoverageCache, PixelsAndMasksAreKeptWithTheCoverage) {
  const SnakeShapeState kept = state_of(straight({300, 40}, 5), {3, 3, 3, 3, 3}, SnakeSkin::Stripes);
  const SnakeShapeState too_long = state_of(straight({0, 0}, 8193), ones(8193), SnakeSkin::Blocks);
  for (const SnakeShapeState* state : {&kept, &too_long}) {
    const SharedCoverage coverage = state->coverage();
    const SharedPixels pixels = state->pixels();
    EXPECT_EQ(*pixels, Coverage::sorted_pixels(*coverage));
    const std::vector<RegionSnapshot> regions = state->regions(NodeId{4});
    ASSERT_FALSE(regions.empty());
    for (const RegionSnapshot& r : regions) {
      const std::size_t i = r.segment->index;
      const Vec2f cell{static_cast<float>(state->trail[i].x), static_cast<float>(state->trail[i].y)};
      std::vector<BodyBounds> local;
      for (const BodyBounds& b : (*coverage)[i].runs)
        local.push_back({b.left - cell.x, b.top - cell.y, b.right - cell.x, b.bottom - cell.y});
      EXPECT_EQ(r.mask->runs, local) << "segment " << i;
    }
  }
  const SnakeShapeState equal = state_of(straight({300, 40}, 5), {3, 3, 3, 3, 3}, SnakeSkin::Stripes);
  EXPECT_EQ(kept.pixels().get(), equal.pixels().get());
  EXPECT_EQ(kept.regions(NodeId{4})[1].mask.get(), equal.regions(NodeId{5})[1].mask.get());
  // Shared between owners, yet each owner's regions name that owner.
  for (const NodeId owner : {NodeId{4}, NodeId{5}, NodeId{4}}) {
    for (const RegionSnapshot& r : equal.regions(owner)) {
      EXPECT_EQ(r.owner, owner);
      EXPECT_EQ(r.key, RegionKey::part_key(owner, r.segment->index));
    }
  }
}

// ---- coverage operations ----

TEST(Coverage, Operations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Coverage c{{run(2, 1, 4, 1.5f), run(3, 1.5f, 4, 2)}};
  EXPECT_EQ(c.pixels(), (std::vector<Vec2i>{{2, 2}, {3, 2}, {3, 3}}));
  EXPECT_EQ(c.cells(), (std::vector<Vec2i>{{2, 1}, {3, 1}, {3, 1}}));
  EXPECT_EQ(c.bounds(), run(2, 1, 4, 2));
  EXPECT_EQ(Coverage{}.bounds(), std::nullopt);
  EXPECT_EQ((Coverage{{run(nan, 0, 1, nan), run(2, 1, nan, 3)}}.bounds()), run(2, 0, 1, 3));

  // Touching edges neither intersect nor overlap; moved apart or together by offsets.
  const Coverage right_of{{run(4, 1, 6, 1.5f)}};
  EXPECT_FALSE(c.overlaps(right_of));
  EXPECT_FALSE(c.intersects({}, right_of, {}));
  EXPECT_TRUE(c.intersects({0.5f, 0}, right_of, {}));
  EXPECT_FALSE(c.intersects({}, right_of, {0, 1}));
  EXPECT_FALSE(c.intersects({}, Coverage{}, {}));
  EXPECT_FALSE((Coverage{{run(nan, 1, 5, 2)}}.overlaps(c)));
  EXPECT_TRUE(c.intersects_bounds({}, run(3.5f, 1.9f, 9, 9)));
  EXPECT_FALSE(c.intersects_bounds({}, run(4, 0, 9, 9)));

  // Without pixels: each kept pixel its own run; an empty set keeps them all.
  EXPECT_EQ(c.without_pixels({}).runs, (std::vector<BodyBounds>{run(2, 1, 3, 1.5f), run(3, 1, 4, 1.5f), run(3, 1.5f, 4, 2)}));
  EXPECT_EQ(c.without_pixels({{3, 2}}).runs, (std::vector<BodyBounds>{run(2, 1, 3, 1.5f), run(3, 1.5f, 4, 2)}));

  const Coverage list[] = {c, Coverage{}, right_of};
  EXPECT_EQ(Coverage::union_with(list), (std::vector<BodyBounds>{c.runs[0], c.runs[1], right_of.runs[0]}));
}

// Pixels are dealt into their rows and each row sorted alone, or the whole
// list sorted when its rows lie far apart: either way the answer is every
// pixel once in (row, column) order, the set the plain reading gives.
TEST(Coverage, SortedPixelsAreEachPixelOnceInRowOrder) {
  const auto run = [](float l, float t, float r, float b) { return BodyBounds{l, t, r, b}; };
  const std::vector<std::vector<Coverage>> cases{
      {},
      {Coverage{}, Coverage{}},
      {Coverage{{run(3, 1, 6, 1.5f), run(-2, 0, 1, 0.5f)}}, Coverage{{run(4, 1, 8, 1.5f), run(0, -1.5f, 2, -1)}}},
      {Coverage{{run(0, 0, 3, 0.5f)}}, Coverage{{run(0, 0, 3, 0.5f)}}, Coverage{{run(1, 0, 2, 0.5f)}}},
      {Coverage{{run(5, 0, 6, 0.5f), run(1, 50000, 3, 50000.5f)}}, Coverage{{run(0, -3, 2, -2.5f)}}},
  };
  // Every pixel through an ordered set keyed by (row, column).
  const auto plainly = [](std::span<const Coverage> coverages) {
    std::map<std::pair<std::int32_t, std::int32_t>, Vec2i> pixels;
    for (const Coverage& c : coverages) {
      for (const Vec2i p : c.pixels()) pixels.emplace(std::pair{p.y, p.x}, p);
    }
    SortedPixels out;
    for (const auto& entry : pixels) out.push_back(entry.second);
    return out;
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Coverage::sorted_pixels(cases[i]), plainly(cases[i])) << "case " << i;
  }

  // A wide snake that has turned twice, its segments overlapping where they meet.
  SnakeShapeState state;
  state.trail = SharedList<Vec2i>(std::vector<Vec2i>{{10, 4}, {8, 4}, {6, 4}, {6, 5}, {6, 6}, {8, 6}, {10, 6}});
  state.widths = SharedList<std::int32_t>(std::vector<std::int32_t>(7, 3));
  state.length = 7;
  const CoverageList body = *state.coverage();
  EXPECT_EQ(Coverage::sorted_pixels(body), plainly(body));
}

// The sorted form walks each run against its row of the sorted list; the
// hashed form is the plain reading. Runs out of row order, runs that overlap,
// exclusions at run ends, on other rows, past the last run and on rows far
// apart must all agree.
TEST(SnakeShape, WithoutSortedPixelsAgreesWithTheHashedSet) {
  const auto run = [](float l, float t, float r, float b) { return BodyBounds{l, t, r, b}; };
  const Coverage wide{{run(0, 0, 6, 0.5f), run(-2, 0.5f, 3, 1), run(1, 0.5f, 4, 1), run(5, -1, 7, -0.5f)}};
  const std::vector<std::vector<Vec2i>> exclusions{
      {},
      {{0, 0}, {5, 0}},                    // both ends of the first run
      {{-2, 1}, {2, 1}, {3, 1}, {9, 1}},   // overlapping runs share a pixel; one lies past them
      {{6, -2}, {-5, -9}, {1, 0}, {40, 40}},  // an earlier row's run, and pixels no run reaches
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {5, -2},
       {6, -2}},  // everything
      {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {-2, 1}},  // all of the first run but one middle pixel
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {-2, 1}},  // all of it, the list going on past it
      {{5, -2}, {0, 0}, {1, 0}, {2, 1}, {3, 90000}},  // rows too far apart to list one by one
  };
  for (std::size_t i = 0; i < exclusions.size(); ++i) {
    SortedPixels sorted = exclusions[i];
    std::ranges::sort(sorted, [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    const PixelSet hashed(exclusions[i].begin(), exclusions[i].end());
    EXPECT_EQ(wide.without_sorted_pixels(sorted).runs, wide.without_pixels(hashed).runs) << "exclusion set " << i;
  }

  // A wide snake's body against the pixels of its own body one cell on.
  SnakeShapeState state;
  state.trail = SharedList<Vec2i>(std::vector<Vec2i>{{10, 4}, {8, 4}, {6, 4}, {6, 5}, {6, 6}, {8, 6}});
  state.widths = SharedList<std::int32_t>(std::vector<std::int32_t>(6, 3));
  state.length = 6;
  const SnakeShapeState moved = state.preview({12, 4}, 3);
  const SortedPixels before = *state.pixels();
  const std::vector<Vec2i> before_list(before.begin(), before.end());
  const PixelSet before_set(before_list.begin(), before_list.end());
  for (const Coverage& segment : *moved.coverage()) {
    EXPECT_EQ(segment.without_sorted_pixels(before).runs, segment.without_pixels(before_set).runs);
  }
}

}  // namespace
