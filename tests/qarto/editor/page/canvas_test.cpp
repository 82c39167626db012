// Canvas picking: where a pick lands (the enclosing instance, the owner of
// internal nodes) and the rectangle a node is framed by.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/canvas.hpp"
#include "qartore/scene/instance_attributes.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::union_box;
using qartore::core::Box3i;
using qartore::core::Vec3i;

// GoogleTest builds a new fixture for each test, so the tests share no nodes. The members are
// initialised in the order they are declared, and that order matters: app is loaded from store,
// and page calls add(), which already works on app.document.
class CanvasPicking : public ::testing::Test {
 protected:
  // A node of `type` under `parent` in the document, at `at` with the size given.
  NodeId add(NodeId parent, const char* type, Vec3i at, qartore::core::Size2i size, bool internal = false) {
    auto& scene = app.document.scene;
    const NodeTypeId id(type);
    const Box3i bounds{{0, 0, 0}, {size.width, size.height, 1}};
    // The result of node_type() is dereferenced unchecked, so a test may only pass types that
    // editor_types() registers.
    const auto& specs = editor_types().node_type(id)->specs;
    auto added = internal ? scene.add_internal_typed_node(parent, id, at, bounds, specs)
                          : scene.add_typed_node(parent, id, at, bounds, specs);
    EXPECT_TRUE(added);
    // After a failed add the check is recorded and id 0 is returned, since an ASSERT cannot be
    // used in a function that returns a value.
    return added.value_or(NodeId{0});
  }

  TestStore store;
  EditorApp app = load_editor(store);
  // The page stands off the origin so that page and root coordinates differ: an instance at (4, 4)
  // on it is at (7, 6) from the root, and only the former is expected below.
  NodeId page = add(app.document.scene.root(), "scene.page", {3, 2, 0}, {40, 20});
};

TEST_F(CanvasPicking, PicksGoToTheInstanceOrTheOwnerOfInternalNodes) {
  const NodeId instance = add(page, "scene.instance", {10, 0, 0}, {1, 1});
  const NodeId a = add(instance, "scene.node", {}, {1, 1});
  const NodeId b = add(a, "scene.node", {}, {1, 1});
  const NodeId c = add(b, "scene.node", {}, {1, 1});
  const NodeId pane = add(page, "gui.scroll_pane", {}, {5, 5});
  const NodeId bar = add(pane, "scene.node", {}, {1, 5}, true);
  const NodeId thumb = add(bar, "scene.node", {}, {1, 1}, true);
  // Added as an ordinary node, but its parent is internal, so a redirect that looked only at the
  // picked node's own flag would stop here instead of at the pane.
  const NodeId inside = add(bar, "scene.node", {}, {1, 1});
  // Its nearest ordinary owner is a, yet the instance further up is expected: the enclosing
  // instance wins over the owner rule.
  const NodeId internal_in_instance = add(a, "scene.node", {}, {1, 1}, true);
  const NodeId plain = add(page, "scene.node", {}, {2, 2});
  struct Case {
    const char* name;
    NodeId picked;
    NodeId selected;
  };
  const Case cases[] = {
      {"three levels below an instance", c, instance},
      {"the instance itself", instance, instance},
      {"an internal node inside an instance", internal_in_instance, instance},
      {"a pane's internal bar", bar, pane},
      {"an internal node under an internal node", thumb, pane},
      {"a plain node under an internal node", inside, pane},
      {"a plain node", plain, plain},
      {"the page", page, page},
      {"a missing node", NodeId{999999}, NodeId{999999}},
  };
  // Picks come from the canvas's laid-out view of the document.
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // The loop's c hides the node c above; the table already holds that node's id by value.
  for (const Case& c : cases) EXPECT_EQ(app.redirect_editor_pick(c.picked), c.selected) << c.name;
  EXPECT_TRUE(app.is_instance_node(instance));
  EXPECT_FALSE(app.is_instance_node(a));
  EXPECT_FALSE(app.is_instance_node(NodeId{999999}));
}

TEST_F(CanvasPicking, AnInstanceIsFramedByItsParts) {
  const NodeId instance = add(page, "scene.instance", {4, 4, 0}, {1, 1});
  const NodeId first = add(instance, "scene.node", {0, 0, 0}, {2, 2});
  add(first, "scene.node", {5, 1, 0}, {1, 3});
  add(instance, "scene.node", {9, 9, 0}, {0, 4});
  const NodeId flat = add(page, "scene.instance", {1, 1, 0}, {3, 2});
  add(flat, "scene.node", {}, {0, 0});
  const NodeId empty_plain = add(page, "scene.node", {7, 8, 0}, {0, 0});
  const NodeId bare = add(page, "scene.instance", {2, 3, 0}, {4, 1});
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));

  // In the instance's coordinates the first part covers (0, 0) to (2, 2) and its child (5, 1) to
  // (6, 4), which together give 6 × 4. The part at (9, 9) has no width and is left out; counted,
  // it would stretch the frame down to y 13.
  EXPECT_EQ(app.selection_rect_within(page, instance), (Box3i{{4, 4, 0}, {6, 4, 1}}));
  // The only part is 0 × 0, so nothing is left to unite and the instance's own 3 × 2 bounds are
  // used, as they are for bare, which has no parts.
  EXPECT_EQ(app.selection_rect_within(page, flat), (Box3i{{1, 1, 0}, {3, 2, 1}}));
  EXPECT_EQ(app.selection_rect_within(page, bare), (Box3i{{2, 3, 0}, {4, 1, 1}}));
  EXPECT_EQ(app.selection_rect_within(page, empty_plain), (Box3i{{7, 8, 0}, {0, 0, 1}}));
  EXPECT_FALSE(app.selection_rect_within(page, NodeId{999999}));
  EXPECT_FALSE(app.selection_rect_within(instance, page)) << "a node outside the root";
}

TEST(CanvasUnion, BoundingRectangleWithTheFirstDepth) {
  // Columns run from 0 to max(2, 5 + 1) = 6 and rows from 0 to max(2, 1 + 3) = 4. Layer 3 comes
  // from the first box, whose depth of 0 is raised to 1; the second box's 9 and 7 play no part.
  EXPECT_EQ(union_box({{0, 0, 3}, {2, 2, 0}}, {{5, 1, 9}, {1, 3, 7}}), (Box3i{{0, 0, 3}, {6, 4, 1}}));
  EXPECT_EQ(union_box({{4, 4, 0}, {2, 2, 5}}, {{1, 6, 0}, {1, 1, 1}}), (Box3i{{1, 4, 0}, {5, 3, 5}}));
}

}  // namespace
