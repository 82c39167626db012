/*
 * Reads a world node's timing attributes into a WorldConfig, putting each through at_least so that
 * callers get numbers within range even from bad data.
 */
#include "qarto/simulation/world_config.hpp"

#include <cmath>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

std::expected<WorldConfig, qartore::scene::RuntimeError> WorldConfig::read(const qartore::scene::Scene& scene,
                                                                          qartore::core::NodeId world) {
  const qartore::scene::SceneNode* node = scene.node(world);
  if (!node) {
    return std::unexpected(qartore::scene::RuntimeError{
        qartore::scene::RuntimeError::Scene{qartore::scene::SceneError::missing_node(world)}});
  }
  // Read at every advance and by the session's answers between them.
  thread_local const AttributeSlot fixed_step(attr_world_fixed_step()), time_scale(attr_world_time_scale()),
      max_catch_up(attr_world_max_catch_up());
  // The struct's own initialisers are the fallbacks, so a default is changed in the header alone.
  const WorldConfig defaults;
  // A stored fixed step of 0 comes back as 0.001, which keeps it usable as a divisor; a time scale
  // of -2 becomes 0.
  return WorldConfig{
      at_least(fixed_step.read_float(*node, defaults.fixed_step), 0.001f),
      at_least(time_scale.read_float(*node, defaults.time_scale), 0.0f),
      at_least(max_catch_up.read_float(*node, defaults.max_catch_up), 0.001f),
  };
}

}  // namespace qarto::simulation
