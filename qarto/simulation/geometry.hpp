// The lattice on which snakes, chicks and effects sit (cells two columns wide
// and one row high; a column's lattice column is the column shifted right by
// one), and `resolve_axis`, the one-axis move test of a body that moves by
// velocity.
#pragma once

#include <cstdint>
#include <optional>

#include "qarto/simulation/index.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/rect.hpp"

namespace qarto::simulation {

namespace geometry {

// Arithmetic shift: -1 and -2 map to -1.
constexpr std::int32_t snake_lattice_point(std::int32_t x) { return x >> 1; }
// The even column at or left of x.
constexpr std::int32_t snake_snap_point(std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) & ~std::uint32_t{1});
}
// The direction of one lattice step from one cell to the next; none for
// anything else (a diagonal, a gap, the same lattice cell).
std::optional<qartore::core::Direction2> snake_direction(std::int32_t from_x, std::int32_t from_y,
                                                         std::int32_t to_x, std::int32_t to_y);

}  // namespace geometry

// The answer of one axis of a body's move.
struct AxisResult {
  std::optional<RegionHit> hit;  // the region that refused the axis
  Vec3f position;                // where the body stands after the axis
  bool edge = false;             // the world's edge stopped it
  friend bool operator==(const AxisResult&, const AxisResult&) = default;
};

// Moves the body by `delta` unless the world's edge or a blocking region of
// another owner stops it. Lightning passes through everything and stops only
// when it would leave the world wholly below its bottom edge.
AxisResult resolve_axis(const WorldIndex& index, std::optional<qartore::core::Box3i> world,
                        const BodySnapshot& body, Vec3f delta);

}  // namespace qarto::simulation
