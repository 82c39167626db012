// Contact regions: the unit in which the world collides, blocks, breaks,
// damages and senses. Each is a box of cells owned by a world node, placed at
// a float position, optionally narrowed by a mask of float rectangles, and
// labelled with categories, a filter and its node's contact settings.
//
//   ContactResponse, BodySnapshot            small per-node readers
//   read_all_with_world, append_all_with_world,
//   snake_segments_with_states               decoding nodes
//   read_region_bounds                       measuring a node by its regions
//   collect, all                             every region of a world, through
//                                            the per-thread snapshot cache
//   intersects*, occupied_cells, world_runs  geometry (strict overlaps)
//   SpatialIndex, WorldIndex                 the per-step spatial index: one-cell
//                                            buckets, owners, snake shapes,
//                                            candidate queries, prepared moves
//   PreparedWorldIndex, StepView             the published index; one step's view
//
// Region order fixes pair and event order downstream: `collect` gives the
// regions of all other nodes in node order, then those of all snakes. A region
// whose world rectangle is wider or taller than `max_region_side` cells is
// left out (reported once): a mis-sized node must not flood the index.
//
// The records it holds (RegionSnapshot, the snake shapes, prepared moves)
// stand in region.hpp; the shapes' sampling and cache (shape.hpp) are only
// called through them, and the move tests that query the index about a
// shape are in shape_moves.hpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/region.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/small_string.hpp"
#include "qartore/core/version.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/resources/borrow.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

inline constexpr std::int32_t max_region_side = 4096;

// Contact settings copied into a node's regions.
struct ContactResponse {
  std::int32_t pass_width = 0;
  std::int32_t break_width = 0;
  bool break_any_part = false;
  bool broken = false;

  static ContactResponse read(const qartore::scene::SceneNode& node);
  friend constexpr bool operator==(const ContactResponse&, const ContactResponse&) = default;
};

// A moving body's state for the movement step.
struct BodySnapshot {
  NodeId node;
  Vec3f position;
  Vec3f velocity;

  // None for a missing node or one without a Vec3f `sim.position`.
  static std::optional<BodySnapshot> read(const qartore::scene::Scene& scene, NodeId node);
  friend constexpr bool operator==(const BodySnapshot&, const BodySnapshot&) = default;
};

using CellSet = std::unordered_set<Vec2i, qartore::core::FnvVec2iHash>;

// Every region of the node, enabled or not. With a world, positions of nodes
// without `sim.position` are relative to the world node.
std::vector<RegionSnapshot> read_all_with_world(const qartore::scene::Scene& scene, NodeId node,
                                                std::optional<NodeId> world);
// The same regions appended to `out`: a list kept from one read to the next
// keeps its storage.
void append_all_with_world(const qartore::scene::Scene& scene, NodeId node, std::optional<NodeId> world,
                           std::vector<RegionSnapshot>& out);
// The same regions with only their key, owner, position and bounds read, for
// measuring a node: far cheaper than reading what each does on contact.
std::vector<RegionSnapshot> read_region_bounds(const qartore::scene::Scene& scene, NodeId node);
// The segment regions of the listed snakes in list order; each snake with
// regions leaves its shape in `states`.
std::vector<RegionSnapshot> snake_segments_with_states(const qartore::scene::Scene& scene,
                                                       std::span<const NodeId> snakes, ShapeMap& states);
// The same segments appended to `out`.
void append_snake_segments_with_states(const qartore::scene::Scene& scene, std::span<const NodeId> snakes,
                                       ShapeMap& states, std::vector<RegionSnapshot>& out);
// One snake's segments appended to `out`, and its shape; none, with nothing
// appended, for a node that has none.
std::optional<SnakeShapeState> append_snake_segments(const qartore::scene::Scene& scene, NodeId snake,
                                                     std::vector<RegionSnapshot>& out);
// The enabled regions of the world's nodes (every node's without a world),
// through the per-thread snapshot cache, inside the scope "index.snapshots".
std::vector<RegionSnapshot> collect(const qartore::scene::Scene& scene, std::optional<NodeId> world,
                                    ShapeMap& states);
// `collect` for a world, without keeping the shapes.
std::vector<RegionSnapshot> all(const qartore::scene::Scene& scene, NodeId world);

// Strict overlap of two regions, each placed at its own position or at (x, y).
bool intersects(const RegionSnapshot& a, const RegionSnapshot& b);
bool intersects_at(const RegionSnapshot& a, Vec2f at_a, const RegionSnapshot& b, Vec2f at_b);
bool intersects_bounds(const RegionSnapshot& region, const BodyBounds& rect);
// The whole cells whose unit square the region overlaps, rows outer.
std::vector<Vec2i> occupied_cells(const RegionSnapshot& region);
// Calls `visit(cell)` for each of those cells, in that order, without a list.
template <typename Visit>
void for_each_occupied_cell(const RegionSnapshot& region, Visit&& visit);
// The cells of every region of the list, gathered.
CellSet occupied_cell_set(std::span<const RegionSnapshot> regions);
// The mask rectangles moved by the position, else the one world rectangle,
// placed as they are read: swept contacts ask for them pair by pair, and a
// list per ask was most of what those cost.
class WorldRuns {
 public:
  explicit WorldRuns(const RegionSnapshot& region);

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = BodyBounds;
    using difference_type = std::ptrdiff_t;
    using reference = BodyBounds;
    using pointer = void;
    const_iterator() = default;
    const_iterator(const WorldRuns* runs, std::size_t at) : runs_(runs), at_(at) {}
    BodyBounds operator*() const { return (*runs_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const WorldRuns* runs_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  std::size_t size() const { return mask_ ? mask_->runs.size() : 1; }
  bool empty() const { return size() == 0; }
  BodyBounds operator[](std::size_t i) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  operator std::vector<BodyBounds>() const { return {begin(), end()}; }
  friend bool operator==(const WorldRuns& a, const std::vector<BodyBounds>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  const Coverage* mask_ = nullptr;  // the region's, which outlives this
  Vec2f offset_;
  BodyBounds whole_;
};
WorldRuns world_runs(const RegionSnapshot& region);
// The cell a coordinate lies in and the cell end past it:
// `saturating_cast<std::int32_t>(std::floor(v))` and the same of
// `std::ceil(v)` (NaN gives 0). Every bucket and query measures its cells
// so; a coordinate within 32 bits is rounded in integers, without the
// library's general rounding.
inline std::int32_t floor_to_cell(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) {
    // Toward zero, exact: below 2^24 the integer is a float, above it so is v.
    const auto t = static_cast<std::int32_t>(v);
    return static_cast<float>(t) > v ? t - 1 : t;
  }
  return qartore::core::saturating_cast<std::int32_t>(std::floor(v));
}
inline std::int32_t ceil_to_cell(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) {
    const auto t = static_cast<std::int32_t>(v);
    return static_cast<float>(t) < v ? t + 1 : t;
  }
  return qartore::core::saturating_cast<std::int32_t>(std::ceil(v));
}

// The whole cells from floor to ceiling on both axes, rows outer.
std::vector<Vec2i> cells_for_bounds(const BodyBounds& bounds);
// Calls `visit(cell)` for each of those cells, in that order, without a list.
template <typename Visit>
void for_each_cell_of(const BodyBounds& b, Visit&& visit) {
  const auto lo = [](float v) -> std::int64_t { return floor_to_cell(v); };
  const auto hi = [](float v) -> std::int64_t { return ceil_to_cell(v); };
  const std::int64_t y0 = lo(b.top), y1 = hi(b.bottom), x0 = lo(b.left), x1 = hi(b.right);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) visit(Vec2i{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  }
}

// The region's world rectangle: its bounds moved by its position.
BodyBounds world_bounds(const RegionSnapshot& region);

// For each cell of the area's rectangle (depth ignored), rows outer, 1 where
// `part` moved by that cell (its sides plus the cell's coordinates) overlaps
// no region of the list, else 0: what `footprint_free` of an index over the
// list answers, for a whole area at once. Each region marks only the cells
// from which the part could reach it, rather than each cell asking the buckets.
std::vector<std::uint8_t> free_placements(std::span<const RegionSnapshot> regions, const BodyBounds& part,
                                          const qartore::core::Box3i& area);

template <typename Visit>
void for_each_occupied_cell(const RegionSnapshot& region, Visit&& visit) {
  for_each_cell_of(world_bounds(region), [&](Vec2i c) {
    const float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
    if (intersects_bounds(region, {x, y, x + 1.0f, y + 1.0f})) visit(c);
  });
}

// ---- The world index ----
//
// Built several times per step (scope "index.build", counter "index.builds");
// when the world node holds a published index of this scene and every
// collected region equals the published one, its spatial part is shared
// again ("index.spatial_reused") instead of bucketing anew ("index.buckets");
// a bucketing keeps the published part's entries of the regions still in
// their cells.
// Queries take the index by shared reference; their scratch lives in
// exclusive-borrow cells, so a query nested inside another's borrow stops the
// program.

// A step's few moved nodes: a sorted list, so that clearing it keeps its
// storage for the next step (a tree would allocate a node per insert).
class MovedNodes {
 public:
  void insert(NodeId node) {
    const auto at = std::ranges::lower_bound(nodes_, node);
    if (at == nodes_.end() || *at != node) nodes_.insert(at, node);
  }
  bool contains(NodeId node) const { return std::ranges::binary_search(nodes_, node); }
  void clear() { nodes_.clear(); }
  bool empty() const { return nodes_.empty(); }
  std::size_t size() const { return nodes_.size(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

 private:
  std::vector<NodeId> nodes_;  // ascending
};


// The regions and their one-cell buckets; immutable once built and shared.
// Each cell a region's world rectangle touches holds that region's index, the
// indices of a cell ascending. The buckets are flat lists of the occupied
// cells only, bucket after bucket in row-then-column order, each entry with
// its cell; where the occupied rows are few enough to count (as in any
// world), `row_starts` says where each row's entries start, else a query
// searches the whole list for its rows.
struct SpatialIndex {
  struct Owner {
    NodeId node;
    std::uint32_t first = 0;  // into `owned`
    std::uint32_t end = 0;
  };

  std::vector<RegionSnapshot> regions;  // in collection order
  std::vector<std::uint32_t> entries;   // region indices, bucket after bucket
  std::vector<Vec2i> entry_cells;       // the cell of each entry
  // Where each row's entries start in `entries`, the occupied rows from the
  // top, and one more for the end. Empty when the rows lie too far apart.
  std::vector<std::uint32_t> row_starts;
  std::vector<Owner> owners;       // by ascending node
  std::vector<std::size_t> owned;  // each owner's region indices, ascending
  // The smallest and greatest bucket cell on each axis (meaningless without entries).
  Vec2i occupied_min;
  Vec2i occupied_max;
};


// The moves an index prepared. A move follows from the spatial part and the
// snake shapes alone, so every index holding the same two shares one list.
// A step asks for a few moves per snake: a short list searched in order
// beats a hash map that allocates a node per move.
struct PreparedMoveKey {
  NodeId snake;
  Vec2i head;
  std::int32_t width = 0;
  friend constexpr bool operator==(const PreparedMoveKey&, const PreparedMoveKey&) = default;
};
struct PreparedMoves {
  std::vector<std::pair<PreparedMoveKey, std::shared_ptr<const PreparedSnakeMove>>> moves;
};
using SharedPreparedMoves = std::shared_ptr<qartore::resources::BorrowCell<PreparedMoves>>;

// The published spatial part, kept in the world node's runtime cache with
// the scene's version stamp of the time.
struct PreparedWorldIndex {
  std::shared_ptr<const SpatialIndex> spatial;
  qartore::core::ContentVersion version;
  // The snake shapes the index was built with, so that an unchanged world
  // shares them too.
  std::shared_ptr<const ShapeMap> shapes;
  // The moves prepared over those two: the computer snakes' search and the
  // movement that follows ask for the same ones.
  SharedPreparedMoves moves;
};

class WorldIndex {
 public:
  // The regions of the world (every node's without a world), reusing the
  // world's published spatial part when nothing changed.
  static WorldIndex build(const qartore::scene::Scene& scene, std::optional<NodeId> world);
  static WorldIndex all(const qartore::scene::Scene& scene, NodeId world) { return build(scene, world); }
  // An index over exactly these regions, bucketed anew; with `before`, the
  // entries of the regions whose cells are as `before` bucketed them are
  // taken from it (the lists lined up place by place, or, when their lengths
  // differ, by their common head and then from the end). Either way the same.
  static WorldIndex make(std::vector<RegionSnapshot> regions, const SpatialIndex* before = nullptr);
  static WorldIndex from_spatial(std::shared_ptr<const SpatialIndex> spatial);

  // Shares the spatial part, the snake shapes and the prepared moves (which
  // follow from those two alone); copies the moved nodes.
  WorldIndex(const WorldIndex& other);
  WorldIndex& operator=(const WorldIndex&) = delete;
  WorldIndex(WorldIndex&&) noexcept = default;

  // Stores the spatial part on the world node; nothing for a missing node.
  void publish(qartore::scene::Scene& scene, NodeId world) const;

  const std::shared_ptr<const SpatialIndex>& spatial() const { return spatial_; }
  std::span<const RegionSnapshot> regions() const { return spatial_->regions; }
  // Stops the program for an index beyond the regions.
  const RegionSnapshot& region(std::size_t i) const;
  const ShapeMap& snake_shapes() const { return *snake_shapes_; }
  // This index's own shapes to change, copied first while shared (builds
  // share them with the published index); moves prepared before are
  // forgotten, as the shapes may now differ.
  ShapeMap& edit_snake_shapes();
  // Nodes that move this step other than by snake movement; they never block a snake.
  const MovedNodes& moved_nodes() const { return moved_nodes_; }
  MovedNodes& moved_nodes() { return moved_nodes_; }

  // The owner's region indices, ascending; empty for an unknown owner.
  std::span<const std::size_t> owner_indices(NodeId owner) const;
  auto owner_regions(NodeId owner) const {
    return owner_indices(owner) |
           std::views::transform([this](std::size_t i) -> const RegionSnapshot& { return region(i); });
  }

  // The regions bucketed in the cells under the rectangle, each once, in the
  // order first met (rows top to bottom, columns left to right, ascending
  // within a cell). The list-taking form replaces `out` and, once `out` has
  // grown, allocates nothing.
  void candidate_indices_for_bounds(const BodyBounds& rect, std::vector<std::size_t>& out) const;
  std::vector<std::size_t> candidate_indices_for_bounds(const BodyBounds& rect) const;
  // The regions whose placed shape overlaps the region's (itself included
  // when indexed), in candidate order.
  std::vector<const RegionSnapshot*> contacts(const RegionSnapshot& region) const;
  // Some candidate overlaps the rectangle and satisfies `accept`, tried in order.
  template <typename Accept>
  bool contacts_bounds(const BodyBounds& rect, Accept&& accept) const {
    std::vector<std::size_t> candidates;
    candidate_indices_for_bounds(rect, candidates);
    for (const std::size_t i : candidates) {
      const RegionSnapshot& r = region(i);
      if (intersects_bounds(r, rect) && accept(r)) return true;
    }
    return false;
  }
  // No region overlaps the rectangle.
  bool footprint_free(const BodyBounds& rect) const;

  // The snake's body previewed with its head at (x, y) and that width,
  // prepared once per index (scope "shape.prepare_move"); none for a node
  // whose shape the index does not hold.
  std::shared_ptr<const PreparedSnakeMove> prepared_snake_move(NodeId snake, std::int32_t x, std::int32_t y,
                                                              std::int32_t width) const;

 private:
  struct Dedupe {
    std::uint32_t generation = 0;
    std::vector<std::uint32_t> stamps;  // one per region
  };
  // Without `moves`, a list of its own.
  WorldIndex(std::shared_ptr<const SpatialIndex> spatial, std::shared_ptr<ShapeMap> shapes,
             SharedPreparedMoves moves = nullptr);
  // The candidate scratch: one per thread, shared by every index queried on
  // it (a step builds several), grown to the largest. Each query stamps with
  // a generation of its own, so no stamp an earlier query left ever matches.
  static qartore::resources::BorrowCell<Dedupe>& dedupe();

  std::shared_ptr<const SpatialIndex> spatial_;
  std::shared_ptr<ShapeMap> snake_shapes_;
  SharedPreparedMoves prepared_moves_;
  MovedNodes moved_nodes_;

  friend struct WorldIndexTestAccess;
};

// What the actor systems of one fixed step read: the world's node ids
// (without the world node) and the step's index.
struct StepView {
  StepView(std::vector<NodeId> ids, WorldIndex index)
      : ids(std::move(ids)), index(std::make_shared<WorldIndex>(std::move(index))) {}

  std::vector<NodeId> ids;
  // Shared, so that the step's contact snapshot of the moving world holds
  // this index rather than a copy of it.
  std::shared_ptr<WorldIndex> index;
};

}  // namespace qarto::simulation
