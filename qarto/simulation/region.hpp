// The records the world index and the snake shapes share: a contact
// region as one step sees it, the runs of pixels that narrow it, a snake's
// shape and what a move of that shape claims. The index (index.hpp) buckets
// and queries regions; the shapes (shape.hpp) sample and cache coverages;
// the move tests (shape_moves.hpp) ask the one about the other. This header
// holds plain values and their small readers only, so both sides include it
// and neither includes the other. May use the skins' appearance, the scene
// node (a shape is read from it) and qartore/core.
//
//   BodyBounds, Coverage, PixelRows    float rectangles; one region's runs
//   RegionKey, SegmentInfo,
//   RegionSnapshot, RegionHit          one region at one step; a refusal
//   SnakeShapeState, ShapeMap          the inputs that decide a body's outline
//   PreparedSnakeMove                  a body previewed for one head cell
//
// The members that sample or cache (SnakeShapeState's, Coverage's) are
// defined with the shapes, in shape.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qarto/simulation/node_map.hpp"
#include "qarto/simulation/shared_list.hpp"
#include "qarto/skins/skin.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/small_string.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::SmallString;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::core::Vec3f;

struct RegionEffect;  // contact.hpp
struct PreparedSnakeMove;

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

// A node's single region (and every region of a sprite mask), or one body
// segment of a snake. Ordered by variant, node, then part.
struct RegionKey {
  enum class Kind : std::uint8_t { Node, Part };
  Kind kind = Kind::Node;
  NodeId node;
  std::uint64_t part = 0;  // 0 for Node keys

  static constexpr RegionKey node_key(NodeId node) { return {Kind::Node, node, 0}; }
  static constexpr RegionKey part_key(NodeId node, std::uint64_t part) { return {Kind::Part, node, part}; }
  friend constexpr bool operator==(const RegionKey&, const RegionKey&) = default;
  friend constexpr auto operator<=>(const RegionKey&, const RegionKey&) = default;
};

struct SegmentInfo {
  std::uint64_t index = 0;  // 0 is the head
  std::uint64_t count = 0;  // trail cells when the region was made
  std::int32_t width = 1;
  friend constexpr bool operator==(const SegmentInfo&, const SegmentInfo&) = default;
};

// A plain value; the mask and damage are shared and immutable.
struct RegionSnapshot {
  RegionKey key;
  std::optional<SegmentInfo> segment;
  SmallString categories;  // what the region is ("body", "lightning")
  SmallString filter;      // what it reacts to ("*" for all)
  NodeId owner;
  qartore::core::Box3i bounds;  // cells relative to `position`
  // Rectangles relative to `position`; when present only they count.
  std::shared_ptr<const Coverage> mask;
  std::shared_ptr<const RegionEffect> damage;
  std::optional<float> top_z;
  float base_z = 0.0f;
  std::int32_t pass_width = 0;
  std::int32_t break_width = 0;
  bool break_any_part = false;
  bool broken = false;
  Vec3f position;
  bool enabled = true;
  bool solid = false;
  bool sensor = false;

  // Masks and damage compare by value.
  friend bool operator==(const RegionSnapshot& a, const RegionSnapshot& b);
};

// The region that refused a move: its key's node and its owner.
struct RegionHit {
  NodeId node;
  NodeId owner;
  friend constexpr bool operator==(const RegionHit&, const RegionHit&) = default;
};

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

  // The move of this shape, the body of `owner`, to head cell `head` with
  // that width; its regions take the contact settings of `contact` (the
  // snake's head region) when there is one: what
  // `WorldIndex::prepared_snake_move` keeps.
  std::shared_ptr<const PreparedSnakeMove> prepare_move(NodeId owner, Vec2i head, std::int32_t width,
                                                       const RegionSnapshot* contact) const;

  // All five fields; trails and widths item by item.
  friend bool operator==(const SnakeShapeState&, const SnakeShapeState&);
};

struct NodeIdFnvHash {
  std::size_t operator()(NodeId id) const noexcept {
    qartore::core::FnvHasher h;
    h.write_u64(id.value);
    return static_cast<std::size_t>(h.finish());
  }
};
// Snake shapes by node.
using ShapeMap = NodeMap<SnakeShapeState>;

// A snake's body previewed for one head cell and width, with the contact
// settings of its current head region.
struct PreparedSnakeMove {
  std::vector<RegionSnapshot> regions;
  // The same regions, each but the head narrowed to the pixels the snake does
  // not cover now: what the move newly claims.
  std::vector<RegionSnapshot> fresh_regions;
  SharedCoverage old_coverage;
  SharedCoverage new_coverage;
  // The new coverage, each but the head less the pixels covered now: what
  // the move newly claims, in world cells.
  CoverageList fresh_coverage;
  SharedPixels old_cells;   // every pixel of the current coverage
  // The previewed shape: what a read of the snake gives once the move is
  // written, so that the index after the move takes it (and `regions`)
  // instead of reading the body again.
  SnakeShapeState after;
  std::size_t length = 0;   // trail cells of the preview
  bool moved = false;       // the head changes cell
  bool jump = false;        // by more than one lattice step
  // `regions` carry the contact settings of the snake's head region.
  bool with_contact = false;
};

}  // namespace qarto::simulation
