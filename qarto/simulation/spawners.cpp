#include "qarto/simulation/spawners.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/simulation/attribute_slot.hpp"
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

// Read from every spawner at every step: each slot remembers where its id
// sits in nodes of one type, instead of searching the map every time.
struct SpawnerSlots {
  AttributeSlot state{attr_actor_state()};
  AttributeSlot candidates{attr_spawner_candidates()};
  AttributeSlot enabled{attr_spawner_enabled()};
  AttributeSlot max_active{attr_spawner_max_active()};
  AttributeSlot population_kind{attr_spawner_population_kind()};
  AttributeSlot countdown{attr_spawner_countdown()};
};

const SpawnerSlots& slots() {
  thread_local const SpawnerSlots kept;
  return kept;
}

// The "spawn.source" texts of the living nodes among `ids`, sorted, read in
// place (the scene does not change while they are counted): a spawner's
// living nodes are the run of its id's text.
std::vector<std::string_view> living_sources(const qartore::scene::Scene& scene, std::span<const NodeId> ids) {
  std::vector<std::string_view> sources;
  sources.reserve(ids.size());
  for (const NodeId id : ids) {
    // Most nodes name no source: that is looked at first.
    const SceneNode* node = scene.node(id);
    const std::string* text = node ? stored_text(*node, attr_spawn_source()) : nullptr;
    if (text && slots().state.read_str(*node, "alive") == "alive") sources.push_back(*text);
  }
  std::ranges::sort(sources);
  return sources;
}

// `attr_string_list` of the candidates is not empty: some String item is
// listed. Read in place; the list of copies was most of a spawner's cost.
bool lists_candidates(const SceneNode& node) {
  const AttributeValue* value = slots().candidates.find(node);
  const auto* list = value ? value->get_if<qartore::attributes::AttributeList>() : nullptr;
  return list && list->kind == qartore::attributes::AttributeKind(qartore::attributes::KindIndex::String) &&
         std::ranges::any_of(list->items, [](const AttributeValue& item) { return item.get_if<std::string>(); });
}

float spawn_period(const SceneNode& spawner, SimpleRng& rng) {
  return attr_range_f32(spawner, attr_spawner_min_period(), attr_spawner_max_period(), 3.0f, rng);
}

}  // namespace

SceneCommands spawner_commands(const qartore::scene::Scene& scene, std::span<const NodeId> ids, float dt,
                               SimpleRng& rng) {
  return spawner_commands(scene, ids, ids, dt, rng);
}

SceneCommands spawner_commands(const qartore::scene::Scene& scene, std::span<const NodeId> spawners,
                               std::span<const NodeId> source_ids, float dt, SimpleRng& rng) {
  std::optional<std::vector<std::string_view>> sources;
  // Counts by kind depend only on the spawner's world and the kind, and the
  // scene does not change while they are counted: spawners alike count once.
  struct KindCount {
    std::optional<NodeId> world;
    std::string_view kind;
    std::uint32_t count = 0;
  };
  std::vector<KindCount> kind_counts;
  SceneCommands out;
  for (const NodeId id : spawners) {
    const SceneNode* node = scene.node(id);
    if (!node || node->node_type() != spawner_type() || !slots().enabled.read_bool(*node, true) ||
        !lists_candidates(*node)) {
      continue;
    }
    const std::int32_t limit = slots().max_active.read_int(*node, 0);
    if (limit > 0) {
      std::uint32_t population = 0;
      if (const std::string_view kind = slots().population_kind.read_str(*node, ""); !kind.empty()) {
        const std::optional<NodeId> world = world_for_node(scene, id);
        auto counted =
            std::ranges::find_if(kind_counts, [&](const KindCount& c) { return c.world == world && c.kind == kind; });
        if (counted == kind_counts.end()) {
          counted = kind_counts.insert(kind_counts.end(), {world, kind, active_spawn_count(scene, id)});
        }
        population = counted->count;
      } else {
        if (!sources) sources = living_sources(scene, source_ids);
        const std::string key = std::to_string(id.value);
        population = static_cast<std::uint32_t>(std::ranges::equal_range(*sources, std::string_view(key)).size());
      }
      if (population >= static_cast<std::uint32_t>(limit)) {
        if (!(slots().countdown.read_float(*node, 0.0f) > 0.0f)) {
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
