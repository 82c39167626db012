// The surface version of a renderer that keeps the segments of its folds from
// frame to frame: after every change it equals the version a fresh renderer
// folds from nothing, it moves for every change that can alter the picture
// (deep in a kept segment, in what a segment reads outside, in the order its
// sources are met, in the tree's shape, in a node's context or override),
// and a change beside a kept segment asks none of its hooks again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;

// A viewport whose source is the node named "target", found by name.
std::vector<NodeId> named_target(const Scene& scene, NodeId) {
  ++hook_calls;
  if (const std::optional<NodeId> found = scene.find_by_name("target")) return {*found};
  return {};
}

TypeRegistry segment_registry() {
  TypeRegistry registry = test_registry();
  NodeTypeRegistration named = test_type("test.named_viewport", render_box);
  named.render_sources = named_target;
  EXPECT_TRUE(registry.register_type(std::move(named)));
  return registry;
}

// R holds two groups and a box e. G1 holds H (a box k and a timed digit m),
// a viewport v1 onto S and a viewport n onto the node named "target" (none
// at first); G2 holds a viewport v2 onto S too, a follower f
// of D and a viewport back onto R itself. S holds S1, which holds a box s.
// D and an empty group O sit outside R.
struct SegmentScene {
  TypeRegistry registry = segment_registry();
  Scene scene;
  NodeId r, g1, h, k, m, v1, n, g2, v2, f, back, e, s_root, s1, s, d, o;
  RenderContext context;
  std::optional<NodeId> overridden;
  // Drawn instead of `overridden`: one picture for every call.
  LayerRequest override_picture = LayerRequest::make(render::picture({"O"}));
  Renderer kept;

  SegmentScene() {
    r = *scene.add_node(scene.root(), {}, box(0, 0, 12, 4));
    g1 = *scene.add_node(r, {}, box(0, 0, 6, 2));
    h = *scene.add_node(g1, {}, box(0, 0, 4, 1));
    k = add(scene, h, {"test.box", "k", box(0, 0, 2, 1)});
    m = add(scene, h, {"test.timed", "m", box(2, 0, 1, 1)});
    v1 = add(scene, g1, {"test.viewport", "v", box(0, 1, 3, 1)});
    n = add(scene, g1, {"test.named_viewport", "n", box(4, 1, 1, 1)});
    g2 = *scene.add_node(r, {}, box(6, 0, 6, 2));
    v2 = add(scene, g2, {"test.viewport", "w", box(0, 0, 3, 1)});
    f = add(scene, g2, {"test.follower", "f", box(0, 1, 1, 1)});
    back = add(scene, g2, {"test.viewport", "b", box(3, 0, 2, 1)});
    e = add(scene, r, {"test.box", "e", box(0, 3, 2, 1)});
    s_root = *scene.add_node(scene.root(), {}, box(0, 0, 3, 1));
    s1 = *scene.add_node(s_root, {}, box(0, 0, 3, 1));
    s = add(scene, s1, {"test.box", "s", box(0, 0, 3, 1)});
    d = add(scene, scene.root(), {"test.box", "d", box(0, 0, 1, 1)});
    o = *scene.add_node(scene.root(), {}, box(0, 0, 2, 1));
    set_source(scene, v1, s_root);
    set_source(scene, v2, s_root);
    set_source(scene, f, d);
    set_source(scene, back, r);
  }

  std::uint64_t version_of(Renderer& renderer) {
    return renderer.surface_version(
        scene, registry, r, [this](NodeId) { return context; },
        [this](NodeId id) -> std::optional<LayerRequest> {
          if (overridden && id == *overridden) return override_picture;
          return std::nullopt;
        });
  }
  // The kept renderer's version in a new frame.
  std::uint64_t next_frame() {
    kept.end_frame();
    kept.begin_frame();
    return version_of(kept);
  }
  std::uint64_t fresh() {
    Renderer renderer;
    return version_of(renderer);
  }
};

struct SegmentChange {
  const char* name;
  std::function<void(SegmentScene&)> apply;
  // False: the change must not alter the version.
  bool changes = true;
};

void write_letter(SegmentScene& x, NodeId id, const char* text) {
  EXPECT_TRUE(x.scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(text)));
}

TEST(FoldSegments, AKeptVersionEqualsAFreshFoldAfterEachChange) {
  const std::vector<SegmentChange> cases = {
      {"an attribute two groups deep", [](SegmentScene& x) { write_letter(x, x.k, "z"); }},
      {"a group moved",
       [](SegmentScene& x) {
         EXPECT_TRUE(x.scene.node_mut(x.h)->set_attribute(scene::attr_local_position(),
                                                          AttributeValue(core::Vec3i{1, 0, 0})));
       }},
      {"a group hidden", [](SegmentScene& x) { x.scene.node_mut(x.h)->set_hidden(true); }},
      {"a group a render boundary", [](SegmentScene& x) { x.scene.node_mut(x.h)->set_render_boundary(true); }},
      {"the viewed source, deep in its subtree", [](SegmentScene& x) { write_letter(x, x.s, "q"); }},
      {"the source's own group moved",
       [](SegmentScene& x) { x.scene.node_mut(x.s1)->set_bounds(box(1, 0, 3, 1)); }},
      {"the followed node", [](SegmentScene& x) { x.scene.node_mut(x.d)->set_bounds(box(2, 2, 1, 1)); }},
      {"a node reparented into the other group", [](SegmentScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.k, x.g2, 0)); }},
      {"a node reparented out of the frame", [](SegmentScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.k, x.o, 0)); }},
      {"a node reparented into the frame", [](SegmentScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.d, x.h, 1)); }},
      {"a group removed", [](SegmentScene& x) { ASSERT_TRUE(x.scene.remove_node_subtree(x.h)); }},
      {"a child added deep", [](SegmentScene& x) { add(x.scene, x.h, {"test.box", "n", box(3, 0, 1, 1)}); }},
      {"children reordered", [](SegmentScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.g2, x.r, 0)); }},
      // S is folded under v1 and only named under v2: with v1 gone, v2's
      // group must fold it, and the segment kept for G2 no longer stands.
      {"the first viewer of a shared source hidden", [](SegmentScene& x) { x.scene.node_mut(x.v1)->set_hidden(true); }},
      {"the first viewer of a shared source removed",
       [](SegmentScene& x) { ASSERT_TRUE(x.scene.remove_node_subtree(x.v1)); }},
      {"the second viewer pointed elsewhere", [](SegmentScene& x) { set_source(x.scene, x.v2, x.d); }},
      {"a viewer pointed at the frame itself", [](SegmentScene& x) { set_source(x.scene, x.v1, x.r); }},
      {"the viewer of the frame pointed at a source", [](SegmentScene& x) { set_source(x.scene, x.back, x.s); }},
      {"a viewer pointed at a node not yet added",
       [](SegmentScene& x) { set_source(x.scene, x.v2, NodeId{x.scene.next_id().value + 1}); }},
      {"a name that a viewer finds given",
       [](SegmentScene& x) {
         EXPECT_TRUE(x.scene.node_mut(x.o)->set_attribute(scene::attr_node_name(), AttributeValue::string("target")));
       }},
      {"the time, for a timed node deep", [](SegmentScene& x) { x.context.time = 5.0f / 60.0f; }},
      {"the camera target, for the viewports", [](SegmentScene& x) { x.context.camera_target = core::Vec2f{1, 1}; }},
      {"an override of a node deep", [](SegmentScene& x) { x.overridden = x.k; }},
      {"an override of a node in the source", [](SegmentScene& x) { x.overridden = x.s; }},
      {"a node outside everything read", [](SegmentScene& x) { x.scene.node_mut(x.o)->set_bounds(box(0, 0, 5, 1)); },
       false},
      {"nothing", [](SegmentScene&) {}, false},
  };
  for (const SegmentChange& c : cases) {
    SegmentScene x;
    x.kept.begin_frame();
    std::uint64_t before = x.version_of(x.kept);
    for (int warm = 0; warm < 2; ++warm) before = x.next_frame();
    c.apply(x);
    const std::uint64_t after = x.next_frame();
    EXPECT_EQ(after, x.fresh()) << c.name;
    if (c.changes) {
      EXPECT_NE(after, before) << c.name;
    } else {
      EXPECT_EQ(after, before) << c.name;
    }
    // The frame after, with the segments of the changed fold kept.
    write_letter(x, x.e, "y");
    EXPECT_EQ(x.next_frame(), x.fresh()) << c.name << ", a frame later";
  }
}

TEST(FoldSegments, AChangeBesideKeptSegmentsAsksNoneOfTheirHooks) {
  SegmentScene x;
  x.kept.begin_frame();
  (void)x.version_of(x.kept);
  // e changes in every frame: R's fold runs again, but the groups' segments
  // (two viewports, a follower and the view of R) stand.
  for (const char* text : {"p", "q", "r"}) {
    write_letter(x, x.e, text);
    hook_calls = 0;
    const std::uint64_t kept = x.next_frame();
    EXPECT_EQ(hook_calls, 0) << text;
    EXPECT_EQ(kept, x.fresh()) << text;
  }
  // A change of v2 asks v2 alone again: its siblings' segments and G1's stand.
  write_letter(x, x.v2, "u");
  hook_calls = 0;
  const std::uint64_t kept = x.next_frame();
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(kept, x.fresh());
}

// Segments are kept only so many levels deep: in a chain far deeper, a
// change at any depth (above the kept levels, at their edge, below them, at
// the bottom, a viewer's source deep down) still gives the version a fresh
// fold does, in the frame of the change and in the frame after.
TEST(FoldSegments, AChainDeeperThanTheKeptLevelsFoldsAsAFreshOne) {
  constexpr int depth = 100;
  TypeRegistry registry = segment_registry();
  Scene scene;
  const NodeId top = *scene.add_node(scene.root(), {}, box(0, 0, 4, 1));
  std::vector<NodeId> chain{top};
  for (int i = 0; i < depth; ++i) {
    const NodeId parent = chain.back();
    add(scene, parent, {"test.box", "a", box(0, 0, 1, 1)});
    chain.push_back(*scene.add_node(parent, {}, box(0, 0, 4, 1)));
  }
  const NodeId viewer = add(scene, chain[60], {"test.viewport", "v", box(1, 0, 2, 1)});
  const NodeId shown = *scene.add_node(scene.root(), {}, box(0, 0, 2, 1));
  const NodeId shown_box = add(scene, shown, {"test.box", "s", box(0, 0, 2, 1)});
  set_source(scene, viewer, shown);
  const auto version_of = [&](Renderer& renderer) {
    return renderer.surface_version(
        scene, registry, top, [](NodeId) { return RenderContext{}; },
        [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; });
  };
  const auto letter = [&](NodeId id, const char* text) {
    EXPECT_TRUE(scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(text)));
  };
  Renderer kept;
  kept.begin_frame();
  std::uint64_t before = version_of(kept);
  const auto next_frame = [&] {
    kept.end_frame();
    kept.begin_frame();
    return version_of(kept);
  };
  const auto fresh = [&] {
    Renderer renderer;
    return version_of(renderer);
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a box at the top", [&] { letter(scene.node(chain[0])->children().front(), "b"); }},
      {"a box at the kept levels' edge", [&] { letter(scene.node(chain[31])->children().front(), "c"); }},
      {"a box just below them", [&] { letter(scene.node(chain[33])->children().front(), "d"); }},
      {"a box at the bottom", [&] { letter(scene.node(chain[depth - 1])->children().front(), "e"); }},
      {"a group deep down moved", [&] { scene.node_mut(chain[80])->set_bounds(box(1, 0, 4, 1)); }},
      {"the deep viewer's source", [&] { letter(shown_box, "t"); }},
      {"a group deep down hidden", [&] { scene.node_mut(chain[90])->set_hidden(true); }},
  };
  for (const auto& [name, apply] : changes) {
    apply();
    const std::uint64_t after = next_frame();
    EXPECT_NE(after, before) << name;
    EXPECT_EQ(after, fresh()) << name;
    EXPECT_EQ(next_frame(), after) << name << ", a frame later";
    before = after;
  }
}

}  // namespace
}  // namespace scene_render_test
