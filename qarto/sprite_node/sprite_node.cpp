#include "qarto/sprite_node/sprite_node.hpp"

#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::sprite_node {

namespace scene = qartore::scene;

qartore::attributes::AttributeSpec render_boundary_attribute() {
  return qartore::attributes::spec::bool_attr(scene::attr_render_boundary(), "render boundary", false);
}

scene::SceneResult<void> extend_game_sprite_attributes(scene::TypeRegistry& registry) {
  return registry.extend_attributes(qartore::sprite_node::sprite_node_type(), {render_boundary_attribute()});
}

scene::SceneResult<void> register_sprite_types(scene::TypeRegistry& registry) {
  if (auto registered = qartore::sprite_node::register_sprite_types(registry); !registered) return registered;
  return extend_game_sprite_attributes(registry);
}

}  // namespace qarto::sprite_node
