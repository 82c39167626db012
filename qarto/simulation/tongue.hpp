// Snake tongues and the mouth anchor. A narrow snake's flicking tongue is an
// ordinary sprite node, a child of the snake named "tongue", kept in the cell
// in front of the head while the tongue cycle says it is out; a wide snake's
// tongue is part of its body drawing. `sync_snake_tongues` is the one world
// rule that changes the scene directly: the world runtime calls it once after
// the fixed steps of an advance. Tongue nodes are never removed: a hidden
// tongue is a tongue sprite with an empty path.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::simulation {

// The sprite folder of a tongue that shows.
inline constexpr std::string_view tongue_sprite_path = "sprites/effects/tongue/idle";

// The planned state of one snake's tongue sprite.
struct TongueUpdate {
  std::string_view sprite_path;  // `tongue_sprite_path`, or empty when hidden
  qartore::core::NodeId snake;
  qartore::core::Vec3i local_position;  // relative to the snake's origin, z 0
  qartore::core::Direction2 heading = qartore::core::Direction2::Right;
  friend bool operator==(const TongueUpdate&, const TongueUpdate&) = default;
};

// For every snake below `world` with a trail, in the scene's order: finds its
// first `sprite.node` child named "tongue" (adding one when there is none)
// and sets its direction, position and path. Snakes with an empty trail keep
// their tongue as it was. Fails with the missing-node-type error when a
// tongue must be made and the registry lacks `sprite.node`, or with the
// scene's error; updates already applied stay.
qartore::scene::SceneResult<void> sync_snake_tongues(qartore::scene::Scene& scene,
                                                     const qartore::scene::TypeRegistry& registry,
                                                     qartore::core::NodeId world);

// The point in front of the snake's mouth in its parent's columns and rows:
// the cell ahead of a narrow snake's head, the mouth of a wide snake's body
// drawing; none for an empty trail.
std::optional<qartore::core::Vec2f> snake_mouth_anchor(const qartore::scene::SceneNode& node);

}  // namespace qarto::simulation
