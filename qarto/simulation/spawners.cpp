#include "qarto/simulation/spawners.hpp"

#include <map>
#include <optional>
#include <string>

#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneNode;

namespace {

// The living nodes among `ids` by the spawner text in their "spawn.source".
std::map<std::string, std::uint32_t, std::less<>> living_by_source(const qartore::scene::Scene& scene,
                                                                    std::span<const NodeId> ids) {
  std::map<std::string, std::uint32_t, std::less<>> counts;
  for (const NodeId id : ids) {
    const SceneNode* node = scene.node(id);
    if (!node || node->attr_str(attr_actor_state(), "alive") != "alive") continue;
    const AttributeValue* source = node->stored_attribute(attr_spawn_source());
    const std::string* text = source ? source->get_if<std::string>() : nullptr;
    if (text) ++counts[*text];
  }
  return counts;
}

float spawn_period(const SceneNode& spawner, SimpleRng& rng) {
  return attr_range_f32(spawner, attr_spawner_min_period(), attr_spawner_max_period(), 3.0f, rng);
}

}  // namespace

SceneCommands spawner_commands(const qartore::scene::Scene& scene, std::span<const NodeId> ids, float dt,
                               SimpleRng& rng) {
  std::optional<std::map<std::string, std::uint32_t, std::less<>>> by_source;
  SceneCommands out;
  for (const NodeId id : ids) {
    const SceneNode* node = scene.node(id);
    if (!node || node->node_type() != spawner_type() || !node->attr_bool(attr_spawner_enabled(), true) ||
        node->attr_string_list(attr_spawner_candidates()).empty()) {
      continue;
    }
    const std::int32_t limit = node->attr_int(attr_spawner_max_active(), 0);
    if (limit > 0) {
      std::uint32_t population = 0;
      if (!node->attr_str(attr_spawner_population_kind(), "").empty()) {
        population = active_spawn_count(scene, id);
      } else {
        if (!by_source) by_source = living_by_source(scene, ids);
        const auto it = by_source->find(std::to_string(id.value));
        population = it == by_source->end() ? 0 : it->second;
      }
      if (population >= static_cast<std::uint32_t>(limit)) {
        if (!(node->attr_float(attr_spawner_countdown(), 0.0f) > 0.0f)) {
          out.push_back(set_attribute(id, attr_spawner_countdown(), AttributeValue(spawn_period(*node, rng))));
        }
        continue;
      }
    }
    if (auto countdown = tick_countdown(*node, id, attr_spawner_countdown(), dt)) {
      out.push_back(std::move(*countdown));
      continue;
    }
    out.push_back(set_attribute(id, attr_spawner_countdown(), AttributeValue(spawn_period(*node, rng))));
    out.push_back(emit_game(id, scene::game_event::SpawnRequest{}));
  }
  return out;
}

}  // namespace qarto::simulation
