// Animator inputs: animator nodes inside a world that follow world state.
// An animator listens either to a named contact node (occupied, broken, or
// either) or to whether a human player's snake is at least a given width;
// once per fixed step each bound animator's `animator.target` is set to 1
// while its input holds and to 0 otherwise, so a target-playback animator
// plays toward it (buttons, hedges that animate once broken, doors).
//
// Sensor names are resolved to nodes only when the bindings are rebuilt: when
// the scene, the world node, the scene's lookup version or an animator's input
// changes ("sensors.binding_rebuilds" counts them). A steady world compares a
// change counter per animator and sensor node and produces no commands.
//
// Also the registration of `animator.node` and `actor.node` with the game's
// attributes: the input attributes, the actor scorer and vehicle state, and
// the contact list.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::simulation {

using qartore::core::NodeId;

// What an animator node listens to.
struct InputSource {
  // The contact node named `sensor`, nearest to the animator, and its state:
  // "occupied", "broken", or anything else for either.
  struct SensorState {
    std::string sensor;
    std::string contact_state;
    friend bool operator==(const SensorState&, const SensorState&) = default;
  };
  // A living human player's snake in the world at least `minimum` wide (>= 1).
  struct PlayerWidth {
    std::int32_t minimum = 1;
    friend bool operator==(const PlayerWidth&, const PlayerWidth&) = default;
  };

  std::variant<SensorState, PlayerWidth> value;
  friend bool operator==(const InputSource&, const InputSource&) = default;
};

struct AnimatorInputBinding {
  // Resolved when the binding is built: the sensor node and its descendants,
  // or the world's snakes.
  std::vector<NodeId> sensors;
  InputSource source;
  NodeId animator;
  friend bool operator==(const AnimatorInputBinding&, const AnimatorInputBinding&) = default;
};

// One per world runtime; keeps the bindings between steps.
class AnimatorInputs {
 public:
  // The `animator.target` changes of the world's bound animators, rebuilding
  // the bindings first when needed.
  std::vector<qartore::scene::SceneCommand> commands(const qartore::scene::Scene& scene, NodeId world);
  const std::vector<AnimatorInputBinding>& bindings() const { return bindings_; }

 private:
  struct Key {
    bool valid = false;
    qartore::core::ContentVersion scene;
    NodeId world;
    std::uint64_t lookup_version = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  // An animator node inside the world, with its own change counter when its
  // input was last read.
  struct Watched {
    NodeId node;
    std::uint64_t version = 0;
  };

  // A binding's last answer, with the change counters of its sensor nodes then:
  // while none of them changes, the answer stands without reading a flag.
  struct Evaluation {
    std::vector<std::uint64_t> versions;
    bool valid = false;
    bool active = false;
  };

  bool binding_active(const qartore::scene::Scene& scene, std::size_t index);

  Key key_;
  // The animator nodes inside the world under `key_`. Only structure changes
  // which they are, and an input can change only with its node's counter, so
  // a step that finds every counter as it was reads no input at all.
  std::vector<Watched> animators_;
  std::vector<AnimatorInputBinding> bindings_;
  std::vector<Evaluation> evaluations_;  // one per binding
};

// The same with fresh bindings, for a caller that has no `AnimatorInputs`.
std::vector<qartore::scene::SceneCommand> animator_input_commands(const qartore::scene::Scene& scene, NodeId world);

// Registers `animator.node` (the engine's animator attributes, then the four
// input attributes) and `actor.node` (`actor.animation`, the scorer and
// vehicle attributes, the contact list); the first registry error.
qartore::scene::SceneResult<void> register_animator_types(qartore::scene::TypeRegistry& registry);

qartore::attributes::AttributeId attr_animator_input();          // animator.input
qartore::attributes::AttributeId attr_animator_minimum_width();  // animator.minimum_width
qartore::attributes::AttributeId attr_animator_sensor();         // animator.sensor
qartore::attributes::AttributeId attr_animator_contact_state();  // animator.contact_state
qartore::attributes::AttributeId attr_actor_scorer();            // actor.scorer
qartore::attributes::AttributeId attr_actor_scorer_kind();       // actor.scorer_kind
qartore::attributes::AttributeId attr_actor_scorer_name();       // actor.scorer_name

// The scorer attributes mark an actor as one of the running game's scorers.
qartore::attributes::AttributeSpec actor_scorer_attribute();
qartore::attributes::AttributeSpec actor_scorer_kind_attribute();
qartore::attributes::AttributeSpec actor_scorer_name_attribute();

}  // namespace qarto::simulation
