// The small readers every world system shares: a node's world, the world's
// bounds and speed cap, a body's simulation position and cell, countdown
// timers and random ranges read from attributes, and the splash size rule.
// A missing node or attribute, or a value of another kind, reads as the
// stated fallback; nothing here fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qarto/simulation/rng.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// Every descendant of the node (not itself), ascending by id.
std::vector<qartore::core::NodeId> world_nodes(const qartore::scene::Scene& scene, qartore::core::NodeId node);
// The nearest `world.node` among the node and its ancestors.
std::optional<qartore::core::NodeId> world_for_node(const qartore::scene::Scene& scene, qartore::core::NodeId node);
// That world's effective bounds, in its own space (not moved into the scene's).
std::optional<qartore::core::Box3i> world_bounds_for_node(const qartore::scene::Scene& scene,
                                                          qartore::core::NodeId node);
// `world.snake_speed_cap` (Int or Float), at least 0 (NaN 0); 0 when absent.
float world_snake_speed_cap(const qartore::scene::Scene& scene, qartore::core::NodeId world);

// Origin <= coordinate < origin + size on x and y.
bool cell_in_box(const qartore::core::Box3i& box, qartore::core::Vec2i cell);

// `sim.position` when it holds a Vec3f.
std::optional<qartore::core::Vec3f> sim_position(const qartore::scene::SceneNode& node);
// `sim.position` rounded half away from zero (NaN 0, saturating), else the
// local position.
qartore::core::Vec2i sim_cell(const qartore::scene::SceneNode& node);

// A node's own String value of `id`, read in place; null when it has none.
inline const std::string* stored_text(const qartore::scene::SceneNode& node,
                                      const qartore::attributes::AttributeId& id) {
  const qartore::attributes::AttributeValue* value = node.stored_attribute(id);
  return value ? value->get_if<std::string>() : nullptr;
}
qartore::core::Vec3i sim_point(const qartore::scene::SceneNode& node);

// The attribute (Int converted, else 0) less max(dt, 0), written back as a
// Float while it stays above 0; none once the timer has run out.
std::optional<qartore::scene::SceneCommand> tick_countdown(const qartore::scene::SceneNode& node,
                                                           qartore::core::NodeId id,
                                                           const qartore::attributes::AttributeId& attribute,
                                                           float dt);
// A random float between the two attributes: low = the minimum (default
// `default_min`) raised to 0, high = the maximum (default low) raised to low.
// A span within 1.1920929e-7 gives low without drawing.
float attr_range_f32(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& min_id,
                     const qartore::attributes::AttributeId& max_id, float default_min, SimpleRng& rng);

// A splash of that width: with b = max(width, 1), 6b, 4b, 12b + 2, 5b + 1.
std::array<std::int32_t, 4> splash_geometry(std::int32_t width);

// A List of Vec2i items, in order (the form of `snake.trail`).
qartore::attributes::AttributeValue vec2i_list(std::span<const qartore::core::Vec2i> cells);

}  // namespace qarto::simulation
