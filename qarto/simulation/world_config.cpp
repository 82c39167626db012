#include "qarto/simulation/world_config.hpp"

#include <cmath>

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
  const WorldConfig defaults;
  return WorldConfig{
      at_least(node->attr_float(attr_world_fixed_step(), defaults.fixed_step), 0.001f),
      at_least(node->attr_float(attr_world_time_scale(), defaults.time_scale), 0.0f),
      at_least(node->attr_float(attr_world_max_catch_up(), defaults.max_catch_up), 0.001f),
  };
}

}  // namespace qarto::simulation
