// A node type that names what its pictures show: a write of anything else is
// a render-cache hit and leaves the surface as it was, a shown write draws
// again, and a long-lived renderer keeps drawing what a fresh one draws.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

struct CountedScene {
  TypeRegistry registry = test_registry();
  Scene scene;
  NodeId r, a, n;
  Renderer renderer;

  CountedScene() {
    NodeTypeRegistration counted = test_type("test.counted", render_box);
    counted.shows_attribute = box_shows;
    EXPECT_TRUE(registry.register_type(std::move(counted)));
    r = *scene.add_node(scene.root(), {}, box(0, 0, 6, 1));
    a = add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
    n = add(scene, r, {"test.counted", "n", box(2, 0, 4, 1)});
  }
  SharedBuffer frame() {
    renderer.begin_frame();
    const SharedBuffer picture = renderer.render_scene(scene, registry, r, 6, 1, FixedContext{});
    renderer.end_frame();
    return picture;
  }
};

TEST(LookVersion, ACounterWriteIsACacheHitAndAShownWriteIsAMiss) {
  CountedScene x;
  hook_calls = 0;
  const SharedBuffer first = x.frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(render::frame_rows(*first), std::vector<std::string>{"AaNnnn"});
  EXPECT_EQ(hook_calls, 2);

  // Only the counter moved: no hook runs and the surface is the one kept.
  set_int(x.scene, x.n, from_id, 7);
  set_int(x.scene, x.n, scroll_id, 3);
  hook_calls = 0;
  const SharedBuffer counted = x.frame();
  EXPECT_EQ(counted.get(), first.get());
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(x.renderer.counts().surface_cache_hits, 1u);

  // The same write on a type that names nothing draws that node again.
  set_int(x.scene, x.a, from_id, 7);
  hook_calls = 0;
  const SharedBuffer plain = x.frame();
  ASSERT_TRUE(plain);
  EXPECT_EQ(render::frame_rows(*plain), std::vector<std::string>{"AaNnnn"});
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(x.renderer.counts().render_cache_misses, 2u);  // a, and the hook-less frame node

  // A shown write draws the node again.
  EXPECT_TRUE(x.scene.node_mut(x.n)->set_attribute(letter_id, AttributeValue::string("z")));
  hook_calls = 0;
  const SharedBuffer shown = x.frame();
  ASSERT_TRUE(shown);
  EXPECT_EQ(render::frame_rows(*shown), std::vector<std::string>{"AaZzzz"});
  EXPECT_EQ(hook_calls, 1);
  set_int(x.scene, x.n, depth_id, 1);
  hook_calls = 0;
  (void)x.frame();
  EXPECT_EQ(hook_calls, 1);
}

TEST(LookVersion, ALongLivedRendererDrawsWhatAFreshOneDrawsOverManySteps) {
  CountedScene x;
  std::mt19937 random(20261215);
  const std::vector<std::string> letters{"n", "m", "k"};
  const std::vector<render::Color> colors{white, red, green};
  int counted_draws = 0;
  for (int step = 0; step < 300; ++step) {
    // Mostly counters, as a world's steps write them; now and then a change that shows.
    const NodeId target = random() % 4 == 0 ? x.a : x.n;
    SceneNode& node = *x.scene.node_mut(target);
    const std::string letter = node.attr_string(letter_id, "#");
    const render::Color color = node.attr_color(color_id, white);
    bool shows = false;
    const unsigned kind = random() % 6;
    switch (kind) {
      case 0:
        shows = letter != letters[step % 3];
        EXPECT_TRUE(node.set_attribute(letter_id, AttributeValue::string(letters[step % 3])));
        break;
      case 1:
        shows = color != colors[step % 3];
        EXPECT_TRUE(node.set_attribute(color_id, AttributeValue(colors[step % 3])));
        break;
      case 2: set_int(x.scene, target, scroll_id, step + 1); break;
      default: set_int(x.scene, target, from_id, step + 1); break;
    }
    hook_calls = 0;
    const SharedBuffer kept = x.frame();
    // The first frame draws both; later, the plain node draws at every
    // write and the counted one only when what it shows changed.
    if (step == 0) {
      EXPECT_EQ(hook_calls, 2);
    } else if (target == x.a) {
      EXPECT_EQ(hook_calls, kind < 2 && !shows ? 0 : 1) << step;
    } else {
      EXPECT_EQ(hook_calls, shows ? 1 : 0) << step;
      counted_draws += shows;
    }
    Renderer fresh;
    fresh.begin_frame();
    const SharedBuffer expected = fresh.render_scene(x.scene, x.registry, x.r, 6, 1, FixedContext{});
    ASSERT_TRUE(kept && expected) << step;
    ASSERT_EQ(*kept, *expected) << step;
  }
  EXPECT_GT(counted_draws, 10);
}

}  // namespace
}  // namespace scene_render_test
