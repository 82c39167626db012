#include "qarto/simulation/damage.hpp"

#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"

namespace qarto::simulation {

bool damage_mask_matches_node(const qartore::scene::Scene& scene, std::string_view mask, qartore::core::NodeId id) {
  const qartore::scene::SceneNode* node = scene.node(id);
  if (!node) return false;
  const NodeTypeId& type = node->node_type();
  std::string_view word;
  if (type == snake_type()) word = "snake";
  else if (type == chick_type()) word = "chick";
  else if (type == chicken_type()) word = "chicken";
  else return false;
  return string_mask_matches(mask, word);
}

}  // namespace qarto::simulation
