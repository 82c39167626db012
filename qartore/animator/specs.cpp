#include "qartore/animator/specs.hpp"

#include <array>
#include <string_view>

namespace qartore::animator {

using attributes::AttributeId;
using attributes::AttributeKind;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using attributes::NodeTypeId;

namespace {

constexpr std::array<std::string_view, 2> playback_choices{"time", "target"};
constexpr std::array<std::string_view, 3> kind_choices{"translate", "frames", "blink"};
constexpr std::array<std::string_view, 2> easing_choices{"linear", "ease_out"};
constexpr std::array<std::string_view, 2> loop_choices{"once", "loop"};
constexpr std::array<std::string_view, 2> anchor_choices{"start", "absolute"};

AttributeSpec spec(AttributeId id, std::string_view label, AttributeKind kind, AttributeValue value,
                   EditorHint hint = EditorHint::plain(), std::uint8_t runtime_state = 0) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), hint, runtime_state};
}

AttributeSpec float_spec(AttributeId id, std::string_view label, float value, std::uint8_t runtime_state = 0) {
  return spec(std::move(id), label, KindIndex::Float, AttributeValue(value), EditorHint::plain(), runtime_state);
}

AttributeSpec text_spec(AttributeId id, std::string_view label, std::string_view value,
                        EditorHint hint = EditorHint::plain()) {
  return spec(std::move(id), label, KindIndex::String, AttributeValue::string(std::string(value)), hint);
}

}  // namespace

NodeTypeId animator_node_type() { return NodeTypeId("animator.node"); }
NodeTypeId actor_node_type() { return NodeTypeId("actor.node"); }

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

std::vector<AttributeSpec> animator_node_attributes() {
  const EditorHint position = EditorHint::of(EditorHint::Kind::Position);
  return {
      spec(attr_animator_enabled(), "enabled", KindIndex::Bool, AttributeValue(true)),
      text_spec(attr_animator_playback(), "playback", "time", EditorHint::choice(playback_choices)),
      float_spec(attr_animator_target(), "target progress", 0.0f),
      float_spec(attr_animator_target_from(), "target origin", 0.0f, 1),
      float_spec(attr_animator_target_previous(), "previous target", 0.0f, 1),
      text_spec(attr_animator_kind(), "kind", "translate", EditorHint::choice(kind_choices)),
      text_spec(attr_animator_animation(), "animation", ""),
      float_spec(attr_animator_duration(), "duration", 1.0f),
      float_spec(attr_animator_reverse_duration(), "reverse duration", 0.0f),
      float_spec(attr_animator_duty(), "duty", 0.5f),
      float_spec(attr_animator_delay(), "delay", 0.0f),
      text_spec(attr_animator_easing(), "easing", "linear", EditorHint::choice(easing_choices)),
      text_spec(attr_animator_loop(), "loop", "once", EditorHint::choice(loop_choices)),
      text_spec(attr_animator_anchor(), "anchor", "start", EditorHint::choice(anchor_choices)),
      float_spec(attr_animator_started_at(), "started at", -1.0f, 1),
      spec(attr_animator_translate_from(), "translate from", KindIndex::Vec3i, AttributeValue(core::Vec3i{}), position),
      spec(attr_animator_translate_to(), "translate to", KindIndex::Vec3i, AttributeValue(core::Vec3i{}), position),
      spec(attr_animator_frames_count(), "frame count", KindIndex::Int, AttributeValue(std::int32_t{0})),
  };
}

AttributeSpec actor_animation_attribute() { return text_spec(attr_actor_animation(), "animation", ""); }

}  // namespace qartore::animator
