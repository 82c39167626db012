/*
 * Builds the list of attributes the game adds to the engine's sprite node and hands it to a type
 * registry. `register_sprite_types` registers the engine's type and then extends it;
 * `extend_game_sprite_attributes` does only the second step.
 */
#include "qarto/sprite_node/sprite_node.hpp"

#include <iterator>

#include "qarto/simulation/attribute_lists.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::sprite_node {

namespace scene = qartore::scene;
using qartore::attributes::AttributeSpec;

AttributeSpec render_boundary_attribute() {
  return qartore::attributes::spec::bool_attr(scene::attr_render_boundary(), "render boundary", false);
}

std::vector<AttributeSpec> game_sprite_attributes() {
  std::vector<AttributeSpec> list = simulation::contact_attributes();
  list.push_back(render_boundary_attribute());
  std::vector<AttributeSpec> life = simulation::lifecycle_attributes();
  // Moves the specifications out of `life`, a local list that is not read again.
  list.insert(list.end(), std::make_move_iterator(life.begin()), std::make_move_iterator(life.end()));
  return list;
}

scene::SceneResult<void> extend_game_sprite_attributes(scene::TypeRegistry& registry) {
  return registry.extend_attributes(qartore::sprite_node::sprite_node_type(), game_sprite_attributes());
}

scene::SceneResult<void> register_sprite_types(scene::TypeRegistry& registry) {
  // The type must be registered before it can be extended, so a failure returns here and nothing
  // is appended.
  if (auto registered = qartore::sprite_node::register_sprite_types(registry); !registered) return registered;
  return extend_game_sprite_attributes(registry);
}

}  // namespace qarto::sprite_node
