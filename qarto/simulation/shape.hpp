// Snake shapes and their pixel coverage: which pixels of the world each trail
// cell's segment of a snake covers, matching what the player sees. A thin
// snake (every width 1) is sampled from the glyphs its skin draws, a wider one
// from the ribbon band of its wide drawing. Pixels are one column wide and
// half a row high; the trail cell (x, y) holds the pixels (x, 2y), (x, 2y+1),
// (x+1, 2y) and (x+1, 2y+1).
//
//   BodyBounds, Coverage   float rectangles and one region's runs of pixels
//   SnakeShapeState        the inputs that decide a body's outline
//   CoverageCache          the per-thread cache of sampled shapes (128
//                          entries, 65,536 runs, least recently used first)
//   move tests             shape_move_blocked, snake_shape_inside_world,
//                          snake_motion_coverage: a snake's body with its head
//                          moved, tested against the step's world index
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
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qarto/simulation/move_preview.hpp"
#include "qarto/simulation/node_map.hpp"
#include "qarto/simulation/shared_list.hpp"
#include "qarto/skins/skin.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2f;
using qartore::core::Vec2i;

struct RegionSnapshot;
struct RegionHit;
struct PreparedSnakeMove;
class WorldIndex;

// Least x, least y, greatest x, greatest y, in world cells.
struct BodyBounds {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  friend constexpr bool operator==(const BodyBounds&, const BodyBounds&) = default;
};
qartore::core::DebugRepr debug_repr(const BodyBounds& bounds);

using PixelSet = std::unordered_set<Vec2i, qartore::core::FnvVec2iHash>;
// Pixels in row-then-column order, each once: a set read by binary search.
using SortedPixels = std::vector<Vec2i>;

// Sorted pixels with where each row starts, so that many coverages can be
// narrowed against one set with a search of one row per run. Borrows the
// pixels.
class PixelRows {
 public:
  explicit PixelRows(const SortedPixels& pixels);
  // The pixels of row `y`, in column order.
  std::span<const Vec2i> row(std::int32_t y) const;

 private:
  const SortedPixels* pixels_;
  std::int32_t first_row_ = 0;
  // Where row first_row_ + i starts, then the end; empty when the rows are
  // too sparse to list, and then a row is searched for.
  std::vector<std::uint32_t> starts_;
};

// One body region's pixels as runs. Sampled coverages have one run per
// maximal stretch of a pixel row, ordered by row then left edge.
struct Coverage {
  std::vector<BodyBounds> runs;

  // The pixels (x, row) of every run in order: x over the integer part of
  // left up to that of right, row = top × 2 rounded.
  std::vector<Vec2i> pixels() const;
  // The whole cells each run touches, rows outer; may repeat.
  std::vector<Vec2i> cells() const;
  // Smallest left and top, greatest right and bottom; NaN passed over.
  std::optional<BodyBounds> bounds() const;
  // Some run of each, moved by its offset, overlaps strictly.
  bool intersects(Vec2f offset, const Coverage& other, Vec2f other_offset) const;
  bool intersects_bounds(Vec2f offset, const BodyBounds& bounds) const;
  bool overlaps(const Coverage& other) const { return intersects({}, other, {}); }
  // Each pixel not in `excluded` as its own one-pixel run.
  Coverage without_pixels(const PixelSet& excluded) const;
  Coverage without_sorted_pixels(const SortedPixels& excluded) const;
  Coverage without_pixel_rows(const PixelRows& excluded) const;
  // Every pixel of every member, as `SortedPixels`.
  static SortedPixels sorted_pixels(std::span<const Coverage> coverages);
  // Every run of every member, in order.
  static std::vector<BodyBounds> union_with(std::span<const Coverage> coverages);

  friend bool operator==(const Coverage&, const Coverage&) = default;
};

// One coverage per trail cell, head first; shared and never changed.
using CoverageList = std::vector<Coverage>;
using SharedCoverage = std::shared_ptr<const CoverageList>;
using SharedPixels = std::shared_ptr<const SortedPixels>;
// A body's regions as `SnakeShapeState::regions` makes them for no owner:
// each owner's copy only changes the owner and the key's node.
using SharedRegions = std::shared_ptr<const std::vector<RegionSnapshot>>;

// Everything that decides a body's outline; the coverage cache's key. The
// trail and widths are shared, so copies cost a reference count.
struct SnakeShapeState {
  SharedList<Vec2i> trail;           // head first
  SharedList<std::int32_t> widths;   // one per trail cell
  skins::SnakeAppearance appearance;
  std::size_t length = 1;            // cells the snake keeps, at least 1
  Direction2 direction = Direction2::Right;

  static SnakeShapeState read(const qartore::scene::SceneNode& node);
  // The state after the head moves to `head` with width `head_width`: a jump
  // (two or more lattice steps) moves the whole trail, the same cell only
  // sets the head width, a step puts the new head in front.
  SnakeShapeState preview(Vec2i head, std::int32_t head_width) const;
  // Through the calling thread's cache.
  SharedCoverage coverage() const;
  // Every pixel of the coverage (`Coverage::sorted_pixels`), kept with the
  // cached coverage: a body that stands still, or that a move before
  // previewed, is not gathered and sorted again.
  SharedPixels pixels() const;
  // One region per non-empty coverage, in index order.
  std::vector<RegionSnapshot> regions(NodeId owner) const;

  // All five fields; trails and widths item by item.
  friend bool operator==(const SnakeShapeState&, const SnakeShapeState&);
};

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
    // Per region of `regions`, in order: whether its mask placed back at its
    // position is its segment's coverage to the bit (far out, sums round).
    std::shared_ptr<const std::vector<bool>> placed_exactly;
    std::uint64_t key = 0;   // `key_of(state)`
    std::uint64_t used = 0;  // the cache's clock when last found or kept
  };
  // In no order: a hit or an eviction moves no other entry; `used` ranks them.
  std::vector<Entry> entries;
  std::size_t held_runs = 0;
  std::uint64_t clock = 0;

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
};

// Whether the state's coverage is cached on this thread, without touching the order.
bool coverage_cached(const SnakeShapeState& state);

struct NodeIdFnvHash {
  std::size_t operator()(NodeId id) const noexcept {
    qartore::core::FnvHasher h;
    h.write_u64(id.value);
    return static_cast<std::size_t>(h.finish());
  }
};
// Snake shapes by node.
using ShapeMap = NodeMap<SnakeShapeState>;

// ---- Move tests ----
// A move is a snake, a new head cell and a head width, as `preview` takes
// them; the body comes from the index's prepared move for it.

// The move of `current`, the shape of `snake`, to head cell `head` with that
// width, its regions taking the contact settings of the snake's head region
// in the index: what `WorldIndex::prepared_snake_move` keeps.
std::shared_ptr<const PreparedSnakeMove> prepare_snake_move(const WorldIndex& index, const SnakeShapeState& current,
                                                            NodeId snake, Vec2i head, std::int32_t width);

// The region that blocks the move, or none. The new head (or, for a move in
// place, each segment) may overlap the stretch of its own body it touches
// continuously from where it stands, and the tail the move vacates. Other
// owners block by `region_blocks`, except the index's moved nodes, a snake's
// head that steps this batch, and a body that steps away from the move.
std::optional<RegionHit> shape_move_blocked(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                            std::int32_t width, const SnakeMovePreviews& previews);
// Every blocker of that move, in the order `shape_move_blocked` meets them
// (its answer is the first): a wall behind an edible body still blocks.
std::vector<RegionHit> shape_move_blockers(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                           std::int32_t width, const SnakeMovePreviews& previews);
// Every run the move newly covers lies within the world box (edges may
// touch); true without a box, false for a snake the index does not hold.
bool snake_shape_inside_world(const WorldIndex& index, NodeId snake, std::optional<qartore::core::Box3i> world,
                              std::int32_t x, std::int32_t y, std::int32_t width);
// The current head's runs, and the runs the move newly sweeps (the new head
// whole, the rest only where the body is not now); none for a snake missing
// from the map or without a body.
std::optional<std::pair<std::vector<BodyBounds>, std::vector<BodyBounds>>> snake_motion_coverage(
    const ShapeMap& shapes, NodeId snake, std::int32_t x,
    std::int32_t y, std::int32_t width);

}  // namespace qarto::simulation
