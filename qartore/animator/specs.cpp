/*
 * Spells out the text of each animator and actor id once and builds the specifications on top of
 * it. The id functions return a fresh value per call, so there is no shared object whose
 * initialisation order could matter. The attribute table calls those same functions, which keeps a
 * specification and code that looks up its attribute on one spelling. The choice lists hold the
 * words allowed for the text attributes that select a mode, and the table pairs each list with its
 * default.
 */
#include "qartore/animator/specs.hpp"

#include <array>
#include <string_view>

namespace qartore::animator {

using attributes::AttributeId;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using attributes::NodeTypeId;
namespace spec = attributes::spec;

namespace {

// The choice lists are namespace constants, so they last for the whole program and a specification
// that merely refers to one cannot outlive it. A default given in the table below has to be one of
// the words in its list.
constexpr std::array<std::string_view, 2> playback_choices{"time", "target"};
constexpr std::array<std::string_view, 3> kind_choices{"translate", "frames", "blink"};
constexpr std::array<std::string_view, 2> easing_choices{"linear", "ease_out"};
constexpr std::array<std::string_view, 2> loop_choices{"once", "loop"};
constexpr std::array<std::string_view, 2> anchor_choices{"start", "absolute"};

// Both ends of a translation share this shape, so they differ only in id and label. The label is a
// view: pass a literal, as the callers do, or other text that outlives the specification.
AttributeSpec position(AttributeId id, std::string_view label) {
  return AttributeSpec{std::move(id), label, KindIndex::Vec3i, AttributeValue(core::Vec3i{}),
                       EditorHint::of(EditorHint::Kind::Position), 0};
}

}  // namespace

NodeTypeId animator_node_type() { return NodeTypeId("animator.node"); }
NodeTypeId actor_node_type() { return NodeTypeId("actor.node"); }

// The text is the identity of an attribute. Values already stored under one spelling are not found
// under another, so changing a string here cuts existing scenes off from their data.
AttributeId attr_animator_enabled() { return AttributeId("animator.enabled"); }
AttributeId attr_animator_playback() { return AttributeId("animator.playback"); }
AttributeId attr_animator_target() { return AttributeId("animator.target"); }
AttributeId attr_animator_target_from() { return AttributeId("animator.target.from"); }
AttributeId attr_animator_target_previous() { return AttributeId("animator.target.previous"); }
AttributeId attr_animator_kind() { return AttributeId("animator.kind"); }
AttributeId attr_animator_animation() { return AttributeId("animator.animation"); }
AttributeId attr_animator_duration() { return AttributeId("animator.duration"); }
AttributeId attr_animator_reverse_duration() { return AttributeId("animator.reverse_duration"); }
AttributeId attr_animator_duty() { return AttributeId("animator.duty"); }
AttributeId attr_animator_delay() { return AttributeId("animator.delay"); }
AttributeId attr_animator_easing() { return AttributeId("animator.easing"); }
AttributeId attr_animator_loop() { return AttributeId("animator.loop"); }
AttributeId attr_animator_anchor() { return AttributeId("animator.anchor"); }
AttributeId attr_animator_started_at() { return AttributeId("animator.started_at"); }
AttributeId attr_animator_translate_from() { return AttributeId("animator.translate.from"); }
AttributeId attr_animator_translate_to() { return AttributeId("animator.translate.to"); }
AttributeId attr_animator_frames_count() { return AttributeId("animator.frames.count"); }
AttributeId attr_actor_animation() { return AttributeId("actor.animation"); }

// The defaults also serve as the values evaluation reads from a node lacking the attribute, so
// changing one alters existing animators that never set it. The start time defaults to -1 because
// 0 is a real start time, the one previews use.
std::vector<AttributeSpec> animator_node_attributes() {
  // The three entries wrapped in running_state are those evaluation writes for itself; a new one
  // of that sort needs the wrapper too, or it counts as an ordinary attribute.
  return {
      spec::bool_attr(attr_animator_enabled(), "enabled", true),
      spec::string_choice_attr(attr_animator_playback(), "playback", "time", playback_choices),
      spec::float_attr(attr_animator_target(), "target progress", 0.0f),
      spec::running_state(spec::float_attr(attr_animator_target_from(), "target origin", 0.0f)),
      spec::running_state(spec::float_attr(attr_animator_target_previous(), "previous target", 0.0f)),
      spec::string_choice_attr(attr_animator_kind(), "kind", "translate", kind_choices),
      spec::string_attr(attr_animator_animation(), "animation", ""),
      spec::float_attr(attr_animator_duration(), "duration", 1.0f),
      spec::float_attr(attr_animator_reverse_duration(), "reverse duration", 0.0f),
      spec::float_attr(attr_animator_duty(), "duty", 0.5f),
      spec::float_attr(attr_animator_delay(), "delay", 0.0f),
      spec::string_choice_attr(attr_animator_easing(), "easing", "linear", easing_choices),
      spec::string_choice_attr(attr_animator_loop(), "loop", "once", loop_choices),
      spec::string_choice_attr(attr_animator_anchor(), "anchor", "start", anchor_choices),
      spec::running_state(spec::float_attr(attr_animator_started_at(), "started at", -1.0f)),
      position(attr_animator_translate_from(), "translate from"),
      position(attr_animator_translate_to(), "translate to"),
      spec::int_attr(attr_animator_frames_count(), "frame count", 0),
  };
}

// Shares its label with the animator's own tag attribute, but the ids differ: this one sits on the
// actor and names what plays, the other sits on the animator.
AttributeSpec actor_animation_attribute() { return spec::string_attr(attr_actor_animation(), "animation", ""); }

}  // namespace qartore::animator
