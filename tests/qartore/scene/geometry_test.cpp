// Scene geometry: scene positions and projected boxes, clip settings, screen
// extents, the clip and viewport helpers, and picking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "qartore/scene/graph.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

Box3i extent_box(std::int32_t w, std::int32_t h, std::int32_t d = 1) { return Box3i{{}, {w, h, d}}; }

NodeId add(Scene& scene, NodeId parent, Vec3i position, Box3i bounds) {
  return scene.add_node(parent, position, bounds).value();
}

TEST(SceneGeometry, PositionsSumEffectivePositionsUpToTheRoot) {
  Scene scene;
  const NodeId parent = add(scene, scene.root(), {10, 10, 0}, extent_box(5, 5));
  const NodeId child = add(scene, parent, {1, 2, 3}, Box3i{{1, 1, 1}, {2, 2, 2}});
  EXPECT_EQ(scene.global_position(child).value(), (Vec3i{11, 12, 3}));
  EXPECT_EQ(scene.global_bounds(child).value(), (Box3i{{12, 13, 4}, {2, 2, 2}}));

  scene.node_mut(parent)->set_layout_position(Vec3i{0, 0, 0});
  scene.node_mut(child)->set_layout_bounds(extent_box(7, 7));
  EXPECT_EQ(scene.global_position(child).value(), (Vec3i{1, 2, 3}));
  EXPECT_EQ(scene.global_bounds(child).value(), (Box3i{{1, 2, 3}, {7, 7, 1}}));
  // Writing the authored position brings it back into use.
  ASSERT_TRUE(scene.node_mut(parent)->set_attribute(attr_local_position(), AttributeValue(Vec3i{20, 0, 0})));
  EXPECT_EQ(scene.global_position(child).value(), (Vec3i{21, 2, 3}));

  EXPECT_EQ(scene.global_position(NodeId{9}).error(), SceneError::missing_node(NodeId{9}));
  EXPECT_EQ(scene.projected_bounds(NodeId{9}).error(), SceneError::missing_node(NodeId{9}));
  EXPECT_EQ(scene.local_point_for(NodeId{9}, 0, 0).error(), SceneError::missing_node(NodeId{9}));
}

TEST(SceneGeometry, ProjectionDrawsHeightUpwards) {
  Scene scene;
  const NodeId id = add(scene, scene.root(), {}, Box3i{{10, 20, 5}, {4, 3, 2}});
  EXPECT_EQ(scene.projected_bounds(id).value(), (Box3i{{10, 15, 5}, {4, 3, 2}}));

  const NodeId raised = add(scene, scene.root(), {3, 4, 1}, Box3i{{1, 1, 1}, {3, 3, 1}});
  // The projected top-left corner is (4, 3).
  EXPECT_EQ(scene.local_point_for(raised, 4, 3).value(), (Vec2i{0, 0}));
  EXPECT_EQ(scene.local_point_for(raised, 6, 5).value(), (Vec2i{2, 2}));
}

TEST(SceneGeometry, LayersAddUpAlongTheChain) {
  Scene scene;
  const NodeId parent = add(scene, scene.root(), {}, {});
  const NodeId child = add(scene, parent, {}, {});
  scene.node_mut(scene.root())->set_layer(1);
  scene.node_mut(parent)->set_layer(10);
  scene.node_mut(child)->set_layer(-3);
  EXPECT_EQ(scene.global_layer(child).value(), 8);
  EXPECT_EQ(scene.global_layer(NodeId{9}).error(), SceneError::missing_node(NodeId{9}));
}

TEST(SceneGeometry, RenderedRectWithinAnAncestor) {
  Scene scene;
  const NodeId a = add(scene, scene.root(), {5, 5, 0}, Box3i{{1, 2, 3}, {-2, 4, 7}});
  const NodeId middle = add(scene, a, {1, 1, 0}, extent_box(1, 1));
  const NodeId n = add(scene, middle, {2, 0, 1}, extent_box(3, 3));
  const NodeId elsewhere = add(scene, scene.root(), {}, extent_box(1, 1));

  // A as both: its own position is not added, a negative width becomes 0, depth passes.
  EXPECT_EQ(scene.rendered_rect_within(a, a).value(), (Box3i{{1, -1, 3}, {0, 4, 7}}));
  EXPECT_EQ(scene.rendered_rect_within(a, n).value(), (Box3i{{3, 0, 1}, {3, 3, 1}}));
  EXPECT_EQ(scene.rendered_rect_within(a, elsewhere).error(), SceneError::missing_node(a));
  EXPECT_EQ(scene.rendered_rect_within(a, NodeId{50}).error(), SceneError::missing_node(NodeId{50}));
}

TEST(SceneGeometry, RenderedExtentCoversTheVisibleSubtree) {
  Scene scene;
  const NodeId r = add(scene, scene.root(), {100, 100, 9}, extent_box(0, 0));
  EXPECT_EQ(scene.rendered_extent_within(r).value(), (Size2i{1, 1}));

  const NodeId wide = add(scene, r, {5, 0, 0}, extent_box(3, 2));
  const NodeId nested = add(scene, wide, {1, 1, 0}, extent_box(1, 1));  // reaches (7, 2)
  const NodeId raised = add(scene, r, {0, 4, 2}, extent_box(1, 1));     // projected 2..3
  add(scene, r, {-10, -10, 0}, extent_box(2, 2));                       // left of and above the origin
  EXPECT_EQ(scene.rendered_extent_within(r).value(), (Size2i{8, 3}));

  const NodeId hidden = add(scene, r, {0, 0, 0}, extent_box(50, 50));
  const NodeId boundary = add(scene, r, {0, 0, 0}, extent_box(60, 60));
  const NodeId deck = add(scene, r, {0, 0, 0}, extent_box(70, 70));
  scene.node_mut(hidden)->set_hidden(true);
  scene.node_mut(boundary)->set_render_boundary(true);
  scene.node_mut(deck)->set_deck_hidden(true);
  EXPECT_EQ(scene.rendered_extent_within(r).value(), (Size2i{8, 3}));
  (void)nested;
  (void)raised;

  // A hidden node still reports its own size.
  const NodeId hidden_root = add(scene, scene.root(), {}, extent_box(4, 6));
  add(scene, hidden_root, {}, extent_box(40, 40));
  scene.node_mut(hidden_root)->set_hidden(true);
  EXPECT_EQ(scene.rendered_extent_within(hidden_root).value(), (Size2i{4, 6}));
  // The node measured may be a render boundary itself.
  EXPECT_EQ(scene.rendered_extent_within(boundary).value(), (Size2i{60, 60}));
  EXPECT_EQ(scene.rendered_extent_within(NodeId{99}).error(), SceneError::missing_node(NodeId{99}));
}

TEST(SceneGeometry, ClipSettersCountOnlyChanges) {
  Scene scene;
  const NodeId id = add(scene, scene.root(), {}, extent_box(4, 4));
  const std::uint64_t before = scene.content_version();
  ASSERT_TRUE(scene.set_clip_offset(id, 1, 2));
  ASSERT_TRUE(scene.set_clip_offset(id, 1, 2));
  ASSERT_TRUE(scene.set_clip_inset(id, 3, 4));
  ASSERT_TRUE(scene.set_clip_children(id, true));
  ASSERT_TRUE(scene.set_clip_children(id, true));
  EXPECT_EQ(scene.content_version(), before + 3);
  EXPECT_EQ(scene.node(id)->version(), 3u);
  EXPECT_EQ(scene.node(id)->clip_offset(), (Vec2i{1, 2}));
  EXPECT_EQ(scene.node(id)->clip_inset(), (Vec2i{3, 4}));
  EXPECT_EQ(scene.set_clip_children(NodeId{9}, true).error(), SceneError::missing_node(NodeId{9}));
}

TEST(SceneGeometry, IntersectClip) {
  const Rect2i a{{0, 0}, {10, 10}};
  struct Case {
    std::optional<Rect2i> a, b, expected;
  };
  const Case cases[] = {
      {a, Rect2i{{5, 6}, {10, 10}}, Rect2i{{5, 6}, {5, 4}}},
      {a, Rect2i{{20, 0}, {5, 5}}, Rect2i{{0, 0}, {0, 0}}},  // disjoint across
      {a, Rect2i{{0, 10}, {5, 5}}, Rect2i{{0, 0}, {0, 0}}},  // touching below
      {Rect2i{{3, 4}, {2, 2}}, Rect2i{{0, 0}, {1, 1}}, Rect2i{{3, 4}, {0, 0}}},
      {a, std::nullopt, a},
      {std::nullopt, a, a},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(intersect_clip(c.a, c.b), c.expected) << qartore::core::debug(c.b);
}

TEST(SceneGeometry, ViewportSourceRect) {
  struct Case {
    std::int32_t source_w, source_h, view_w, view_h;
    float focus_x, focus_y;
    std::int32_t origin_x, origin_y;
    Rect2i expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {10, 8, 40, 30, 5.0f, 4.0f, 0, 0, {{0, 0}, {10, 8}}},       // view larger than the source
      {100, 50, 20, 10, 500.0f, 25.0f, 0, 0, {{80, 20}, {20, 10}}},  // beyond the right edge
      {100, 50, 20, 10, 50.0f, -7.0f, 0, 0, {{40, 0}, {20, 10}}},    // centred; above the top
      {100, 50, 20, 10, 10.5f, 10.5f, 0, 0, {{1, 6}, {20, 10}}},     // halves round away from zero
      {100, 50, 20, 10, 10.0f, 10.0f, 30, 0, {{30, 5}, {20, 10}}},   // origin shifts the focus
      {100, 50, 0, -5, nan, nan, 0, 0, {{0, 0}, {1, 1}}},            // empty view, NaN focus
      {0, 0, 10, 10, 3.0f, 3.0f, 0, 0, {{0, 0}, {1, 1}}},            // empty source
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewport_source_rect(c.source_w, c.source_h, c.view_w, c.view_h, c.focus_x, c.focus_y, c.origin_x,
                                   c.origin_y),
              c.expected)
        << qartore::core::debug(c.expected);
  }
}

TEST(ScenePicking, LaterNodesWinOnEqualLayersAndHigherLayersAlways) {
  Scene scene;
  const NodeId first = add(scene, scene.root(), {0, 0, 0}, extent_box(4, 4));
  const NodeId second = add(scene, scene.root(), {2, 2, 0}, extent_box(4, 4));
  const NodeId child = add(scene, first, {1, 1, 0}, extent_box(1, 1));
  EXPECT_EQ(scene.pick_at(3, 3), second);
  EXPECT_EQ(scene.pick_at(1, 1), child);
  EXPECT_EQ(scene.pick_at(0, 0), first);
  EXPECT_EQ(scene.pick_at(10, 10), std::nullopt);

  scene.node_mut(first)->set_layer(1);
  EXPECT_EQ(scene.pick_at(3, 3), first);
  // A layer on the parent raises the whole subtree.
  EXPECT_EQ(scene.pick_at(1, 1), child);
}

TEST(ScenePicking, LayersOnDeepChainsMatchTheUpwardSum) {
  // A 20,000-deep chain of nodes covering the point, each a picking candidate.
  // Layers are carried down the descent; they must agree with `global_layer`,
  // which gives up beyond `max_parent_walk` nodes (those hits count as layer 0).
  Scene scene;
  std::vector<NodeId> chain{scene.root()};
  for (int i = 0; i < 20'000; ++i) chain.push_back(add(scene, chain.back(), {}, extent_box(2, 2)));
  scene.node_mut(chain[1])->set_layer(1);
  ASSERT_TRUE(scene.global_layer(chain[9'999]));
  ASSERT_FALSE(scene.global_layer(chain[10'000]));
  // Deeper nodes come later but their layer cannot be computed: the last node
  // a full upward walk reaches wins.
  EXPECT_EQ(scene.pick_at(1, 1), chain[9'999]);
  // Below a picking root deep in the chain, every layer is unknown: the last node wins.
  EXPECT_EQ(scene.pick_at_within(chain[15'000], 1, 1), chain.back());
  // A node raised beyond the others wins wherever it sits.
  scene.node_mut(chain[5'000])->set_layer(7);
  EXPECT_EQ(scene.pick_at_within(chain[2'000], 1, 1), chain[9'999]);
  scene.node_mut(chain[9'999])->set_layer(-8);
  EXPECT_EQ(scene.pick_at(1, 1), chain[9'998]);
}

TEST(ScenePicking, InvisibleAndFlatNodesAreNeverPicked) {
  Scene scene;
  const NodeId flat = add(scene, scene.root(), {0, 0, 0}, extent_box(4, 4, 0));
  const NodeId hidden = add(scene, scene.root(), {10, 0, 0}, extent_box(4, 4));
  const NodeId under_hidden = add(scene, hidden, {0, 0, 0}, extent_box(4, 4));
  const NodeId deck = add(scene, scene.root(), {20, 0, 0}, extent_box(4, 4));
  const NodeId overflow = add(scene, scene.root(), {30, 0, 0},
                              Box3i{{0, 0, std::numeric_limits<std::int32_t>::max()}, {4, 4, 1}});
  scene.node_mut(hidden)->set_hidden(true);
  scene.node_mut(deck)->set_deck_hidden(true);
  EXPECT_EQ(scene.pick_at(1, 1), std::nullopt);
  EXPECT_EQ(scene.pick_at(11, 1), std::nullopt);
  EXPECT_EQ(scene.pick_at(21, 1), std::nullopt);
  // A extent_box whose top lies beyond the 32-bit range never hits.
  EXPECT_EQ(scene.pick_at(31, 1 - std::numeric_limits<std::int32_t>::max()), std::nullopt);
  (void)flat;
  (void)under_hidden;
  (void)overflow;
}

TEST(ScenePicking, RenderBoundariesArePickedOnlyAsThePickingRoot) {
  Scene scene;
  const NodeId boundary = add(scene, scene.root(), {0, 0, 0}, extent_box(10, 10));
  const NodeId inside = add(scene, boundary, {2, 2, 0}, extent_box(2, 2));
  const NodeId sibling = add(scene, scene.root(), {20, 0, 0}, extent_box(4, 4));
  scene.node_mut(boundary)->set_render_boundary(true);
  EXPECT_EQ(scene.pick_at(1, 1), std::nullopt);
  EXPECT_EQ(scene.pick_at(3, 3), std::nullopt);
  EXPECT_EQ(scene.pick_at_within(boundary, 1, 1), boundary);
  EXPECT_EQ(scene.pick_at_within(boundary, 3, 3), inside);
  // Nothing outside the picking root's subtree.
  EXPECT_EQ(scene.pick_at_within(boundary, 21, 1), std::nullopt);
  EXPECT_EQ(scene.pick_at(21, 1), sibling);
  EXPECT_EQ(scene.pick_at_within(NodeId{99}, 0, 0), std::nullopt);
}

TEST(ScenePicking, HeightsCountFromTheBottomOfThePickingRoot) {
  Scene scene;
  const NodeId parent = add(scene, scene.root(), {3, 0, 0}, extent_box(1, 1));
  const NodeId raised = add(scene, parent, {0, 5, 2}, extent_box(1, 1));
  // From the scene root the node is drawn two rows up.
  EXPECT_EQ(scene.pick_at(3, 3), raised);
  EXPECT_EQ(scene.pick_at(3, 5), std::nullopt);
  // As a picking root it stands on its own ground, still offset by its ancestors in x and y.
  EXPECT_EQ(scene.pick_at_within(raised, 3, 5), raised);
  EXPECT_EQ(scene.pick_at_within(raised, 3, 3), std::nullopt);
}

// A scroll-pane-like parent: 10 x 6 with clipping, one column reserved on the
// right; an ordinary child and an internal scrollbar both cover that column.
TEST(ScenePicking, ClippedChildrenAndInternalParts) {
  Scene scene;
  const NodeId pane = add(scene, scene.root(), {0, 0, 0}, extent_box(10, 6));
  const NodeId content = add(scene, pane, {0, 0, 0}, extent_box(20, 20));
  const NodeId bar = scene.add_internal_typed_node(pane, default_node_type(), {9, 0, 0}, extent_box(1, 6), {}).value();
  const NodeId past_bar = add(scene, pane, {0, 0, 0}, extent_box(20, 20));
  ASSERT_TRUE(scene.set_clip_children(pane, true));
  ASSERT_TRUE(scene.set_clip_inset(pane, 1, 0));
  // Without clipping the later full-size child covers everything.
  EXPECT_EQ(scene.pick_at(5, 3), past_bar);
  // The reserved column: ordinary children are clipped away, the bar is not.
  EXPECT_EQ(scene.pick_at(9, 3), bar);
  // Outside the pane nothing below it is picked.
  EXPECT_EQ(scene.pick_at(15, 3), std::nullopt);

  ASSERT_TRUE(scene.set_clip_offset(pane, 0, 2));
  EXPECT_EQ(scene.pick_at(5, 1), pane);
  scene.node_mut(past_bar)->set_hidden(true);
  EXPECT_EQ(scene.pick_at(5, 3), content);
  // Clips nest: a clipping child inside the pane cannot reach beyond it.
  ASSERT_TRUE(scene.set_clip_children(content, true));
  const NodeId deep = add(scene, content, {0, 0, 0}, extent_box(20, 20));
  EXPECT_EQ(scene.pick_at(5, 3), deep);
  EXPECT_EQ(scene.pick_at(9, 3), bar);
}

}  // namespace
