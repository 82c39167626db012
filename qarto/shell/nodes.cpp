/*
 * Writes attributes into scene nodes found by name or id, and formats the score. The overload by
 * name resolves the id and hands over to the one by id, where a missing node ends the write
 * quietly.
 */
#include "qarto/shell/nodes.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "qartore/scene/node.hpp"

namespace qarto::shell {

void set_node_attr(qartore::scene::Scene& scene, std::string_view name, const qartore::attributes::AttributeId& id,
                   qartore::attributes::AttributeValue value) {
  if (const auto node = scene.find_by_name(name)) set_node_attr(scene, *node, id, std::move(value));
}

void set_node_attr(qartore::scene::Scene& scene, qartore::core::NodeId node,
                   const qartore::attributes::AttributeId& id, qartore::attributes::AttributeValue value) {
  // A refused value leaves the node as it was; an equal one changes nothing.
  if (auto* found = scene.node_mut(node)) (void)found->set_attribute(id, std::move(value));
}

void set_node_bounds(qartore::scene::Scene& scene, std::string_view name, std::int32_t width, std::int32_t height) {
  const auto node = scene.find_by_name(name);
  if (!node) return;
  // The whole box is read first because the attribute is written as one value; origin and depth
  // would otherwise be lost.
  qartore::core::Box3i bounds = scene.node(*node)->effective_bounds();
  bounds.size.width = width;
  bounds.size.height = height;
  bounds.size.depth = std::max(bounds.size.depth, 1);
  set_node_attr(scene, *node, qartore::scene::attr_bounds(), qartore::attributes::AttributeValue(bounds));
}

// Six digits are a minimum: 42 gives "SCORE 000042", while 1234567 keeps all seven.
std::string score_text(std::int32_t score) { return fmt::format("SCORE {:06}", std::max(score, 0)); }

}  // namespace qarto::shell
