// World unlocks: the switches the player has broken open stay open on every
// later visit and in every later game.
#include <algorithm>

#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

qartore::scene::SceneResult<void> GameSession::apply_world_unlocks(std::vector<std::string> names) {
  if (mode != "adventure") return {};
  const SceneStamp before = scene_stamp(scene);
  if (names == unlocks && unlock_stamp == before) return {};

  std::vector<qartore::scene::SceneCommand> commands;
  if (world_node) {
    std::vector<NodeId> below = scene.descendants(*world_node);
    std::ranges::sort(below);
    for (const NodeId id : below) {
      const qartore::scene::SceneNode* node = scene.node(id);
      if (node == nullptr) qartore::core::fatal("world unlocks: listed node is missing");
      const std::string_view key = node->attr_str(simulation::attr_contact_break_unlock(), "");
      if (key.empty() || std::ranges::find(names, key) == names.end()) continue;
      const auto* broken = node->stored_attribute(simulation::attr_contact_broken());
      if (broken != nullptr && qartore::attributes::bool_or(broken, false)) continue;
      commands.push_back(qartore::scene::SceneCommand::SetAttribute{id, simulation::attr_contact_broken(),
                                                                    qartore::attributes::AttributeValue(true)});
    }
  }
  if (!commands.empty()) {
    if (auto applied = apply_rule_commands(scene, nullptr, std::move(commands)); !applied) return applied;
    // Animations bound to the switches (an opening gate) follow at once.
    if (auto applied = apply_rule_commands(scene, nullptr, simulation::animator_input_commands(scene, *world_node));
        !applied) {
      return applied;
    }
  }
  // Recorded only once applied, so a failed application is tried again at the next advance.
  unlocks = std::move(names);
  unlock_stamp = scene_stamp(scene);
  return {};
}

}  // namespace qarto::game::session
