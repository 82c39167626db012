// The vocabulary of the engine's animators: the `animator.node` and
// `actor.node` type ids, the ids of their attributes, and their attribute
// specifications. An animator is a child node that moves, re-frames or blinks
// its parent; an actor names the animation it plays, which tagged animators
// below it follow. The game registers both types with these specifications
// and its own additions.
#pragma once

#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"

namespace qartore::animator {

attributes::NodeTypeId animator_node_type();  // animator.node
attributes::NodeTypeId actor_node_type();     // actor.node

attributes::AttributeId attr_animator_enabled();
attributes::AttributeId attr_animator_playback();
attributes::AttributeId attr_animator_target();
attributes::AttributeId attr_animator_target_from();
attributes::AttributeId attr_animator_target_previous();
attributes::AttributeId attr_animator_kind();
attributes::AttributeId attr_animator_animation();
attributes::AttributeId attr_animator_duration();
attributes::AttributeId attr_animator_reverse_duration();
attributes::AttributeId attr_animator_duty();
attributes::AttributeId attr_animator_delay();
attributes::AttributeId attr_animator_easing();
attributes::AttributeId attr_animator_loop();
attributes::AttributeId attr_animator_anchor();
attributes::AttributeId attr_animator_started_at();
attributes::AttributeId attr_animator_translate_from();
attributes::AttributeId attr_animator_translate_to();
attributes::AttributeId attr_animator_frames_count();
attributes::AttributeId attr_actor_animation();

// The 18 attributes of `animator.node` in declaration order. The evaluation's
// own state (`animator.target.from`, `animator.target.previous`,
// `animator.started_at`) is running state and never saved.
std::vector<attributes::AttributeSpec> animator_node_attributes();
// `actor.animation`: the animation an actor plays; a String, empty by default.
attributes::AttributeSpec actor_animation_attribute();

}  // namespace qartore::animator
