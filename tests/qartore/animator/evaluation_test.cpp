// Animator evaluation: progress, targets, frames, blinking, offsets and tags,
// checked through the whole command lists an evaluation returns.
#include "qartore/animator/evaluation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qartore/animator/specs.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore;
using namespace qartore::animator;
using attributes::AttributeId;
using attributes::AttributeValue;
using core::NodeId;
using core::Vec3i;
using scene::SceneCommand;
using Commands = std::vector<SceneCommand>;

const attributes::NodeTypeId figure_type{"test.figure"};
// The evaluation writes frames to this attribute. Figures carry it and default nodes do not, which
// the tests use to tell the two cases apart.
const AttributeId sprite_frame{"sprite.frame"};

// Checks with EXPECT and not ASSERT because ASSERT returns without a value, which a function with
// a result does not allow.
scene::TypeRegistry animator_registry() {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(registry->register_type(
      scene::NodeTypeRegistration(animator_node_type(), "animator").with_attributes(animator_node_attributes())));
  EXPECT_TRUE(registry->register_type(
      scene::NodeTypeRegistration(actor_node_type(), "actor").with_attributes({actor_animation_attribute()})));
  // A figure that shows sprite frames, as a sprite node does.
  EXPECT_TRUE(registry->register_type(scene::NodeTypeRegistration(figure_type, "figure").with_attributes({
      attributes::spec::int_attr(sprite_frame, "frame", -1)})));
  return std::move(*registry);
}

// Builds the command an evaluation is expected to return, so that whole command lists can be
// compared, order included.
SceneCommand set(NodeId node, const AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

// A scene with its registry and runtime, kept together from step to step. Tests add nodes and put
// attributes straight into the scene, then step evaluates and applies, so the next step sees the
// running state (start times, bases, targets) that the last one wrote. Skipping a step therefore
// changes the results of later ones.
struct Stage {
  scene::TypeRegistry registry = animator_registry();
  scene::Scene scene;
  scene::SceneRuntime runtime;

  // The specs of the type go in with the node; attributes a test does not set keep the defaults
  // from there.
  NodeId add(NodeId parent, const attributes::NodeTypeId& type, Vec3i at = {}) {
    const auto id = scene.add_typed_node(parent, type, at, {}, registry.node_type(type)->specs);
    EXPECT_TRUE(id);
    return *id;
  }
  NodeId figure(Vec3i at = {}) { return add(scene.root(), figure_type, at); }
  // Only the listed values are set. The tests lean on the defaults for the rest: enabled,
  // translating, one second long, played once, not started.
  NodeId animator(NodeId parent, std::vector<std::pair<AttributeId, AttributeValue>> values) {
    const NodeId id = add(parent, animator_node_type());
    for (auto& [attr, value] : values) put(id, attr, std::move(value));
    return id;
  }
  // Writes past the command list, as an edit from outside would, so the evaluation has to notice
  // the change by itself. A refused write is reported with the attribute's name.
  void put(NodeId id, const AttributeId& attr, AttributeValue value) {
    EXPECT_TRUE(scene.node_mut(id)->set_attribute(attr, std::move(value))) << attr.as_str();
  }
  // One evaluation of the whole scene, applied; its commands.
  Commands step(float now) {
    // The commands are worked out in full from the scene as it stands and only then applied, so
    // the list describes the change from the previous state.
    Commands commands = animator_commands(scene, scene.root(), now, false);
    EXPECT_TRUE(scene::apply_commands(scene, &registry, commands, runtime));
    return commands;
  }
  const scene::SceneNode& node(NodeId id) const { return *scene.node(id); }
};

// NaN needs its own case: its comparisons are all false, so a plain clamp would let it through
// into positions and frame numbers.
TEST(AnimatorProgress, UnitClampsAndZeroesNaN) {
  const std::pair<float, float> cases[] = {
      {-1.0f, 0.0f}, {0.3f, 0.3f}, {2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(unit(in), out) << in;
}

TEST(AnimatorProgress, LinearAndEasedTable) {
  struct Case {
    const char* name;
    float duration;
    float delay;
    const char* loop;
    const char* easing;
    float elapsed;
    float expected;
  };
  // Elapsed time includes the delay, and the duration is held to at least 0.001. With zero
  // duration and a delay of 0.5, an elapsed 0.502 leaves 0.002, which is two durations and clamps
  // to 1, while 0.5 leaves nothing and gives 0. A loop keeps the fraction of 2.5, and ease-out at
  // a half gives 1 - 0.5 * 0.5 = 0.75.
  const Case cases[] = {
      {"loop wraps", 1.0f, 0.0f, "loop", "linear", 2.5f, 0.5f},
      {"once stops at the end", 1.0f, 0.0f, "once", "linear", 2.5f, 1.0f},
      {"ease-out at a half", 1.0f, 0.0f, "once", "ease_out", 0.5f, 0.75f},
      {"unknown easing is linear", 1.0f, 0.0f, "once", "bounce", 0.5f, 0.5f},
      {"zero duration before the delay", 0.0f, 0.5f, "once", "linear", 0.5f, 0.0f},
      {"zero duration jumps after the delay", 0.0f, 0.5f, "once", "linear", 0.502f, 1.0f},
      {"negative duration acts as 0.001", -3.0f, 0.0f, "once", "linear", 0.01f, 1.0f},
      {"inside the delay", 2.0f, 1.0f, "once", "linear", 0.5f, 0.0f},
      {"NaN elapsed", 1.0f, 0.0f, "once", "linear", std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    Stage stage;
    const NodeId a = stage.animator(stage.figure(), {{attr_animator_duration(), AttributeValue(c.duration)},
                                                     {attr_animator_delay(), AttributeValue(c.delay)},
                                                     {attr_animator_loop(), AttributeValue::string(c.loop)},
                                                     {attr_animator_easing(), AttributeValue::string(c.easing)}});
    // Elapsed time is passed in directly, so the animator needs no start and no step. The float
    // comparison leaves room for the rounding in sums such as 0.502 - 0.5.
    EXPECT_FLOAT_EQ(animator_progress(stage.node(a), c.elapsed), c.expected) << c.name;
  }
}

TEST(AnimatorEvaluation, StartsOnceAndResetsOnceWhenDisabled) {
  Stage stage;
  // A duty of 1 keeps the figure visible at every phase, so the lists below hold nothing but the
  // animator's own start and reset.
  const NodeId figure = stage.figure({3, 4, 0});
  const NodeId a = stage.animator(figure, {{attr_animator_kind(), AttributeValue::string("blink")},
                                           {attr_animator_duty(), AttributeValue(1.0f)}});
  EXPECT_EQ(stage.step(7.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(7.0f))}));
  EXPECT_EQ(stage.step(7.5f), Commands{}) << "started, visible, nothing to change";
  stage.put(a, attr_animator_enabled(), AttributeValue(false));
  // -1 marks an animator as not started. Writing it only once matters, since a disabled animator
  // would otherwise change the scene on every evaluation.
  EXPECT_EQ(stage.step(8.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(-1.0f))}));
  EXPECT_EQ(stage.step(9.0f), Commands{});
  // An Int that is not false leaves it enabled.
  stage.put(a, attr_animator_enabled(), AttributeValue(true));
  // Enabling it again starts from the present time, 10, and does not resume from the old start at
  // 7.
  EXPECT_EQ(stage.step(10.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(10.0f))}));
}

TEST(AnimatorEvaluation, TargetPlaybackRetargetsFromTheCurrentProgress) {
  Stage stage;
  const NodeId figure = stage.figure();
  const NodeId a = stage.animator(figure, {{attr_animator_playback(), AttributeValue::string("target")},
                                           {attr_animator_duration(), AttributeValue(0.5f)},
                                           {attr_animator_reverse_duration(), AttributeValue(2.0f)},
                                           {attr_animator_translate_to(), AttributeValue(Vec3i{100, 0, 0})}});
  // Each call steps the scene and so moves the running state on; the times must be asked for in
  // rising order.
  const auto x_at = [&](float now) {
    stage.step(now);
    return stage.node(figure).local_position().x;
  };
  // Not started: retargeted from 0, the start written twice.
  EXPECT_EQ(stage.step(0.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(0.0f)),
                                        set(a, attr_animator_target_from(), AttributeValue(0.0f)),
                                        set(a, attr_animator_target_previous(), AttributeValue(0.0f)),
                                        set(a, attr_animator_started_at(), AttributeValue(0.0f)),
                                        set(figure, scene::attr_animator_base(), AttributeValue(Vec3i{})),
                                        set(figure, scene::attr_animator_base_valid(), AttributeValue(true)),
                                        set(figure, scene::attr_local_position(), AttributeValue(Vec3i{}))}));
  // Changing the target does nothing until the next step, which notices that it differs from the
  // previous target, stores the progress reached so far as the new origin and restarts the clock.
  stage.put(a, attr_animator_target(), AttributeValue(1.0f));
  // At the moment of retargeting no time has passed, so the position is still the one at progress
  // 0.
  EXPECT_EQ(stage.step(2.0f), (Commands{set(a, attr_animator_target_from(), AttributeValue(0.0f)),
                                        set(a, attr_animator_target_previous(), AttributeValue(1.0f)),
                                        set(a, attr_animator_started_at(), AttributeValue(2.0f)),
                                        set(figure, scene::attr_local_position(), AttributeValue(Vec3i{}))}));
  // A quarter of a second into a forward duration of 0.5 is progress 0.5, hence 50 of the 100
  // cells.
  EXPECT_EQ(x_at(2.25f), 50);
  EXPECT_EQ(x_at(2.5f), 100);
  EXPECT_EQ(x_at(2.75f), 100) << "stops at the target";
  EXPECT_TRUE(animation_finished(stage.scene, figure, "", 2.75f));
  // Back to 0 at the reverse duration: 2 s for the whole range.
  stage.put(a, attr_animator_target(), AttributeValue(0.0f));
  // The way back is timed from this step at 3.0, when the new target is first seen, and not from
  // the put before it. One second later half of the two seconds has gone and x is 50.
  EXPECT_EQ(x_at(3.0f), 100);
  EXPECT_FALSE(animation_finished(stage.scene, figure, "", 3.0f));
  EXPECT_EQ(x_at(4.0f), 50);
  EXPECT_EQ(x_at(5.0f), 0);
}

TEST(AnimatorEvaluation, FramesFollowTheLastFramesAnimator) {
  struct Case {
    std::int32_t count;
    float now;
    std::int32_t frame;
  };
  // The frame is the progress times the count, rounded down and held to the last frame: 0.24 * 4 =
  // 0.96 gives 0, 0.5 * 4 gives 2, and the end gives 4, held to 3. A count of zero or less has no
  // frame to show and gives -1.
  const Case cases[] = {{4, 1.0f, 3}, {4, 0.24f, 0}, {4, 0.5f, 2}, {0, 0.5f, -1}, {-2, 0.5f, -1}};
  for (const Case& c : cases) {
    Stage stage;
    const NodeId figure = stage.figure();
    // The figure starts on frame 1, which no case expects, so a missing write cannot pass.
    stage.put(figure, sprite_frame, AttributeValue(std::int32_t{1}));
    stage.animator(figure, {{attr_animator_kind(), AttributeValue::string("frames")},
                            {attr_animator_frames_count(), AttributeValue(c.count)}});
    // Stepping at 0 sets the start there, so the time in each case is also the elapsed time.
    stage.step(0.0f);
    stage.step(c.now);
    // The fallback 99 is no expected frame either, so a lost attribute would show.
    EXPECT_EQ(stage.node(figure).attr_int(sprite_frame, 99), c.frame) << c.count << " at " << c.now;
  }
  // Without a frames animator the frame goes back to -1; a node without
  // sprite.frame gets no frame command.
  Stage stage;
  const NodeId figure = stage.figure();
  stage.put(figure, sprite_frame, AttributeValue(std::int32_t{2}));
  const NodeId a = stage.animator(figure, {{attr_animator_kind(), AttributeValue::string("blink")},
                                           {attr_animator_duty(), AttributeValue(1.0f)}});
  // The blinker counts as an animator on the figure, so the figure is evaluated, and with no
  // frames animator its old frame 2 is cleared.
  EXPECT_EQ(stage.step(0.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(0.0f)),
                                        set(figure, sprite_frame, AttributeValue(std::int32_t{-1}))}));
  const NodeId plain = stage.add(stage.scene.root(), scene::default_node_type());
  stage.animator(plain, {{attr_animator_kind(), AttributeValue::string("frames")},
                         {attr_animator_frames_count(), AttributeValue(std::int32_t{4})}});
  // The plain node's animator still starts and writes its own start time, so only writes aimed at
  // the plain node itself are refused.
  for (const SceneCommand& command : stage.step(0.5f)) {
    const auto* write = command.get_if<SceneCommand::SetAttribute>();
    EXPECT_FALSE(write && write->node == plain) << "no attribute writes on a node without sprite.frame";
  }
}

TEST(AnimatorEvaluation, TheLaterBlinkerDecides) {
  // Both orders are needed. If hiding won over showing, or the reverse, the two rounds would give
  // the same answer; only the order of the children can make them differ.
  for (const bool hider_last : {true, false}) {
    Stage stage;
    const NodeId figure = stage.figure();
    const auto blinker = [&](float duty) {
      stage.animator(figure,
                     {{attr_animator_kind(), AttributeValue::string("blink")}, {attr_animator_duty(), AttributeValue(duty)}});
    };
    // A duty of 1 is visible at every phase and 0 at none, so the times of the steps do not affect
    // the outcome.
    blinker(hider_last ? 1.0f : 0.0f);
    blinker(hider_last ? 0.0f : 1.0f);
    stage.step(0.0f);
    stage.step(0.25f);
    EXPECT_EQ(stage.node(figure).hidden(), hider_last);
  }
}

TEST(AnimatorEvaluation, BlinkingByStartOrByTheAbsoluteClock) {
  Stage stage;
  const NodeId figure = stage.figure();
  const NodeId a = stage.animator(figure, {{attr_animator_kind(), AttributeValue::string("blink")},
                                           {attr_animator_loop(), AttributeValue::string("loop")},
                                           {attr_animator_duration(), AttributeValue(1.0f)}});
  stage.step(0.2f);
  // The blinker started at 0.2, so these times are phases 0.4, 0.6, 0.1 and 0.7 of a one-second
  // loop. The figure shows in the first part of the loop, and the duty, left at its default, ends
  // that part between 0.4 and 0.6.
  const std::pair<float, bool> by_start[] = {{0.6f, false}, {0.8f, true}, {1.3f, false}, {1.9f, true}};
  for (const auto& [now, hidden] : by_start) {
    stage.step(now);
    EXPECT_EQ(stage.node(figure).hidden(), hidden) << "start anchor at " << now;
  }
  stage.put(a, attr_animator_anchor(), AttributeValue::string("absolute"));
  // The phase comes from the clock alone, so the start at 0.2 no longer counts. Times before zero
  // wrap upwards: -0.3 is phase 0.7 and hidden, -0.7 is phase 0.3 and visible. A remainder that
  // kept its sign would get these wrong.
  const std::pair<float, bool> absolute[] = {{2.4f, false}, {2.6f, true}, {-0.3f, true}, {-0.7f, false}};
  for (const auto& [now, hidden] : absolute) {
    // Asks blink_visible directly, without a step. The 0 passed beside the time would leave the
    // answer the same on every row if it were used, so the changing results must come from the
    // clock.
    EXPECT_EQ(!blink_visible(stage.node(a), 0.0f, now), hidden) << "absolute at " << now;
  }
}

TEST(AnimatorEvaluation, AnimatedNodesAreMadeVisible) {
  Stage stage;
  const NodeId figure = stage.figure();
  // No frame count is set, so the frame stays at -1 and gives no command; the figure is shown
  // merely because an animator is at work on it.
  const NodeId a = stage.animator(figure, {{attr_animator_kind(), AttributeValue::string("frames")}});
  stage.scene.node_mut(figure)->set_hidden(true);
  EXPECT_EQ(stage.step(0.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(0.0f)),
                                        SceneCommand::SetHidden{figure, false}}));
}

TEST(AnimatorEvaluation, TranslatesSumAndTheNodeReturnsToItsBase) {
  Stage stage;
  const NodeId figure = stage.figure({10, 10, 0});
  const NodeId a = stage.animator(figure, {{attr_animator_translate_to(), AttributeValue(Vec3i{4, 0, 0})}});
  const NodeId b = stage.animator(figure, {{attr_animator_translate_to(), AttributeValue(Vec3i{0, 2, 0})}});
  // The first pose stores where the node stood before any movement. Later poses add their offsets
  // to that base; adding them to the current position would pile one step's offset on the next.
  EXPECT_EQ(stage.step(0.0f), (Commands{set(a, attr_animator_started_at(), AttributeValue(0.0f)),
                                        set(b, attr_animator_started_at(), AttributeValue(0.0f)),
                                        set(figure, scene::attr_animator_base(), AttributeValue(Vec3i{10, 10, 0})),
                                        set(figure, scene::attr_animator_base_valid(), AttributeValue(true)),
                                        set(figure, scene::attr_local_position(), AttributeValue(Vec3i{10, 10, 0}))}));
  // At progress 0.5 the offsets are (2, 0) and (0, 1), and their sum is added to the base (10,
  // 10). The base is already stored, so only the position is written.
  EXPECT_EQ(stage.step(0.5f),
            (Commands{set(figure, scene::attr_local_position(), AttributeValue(Vec3i{12, 11, 0}))}));
  stage.put(a, attr_animator_enabled(), AttributeValue(false));
  stage.put(b, attr_animator_enabled(), AttributeValue(false));
  // With both animators off the node goes back to its base. The base is then marked as no longer
  // valid, so the next evaluation leaves the node alone and other code can move it.
  EXPECT_EQ(stage.step(0.75f), (Commands{set(a, attr_animator_started_at(), AttributeValue(-1.0f)),
                                         set(b, attr_animator_started_at(), AttributeValue(-1.0f)),
                                         set(figure, scene::attr_local_position(), AttributeValue(Vec3i{10, 10, 0})),
                                         set(figure, scene::attr_animator_base_valid(), AttributeValue(false))}));
  EXPECT_EQ(stage.step(1.0f), Commands{});
}

TEST(AnimatorEvaluation, TranslateRoundsHalfAwayAndSaturates) {
  Stage stage;
  const NodeId figure = stage.figure();
  // The lowest 32-bit value is written as a subtraction because 2147483648 on its own does not fit
  // an int.
  stage.animator(figure, {{attr_animator_translate_from(), AttributeValue(Vec3i{0, 0, -2147483647 - 1})},
                          {attr_animator_translate_to(), AttributeValue(Vec3i{-5, 3, 2147483647})},
                          {attr_animator_duration(), AttributeValue(2.0f)}});
  stage.step(0.0f);
  // Progress is 0.5 here. For z the offset is half of -1, which rounds away from zero to -1;
  // adding that to the lowest value would overflow, so the result stays at the lowest value.
  stage.step(1.0f);
  // -2.5 rounds to -3, 1.5 to 2; the wrapped difference of z is -1.
  EXPECT_EQ(stage.node(figure).local_position(), (Vec3i{-3, 2, -2147483647 - 1}));
}

// Evaluations reuse what they read from unchanged nodes. A copy of the scene
// has a new identity and so is read afresh: after every edit, and after the
// evaluation's own running-state writes, both must give the same commands.
TEST(AnimatorEvaluation, ReusedReadingsMatchAFreshReadingAcrossEdits) {
  Stage stage;
  const NodeId actor = stage.add(stage.scene.root(), actor_node_type());
  std::vector<NodeId> posed;
  std::vector<NodeId> animators;
  // The even figures sit under the actor and the odd ones under the root, so animation tags can
  // match for some and not for others. The figures get 1, 2, 3 and 1 animators, which covers both
  // single and combined ones.
  for (int i = 0; i < 4; ++i) {
    posed.push_back(stage.add(i % 2 == 0 ? actor : stage.scene.root(), figure_type, {i, -i, 0}));
    for (int j = 0; j <= i % 3; ++j) animators.push_back(stage.animator(posed.back(), {}));
  }
  const auto text = [](const char* value) { return AttributeValue::string(value); };
  using Values = std::vector<AttributeValue>;
  // The values are picked to switch behaviour, not just to shift numbers: a kind that is not
  // known, a zero reverse duration, tags that match the actor and tags that do not. The start time
  // is among them although the evaluation writes it too, so an outside edit to running state is
  // also covered.
  const std::vector<std::pair<AttributeId, Values>> animator_edits{
      {attr_animator_enabled(), {AttributeValue(false), AttributeValue(true)}},
      {attr_animator_playback(), {text("time"), text("target")}},
      {attr_animator_target(), {AttributeValue(0.0f), AttributeValue(0.6f), AttributeValue(1.0f)}},
      {attr_animator_kind(), {text("translate"), text("frames"), text("blink"), text("spin")}},
      {attr_animator_animation(), {text(""), text("walk"), text("idle")}},
      {attr_animator_duration(), {AttributeValue(0.5f), AttributeValue(2.0f)}},
      {attr_animator_reverse_duration(), {AttributeValue(0.0f), AttributeValue(0.25f)}},
      {attr_animator_duty(), {AttributeValue(0.2f), AttributeValue(0.8f)}},
      {attr_animator_delay(), {AttributeValue(0.0f), AttributeValue(0.3f)}},
      {attr_animator_easing(), {text("linear"), text("ease_out")}},
      {attr_animator_loop(), {text("once"), text("loop")}},
      {attr_animator_anchor(), {text("start"), text("absolute")}},
      {attr_animator_started_at(), {AttributeValue(-1.0f), AttributeValue(0.1f)}},
      {attr_animator_translate_from(), {AttributeValue(Vec3i{}), AttributeValue(Vec3i{-3, 1, 0})}},
      {attr_animator_translate_to(), {AttributeValue(Vec3i{5, 0, 2}), AttributeValue(Vec3i{0, -7, 0})}},
      {attr_animator_frames_count(), {AttributeValue(std::int32_t{0}), AttributeValue(std::int32_t{3})}},
  };
  // The base and its valid flag are normally the evaluation's own writes. Editing them here checks
  // that a posed node is read again when its stored base changes from outside.
  const std::vector<std::pair<AttributeId, Values>> posed_edits{
      {sprite_frame, {AttributeValue(std::int32_t{-1}), AttributeValue(std::int32_t{2})}},
      {scene::attr_animator_base_valid(), {AttributeValue(false), AttributeValue(true)}},
      {scene::attr_animator_base(), {AttributeValue(Vec3i{1, 1, 1}), AttributeValue(Vec3i{9, 0, 0})}},
  };
  // The seed is fixed, so a failing round number points to the same edits on a second run.
  std::mt19937 random(20261213);
  // The size must not be zero: size - 1 would wrap round to the largest value and the index would
  // run off the end.
  const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
  float now = 0.0f;
  for (int round = 0; round < 400; ++round) {
    // Half of the rounds edit an animator, a quarter a posed figure and a quarter the actor's
    // animation.
    switch (pick(4)) {
      case 0: {
        const auto& [attr, values] = posed_edits[pick(posed_edits.size())];
        stage.put(posed[pick(posed.size())], attr, values[pick(values.size())]);
        break;
      }
      case 1:
        stage.put(actor, attr_actor_animation(), AttributeValue::string(pick(2) == 0 ? "walk" : "idle"));
        break;
      default: {
        const auto& [attr, values] = animator_edits[pick(animator_edits.size())];
        stage.put(animators[pick(animators.size())], attr, values[pick(values.size())]);
      }
    }
    // The advance can be zero, so some rounds evaluate again at the same time after an edit, where
    // the edit alone must bring the change.
    now += 0.05f * static_cast<float>(pick(8));
    // The copy is taken after the edit and before the evaluation; a later copy would already hold
    // the evaluation's writes and could no longer show what was expected.
    const scene::Scene fresh = stage.scene;
    const Commands expected = animator_commands(fresh, fresh.root(), now, false);
    // The scene is evaluated once without applying and then again inside step. The second run
    // finds the readings of the first still in place and must give the same commands, and applying
    // them sets up the next round.
    ASSERT_EQ(animator_commands(stage.scene, stage.scene.root(), now, false), expected) << "round " << round;
    ASSERT_EQ(stage.step(now), expected) << "round " << round;
  }
}

// The nodes an evaluation poses are kept from call to call while the
// scene's structure stands; added, removed, moved and retyped nodes are
// found again, for the whole scene and for a subtree with and without its
// root, as a walk of a fresh copy finds them.
// Edits the structure of a stage at random, round after round, and
// evaluates from `root_of(stage)` after each, as a fresh copy evaluates.
void check_kept_animated_nodes(bool group_root, bool with_root) {
  // Every combination gets a new stage, and the same seed gives them the same edits, so the runs
  // differ only in where the evaluation starts.
  Stage stage;
  const NodeId group = stage.add(stage.scene.root(), figure_type);
  // The group stays in this list for the whole run, as it is never removed, moved or retyped. So
  // the list is never empty to pick from, and the group can serve as the root in every round.
  std::vector<NodeId> figures{group};
  std::vector<NodeId> animators{stage.animator(group, {})};
  for (int i = 0; i < 4; ++i) {
    figures.push_back(stage.add(i % 2 == 0 ? group : stage.scene.root(), figure_type, {i, 1, 0}));
    animators.push_back(stage.animator(figures.back(), {}));
  }
  // The moving offset makes the commands depend on the time, so a figure left out of the kept
  // list, or kept too long, shows as a difference. Animators added later have the default values.
  for (const NodeId a : animators) {
    stage.put(a, attr_animator_kind(), AttributeValue::string("translate"));
    stage.put(a, attr_animator_translate_to(), AttributeValue(Vec3i{4, 0, 0}));
  }
  const NodeId root = group_root ? group : stage.scene.root();
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
  // Removing a figure takes its children with it, so either list can hold ids that are gone. They
  // are dropped before the next pick, since looking one up gives null.
  const auto alive = [&](std::vector<NodeId>& ids) {
    std::erase_if(ids, [&](NodeId id) { return stage.scene.node(id) == nullptr; });
  };
  float now = 0.0f;
  for (int round = 0; round < 300; ++round) {
    alive(figures);
    alive(animators);
    switch (pick(6)) {
      case 0: {  // a new figure, animated or not
        const NodeId parent = pick(2) == 0 ? group : figures[pick(figures.size())];
        // The parent may itself be a figure at any depth, so nested figures arise, and a later
        // removal or move can carry several animated nodes at once.
        figures.push_back(stage.add(parent, figure_type, {static_cast<int>(pick(5)), 0, 0}));
        if (pick(2) == 0) animators.push_back(stage.animator(figures.back(), {}));
        break;
      }
      case 1:  // another animator on a figure
        animators.push_back(stage.animator(figures[pick(figures.size())], {}));
        break;
      case 2: {  // a subtree goes (never the group)
        // The animators can all be removed in the course of a run, so the list is tested before
        // the pick; without that the pick would get a size of zero.
        const NodeId gone = pick(2) == 0 && !animators.empty() ? animators[pick(animators.size())]
                                                               : figures[pick(figures.size())];
        if (gone != group) EXPECT_TRUE(stage.scene.remove_node_subtree(gone));
        break;
      }
      case 3:  // a figure moves in or out of the group
        // The group is never moved and lies directly under the root, so no figure has it as a
        // descendant and moving a figure into it cannot make a cycle. The new parent's child count
        // puts the figure last.
        if (const NodeId moved = figures[pick(figures.size())]; moved != group) {
          const NodeId to = pick(2) == 0 ? group : stage.scene.root();
          EXPECT_TRUE(stage.scene.reparent_node(moved, to, stage.scene.node(to)->children().size()));
        }
        break;
      case 4:  // an animator becomes a figure, or a figure an animator
        if (!animators.empty() && pick(2) == 0) {
          // A retyped id is added to the other list but also stays in its old one. The lists say
          // what may be picked, not what type a node has now, and a node can change type back and
          // forth.
          const NodeId retyped = animators[pick(animators.size())];
          stage.scene.node_mut(retyped)->set_node_type(figure_type, stage.registry.node_type(figure_type)->specs);
          figures.push_back(retyped);
        } else if (const NodeId retyped = figures[pick(figures.size())]; retyped != group) {
          stage.scene.node_mut(retyped)->set_node_type(animator_node_type(),
                                                       stage.registry.node_type(animator_node_type())->specs);
          animators.push_back(retyped);
        }
        break;
      default:  // no edit: the kept list serves as it is
        break;
    }
    alive(figures);
    alive(animators);
    now += 0.1f;
    // The fresh walk runs on a thread of its own, whose cache has kept nothing.
    const scene::Scene fresh = stage.scene;
    // Waiting for the result at once keeps the captured copy and root alive for as long as the
    // thread uses them, and nothing edits the scene meanwhile.
    const Commands expected =
        std::async(std::launch::async, [&] { return animator_commands(fresh, root, now, with_root); }).get();
    ASSERT_EQ(animator_commands(stage.scene, root, now, with_root), expected) << "round " << round;
    // The expected commands are applied directly because Stage::step evaluates from the scene's
    // root and leaves the root out, while this check varies both.
    ASSERT_TRUE(scene::apply_commands(stage.scene, &stage.registry, expected, stage.runtime)) << "round " << round;
  }
}

// The nodes an evaluation poses are kept from call to call while the
// scene's structure stands; added, removed, moved and retyped nodes are
// found again, for the whole scene and for a subtree with and without its
// root, as the walk of a fresh copy finds them.
TEST(AnimatorEvaluation, KeptAnimatedNodesFollowStructureEdits) {
  for (const bool group_root : {false, true}) {
    // With the root included, the group itself is posed by its own animator; without it, only the
    // nodes below are. A kept list must not be shared between these requests.
    for (const bool with_root : {false, true}) {
      SCOPED_TRACE(testing::Message() << "group root " << group_root << ", with root " << with_root);
      check_kept_animated_nodes(group_root, with_root);
    }
  }
}

TEST(AnimatorTags, TheNearestActorDecides) {
  Stage stage;
  const NodeId actor = stage.add(stage.scene.root(), actor_node_type());
  stage.put(actor, attr_actor_animation(), AttributeValue::string("idle"));
  // The node between the actor and the animators has no actor.animation of its own, so the search
  // has to go on upwards past it.
  const NodeId middle = stage.add(actor, scene::default_node_type());
  const NodeId walk = stage.animator(middle, {{attr_animator_animation(), AttributeValue::string("walk")}});
  const NodeId idle = stage.animator(middle, {{attr_animator_animation(), AttributeValue::string("idle")}});
  const NodeId untagged = stage.animator(middle, {});
  const NodeId orphan = stage.animator(stage.figure(), {{attr_animator_animation(), AttributeValue::string("idle")}});
  EXPECT_FALSE(animator_tag_active(stage.scene, walk));
  EXPECT_TRUE(animator_tag_active(stage.scene, idle)) << "the middle node carries no actor.animation";
  EXPECT_TRUE(animator_tag_active(stage.scene, untagged));
  EXPECT_FALSE(animator_tag_active(stage.scene, orphan)) << "no actor above it";
  EXPECT_FALSE(animator_tag_active(stage.scene, NodeId{999}));

  // The same rule must hold inside an evaluation: an animator whose tag is not active is never
  // given a start time, so it begins from the start once its animation is chosen.
  const Commands started = stage.step(0.0f);
  const auto starts = [&](NodeId id) {
    return std::ranges::find(started, set(id, attr_animator_started_at(), AttributeValue(0.0f))) != started.end();
  };
  EXPECT_FALSE(starts(walk));
  EXPECT_TRUE(starts(idle));
  EXPECT_TRUE(starts(untagged));
  EXPECT_FALSE(starts(orphan));
}

TEST(AnimatorFinished, CountsOnlyFiniteEnabledAnimatorsOfTheAnimation) {
  Stage stage;
  const NodeId actor = stage.add(stage.scene.root(), actor_node_type());
  stage.put(actor, attr_actor_animation(), AttributeValue::string("wave"));
  const NodeId arm = stage.add(actor, scene::default_node_type());
  // This is the only animator that counts. Started at 1.0, with a delay of 0.5 and the default
  // duration of one second, it ends at 2.5; the looping one would never end and the disabled one
  // would hold the animation for 100 seconds.
  stage.animator(arm, {{attr_animator_animation(), AttributeValue::string("wave")},
                       {attr_animator_delay(), AttributeValue(0.5f)}});
  stage.animator(arm, {{attr_animator_animation(), AttributeValue::string("wave")},
                       {attr_animator_loop(), AttributeValue::string("loop")}});
  stage.animator(arm, {{attr_animator_animation(), AttributeValue::string("wave")},
                       {attr_animator_enabled(), AttributeValue(false)},
                       {attr_animator_duration(), AttributeValue(100.0f)}});
  // An animation nobody plays counts as finished, so waiting for it does not block. One with a
  // matching animator that has not started is not finished, which the next check holds to.
  EXPECT_TRUE(animation_finished(stage.scene, actor, "jump", 0.0f)) << "no animator takes part";
  EXPECT_FALSE(animation_finished(stage.scene, actor, "wave", 0.0f)) << "not started";
  stage.step(1.0f);
  EXPECT_FALSE(animation_finished(stage.scene, actor, "wave", 2.4f));
  EXPECT_TRUE(animation_finished(stage.scene, actor, "wave", 2.5f));
}

TEST(AnimatorPose, PosesACopyAndLeavesTheSourceAlone) {
  Stage stage;
  const NodeId figure = stage.figure({1, 1, 0});
  stage.animator(figure, {{attr_animator_translate_to(), AttributeValue(Vec3i{8, 0, 0})},
                          {attr_animator_duration(), AttributeValue(2.0f)}});
  const std::uint64_t before = stage.scene.content_version();
  const auto posed = pose_scene_at(stage.scene, stage.registry, stage.scene.root(), 1.0f);
  ASSERT_TRUE(posed) << posed.error().message();
  // An unchanged content version shows that the source had no writes at all, not even a start time
  // on its animator, which the position alone would not reveal.
  EXPECT_EQ(stage.scene.content_version(), before);
  EXPECT_EQ(stage.node(figure).local_position(), (Vec3i{1, 1, 0}));
  // The figure is looked up by type in the posed copy, so the test does not assume that ids carry
  // over from the source.
  const auto figures = posed->nodes_of_type(figure_type);
  ASSERT_EQ(figures.size(), 1u);
  // One second of two is progress 0.5, so half of the 8 cells is added to x = 1.
  EXPECT_EQ(posed->node(figures[0])->local_position(), (Vec3i{5, 1, 0}));

  // A time that is NaN poses the scene as at progress 0, so the figure stands at its base and not
  // at a meaningless position.
  const auto early = pose_scene_at(stage.scene, stage.registry, stage.scene.root(),
                                   std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(early);
  EXPECT_EQ(early->node(early->nodes_of_type(figure_type)[0])->local_position(), (Vec3i{1, 1, 0}));

  // A root that is not in the scene gives an error result and not an unposed copy.
  EXPECT_FALSE(pose_scene_at(stage.scene, stage.registry, NodeId{999}, 0.0f));
}

}  // namespace
