/*
 * Builds the one command that adds the copy, without changing the scene itself. The checks run
 * from the snake to its world to the template's name, and each one unmet gives an empty command
 * list. A template that cannot be found, a failed position query or a failed serialization ends
 * the call with an error instead. After that the template's subtree is serialized and adjusted as
 * a detached copy, so the template node stays as it was.
 */
#include "qarto/simulation/mouth.hpp"

#include <cmath>
#include <string>

#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/tongue.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::wrapping_add;
using qartore::core::wrapping_sub;
using qartore::scene::SceneError;

qartore::scene::SceneResult<SceneCommands> effect_commands(const qartore::scene::Scene& scene, NodeId snake) {
  const qartore::scene::SceneNode* node = scene.node(snake);
  if (!node || node->node_type() != snake_type() || !actor_is_alive(*node)) return SceneCommands{};
  const auto world = world_for_node(scene, snake);
  if (!world) return SceneCommands{};
  const auto named = scene.node(*world)->get_attribute(attr_world_mouth_effect());
  const auto* name = named ? named->get_if<qartore::attributes::NodeName>() : nullptr;
  if (!name || name->text.empty()) return SceneCommands{};

  const auto template_id = scene.find_by_name(name->text);
  if (!template_id) {
    return std::unexpected(SceneError{SceneError::InvalidContent{"mouth effect template \"" + name->text + "\" is missing"}});
  }
  // Asked after the template lookup, so a missing template is reported even for a snake that has
  // no anchor.
  const auto anchor = snake_mouth_anchor(*node);
  if (!anchor) return SceneCommands{};
  const auto parent = scene.global_position(node->parent().value_or(snake));
  if (!parent) return std::unexpected(parent.error());
  const auto own = scene.global_position(snake);
  if (!own) return std::unexpected(own.error());
  // Floor, not truncation, keeps cells even across zero: -0.5 gives -1, where a plain cast would
  // give 0.
  const std::int32_t ax = qartore::core::saturating_cast<std::int32_t>(std::floor(anchor->x));
  const std::int32_t ay = qartore::core::saturating_cast<std::int32_t>(std::floor(anchor->y));

  auto copy = qartore::scene::serialize_subtree(scene, *template_id);
  if (!copy) return std::unexpected(copy.error());
  copy->set(qartore::scene::attr_node_name(), AttributeValue::string(""));
  // The anchor counts from the snake's parent but the copy hangs under the snake, so the snake's
  // own position is taken off: parent x 10, anchor 7 and snake at 15 give a local x of 2.
  copy->set(qartore::scene::attr_local_position(),
            AttributeValue(qartore::core::Vec3i{wrapping_sub(wrapping_add(parent->x, ax), own->x),
                                                 wrapping_sub(wrapping_add(parent->y, ay), own->y),
                                                 wrapping_sub(parent->z, own->z)}));
  // Only a type that draws a render boundary holds the flag; setting it on
  // another would refuse the whole copy.
  if (copy->stored_attribute(qartore::scene::attr_render_boundary())) {
    copy->set(qartore::scene::attr_render_boundary(), AttributeValue(false));
  }
  SceneCommands out;
  out.push_back(qartore::scene::SceneCommand::AddSerializedChild{snake, std::move(*copy)});
  return out;
}

}  // namespace qarto::simulation
