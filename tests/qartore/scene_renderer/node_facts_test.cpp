// A long-lived renderer keeps what it read of each node (type, context
// sensitivity, layer) only while the node stands: a write that changes what
// the node depends on, or its type, is seen in the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

// Follows the time only while its letter is "t".
scene::RenderContextSensitivity timed_when_t(const SceneNode& node) {
  scene::RenderContextSensitivity sensitivity;
  sensitivity.time = node.attr_string(letter_id, "#") == "t";
  return sensitivity;
}

struct SensitiveScene {
  TypeRegistry registry = test_registry();
  Scene scene;
  NodeId r, s, b;
  Renderer renderer;
  FixedContext context;

  SensitiveScene() {
    NodeTypeRegistration sensitive = test_type("test.sensitive", render_timed);
    sensitive.render_context_sensitivity = timed_when_t;
    EXPECT_TRUE(registry.register_type(std::move(sensitive)));
    r = *scene.add_node(scene.root(), {}, box(0, 0, 4, 1));
    s = add(scene, r, {"test.sensitive", "x", box(0, 0, 2, 1)});
    b = add(scene, r, {"test.box", "b", box(2, 0, 2, 1)});
  }
  // The frame at `seconds`, and how many hooks it called.
  std::pair<std::vector<std::string>, int> frame(float seconds) {
    context.context.time = seconds;
    hook_calls = 0;
    renderer.begin_frame();
    const SharedBuffer picture = renderer.render_scene(scene, registry, r, 4, 1, context);
    renderer.end_frame();
    EXPECT_TRUE(picture);
    return {picture ? render::frame_rows(*picture) : std::vector<std::string>{}, hook_calls};
  }
};

using Frame = std::pair<std::vector<std::string>, int>;

TEST(NodeFacts, ASensitivityThatAWriteTurnsOnIsFollowedFromTheNextFrame) {
  SensitiveScene x;
  // 3/60 s: the digit 3, while the node does not follow the time.
  EXPECT_EQ(x.frame(3.0f / 60.0f), (Frame{{"33Bb"}, 2}));
  EXPECT_EQ(x.frame(5.0f / 60.0f), (Frame{{"33Bb"}, 0}));

  // Now it follows the time: drawn at once, and again when the time moves.
  EXPECT_TRUE(x.scene.node_mut(x.s)->set_attribute(letter_id, AttributeValue::string("t")));
  EXPECT_EQ(x.frame(5.0f / 60.0f), (Frame{{"55Bb"}, 1}));
  EXPECT_EQ(x.frame(7.0f / 60.0f), (Frame{{"77Bb"}, 1}));

  // And no longer once the letter changes back.
  EXPECT_TRUE(x.scene.node_mut(x.s)->set_attribute(letter_id, AttributeValue::string("x")));
  EXPECT_EQ(x.frame(7.0f / 60.0f), (Frame{{"77Bb"}, 1}));
  EXPECT_EQ(x.frame(9.0f / 60.0f), (Frame{{"77Bb"}, 0}));
}

int sensitivity_calls = 0;
scene::RenderContextSensitivity counted_timed_when_t(const SceneNode& node) {
  ++sensitivity_calls;
  return timed_when_t(node);
}

TEST(NodeFacts, ASensitivityIsAskedAgainOnlyWhenWhatTheNodeShowsChanges) {
  // Written at every frame, an attribute its pictures do not show leaves the
  // sensitivity as it was; one they show is read at once.
  SensitiveScene x;
  NodeTypeRegistration counted = test_type("test.counted_sensitive", render_timed);
  counted.render_context_sensitivity = counted_timed_when_t;
  counted.shows_attribute = box_shows;
  ASSERT_TRUE(x.registry.register_type(std::move(counted)));
  const NodeId n = add(x.scene, x.r, {"test.counted_sensitive", "x", box(2, 0, 2, 1)});
  const auto asked_in = [&](float seconds, int from) {
    set_int(x.scene, n, from_id, from);
    sensitivity_calls = 0;
    return std::pair{x.frame(seconds), sensitivity_calls};
  };
  EXPECT_EQ(asked_in(3.0f / 60.0f, 1), (std::pair{Frame{{"3333"}, 3}, 1}));
  EXPECT_EQ(asked_in(5.0f / 60.0f, 2), (std::pair{Frame{{"3333"}, 0}, 0}));
  EXPECT_TRUE(x.scene.node_mut(n)->set_attribute(letter_id, AttributeValue::string("t")));
  EXPECT_EQ(asked_in(5.0f / 60.0f, 3), (std::pair{Frame{{"3355"}, 1}, 1}));
  EXPECT_EQ(asked_in(7.0f / 60.0f, 4), (std::pair{Frame{{"3377"}, 1}, 0}));
  EXPECT_TRUE(x.scene.node_mut(n)->set_attribute(letter_id, AttributeValue::string("x")));
  EXPECT_EQ(asked_in(9.0f / 60.0f, 5), (std::pair{Frame{{"3399"}, 1}, 1}));
  EXPECT_EQ(asked_in(11.0f / 60.0f, 6), (std::pair{Frame{{"3399"}, 0}, 0}));
}

TEST(NodeFacts, ARetypedNodeDrawsByItsNewTypeAndALayerMoveReordersIt) {
  SensitiveScene x;
  EXPECT_EQ(x.frame(4.0f / 60.0f).first, std::vector<std::string>{"44Bb"});

  // Over the box's left cell, below it, then above it again.
  EXPECT_TRUE(x.scene.node_mut(x.s)->set_attribute(scene::attr_local_position(), AttributeValue(core::Vec3i{1, 0, 0})));
  x.scene.node_mut(x.s)->set_layer(-1);
  EXPECT_EQ(x.frame(4.0f / 60.0f).first, std::vector<std::string>{".4Bb"});
  x.scene.node_mut(x.s)->set_layer(1);
  EXPECT_EQ(x.frame(4.0f / 60.0f).first, std::vector<std::string>{".44b"});

  // A box now: its letter, whatever the time.
  x.scene.node_mut(x.s)->set_node_type(NodeTypeId("test.box"), test_specs());
  EXPECT_TRUE(x.scene.node_mut(x.s)->set_attribute(letter_id, AttributeValue::string("k")));
  x.scene.node_mut(x.s)->set_layer(1);
  EXPECT_EQ(x.frame(6.0f / 60.0f), (Frame{{".Kkb"}, 1}));
  EXPECT_EQ(x.frame(8.0f / 60.0f), (Frame{{".Kkb"}, 0}));
}

TEST(NodeFacts, AKeptRendererDrawsWhatAFreshOneDrawsAcrossRetypesAndLayouts) {
  // Nodes retyped between a type that names what its pictures show and two
  // that do not, with its own specs, with them in another order (where the
  // attributes it does not show sit elsewhere) and with the specs of before
  // the type was extended; hidden and shown again; written both ways. A
  // write of what a node's picture does not show draws nothing only while
  // its specs are laid out as its type's.
  TypeRegistry registry = test_registry();
  NodeTypeRegistration counted = test_type("test.counted", render_box);
  counted.shows_attribute = box_shows;
  ASSERT_TRUE(registry.register_type(std::move(counted)));
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 8, 1));
  std::vector<NodeId> nodes;
  for (std::int32_t i = 0; i < 4; ++i) nodes.push_back(add(scene, r, {"test.counted", "n", box(i * 2, 0, 2, 1)}));
  // Whether each node's specs are the counted type's own, in its order.
  std::vector<bool> in_place(nodes.size(), true);
  std::vector<bool> is_counted(nodes.size(), true);
  const auto specs_of = [&registry](const char* type) { return registry.node_type(NodeTypeId(type))->specs; };

  Renderer kept;
  std::mt19937 random(20261218);
  const std::vector<std::string> letters{"n", "m", "k"};
  bool extended = false;
  int quiet_writes = 0;
  for (int step = 0; step < 400; ++step) {
    const std::size_t at = random() % nodes.size();
    SceneNode& node = *scene.node_mut(nodes[at]);
    const unsigned kind = random() % 8;
    bool unshown_write = false;
    if (step == 200) {
      // Nodes made before keep specs without the new attribute.
      ASSERT_TRUE(registry.extend_attributes(NodeTypeId("test.counted"),
                                             {AttributeSpec{AttributeId("test.extra"), "test", KindIndex::Int,
                                                            AttributeValue(std::int32_t{0}), {}, 0}}));
      extended = true;
      for (std::size_t i = 0; i < nodes.size(); ++i) in_place[i] = false;
    } else if (kind == 0) {
      node.set_node_type(NodeTypeId("test.counted"), specs_of("test.counted"));
      in_place[at] = true;
      is_counted[at] = true;
    } else if (kind == 1) {
      std::vector<AttributeSpec> reordered = specs_of("test.counted");
      std::ranges::reverse(reordered);
      node.set_node_type(NodeTypeId("test.counted"), reordered);
      in_place[at] = false;
      is_counted[at] = true;
    } else if (kind == 2) {
      node.set_node_type(NodeTypeId(at % 2 == 0 ? "test.box" : "test.timed"), test_specs());
      is_counted[at] = false;
    } else if (kind == 3) {
      node.set_hidden(!node.hidden());
    } else if (kind == 4) {
      EXPECT_TRUE(node.set_attribute(letter_id, AttributeValue::string(letters[step % 3])));
    } else {
      set_int(scene, nodes[at], kind == 5 ? scroll_id : from_id, step);
      unshown_write = true;
    }
    hook_calls = 0;
    kept.begin_frame();
    const SharedBuffer picture = kept.render_scene(scene, registry, r, 8, 1, FixedContext{});
    kept.end_frame();
    if (step > 0 && unshown_write && !node.hidden()) {
      const bool quiet = is_counted[at] && in_place[at];
      EXPECT_EQ(hook_calls, quiet ? 0 : 1) << step;
      quiet_writes += quiet;
    }
    Renderer fresh;
    fresh.begin_frame();
    const SharedBuffer expected = fresh.render_scene(scene, registry, r, 8, 1, FixedContext{});
    ASSERT_TRUE(picture && expected) << step;
    ASSERT_EQ(*picture, *expected) << step;
  }
  EXPECT_TRUE(extended);
  EXPECT_GT(quiet_writes, 10);
}

}  // namespace
}  // namespace scene_render_test
