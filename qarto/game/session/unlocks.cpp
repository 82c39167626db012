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
  // A switch names one unlock, never the empty one: without a name to look
  // for, the walk over the world (at every step that changed the scene) finds nothing.
  const bool any_name = std::ranges::any_of(names, [](const std::string& name) { return !name.empty(); });
  if (world_node && any_name) {
    UnlockWatch& watch = unlock_watch;
    if (watch.scene != scene.identity() || watch.structure != scene.structure_revision() ||
        watch.world != world_node) {
      watch.nodes = scene.descendants(*world_node);
      std::ranges::sort(watch.nodes);
      watch.versions.assign(watch.nodes.size(), UINT64_MAX);
      watch.scene = scene.identity();
      watch.structure = scene.structure_revision();
      watch.world = world_node;
    } else if (names != unlocks) {
      watch.versions.assign(watch.nodes.size(), UINT64_MAX);
    }
    for (std::size_t i = 0; i < watch.nodes.size(); ++i) {
      const NodeId id = watch.nodes[i];
      const qartore::scene::SceneNode* node = scene.node(id);
      if (node == nullptr) qartore::core::fatal("world unlocks: listed node is missing");
      if (node->version() == watch.versions[i]) continue;
      // Dated only when there is nothing to break: a switch whose breaking
      // fails to apply is looked at again.
      watch.versions[i] = node->version();
      const std::string_view key = node->attr_str(simulation::attr_contact_break_unlock(), "");
      if (key.empty() || std::ranges::find(names, key) == names.end()) continue;
      const auto* broken = node->stored_attribute(simulation::attr_contact_broken());
      if (broken != nullptr && qartore::attributes::bool_or(broken, false)) continue;
      watch.versions[i] = UINT64_MAX;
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
