// The transition's request: which ends resolve, progress, style look-up,
// colours and seed; and its render sources.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "qartore/effect/transition.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using render::TransitionStyle;
using renderer::TransitionLayer;

// Leaves the plan untouched. The look-up test needs a function to build a custom style from and to
// compare, not one that plans a frame.
void plan_nothing(const render::Transition&, render::TransitionPlan&) {}

// A scene with two named pages and a transition between them. All three are children of the root,
// so neither page is above or below the transition and both ends resolve until a test changes
// something.
struct Pages {
  EffectScene s;
  NodeId from;
  NodeId to;
  NodeId transition;

  Pages() {
    from = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
    s.name(from, "old");
    to = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
    s.name(to, "new");
    transition = s.add(effect::effect_transition_type(), box(0, 0, 4, 2));
    s.set(transition, effect::attr_effect_from(), AttributeValue::node_name("old"));
    s.set(transition, effect::attr_effect_to(), AttributeValue::node_name("new"));
  }
  // Gives the transition part of the request, or nothing when there is no request. A request with
  // another kind of source also gives nothing but marks the test as failed. EXPECT is used because
  // an ASSERT cannot leave a function that returns a value. The layer is copied out, since source
  // points into the local request.
  std::optional<TransitionLayer> layer(float t, resources::RenderResources* resources = nullptr) {
    const auto request = effect::render_transition(s.scene, transition, at_time(t, resources));
    if (!request) return std::nullopt;
    const auto* source = std::get_if<renderer::LayerSource::Transition>(&request->source.value);
    EXPECT_NE(source, nullptr);
    return source ? std::optional(source->layer) : std::nullopt;
  }
};

// Comparing the whole layer also checks that the fields not named here keep their defaults. With a
// start at 0 and a duration of 0.45, the time 0.225 is halfway.
TEST(EffectTransition, TheRequestCarriesBothEndsAndTheDefaults) {
  Pages p;
  const auto layer = p.layer(0.225f);
  ASSERT_TRUE(layer);
  TransitionLayer expected;
  expected.from = p.from;
  expected.to = p.to;
  expected.active = false;
  // Written as the same float division and not as 0.5, because the layers are compared exactly.
  expected.progress = 0.225f / 0.45f;
  expected.style = TransitionStyle::Builtin::VerticalShutter;
  expected.fg = {0, 128, 128};
  expected.bg = {128, 0, 128};
  // The seed is the node's id cut to 32 bits, so it stays the same from frame to frame.
  expected.seed = static_cast<std::uint32_t>(p.transition.value);
  EXPECT_EQ(*layer, expected);
}

// An inactive transition draws its to-node alone, so the from-node is no
// source of its picture then, and neither are its time-driven nodes.
TEST(EffectTransition, OnlyAnActiveTransitionDependsOnTheTimeAndItsFromNode) {
  Pages p;
  const scene::SceneNode* node = &p.s.node(p.transition);
  EXPECT_EQ(effect::transition_render_sources(p.s.scene, p.transition), std::vector<NodeId>{p.to});
  EXPECT_FALSE(effect::transition_render_context_sensitivity(*node).time);
  p.s.set(p.transition, effect::attr_effect_active(), AttributeValue(true));
  // The node is fetched again after the change, so the check does not rest on the old pointer
  // still holding.
  node = &p.s.node(p.transition);
  // The vectors are compared in order: the from-node comes before the to-node.
  EXPECT_EQ(effect::transition_render_sources(p.s.scene, p.transition), (std::vector<NodeId>{p.from, p.to}));
  EXPECT_TRUE(effect::transition_render_context_sensitivity(*node).time);
}

TEST(EffectTransition, AttributesTheShellSetsReachTheRequest) {
  Pages p;
  p.s.set(p.transition, effect::attr_effect_style(), AttributeValue::string("slide_left"));
  p.s.set(p.transition, effect::attr_effect_active(), AttributeValue(true));
  p.s.set(p.transition, effect::attr_effect_fg(), AttributeValue(render::OptionalColor(Color{1, 2, 3})));
  // Setting an empty colour is not the same as setting black or none: the request falls back to
  // the default background, as the last check shows.
  p.s.set(p.transition, effect::attr_effect_bg(), AttributeValue(render::OptionalColor{}));
  const auto layer = p.layer(0.0f);
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->active);
  EXPECT_EQ(layer->style, TransitionStyle(TransitionStyle::Builtin::SlideLeft));
  EXPECT_EQ(layer->fg, (Color{1, 2, 3}));
  EXPECT_EQ(layer->bg, (Color{128, 0, 128}));
}

// The expected progress is (time - start) / duration, with the duration raised to 0.001 when it is
// smaller or not a number.
struct ProgressCase {
  float start;
  float duration;
  float time;
  float progress;
};

// A time before the start gives a negative value, (1 - 2) / 0.5 = -2, and one past the end a value
// above 1, (3 - 2) / 0.5 = 2. A duration of 0 turns half a second into 0.5 / 0.001 = 500, and a
// negative or NaN one is treated alike, so no division by zero or NaN reaches the layer.
TEST(EffectTransition, ProgressIsNotClampedAndShortDurationsActAsAThousandth) {
  const ProgressCase cases[] = {
      {2.0f, 0.5f, 2.25f, 0.5f},   {2.0f, 0.5f, 1.0f, -2.0f},  {2.0f, 0.5f, 3.0f, 2.0f},
      {2.0f, 0.0f, 2.5f, 500.0f},  {0.0f, -1.0f, 0.25f, 250.0f},
      {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 500.0f},
  };
  for (const ProgressCase& c : cases) {
    Pages p;
    p.s.set(p.transition, effect::attr_effect_start_time(), AttributeValue(c.start));
    p.s.set(p.transition, effect::attr_effect_duration(), AttributeValue(c.duration));
    const auto layer = p.layer(c.time);
    ASSERT_TRUE(layer);
    // The comparison allows a few units in the last place, as dividing by a thousandth is not
    // exact in floats.
    EXPECT_FLOAT_EQ(layer->progress, c.progress) << c.start << " " << c.duration << " " << c.time;
  }
}

TEST(EffectTransition, OneResolvingEndIsEnoughAndNoneGivesNothing) {
  Pages p;
  // The transition has to be active here: an inactive one leaves the from-node out of its sources
  // anyway, and the check on them would then not show that the missing end was skipped.
  p.s.set(p.transition, effect::attr_effect_active(), AttributeValue(true));
  p.s.set(p.transition, effect::attr_effect_from(), AttributeValue::node_name("gone"));
  auto layer = p.layer(0.0f);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->from, std::nullopt);
  EXPECT_EQ(layer->to, p.to);
  EXPECT_EQ(effect::transition_render_sources(p.s.scene, p.transition), std::vector<NodeId>{p.to});

  // With an empty name for the second end neither resolves, and both the request and the sources
  // become empty.
  p.s.set(p.transition, effect::attr_effect_to(), AttributeValue::node_name(""));
  EXPECT_FALSE(p.layer(0.0f));
  EXPECT_TRUE(effect::transition_render_sources(p.s.scene, p.transition).empty());
  EXPECT_FALSE(effect::render_transition(p.s.scene, NodeId{99}, at_time(0.0f)));
  EXPECT_TRUE(effect::transition_render_sources(p.s.scene, NodeId{99}).empty());
}

// The from-end still resolves, so a request is made and only its to-end is missing. This keeps a
// refused end apart from a refused request.
TEST(EffectTransition, AnEndThatIsTheTransitionOrItsKinDoesNotResolve) {
  Pages p;
  const NodeId inside = *p.s.scene.add_node(p.transition, {}, box(0, 0, 1, 1));
  p.s.name(inside, "inside");
  p.s.name(p.transition, "itself");
  for (const char* name : {"inside", "itself"}) {
    p.s.set(p.transition, effect::attr_effect_to(), AttributeValue::node_name(name));
    const auto layer = p.layer(0.0f);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->to, std::nullopt) << name;
  }
}

// The hooks keep what they read of a node while it and the scene's names
// stand: after each change, what they answer for the scene equals what they
// answer for a copy of it, which they have never read.
TEST(EffectTransition, KeptReadsAnswerAsFreshOnesAfterEveryChange) {
  Pages p;
  // A second transition is read in turn with the first, so kept reads have to be told apart by
  // node. Its to-end is the first one's from-node, which means that removing that node must change
  // its answer though none of its own attributes changed.
  const NodeId other = p.s.add(effect::effect_transition_type(), box(0, 0, 4, 2));
  p.s.set(other, effect::attr_effect_to(), AttributeValue::node_name("old"));
  // Each step builds on those before it. After "to renamed away" the name "new" finds nobody, then
  // it finds the added node; once the from-node is removed, "newer" makes the former to-node the
  // from-end.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"style", [&] { p.s.set(p.transition, effect::attr_effect_style(), AttributeValue::string("fade")); }},
      {"active", [&] { p.s.set(p.transition, effect::attr_effect_active(), AttributeValue(true)); }},
      {"start", [&] { p.s.set(p.transition, effect::attr_effect_start_time(), AttributeValue(0.1f)); }},
      {"colour", [&] { p.s.set(p.transition, effect::attr_effect_fg(), AttributeValue(render::OptionalColor(Color{9, 8, 7}))); }},
      {"to renamed away", [&] { p.s.name(p.to, "newer"); }},
      {"another takes its name", [&] { p.s.name(*p.s.scene.add_node(p.s.scene.root(), {}, box(0, 0, 1, 1)), "new"); }},
      {"from removed", [&] { ASSERT_TRUE(p.s.scene.remove_node_subtree(p.from).has_value()); }},
      {"from named again", [&] { p.s.set(p.transition, effect::attr_effect_from(), AttributeValue::node_name("newer")); }},
      {"a child added", [&] { (void)p.s.scene.add_node(p.transition, {}, box(0, 0, 1, 1)); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    const Scene fresh = p.s.scene;
    for (const NodeId id : {p.transition, other}) {
      // At time 0.3 the progress differs from that at 0, and it shifts again once the start is
      // set: (0.3 - 0.1) / 0.45 is about 0.44. A kept read that held the progress would show here.
      for (const float t : {0.0f, 0.3f}) {
        EXPECT_EQ(request_parts(effect::render_transition(p.s.scene, id, at_time(t))),
                  request_parts(effect::render_transition(fresh, id, at_time(t))))
            << what << " " << id.value << " " << t;
      }
      EXPECT_EQ(effect::transition_render_sources(p.s.scene, id), effect::transition_render_sources(fresh, id))
          << what << " " << id.value;
    }
  }
}

// A key is looked up by exact case among the resources, then among the built-in keys, and falls
// back to the vertical shutter. "Fade" is registered as Spotlight, yet "fade" still finds the
// built-in one, and without resources "Fade" matches nothing.
TEST(EffectTransition, StylesComeFromTheResourcesFirstThenTheEngineKeys) {
  // The cases hold plain pointers from get(), so this owner has to live until the loop is done.
  const auto resources = empty_resources();
  const TransitionStyle wipe = TransitionStyle::Custom{"snake_wipe_up", plan_nothing, 30};
  resources->insert_transition("snake_wipe_up", wipe);
  resources->insert_transition("Fade", TransitionStyle::Builtin::Spotlight);
  const TransitionStyle shutter = TransitionStyle::Builtin::VerticalShutter;
  const struct {
    const char* key;
    resources::RenderResources* resources;
    TransitionStyle style;
  } cases[] = {
      {"snake_wipe_up", resources.get(), wipe},
      {"snake_wipe_up", nullptr, shutter},
      {"fade", nullptr, TransitionStyle::Builtin::Fade},
      {"fade", resources.get(), TransitionStyle::Builtin::Fade},
      {"Fade", nullptr, shutter},
      {"Fade", resources.get(), TransitionStyle::Builtin::Spotlight},
      {"", nullptr, shutter},
      {"radar_sweep", nullptr, TransitionStyle::Builtin::RadarSweep},
  };
  for (const auto& c : cases) {
    // The style is checked twice, from the look-up itself and from a full request, which also
    // shows that the resources given with the time reach the look-up.
    EXPECT_EQ(effect::transition_style(c.resources, c.key), c.style) << c.key << (c.resources ? " with" : " without");
    Pages p;
    p.s.set(p.transition, effect::attr_effect_style(), AttributeValue::string(c.key));
    // The layer is read without a check because both ends of new Pages resolve.
    EXPECT_EQ(p.layer(0.0f, c.resources)->style, c.style) << c.key;
  }
}

}  // namespace
}  // namespace effect_test
