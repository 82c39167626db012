// The timeline panel in step with the selection: the rows of the selected
// node's animators, the panel's size and the time axis, replaced only when
// what the rows show (or the nodes they stand for) changed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::TimelineRow;
using qartore::attributes::AttributeSpec;
namespace spec = qartore::attributes::spec;

// What one animator declares: its kind and animation, the delay and
// duration when given (as written), and its loop text when given.
struct TimelineAnimator {
  std::string kind;
  std::string animation;
  // Kept as whole attribute values rather than floats, so that a test can hand over an integer, a
  // string or a NaN and see what the panel makes of it. Left empty, the animator carries no such
  // attribute.
  std::optional<AttributeValue> delay;
  std::optional<AttributeValue> duration;
  std::optional<std::string> loop;
};

class TimelinePanel : public ::testing::Test {
 protected:
  NodeId owner(const char* name) {
    auto added = app.document.scene.add_typed_node(page, NodeTypeId("scene.node"), {}, {}, {});
    EXPECT_TRUE(added);
    (void)app.document.scene.node_mut(*added)->set_attribute(AttributeId("node.name"), AttributeValue::string(name));
    return added.value_or(NodeId{0});
  }
  // The attributes go in as specs when the node is added. An absent delay, duration or loop adds
  // no spec, which leaves the panel to its own default.
  NodeId animator(NodeId parent, const TimelineAnimator& a) {
    std::vector<AttributeSpec> specs{spec::string_attr(AttributeId("animator.kind"), "kind", a.kind),
                                     spec::string_attr(AttributeId("animator.animation"), "animation", a.animation)};
    const auto number = [&](const char* id, const std::optional<AttributeValue>& value) {
      // The kind is taken from the value itself, so the string "soon" is declared as a string
      // delay and not as a number.
      if (value) specs.push_back(AttributeSpec{AttributeId(id), "n", value->kind(), *value, {}, 0});
    };
    number("animator.delay", a.delay);
    number("animator.duration", a.duration);
    if (a.loop) specs.push_back(spec::string_attr(AttributeId("animator.loop"), "loop", *a.loop));
    auto added = app.document.scene.add_typed_node(parent, qartore::animator::animator_node_type(), {}, {}, specs);
    EXPECT_TRUE(added);
    return added.value_or(NodeId{0});
  }
  void sync() {
    // A failed assertion here leaves this helper alone; the calling test still runs on to its own
    // checks.
    auto synced = app.sync_timeline(editor_types());
    ASSERT_TRUE(synced) << synced.error().debug();
  }
  std::int32_t panel_size() const {
    // The size is read as a 32-bit integer from the shell's panel node, which therefore must carry
    // the attribute with exactly that kind.
    const auto value = app.shell.node(shell_node(app, "editor.timeline"))->get_attribute(AttributeId("layout.fixed_main"));
    return *value.value().get_if<std::int32_t>();
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& row : app.timeline.rows) out.push_back(row.label);
    return out;
  }

  TestStore store;
  EditorApp app = load_editor(store);
  // Declared last, since members are initialised in order: the lookup needs the loaded app, which
  // in turn needs the store.
  NodeId page = app.document.scene.find_by_name("main").value();
};

TEST_F(TimelinePanel, NothingSelectedIsAnEmptyFoldedPanel) {
  // A preview, a playback and a scrub are left running, so that the first sync has something to
  // clear.
  app.timeline.preview_time = 1.0f;
  app.timeline.playback_start = 0.5f;
  app.timeline.scrubbing = true;
  sync();
  EXPECT_TRUE(app.timeline.rows.empty());
  // Two seconds is the shortest axis: it holds with no rows, and also below where the last bar
  // ends at 1.
  EXPECT_EQ(app.timeline.length, 2.0f);
  EXPECT_EQ(app.timeline.signature, "");
  EXPECT_EQ(panel_size(), 0);
  EXPECT_FALSE(app.timeline.preview_time || app.timeline.playback_start || app.timeline.scrubbing);

  // The canvas is made once, named; later syncs change nothing.
  const NodeId panel = shell_node(app, "editor.timeline");
  ASSERT_EQ(app.shell.node(panel)->children().size(), 1u);
  const NodeId canvas = app.shell.node(panel)->children().front();
  EXPECT_EQ(app.shell.find_by_name("editor.timeline_canvas"), canvas);
  EXPECT_EQ(app.shell.node(canvas)->node_type(), NodeTypeId("editor.canvas"));
  // The preview is set again before a sync with the same empty selection. It must survive at 1,
  // unlike at the first sync: stopping it belongs to a change of the rows, and a sync that finds
  // nothing new must leave a running preview alone.
  const auto version = app.shell.content_version();
  app.timeline.preview_time = 1.0f;
  sync();
  EXPECT_EQ(app.shell.content_version(), version);
  EXPECT_EQ(app.shell.node(panel)->children().size(), 1u);
  EXPECT_EQ(app.timeline.preview_time, 1.0f);
}

TEST_F(TimelinePanel, RowsOfTheSelectedNodeOrOfTheSelectedAnimatorsParent) {
  const NodeId snake = owner("snake");
  // With no animation name the label is the kind alone, without a trailing space; the next
  // animator joins both as "move bounce".
  const NodeId fade = animator(snake, {"fade", "", AttributeValue(0.5f), AttributeValue(1.0f), "loop"});
  // The delay is an integer here and must come out as 3.0. The loop text "once" gives a bar that
  // doesn't repeat.
  const NodeId move = animator(snake, {"move", "bounce", AttributeValue(std::int32_t{3}), AttributeValue(2.5f), "once"});
  app.document.scene.add_typed_node(snake, NodeTypeId("scene.node"), {}, {}, {}).value();  // not an animator
  app.document.select_node(snake);
  sync();
  EXPECT_EQ(app.timeline.rows, (std::vector<TimelineRow>{{"fade", fade, 0.5f, 1.0f, true},
                                                          {"move bounce", move, 3.0f, 2.5f, false}}));
  EXPECT_EQ(panel_size(), 4);
  // The axis reaches the latest end of a bar: fade ends at 0.5 + 1.0 = 1.5, move at 3.0 + 2.5 =
  // 5.5.
  EXPECT_EQ(app.timeline.length, 5.5f);

  const auto rows = app.timeline.rows;
  // Selecting an animator shows its parent's animators, itself among them, so picking a bar's node
  // doesn't empty the panel.
  app.document.select_node(move);
  sync();
  EXPECT_EQ(app.timeline.rows, rows);
}

TEST_F(TimelinePanel, TimesFallBackAndAreKeptInRange) {
  const NodeId snake = owner("snake");
  // A negative delay is raised to 0, and a missing duration counts as 1.
  const NodeId plain = animator(snake, {"blink", "", AttributeValue(std::int32_t{-1}), std::nullopt, std::nullopt});
  // A delay that isn't a number falls back to 0, and a zero duration is raised to 0.001, so a bar
  // has some length. The loop text is matched with its case, so "LOOP" doesn't loop.
  const NodeId odd = animator(snake, {"spin", "", AttributeValue::string("soon"), AttributeValue(0.0f), "LOOP"});
  // NaN would slip through a plain comparison with a limit; it must end as delay 0 and duration
  // 0.001. "loops" shows that the whole text has to match.
  const NodeId nan = animator(snake, {"wave", "", AttributeValue(std::nanf("")), AttributeValue(std::nanf("")), "loops"});
  app.document.select_node(snake);
  sync();
  EXPECT_EQ(app.timeline.rows, (std::vector<TimelineRow>{{"blink", plain, 0.0f, 1.0f, false},
                                                          {"spin", odd, 0.0f, 0.001f, false},
                                                          {"wave", nan, 0.0f, 0.001f, false}}));
  EXPECT_EQ(app.timeline.length, 2.0f);
}

TEST_F(TimelinePanel, ChangesABarShowsOrANewOwnerReplaceTheRows) {
  const NodeId snake = owner("snake");
  const NodeId fade = animator(snake, {"fade", "", AttributeValue(0.0f), AttributeValue(1.0f), std::nullopt});
  app.document.select_node(snake);
  sync();
  // Same labels, another delay: the bar moves and the axis grows with it.
  (void)app.document.scene.node_mut(fade)->set_attribute(AttributeId("animator.delay"), AttributeValue(4.0f));
  sync();
  EXPECT_EQ(app.timeline.rows, (std::vector<TimelineRow>{{"fade", fade, 4.0f, 1.0f, false}}));
  // 4.0 + 1.0: the label is still "fade", so comparing labels alone would have kept the old bar
  // and the axis of 2.
  EXPECT_EQ(app.timeline.length, 5.0f);
  (void)app.document.scene.node_mut(fade)->set_attribute(AttributeId("animator.duration"), AttributeValue(2.0f));
  sync();
  EXPECT_EQ(app.timeline.length, 6.0f);

  // Another owner whose animators carry the same labels: its own nodes.
  const NodeId twin = owner("twin");
  // Label, delay and duration equal what fade has by now, so the node's id is the one thing that
  // tells the two rows apart. Rows kept from before would still point at the first owner's
  // animator.
  const NodeId other = animator(twin, {"fade", "", AttributeValue(4.0f), AttributeValue(2.0f), std::nullopt});
  app.document.select_node(twin);
  sync();
  EXPECT_EQ(app.timeline.rows, (std::vector<TimelineRow>{{"fade", other, 4.0f, 2.0f, false}}));

  // Labels that would join alike are still told apart.
  const NodeId pipes = owner("pipes");
  animator(pipes, {"a|b", "", AttributeValue(0.0f), AttributeValue(1.0f), std::nullopt});
  app.document.select_node(pipes);
  sync();
  // Copied, because the next sync replaces the signature it is compared with.
  const std::string joined = *app.timeline.signature;
  const NodeId split = owner("split");
  animator(split, {"a", "", AttributeValue(0.0f), AttributeValue(1.0f), std::nullopt});
  animator(split, {"b", "", AttributeValue(0.0f), AttributeValue(1.0f), std::nullopt});
  app.document.select_node(split);
  sync();
  EXPECT_NE(*app.timeline.signature, joined);
  // Two rows, where the single label "a|b" gave one: a signature made by plainly joining labels
  // with a bar would have taken them for the same.
  EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(panel_size(), 4);

  // Unchanged: nothing is touched.
  const auto version = app.shell.content_version();
  // The whole state is compared, so a sync that rebuilt equal rows but reset some other part of it
  // would show as well.
  const auto state = app.timeline;
  sync();
  EXPECT_EQ(app.timeline, state);
  EXPECT_EQ(app.shell.content_version(), version);
}

TEST_F(TimelinePanel, EscapeStopsThePreviewInThePageWorkspace) {
  app.active_workspace = 1;
  app.timeline.preview_time = 2.0f;
  app.timeline.scrubbing = true;
  qartore::gui::GuiState gui;
  // The result holds two answers: whether the call succeeded, and a flag that is false when Escape
  // was used up by cancelling something and true when there was nothing to cancel. Hence the check
  // for success first and for the flag after it.
  auto back = app.handle_back(editor_types(), gui);
  ASSERT_TRUE(back);
  EXPECT_FALSE(*back);
  EXPECT_FALSE(app.timeline.preview_time || app.timeline.scrubbing);
  EXPECT_EQ(app.status, "timeline preview stopped");
  // Nothing left to stop: Escape has nothing to cancel.
  EXPECT_TRUE(*app.handle_back(editor_types(), gui));
  // False means that no preview was running. The first Escape has cleared it, so a second stop
  // finds nothing.
  EXPECT_FALSE(app.stop_timeline_preview());
}

}  // namespace
