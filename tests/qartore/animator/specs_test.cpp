// The animator's attribute declarations: order, kinds, defaults, labels,
// choices and which are the evaluation's own running state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/animator/specs.hpp"

namespace {

using namespace qartore::animator;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;

// Pins the declaration list exactly: a new, dropped, moved or relabelled attribute fails here
// until the table is changed to match.
TEST(AnimatorSpecs, EighteenInDeclarationOrder) {
  using Hint = EditorHint::Kind;
  // One row per attribute, in the order the declarations must come. Each Choice row has its
  // default as the first entry of its choices, as with "time" in {"time", "target"}, and Plain and
  // Position rows expect no choices.
  const struct {
    const char* id;
    KindIndex kind;
    AttributeValue value;
    const char* label;
    Hint hint;
    std::vector<std::string> choices;
    // Expected `runtime_state`: 1 for the target origin, the previous target and the start time, 0
    // for what an author sets.
    std::uint8_t running;
  } want[] = {
      {"animator.enabled", KindIndex::Bool, AttributeValue(true), "enabled", Hint::Plain, {}, 0},
      {"animator.playback", KindIndex::String, AttributeValue::string("time"), "playback", Hint::Choice,
       {"time", "target"}, 0},
      {"animator.target", KindIndex::Float, AttributeValue(0.0f), "target progress", Hint::Plain, {}, 0},
      {"animator.target.from", KindIndex::Float, AttributeValue(0.0f), "target origin", Hint::Plain, {}, 1},
      {"animator.target.previous", KindIndex::Float, AttributeValue(0.0f), "previous target", Hint::Plain, {}, 1},
      {"animator.kind", KindIndex::String, AttributeValue::string("translate"), "kind", Hint::Choice,
       {"translate", "frames", "blink"}, 0},
      {"animator.animation", KindIndex::String, AttributeValue::string(""), "animation", Hint::Plain, {}, 0},
      {"animator.duration", KindIndex::Float, AttributeValue(1.0f), "duration", Hint::Plain, {}, 0},
      {"animator.reverse_duration", KindIndex::Float, AttributeValue(0.0f), "reverse duration", Hint::Plain, {}, 0},
      {"animator.duty", KindIndex::Float, AttributeValue(0.5f), "duty", Hint::Plain, {}, 0},
      {"animator.delay", KindIndex::Float, AttributeValue(0.0f), "delay", Hint::Plain, {}, 0},
      {"animator.easing", KindIndex::String, AttributeValue::string("linear"), "easing", Hint::Choice,
       {"linear", "ease_out"}, 0},
      {"animator.loop", KindIndex::String, AttributeValue::string("once"), "loop", Hint::Choice, {"once", "loop"}, 0},
      {"animator.anchor", KindIndex::String, AttributeValue::string("start"), "anchor", Hint::Choice,
       {"start", "absolute"}, 0},
      {"animator.started_at", KindIndex::Float, AttributeValue(-1.0f), "started at", Hint::Plain, {}, 1},
      {"animator.translate.from", KindIndex::Vec3i, AttributeValue(qartore::core::Vec3i{}), "translate from",
       Hint::Position, {}, 0},
      {"animator.translate.to", KindIndex::Vec3i, AttributeValue(qartore::core::Vec3i{}), "translate to",
       Hint::Position, {}, 0},
      {"animator.frames.count", KindIndex::Int, AttributeValue(std::int32_t{0}), "frame count", Hint::Plain, {}, 0},
  };
  const auto specs = animator_node_attributes();
  // Must stop the test on a mismatch, since the loops below index `want` and `accessors` by
  // positions in `specs`. An EXPECT would go on and read past the end of the shorter list.
  ASSERT_EQ(specs.size(), std::size(want));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& s = specs[i];
    const auto& w = want[i];
    // The ids go first and need no extra text, because a failure prints both of them. The later
    // checks add the row's id so that a wrong default or label can be traced to its attribute.
    EXPECT_EQ(s.id.as_str(), w.id);
    EXPECT_EQ(s.kind, AttributeKind(w.kind)) << w.id;
    EXPECT_EQ(s.default_value, w.value) << w.id;
    EXPECT_EQ(s.label, w.label) << w.id;
    EXPECT_EQ(s.editor_hint.kind, w.hint) << w.id;
    // Copied into a vector of strings so that the comparison covers both content and order,
    // whatever container the hint uses.
    EXPECT_EQ(std::vector<std::string>(s.editor_hint.choices.begin(), s.editor_hint.choices.end()), w.choices) << w.id;
    EXPECT_EQ(s.runtime_state, w.running) << w.id;
  }
  // Listed in the same order as the table, 18 entries in all, so that position i can be compared
  // with `specs[i]`. Two accessors with swapped ids would fail at both positions.
  const std::vector<qartore::attributes::AttributeId> accessors{
      attr_animator_enabled(),       attr_animator_playback(),     attr_animator_target(),
      attr_animator_target_from(),   attr_animator_target_previous(), attr_animator_kind(),
      attr_animator_animation(),     attr_animator_duration(),     attr_animator_reverse_duration(),
      attr_animator_duty(),          attr_animator_delay(),        attr_animator_easing(),
      attr_animator_loop(),          attr_animator_anchor(),       attr_animator_started_at(),
      attr_animator_translate_from(), attr_animator_translate_to(), attr_animator_frames_count()};
  for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(accessors[i], specs[i].id);

  // The actor's attribute is declared apart from the animator's list. It shares the label
  // "animation" and the empty default with "animator.animation", so the id is what tells the two
  // apart.
  const auto actor = actor_animation_attribute();
  EXPECT_EQ(actor.id, attr_actor_animation());
  EXPECT_EQ(actor.id.as_str(), "actor.animation");
  EXPECT_EQ(actor.default_value, AttributeValue::string(""));
  EXPECT_EQ(actor.label, "animation");
  EXPECT_EQ(actor.runtime_state, 0);
  EXPECT_EQ(animator_node_type().as_str(), "animator.node");
  EXPECT_EQ(actor_node_type().as_str(), "actor.node");
}

}  // namespace
