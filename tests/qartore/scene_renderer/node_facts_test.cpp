// A long-lived renderer keeps what it read of each node (type, context
// sensitivity, layer) only while the node stands: a write that changes what
// the node depends on, or its type, is seen in the next frame.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace scene_render_test
