#include "qarto/simulation/registration.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/area.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/events.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qartore/animator/specs.hpp"

namespace qarto::simulation {

using qartore::scene::EventHandler;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::RenderHook;
using qartore::scene::ShowsAttributeHook;
using qartore::scene::SceneResult;
using qartore::scene::TypeRegistry;

namespace {

struct WorldType {
  NodeTypeId (*id)();
  std::string_view label;
  std::vector<AttributeSpec> (*specs)();
  EventHandler event_handler;
  RenderHook render;
  // The picture depends on the render context's beat.
  bool beat;
  // What the picture reads; none: everything.
  ShowsAttributeHook shows = nullptr;
  // Which of the render context the picture reads, node by node; none:
  // the beat as `beat` says.
  qartore::scene::RenderContextSensitivityHook sensitivity = nullptr;
};

// A chick's or a chicken's picture reads the beat only while it is zapped
// (its bones flash at every other beat). Asked for at every beat, an
// unzapped one drew the same picture afresh, and the surface beneath it
// was composed again to the same cells ten times a second.
qartore::scene::RenderContextSensitivity zap_sensitivity(const qartore::scene::SceneNode& node) {
  qartore::scene::RenderContextSensitivity flags;
  flags.beat = is_zap_animated(node);
  return flags;
}

// The counters the world moves at every step would otherwise draw snakes,
// chickens and chicks again at every step, to the same picture. Each list
// names what its render hook reads: change the hook, change the list.
bool snake_shows(const AttributeId& id) { return id != attr_snake_step_accumulator() && id != attr_lifecycle_age(); }

// A spawner draws nothing; its countdown moves at every step.
bool spawner_shows(const AttributeId&) { return false; }

bool chick_shows(const AttributeId& id) {
  return id == attr_chick_stage() || id == qartore::animator::attr_actor_animation();
}

bool chicken_shows(const AttributeId& id) {
  return id == attr_actor_state() || id == attr_chicken_color() || id == qartore::animator::attr_actor_animation();
}

std::vector<AttributeSpec> splash_with_lifecycle() {
  std::vector<AttributeSpec> list = splash_attributes();
  std::vector<AttributeSpec> life = lifecycle_attributes();
  list.insert(list.end(), std::make_move_iterator(life.begin()), std::make_move_iterator(life.end()));
  return list;
}

const WorldType world_types[] = {
    {world_type, "world", world_attributes, nullptr, nullptr, false},
    {body_type, "simulation body", body_attributes, handle_body_event, render_body, false},
    {splash_type, "splash effect", splash_with_lifecycle, nullptr, render_splash, false},
    {lightning_type, "lightning", body_attributes, nullptr, render_lightning, false},
    {snake_type, "snake", snake_attributes, handle_snake_event, render_snake, true, snake_shows,
     snake_render_context_sensitivity},
    {food_type, "food", food_attributes, nullptr, render_body, false},
    {chick_type, "chick", chick_attributes, nullptr, render_chick, false, chick_shows, zap_sensitivity},
    {chicken_type, "chicken", chicken_attributes, nullptr, render_chicken, false, chicken_shows, zap_sensitivity},
    {spawner_type, "spawner", spawner_attributes, nullptr, nullptr, false, spawner_shows},
    {road_band_type, "road band", road_band_attributes, nullptr, nullptr, false},
    {area_type, "contact area", area_attributes, nullptr, render_area, false},
};

struct EatingDefaults {
  NodeTypeId (*id)();
  bool meal_pair;
  std::string_view kind;
  std::span<const std::string_view> diet;
  std::string_view size_rule;
};

constexpr std::array<std::string_view, 4> snake_diet{"food", "bird", "snake", "car"};
constexpr std::array<std::string_view, 3> chicken_diet{"snail", "worm", "corn"};

const EatingDefaults eating_types[] = {
    {snake_type, true, "snake", snake_diet, "larger"},
    {food_type, false, "food", {}, "minimum"},
    {chick_type, true, "chicken", {}, "at-least"},
    {chicken_type, true, "chicken", chicken_diet, "never"},
    {body_type, true, "none", {}, "never"},
    {qartore::animator::actor_node_type, true, "none", {}, "never"},
};

}  // namespace

SceneResult<void> register_simulation_types(TypeRegistry& registry) {
  for (const WorldType& type : world_types) {
    NodeTypeRegistration registration = NodeTypeRegistration(type.id(), type.label).with_attributes(type.specs());
    registration.event_handler = type.event_handler;
    registration.render = type.render;
    registration.default_sensitivity.beat = type.beat;
    registration.render_context_sensitivity = type.sensitivity;
    registration.shows_attribute = type.shows;
    if (auto added = registry.register_type(std::move(registration)); !added) return added;
  }
  if (auto animators = register_animator_types(registry); !animators) return animators;
  if (auto provenance = register_spawn_provenance(registry); !provenance) return provenance;
  return register_eating_attributes(registry);
}

SceneResult<void> register_spawn_provenance(TypeRegistry& registry) {
  const AttributeId source = attr_spawn_source();
  std::vector<NodeTypeId> lacking;
  for (const auto& [id, registration] : registry.types()) {
    const bool has = std::ranges::any_of(registration.specs, [&](const AttributeSpec& s) { return s.id == source; });
    if (!has) lacking.push_back(id);
  }
  for (const NodeTypeId& id : lacking) {
    if (auto extended = registry.extend_attributes(id, {spawn_source_attribute()}); !extended) return extended;
  }
  return {};
}

SceneResult<void> register_eating_attributes(TypeRegistry& registry) {
  for (const EatingDefaults& type : eating_types) {
    const NodeTypeId id = type.id();
    if (type.meal_pair) {
      if (auto extended = registry.extend_attributes(id, meal_attributes()); !extended) return extended;
    }
    auto eating = eating_attributes(type.kind, type.diet, type.size_rule);
    if (auto extended = registry.extend_attributes(id, std::move(eating)); !extended) return extended;
  }
  return {};
}

}  // namespace qarto::simulation
