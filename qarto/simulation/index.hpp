// Contact regions: the unit in which the world collides, blocks, breaks,
// damages and senses. Each is a box of cells owned by a world node, placed at
// a float position, optionally narrowed by a mask of float rectangles, and
// labelled with categories, a filter and its node's contact settings.
//
//   RegionKey, SegmentInfo, RegionSnapshot   one region at one step
//   ContactResponse, BodySnapshot            small per-node readers
//   read_all_with_world, snake_segments_with_states   decoding nodes
//   collect, all                             every region of a world, through
//                                            the per-thread snapshot cache
//   intersects*, occupied_cells, world_runs  geometry (strict overlaps)
//
// Region order fixes pair and event order downstream: `collect` gives the
// regions of all other nodes in node order, then those of all snakes. A region
// whose world rectangle is wider or taller than `max_region_side` cells is
// left out (reported once): a mis-sized node must not flood the index.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/shape.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/small_string.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

using qartore::core::SmallString;
using qartore::core::Vec3f;

inline constexpr std::int32_t max_region_side = 4096;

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

struct NodeIdFnvHash {
  std::size_t operator()(NodeId id) const noexcept {
    qartore::core::FnvHasher h;
    h.write_u64(id.value);
    return static_cast<std::size_t>(h.finish());
  }
};
using ShapeMap = std::unordered_map<NodeId, SnakeShapeState, NodeIdFnvHash>;
using CellSet = std::unordered_set<Vec2i, qartore::core::FnvVec2iHash>;

// Every region of the node, enabled or not. With a world, positions of nodes
// without `sim.position` are relative to the world node.
std::vector<RegionSnapshot> read_all_with_world(const qartore::scene::Scene& scene, NodeId node,
                                                std::optional<NodeId> world);
// The segment regions of the listed snakes in list order; each snake with
// regions leaves its shape in `states`.
std::vector<RegionSnapshot> snake_segments_with_states(const qartore::scene::Scene& scene,
                                                       std::span<const NodeId> snakes, ShapeMap& states);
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
// The cells of every region of the list, gathered.
CellSet occupied_cell_set(std::span<const RegionSnapshot> regions);
// The mask rectangles moved by the position, else the one world rectangle.
std::vector<BodyBounds> world_runs(const RegionSnapshot& region);
// The whole cells from floor to ceiling on both axes, rows outer.
std::vector<Vec2i> cells_for_bounds(const BodyBounds& bounds);

// The region's world rectangle: its bounds moved by its position.
BodyBounds world_bounds(const RegionSnapshot& region);

}  // namespace qarto::simulation
