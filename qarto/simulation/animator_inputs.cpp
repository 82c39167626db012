/*
 * Turns the state of a world's contacts and snakes into 0 or 1 targets for its animators, and
 * registers the node types that carry the attributes involved. A step first decides whether the
 * bindings still stand, by the key and the animators' change counters; if not, it rereads the
 * declared inputs and resolves sensor names to nodes again. Each binding is then evaluated, or
 * answered from its cached result, and a command is made where the stored target differs. The
 * scene is only read here: the caller has to apply the commands.
 */
#include "qarto/simulation/animator_inputs.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::animator::actor_node_type;
using qartore::animator::animator_node_type;
using qartore::animator::attr_animator_target;
using qartore::attributes::bool_or;
using qartore::attributes::float_or;
using qartore::attributes::int_or;
using qartore::attributes::NodeName;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;
using qartore::scene::TypeRegistry;
namespace spec = qartore::attributes::spec;

namespace {

constexpr std::array<std::string_view, 2> input_choices{"contact", "player-width"};
constexpr std::array<std::string_view, 3> contact_state_choices{"occupied-or-broken", "occupied", "broken"};
// Shared by the reading fallback and the registered default, so the two cannot drift apart.
constexpr std::string_view default_contact_state = "occupied-or-broken";

// An animator node's input as it stands in the scene, without copying its
// texts: compared with the bindings on every step, copied only on a rebuild.
struct SourceView {
  NodeId animator;
  bool player_width = false;
  std::int32_t minimum = 1;
  // Borrowed from the node's stored attribute, so a view must not outlive a change to the scene.
  // The views made in commands() are gone when it returns; what a binding keeps is copied by
  // source().
  std::string_view sensor;
  std::string_view contact_state;

  // Compares just the fields that count for the kind of input: a changed minimum width on a
  // contact animator is no difference. The std::get below cannot fail, since the variant has two
  // alternatives and PlayerWidth was ruled out.
  bool matches(const AnimatorInputBinding& binding) const {
    if (binding.animator != animator) return false;
    if (const auto* width = std::get_if<InputSource::PlayerWidth>(&binding.source.value)) {
      return player_width && width->minimum == minimum;
    }
    const auto& sensor_state = std::get<InputSource::SensorState>(binding.source.value);
    return !player_width && sensor_state.sensor == sensor && sensor_state.contact_state == contact_state;
  }

  InputSource source() const {
    if (player_width) return {InputSource::PlayerWidth{minimum}};
    return {InputSource::SensorState{std::string(sensor), std::string(contact_state)}};
  }
};

// The input an animator declares; none for a contact input without a sensor name.
std::optional<SourceView> read_source(const SceneNode& node) {
  SourceView view;
  view.animator = node.id();
  if (node.attr_str(attr_animator_input(), "contact") == "player-width") {
    view.player_width = true;
    // A missing width counts as 2, and a stored 0 or -3 is raised to 1.
    view.minimum = std::max(int_or(node.stored_attribute(attr_animator_minimum_width()), 2), 1);
    return view;
  }
  const qartore::attributes::AttributeValue* sensor = node.stored_attribute(attr_animator_sensor());
  // The sensor must be stored as a NodeName; a value of another type counts as no sensor. Such an
  // animator gets no binding, so its target is left alone instead of being set to 0.
  const NodeName* name = sensor ? sensor->get_if<NodeName>() : nullptr;
  if (!name || name->text.empty()) return std::nullopt;
  view.sensor = name->text;
  view.contact_state = node.attr_str(attr_animator_contact_state(), default_contact_state);
  return view;
}

std::vector<NodeId> world_animators(const Scene& scene, NodeId world) {
  std::vector<NodeId> animators = scene.nodes_of_type(animator_node_type());
  std::erase_if(animators, [&](NodeId id) { return !scene.is_descendant_of(id, world); });
  return animators;
}

// A node without a name reads as "", which would equal an empty sensor name; read_source has
// already turned those away.
bool named(const Scene& scene, NodeId id, std::string_view name) {
  const SceneNode* node = scene.node(id);
  return node && node->attr_str(qartore::scene::attr_node_name(), "") == name;
}

// The node named `sensor` in the nearest scope around the animator: each
// ancestor from the parent up, itself first and then its descendants, up to
// and including the world node.
std::optional<NodeId> find_sensor(const Scene& scene, NodeId animator, NodeId world, std::string_view sensor) {
  // The nearest scope wins, so two rooms that each hold a button and a sensor named "plate" stay
  // independent: each button finds the plate of its own room before the walk reaches their common
  // parent.
  const SceneNode* node = scene.node(animator);
  std::optional<NodeId> scope = node ? node->parent() : std::nullopt;
  // The step limit ends the walk even if the parent links never reach the world node.
  for (std::size_t walked = 0; scope && walked < qartore::scene::max_parent_walk; ++walked) {
    const SceneNode* ancestor = scene.node(*scope);
    if (!ancestor) return std::nullopt;
    if (named(scene, *scope, sensor)) return scope;
    for (const NodeId id : scene.descendants(*scope)) {
      if (named(scene, id, sensor)) return id;
    }
    // Tested after the search, so the world node and its descendants are still looked through
    // before the walk gives up.
    if (*scope == world) return std::nullopt;
    scope = ancestor->parent();
  }
  return std::nullopt;
}

// For a width input this takes the world's snakes unfiltered. Whether one is a living player of
// enough width can change without a rebuild, so qualifies() decides that later.
std::vector<NodeId> sensor_nodes(const Scene& scene, NodeId world, const SourceView& source) {
  std::vector<NodeId> sensors;
  if (source.player_width) {
    for (const NodeId id : scene.nodes_of_type(snake_type())) {
      if (scene.is_descendant_of(id, world)) sensors.push_back(id);
    }
    return sensors;
  }
  const auto found = find_sensor(scene, source.animator, world, source.sensor);
  // An unresolved name leaves an empty list. The binding still exists and evaluates to false,
  // which drives the target to 0.
  if (!found) return sensors;
  sensors.push_back(*found);
  // The nodes below the sensor count too, so a contact on a part of it is enough.
  const std::vector<NodeId> below = scene.descendants(*found);
  sensors.insert(sensors.end(), below.begin(), below.end());
  return sensors;
}

bool stored_true(const SceneNode& node, const AttributeId& id) { return bool_or(node.stored_attribute(id), false); }

bool qualifies(const SceneNode& node, const InputSource& source) {
  // Read on every step for every sensor node: made once.
  static const AttributeId player = attr_actor_player(), state_id = attr_actor_state(),
                           enabled_id = attr_contact_enabled(), width_id = attr_snake_width(),
                           occupied_id = attr_contact_occupied(), broken_id = attr_contact_broken();
  if (const auto* width = std::get_if<InputSource::PlayerWidth>(&source.value)) {
    // Contact counts as enabled unless a stored false says otherwise; a missing flag does not
    // exclude the snake. Likewise a missing state reads as alive and a missing width as 1, which
    // fails a minimum of 2.
    const qartore::attributes::AttributeValue* enabled = node.stored_attribute(enabled_id);
    const bool* enabled_flag = enabled ? enabled->get_if<bool>() : nullptr;
    return stored_true(node, player) && node.attr_str(state_id, "alive") == "alive" &&
           !(enabled_flag && !*enabled_flag) && int_or(node.stored_attribute(width_id), 1) >= width->minimum;
  }
  const std::string_view state = std::get<InputSource::SensorState>(source.value).contact_state;
  if (state == "broken") return stored_true(node, broken_id);
  if (state == "occupied") return stored_true(node, occupied_id);
  // Reached by the default "occupied-or-broken" and by any unknown state text.
  return stored_true(node, occupied_id) || stored_true(node, broken_id);
}


std::vector<AttributeSpec> actor_extra_attributes() {
  std::vector<AttributeSpec> list{
      actor_scorer_attribute(),
      actor_scorer_kind_attribute(),
      actor_scorer_name_attribute(),
      spec::float_attr(attr_vehicle_cruise(), "vehicle cruise", 0.0f),
      spec::running_state(spec::float_attr(attr_vehicle_accumulator(), "vehicle accumulator", 0.0f)),
      spec::running_state(spec::float_attr(attr_vehicle_horn_cooldown(), "vehicle horn cooldown", 0.0f)),
      spec::float_attr(attr_vehicle_horn_speed(), "vehicle horn speed", 1.0f),
      spec::running_state(spec::int_attr(attr_vehicle_lane_target(), "vehicle lane target", 0)),
      spec::running_state(spec::float_attr(attr_vehicle_lane_accumulator(), "vehicle lane accumulator", 0.0f)),
  };
  // A local list, so its entries can be moved out; nothing reads it afterwards.
  std::vector<AttributeSpec> contacts = contact_attributes();
  list.insert(list.end(), std::make_move_iterator(contacts.begin()), std::make_move_iterator(contacts.end()));
  return list;
}

// These defaults repeat the fallbacks in read_source ("contact", 2, either state). Change both
// together, or an animator with nothing stored would behave differently from its declared
// defaults.
std::vector<AttributeSpec> input_attributes() {
  return {
      spec::string_choice_attr(attr_animator_input(), "input", "contact", input_choices),
      spec::int_attr(attr_animator_minimum_width(), "minimum player width", 2),
      spec::node_name_attr(attr_animator_sensor(), "contact input", ""),
      spec::string_choice_attr(attr_animator_contact_state(), "contact state", default_contact_state,
                               contact_state_choices),
  };
}

}  // namespace

std::vector<SceneCommand> AnimatorInputs::commands(const Scene& scene, NodeId world) {
  // A default key has valid = false, so the first call never equals it and builds the bindings.
  const Key key{true, scene.identity(), world, scene.lookup_version()};
  bool inputs_unchanged = key == key_;
  if (!inputs_unchanged) {
    animators_.clear();
    // The 0 is a placeholder; the reading loop below records the real counter.
    for (const NodeId id : world_animators(scene, world)) animators_.push_back({id, 0});
  } else {
    inputs_unchanged = std::ranges::all_of(animators_, [&](const Watched& watched) {
      const SceneNode* node = scene.node(watched.node);
      return node && node->version() == watched.version;
    });
  }
  if (!inputs_unchanged) {
    std::vector<SourceView> sources;
    sources.reserve(animators_.size());
    for (Watched& watched : animators_) {
      const SceneNode* node = scene.node(watched.node);
      if (!node) continue;
      // Recorded even when the animator has no usable input, so that it is not read again until
      // its counter moves.
      watched.version = node->version();
      if (auto source = read_source(*node)) sources.push_back(*source);
    }
    // A moved counter need not mean a changed input, so the texts are compared before anything is
    // resolved again. The key must match as well: after a structure change the same sensor name
    // may belong to another node.
    const bool same = key == key_ && std::ranges::equal(sources, bindings_, [](const SourceView& source,
                                                                              const AnimatorInputBinding& binding) {
                        return source.matches(binding);
                      });
    if (!same) {
      bindings_.clear();
      bindings_.reserve(sources.size());
      for (const SourceView& source : sources) {
        bindings_.push_back({sensor_nodes(scene, world, source), source.source(), source.animator});
      }
      // Evaluations are matched to bindings by index, so they are reset together; an old answer
      // must not be read for a new binding.
      evaluations_.assign(bindings_.size(), {});
      key_ = key;
      perf::count("sensors.binding_rebuilds", 1);
    }
  }

  static const AttributeId target_id = attr_animator_target();
  // A missing target reads as 0, so an inactive input writes nothing there. Until the caller
  // applies a command the stored target still differs, and the next call returns it again.
  std::vector<SceneCommand> out;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const AnimatorInputBinding& binding = bindings_[i];
    const SceneNode* animator = scene.node(binding.animator);
    if (!animator) continue;
    const float value = binding_active(scene, i) ? 1.0f : 0.0f;
    // A NaN target differs from both values, so it is always rewritten.
    if (float_or(animator->stored_attribute(target_id), 0.0f) != value) {
      out.push_back(SceneCommand::SetAttribute{binding.animator, target_id, qartore::attributes::AttributeValue(value)});
    }
  }
  return out;
}

bool AnimatorInputs::binding_active(const Scene& scene, std::size_t index) {
  const AnimatorInputBinding& binding = bindings_[index];
  Evaluation& evaluation = evaluations_[index];
  const auto version_of = [&](NodeId id) {
    const SceneNode* node = scene.node(id);
    // A missing node never matches a recorded counter, so its loss is seen.
    return node ? node->version() : UINT64_MAX;
  };
  // Counters are compared pair by pair in sensor order. With {4, 9} recorded, a second sensor now
  // at 10 forces a new evaluation.
  if (evaluation.valid &&
      std::ranges::equal(binding.sensors, evaluation.versions, {}, version_of, std::identity{})) {
    return evaluation.active;
  }
  // Sensor nodes are visited in order; missing ones are passed over.
  evaluation.active = std::ranges::any_of(binding.sensors, [&](NodeId id) {
    const SceneNode* node = scene.node(id);
    return node && qualifies(*node, binding.source);
  });
  evaluation.versions.clear();
  // Covers the sensors after the first hit too, though any_of stopped there. A missing one is
  // recorded as UINT64_MAX, so the answer stands while it stays missing.
  for (const NodeId id : binding.sensors) evaluation.versions.push_back(version_of(id));
  evaluation.valid = true;
  return evaluation.active;
}

// Each call resolves all sensor names anew, so repeated steps are cheaper with a kept
// AnimatorInputs.
std::vector<SceneCommand> animator_input_commands(const Scene& scene, NodeId world) {
  AnimatorInputs inputs;
  return inputs.commands(scene, world);
}

// The animator type is registered first because the last step extends it with the input
// attributes. An error returns at once, without taking back the types already added.
SceneResult<void> register_animator_types(TypeRegistry& registry) {
  auto animator = NodeTypeRegistration(animator_node_type(), "animator")
                      .with_attributes(qartore::animator::animator_node_attributes());
  if (auto added = registry.register_type(std::move(animator)); !added) return added;

  std::vector<AttributeSpec> actor_specs{qartore::animator::actor_animation_attribute()};
  std::vector<AttributeSpec> extras = actor_extra_attributes();
  actor_specs.insert(actor_specs.end(), std::make_move_iterator(extras.begin()), std::make_move_iterator(extras.end()));
  auto actor = NodeTypeRegistration(actor_node_type(), "actor").with_attributes(std::move(actor_specs));
  if (auto added = registry.register_type(std::move(actor)); !added) return added;

  return registry.extend_attributes(animator_node_type(), input_attributes());
}

AttributeId attr_animator_input() { return AttributeId("animator.input"); }
AttributeId attr_animator_minimum_width() { return AttributeId("animator.minimum_width"); }
AttributeId attr_animator_sensor() { return AttributeId("animator.sensor"); }
AttributeId attr_animator_contact_state() { return AttributeId("animator.contact_state"); }
AttributeId attr_actor_scorer() { return AttributeId("actor.scorer"); }
AttributeId attr_actor_scorer_kind() { return AttributeId("actor.scorer_kind"); }
AttributeId attr_actor_scorer_name() { return AttributeId("actor.scorer_name"); }

AttributeSpec actor_scorer_attribute() { return spec::bool_attr(attr_actor_scorer(), "scorer", false); }
AttributeSpec actor_scorer_kind_attribute() { return spec::string_attr(attr_actor_scorer_kind(), "scorer kind", "vehicle"); }
AttributeSpec actor_scorer_name_attribute() { return spec::string_attr(attr_actor_scorer_name(), "scorer name", ""); }

}  // namespace qarto::simulation
