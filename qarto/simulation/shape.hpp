// Snake shapes and their pixel coverage: which pixels of the world each trail
// cell's segment of a snake covers, matching what the player sees. A thin
// snake (every width 1) is sampled from the glyphs its skin draws, a wider one
// from the ribbon band of its wide drawing. Pixels are one column wide and
// half a row high; the trail cell (x, y) holds the pixels (x, 2y), (x, 2y+1),
// (x+1, 2y) and (x+1, 2y+1).
//
//   SnakeShapeState's members   reading, previewing, coverage, pixels,
//                               regions and prepared moves (the record
//                               itself stands in region.hpp)
//   CoverageCache               the per-thread cache of sampled shapes (128
//                               entries, 65,536 runs, least recently used first)
//   snake_motion_coverage       the runs a move of a body sweeps
//
// A prepared move of a thin body takes the coverage and region of each cell
// that stands and is drawn as a cell of the current body from that cell, and
// samples only the rest (by the head and the tail); a wide body's move is
// sampled whole.
//
// The move tests against the step's world index are in shape_moves.hpp; the
// shapes know nothing of the index.
//
// Counters "shape.cache_hits", "shape.cache_misses", "shape.sampled_pixels";
// scope "shape.build". A ribbon sampling box wider or taller than
// `max_sampling_side` pixels (a trail jumping across the world) is sampled as
// whole cells instead and reported once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qarto/simulation/region.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// A copy of the node's coverage list.
CoverageList snake_coverage(const qartore::scene::SceneNode& node);

// Sampling without the cache (what a miss does).
CoverageList sample_coverage(const SnakeShapeState& state);

// The most pixels a ribbon sampling box spans on either side.
inline constexpr std::int64_t max_sampling_side = 4096;

// The per-thread cache, exposed for its limits and for tests.
struct CoverageCache {
  static constexpr std::size_t max_entries = 128;
  static constexpr std::size_t max_runs = 65536;
  static constexpr std::size_t max_cached_trail = 8192;

  struct Entry {
    SnakeShapeState state;
    SharedCoverage coverage;
    std::size_t runs = 0;
    // Worked out from the coverage when first asked for, then kept with it.
    SharedPixels pixels;
    SharedRegions regions;
    std::uint64_t key = 0;   // `key_of(state)`
    std::uint64_t used = 0;  // the cache's clock when last found or kept
    // The entries used next after and next before this one, by place in
    // `entries`: the order `used` gives, kept linked so that the least
    // recently used is found without a search.
    std::uint32_t newer = none;
    std::uint32_t older = none;
  };
  static constexpr std::uint32_t none = UINT32_MAX;
  // In no order: a hit moves no entry, an eviction only the last into its
  // place; `used` ranks them.
  std::vector<Entry> entries;
  std::size_t held_runs = 0;
  std::uint64_t clock = 0;
  std::uint32_t newest = none;  // the ends of the order, or none
  std::uint32_t oldest = none;

  // A few fields of the state folded together, read in constant time: equal
  // states have equal keys, and the states a search passes mostly differ in
  // it, so only matching keys are compared in full.
  static std::uint64_t key_of(const SnakeShapeState& state);
  // The entry's coverage, made the most recently used; null when absent.
  SharedCoverage find(const SnakeShapeState& state);
  // Keeps the coverage unless it has more than `max_runs` runs or its trail
  // more than `max_cached_trail` cells, evicting the least recently used
  // until it fits. Whether it was kept.
  bool insert(const SnakeShapeState& state, SharedCoverage coverage);
  // The entry holding `coverage`, searched from the most recently used (a
  // coverage is mostly asked after just as it was found or kept); null when
  // none does. Touches no order.
  Entry* holding(const SharedCoverage& coverage);

 private:
  void unlink(std::uint32_t at);
  void make_newest(std::uint32_t at);
  // Drops the entry, moving the last into its place.
  void remove(std::uint32_t at);
};

// Whether the state's coverage is cached on this thread, without touching the order.
bool coverage_cached(const SnakeShapeState& state);


// A body whose every width is 1 stepping, at width 1, to a cell one lattice
// step from its head: the cells of the stepped body, head first, into
// `cells`, and into `redrawn` those of them that may cover a pixel the body
// does not cover now: the new head, and each kept cell not drawn as the cell
// it follows is drawn now. Every other cell of the stepped body covers what
// that cell covers now, and each cell's pixels lie inside the cell, so a
// question about what the step newly claims need only look at `redrawn`.
// False for any other body or move (the lists are then left in no useful state).
bool thin_step_cells(const SnakeShapeState& current, Vec2i to, std::int32_t width, std::vector<Vec2i>& cells,
                     std::vector<Vec2i>& redrawn);

// The current head's runs, and the runs the move newly sweeps (the new head
// whole, the rest only where the body is not now); none for a snake missing
// from the map or without a body.
std::optional<std::pair<std::vector<BodyBounds>, std::vector<BodyBounds>>> snake_motion_coverage(
    const ShapeMap& shapes, NodeId snake, std::int32_t x,
    std::int32_t y, std::int32_t width);

}  // namespace qarto::simulation
