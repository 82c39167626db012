// Node geometry: picture sizes, drawing spaces through positions, depth and
// flips, and the mapping of cells between nodes (there and back again).
#include "qartore/scene_renderer/node_space.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qartore::renderer {
namespace {

using core::Box3i;
using core::NodeId;
using core::Vec2i;
using core::Vec3i;

// Checks the geometry by hand-worked answers on small scenes, then on random trees where mapping a
// cell there and back has to return it. Each test builds its own scene, so flips, bounds and
// layout set in one never reach another. Within a test the steps do build on each other: later
// expectations hold only with the flips set above them. Bounds made here are one cell deep, so
// depth comes from positions and bounds origins.
Box3i box(std::int32_t width, std::int32_t height, Vec3i origin = {}) { return Box3i{origin, {width, height, 1}}; }

// root; parent at (10, 5), 8 × 4; child at (3, 0) in it, 4 × 2; a sibling at (1, 2), 2 × 2.
struct Family {
  scene::Scene scene;
  NodeId parent, child, sibling;
  // The parent goes in first because the other two nodes are added under its id.
  Family() {
    parent = scene.add_node(scene.root(), {10, 5, 0}, box(8, 4)).value();
    child = scene.add_node(parent, {3, 0, 0}, box(4, 2)).value();
    sibling = scene.add_node(parent, {1, 2, 0}, box(2, 2)).value();
  }
  // Dereferences the lookup unchecked, so the id must name a node still in the scene.
  scene::SceneNode& node(NodeId id) { return *scene.node_mut(id); }
};

TEST(NodeSpace, ChildCellsInTheParentsSpace) {
  Family f;
  EXPECT_EQ(node_point_in(f.scene, f.child, f.parent, 0, 0), (Vec2i{3, 0}));
  f.node(f.child).set_render_flip_x(true);
  // The child is 4 wide at x = 3, so its column 0 now shows at 3 + (4 − 1 − 0) = 6.
  EXPECT_EQ(node_point_in(f.scene, f.child, f.parent, 0, 0), (Vec2i{6, 0}));
  EXPECT_EQ(node_point_in(f.scene, f.child, f.parent, 3, 0), (Vec2i{3, 0}));
  // The inverse direction: 6 − 3 = 3 in the child, mirrored to 3 − 3 = 0.
  EXPECT_EQ(node_point_in(f.scene, f.parent, f.child, 6, 1), (Vec2i{0, 1}));
  f.node(f.child).set_render_flip_y(true);  // two rows: row 0 becomes row 1
  EXPECT_EQ(node_point_in(f.scene, f.child, f.parent, 0, 0), (Vec2i{6, 1}));
}

TEST(NodeSpace, OriginsAddPositionsAndLiftByDepth) {
  scene::Scene scene;
  const NodeId a = scene.add_node(scene.root(), {2, 5, 3}, box(4, 4, {1, 1, 1})).value();
  const NodeId b = scene.add_node(a, {0, 0, 2}, box(2, 2)).value();
  // Position plus bounds origin gives (3, 6) at depth 3 + 1 = 4, and depth lifts the row: 6 − 4 =
  // 2.
  EXPECT_EQ(node_space(scene, a), (NodeSpace{{3, 2}, {}}));
  // A child starts from its parent's position, not the parent's bounds origin: x = 2 + 0, y = 5 −
  // (3 + 2) = 0.
  EXPECT_EQ(node_space(scene, b), (NodeSpace{{2, 0}, {}}));
  // Laid-out placement wins over the authored one.
  scene.node_mut(a)->set_layout_position(Vec3i{0, 0, 0});
  scene.node_mut(a)->set_layout_bounds(box(6, 6));
  EXPECT_EQ(node_space(scene, a)->origin, (Vec2i{0, 0}));
  EXPECT_EQ(node_size(scene, a), (core::Size2i{6, 6}));
  // A flip mirrors within the node's bounds: column c becomes 2X + width − 1 − c.
  scene.node_mut(a)->set_render_flip_x(true);
  EXPECT_EQ(node_space(scene, a)->transform, (FlipTransform{-1, 1, 5, 0}));
}

TEST(NodeSpace, AFlipOfACommonAncestorChangesNoMappingBelowIt) {
  Family f;
  const auto before = node_point_in(f.scene, f.child, f.sibling, 2, 1);
  ASSERT_TRUE(before);
  // Through the parent: (3 + 2, 0 + 1) = (5, 1), less the sibling's (1, 2). The result lies above
  // the sibling, so mapping does not clip to bounds.
  EXPECT_EQ(*before, (Vec2i{4, -1}));
  f.node(f.parent).set_render_flip_x(true);
  f.node(f.parent).set_render_flip_y(true);
  EXPECT_EQ(node_point_in(f.scene, f.child, f.sibling, 2, 1), before);
}

TEST(NodeSpace, MissingNodesAndDegenerateSizes) {
  Family f;
  // Added only to be removed, which leaves an id that no longer names a node.
  const NodeId gone = f.scene.add_node(f.child, {}, box(1, 1)).value();
  ASSERT_TRUE(f.scene.remove_node_subtree(gone));
  EXPECT_FALSE(node_space(f.scene, gone));
  EXPECT_FALSE(node_point_in(f.scene, gone, f.child, 0, 0));
  EXPECT_FALSE(node_point_in(f.scene, f.child, gone, 0, 0));
  EXPECT_EQ(node_size(f.scene, gone), (core::Size2i{1, 1}));
  EXPECT_EQ(node_size(f.scene, f.child), (core::Size2i{4, 2}));
  // Zero and negative extents both count as 1.
  f.node(f.child).set_bounds(box(0, -3));
  EXPECT_EQ(node_size(f.scene, f.child), (core::Size2i{1, 1}));
}

TEST(FlipTransform, MirroredRectanglesKeepTheirSize) {
  const FlipTransform identity;
  const core::Rect2i r{{2, 1}, {3, 2}};
  EXPECT_EQ(identity.map_rect(r), r);
  EXPECT_EQ(identity.map_point({4, 7}), (Vec2i{4, 7}));
  // Maps column c to 9 − c and row r to 4 − r, so a mirrored rectangle's origin comes from its far
  // corner.
  const FlipTransform mirror{-1, -1, 9, 4};
  // Columns 2..4 become 7..5, rows 1..2 become 3..2.
  EXPECT_EQ(mirror.map_rect(r), (core::Rect2i{{5, 2}, {3, 2}}));
  EXPECT_EQ(mirror.map_point({2, 1}), (Vec2i{7, 3}));
  EXPECT_EQ(mirror.map_point({4, 2}), (Vec2i{5, 2}));
}

// Any two nodes of a random tree with random flips: a cell carried from one
// node's space into the other's and back is the cell it started as.
TEST(NodeSpace, PointsMappedThereAndBackReturn) {
  // The fixed seed lets a failing tree be produced again.
  std::mt19937 rng(20260613);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int tree = 0; tree < 20; ++tree) {
    scene::Scene scene;
    std::vector<NodeId> nodes{scene.root()};
    for (int i = 0; i < 10; ++i) {
      // Picks among nodes already added, the root included, so depth and branching vary.
      const NodeId parent = nodes[static_cast<std::size_t>(pick(0, static_cast<int>(nodes.size()) - 1))];
      const NodeId id = scene
                            .add_node(parent, {pick(-20, 20), pick(-20, 20), pick(-3, 3)},
                                      box(pick(0, 10), pick(0, 10), {pick(-5, 5), pick(-5, 5), pick(-2, 2)}))
                            .value();
      scene.node_mut(id)->set_render_flip_x(pick(0, 1) == 1);
      scene.node_mut(id)->set_render_flip_y(pick(0, 1) == 1);
      nodes.push_back(id);
    }
    for (int probe = 0; probe < 50; ++probe) {
      // Eleven nodes, the root and the ten added, give indices 0 to 10; this range must follow the
      // loop count above. Both picks may name the same node.
      const NodeId a = nodes[static_cast<std::size_t>(pick(0, 10))];
      const NodeId b = nodes[static_cast<std::size_t>(pick(0, 10))];
      // Reaches well past the largest node, 10 cells wide, so cells outside the bounds are covered
      // too.
      const std::int32_t x = pick(-30, 30), y = pick(-30, 30);
      const auto there = node_point_in(scene, a, b, x, y);
      // Stops here on an empty result, since the next check dereferences it.
      ASSERT_TRUE(there);
      EXPECT_EQ(node_point_in(scene, b, a, there->x, there->y), (Vec2i{x, y}))
          << "tree " << tree << " from " << a.value << " to " << b.value;
      EXPECT_EQ(node_point_in(scene, a, a, x, y), (Vec2i{x, y}));
    }
  }
}

}  // namespace
}  // namespace qartore::renderer
