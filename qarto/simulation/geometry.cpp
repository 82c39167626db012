/*
 * Works out lattice steps between cells and tests moves of bodies against the world's edge and
 * other regions. `resolve_axis` changes nothing: it returns the position for the caller to apply,
 * which is either the full target or the unchanged start, never a point between. Its tests run in
 * order, and the first refusal decides the answer.
 */
#include "qarto/simulation/geometry.hpp"

#include "qarto/simulation/region_tests.hpp"

namespace qarto::simulation {

using qartore::core::Box3i;
using qartore::core::Direction2;

namespace geometry {

std::optional<Direction2> snake_direction(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                                          std::int32_t to_y) {
  // Only x is halved: columns 3 to 4 are lattice 1 to 2, a step Right, while 2 to 3 stay in
  // lattice column 1 and give none. Rows can differ by more than 32 bits hold, hence the wider
  // type.
  const std::int64_t dx = std::int64_t{snake_lattice_point(to_x)} - snake_lattice_point(from_x);
  const std::int64_t dy = std::int64_t{to_y} - from_y;
  if (dx == -1 && dy == 0) return Direction2::Left;
  if (dx == 1 && dy == 0) return Direction2::Right;
  if (dx == 0 && dy == -1) return Direction2::Up;
  if (dx == 0 && dy == 1) return Direction2::Down;
  return std::nullopt;
}

}  // namespace geometry

namespace {

bool is_lightning(const WorldIndex& index, NodeId body) {
  for (const RegionSnapshot& region : index.owner_regions(body)) {
    // The whole text must match; a longer category list containing the word does not count.
    if (region.categories == "lightning") return true;
  }
  return false;
}

float f(std::int32_t v) { return static_cast<float>(v); }

}  // namespace

AxisResult resolve_axis(const WorldIndex& index, std::optional<Box3i> world, const BodySnapshot& body, Vec3f delta) {
  const Vec3f start = body.position;
  // Without movement nothing is tested, so a body already overlapping something reports no hit.
  if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f) return {std::nullopt, start, false};
  const Vec3f target{start.x + delta.x, start.y + delta.y, start.z + delta.z};

  if (is_lightning(index, body.node)) {
    if (world) {
      for (const RegionSnapshot& region : index.owner_regions(body.node)) {
        if (region.segment) continue;
        // With a world bottom at 20, a region whose top would be at 19.5 still moves, and at 20 it
        // stops.
        if (f(world->origin.y) + f(world->size.height) <= f(region.bounds.origin.y) + target.y)
          return {std::nullopt, start, true};
      }
    }
    return {std::nullopt, target, false};
  }

  if (world) {
    const float left = f(world->origin.x), top = f(world->origin.y);
    const float right = left + f(world->size.width), bottom = top + f(world->size.height);
    for (const RegionSnapshot& region : index.owner_regions(body.node)) {
      if (region.segment) continue;
      const float x = f(region.bounds.origin.x) + target.x, y = f(region.bounds.origin.y) + target.y;
      const bool inside = x >= left && y >= top && x + f(region.bounds.size.width) <= right &&
                          y + f(region.bounds.size.height) <= bottom;
      // One region outside refuses the move, but touching the edge is allowed: with the right edge
      // at 40, a region 2 wide fits at 38 and not at 38.5.
      if (!inside) return {std::nullopt, start, true};
    }
  }

  // Kept by the thread: a step moves many bodies, each along two axes.
  thread_local std::vector<std::size_t> candidates;
  const Vec2f at{target.x, target.y};
  for (const RegionSnapshot& moving : index.owner_regions(body.node)) {
    if (moving.segment) continue;
    // `world_bounds` reads the region's own position, so a copy is placed at the target for the
    // query.
    RegionSnapshot placed = moving;
    placed.position = target;
    index.candidate_indices_for_bounds(world_bounds(placed), candidates);
    for (const std::size_t i : candidates) {
      const RegionSnapshot& other = index.region(i);
      // The index also holds this body's own regions, which would otherwise stop it.
      if (other.owner == body.node || !region_blocks(other, moving)) continue;
      if (intersects_at(moving, at, other, {other.position.x, other.position.y}))
        return {RegionHit{other.key.node, other.owner}, start, false};
    }
  }
  return {std::nullopt, target, false};
}

}  // namespace qarto::simulation
