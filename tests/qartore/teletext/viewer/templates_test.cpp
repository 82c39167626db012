/*
 * Checks the nodes that the viewer creates below itself to match the page it shows: link regions,
 * fastext boxes and manifest widgets, gathered in one container. A test sets attributes, calls
 * sync() and flattens the resulting subtree with built() for comparison. Setting an attribute
 * changes no children by itself, so each change needs a sync before it is checked. The last tests
 * call the helpers for widgets and internal marks directly.
 */
#include "qartore/teletext/viewer/templates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qartore/teletext/viewer/viewer_scene.hpp"

namespace viewer_test {
namespace {

using attributes::AttributeValue;
using namespace teletext::viewer;

struct Built {
  std::string name;
  std::string type;
  core::Vec3i position;
  std::int32_t width = 0;
  std::int32_t layer = 0;
  std::string action;
  friend bool operator==(const Built&, const Built&) = default;
};

void PrintTo(const Built& b, std::ostream* os) {
  *os << b.name << " " << b.type << " at " << b.position.x << "," << b.position.y << " width " << b.width << " layer "
      << b.layer << " action " << b.action;
}

// The viewer's internal children and everything below them, depth first.
std::vector<Built> built(const ViewerScene& s) {
  std::vector<Built> out;
  std::vector<NodeId> stack;
  const auto& children = s.node(s.viewer).children();
  // Children are pushed in reverse so that the first is popped first, which keeps siblings in
  // scene order.
  stack.assign(children.rbegin(), children.rend());
  while (!stack.empty()) {
    const auto& node = s.node(stack.back());
    stack.pop_back();
    // This also checks that each node is marked internal, so built() suits scenes where the viewer
    // has no authored child.
    EXPECT_TRUE(node.internal()) << node.node_type().as_str();
    out.push_back({std::string(node.attr_str(scene::attr_node_name(), "")), std::string(node.node_type().as_str()),
                   node.local_position(), node.bounds().size.width, node.layer(),
                   std::string(node.attr_str(gui::attr_gui_action(), ""))});
    stack.insert(stack.end(), node.children().rbegin(), node.children().rend());
  }
  return out;
}

scene::SceneResult<void> sync(ViewerScene& s) { return sync_teletext_templates(s.scene, s.viewer, s.registry); }

// Link regions reach the right edge: 42 + 38 = 80. The page's row 6 names 899, which the service
// lacks, so it gets no region. In row 24 the second colour starts at cell 9 and the closing code
// is at cell 17; at two columns a cell this gives boxes at 0 and 18 with widths 18 and 16. The two
// zero links get none.
TEST(TeletextTemplates, IndexPageGetsLinksAndFastextBoxes) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(800));
  ASSERT_TRUE(sync(s));
  EXPECT_EQ(built(s), (std::vector<Built>{
                          {"__teletext_templates_800_0000", "scene.node", {0, 0, 0}, 80, 0, ""},
                          {"__teletext_link_801_0", "teletext.region", {42, 4, 0}, 38, 100, "teletext.page:801"},
                          {"__teletext_link_802_1", "teletext.region", {42, 5, 0}, 38, 100, "teletext.page:802"},
                          {"__teletext_fasttext_0", "teletext.fasttext", {0, 24, 0}, 18, 100, "teletext.page:801"},
                          {"__teletext_fasttext_1", "teletext.fasttext", {18, 24, 0}, 16, 100, "teletext.page:802"},
                      }));
}

// A marker sets the place and width, and the template's own position is added. _SPEED_ starts at
// cell 8 and is 7 cells long, so the label is 14 wide at column 16 + 2 = 18. The area's child
// keeps its own position, width and layer.
TEST(TeletextTemplates, WidgetsGoOverTheirMarkers) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(801));
  ASSERT_TRUE(sync(s));
  EXPECT_EQ(built(s), (std::vector<Built>{
                          {"__teletext_templates_801_0000", "scene.node", {0, 0, 0}, 80, 0, ""},
                          {"", "gui.slider", {16, 3, 0}, 40, 100, "settings.master_volume"},
                          {"", "gui.label", {18, 5, 0}, 14, 100, ""},
                          {"area", "scene.node", {0, 8, 0}, 40, 100, ""},
                          {"", "gui.label", {0, 0, 0}, 6, 0, ""},
                      }));
}

TEST(TeletextTemplates, RebuiltOnlyWhenTheirSourceChanges) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(801));
  ASSERT_TRUE(sync(s));
  const auto first = s.node(s.viewer).children();
  ASSERT_TRUE(sync(s));
  // Equal ids prove that the second sync kept the nodes; a rebuild would have replaced the
  // container.
  EXPECT_EQ(s.node(s.viewer).children(), first);
  const auto slider = s.node(first[0]).children()[0];
  EXPECT_NE(s.scene.node(slider), nullptr);

  // A new subpage: a new container, the old one gone.
  s.set(s.viewer, attr_teletext_subpage(), AttributeValue(1));
  ASSERT_TRUE(sync(s));
  const auto second = s.node(s.viewer).children();
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(s.scene.node(first[0]), nullptr);
  EXPECT_EQ(s.node(second[0]).attr_str(scene::attr_node_name(), ""), "__teletext_templates_801_0001");
  EXPECT_EQ(built(s).size(), 2U);  // the container and the slider of "Second"

  // Removed by hand: rebuilt although the key is the same.
  ASSERT_TRUE(s.scene.remove_node_subtree(second[0]));
  ASSERT_TRUE(sync(s));
  EXPECT_EQ(built(s).size(), 2U);

  // New resources rebuild too.
  const auto before = s.node(s.viewer).children();
  // The page and subpage are unchanged here, so the invalidated resources alone must cause the
  // rebuild.
  s.resources->invalidate();
  ASSERT_TRUE(sync(s));
  EXPECT_NE(s.node(s.viewer).children(), before);

  // An authored child is never touched.
  const auto own = s.add(scene::default_node_type(), s.viewer, {0, 0, 0}, {1, 1, 1});
  // Going back to subpage 0 forces a rebuild, so the authored node is tested against an actual
  // removal of old children.
  s.set(s.viewer, attr_teletext_subpage(), AttributeValue(0));
  ASSERT_TRUE(sync(s));
  EXPECT_NE(s.scene.node(own), nullptr);
}

TEST(TeletextTemplates, OnlyManifestsPlaceWidgets) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(801));
  ASSERT_TRUE(sync(s));
  EXPECT_FALSE(built(s).empty());
  // The plain TTI source has no templates, and switching to it must also remove the widgets left
  // by the manifest. The second sync checks that this empty state is stable.
  s.set(s.viewer, attr_teletext_source(), AttributeValue::string("teletext/test.tti"));
  ASSERT_TRUE(sync(s));
  EXPECT_TRUE(built(s).empty());
  ASSERT_TRUE(sync(s));
  EXPECT_TRUE(built(s).empty());

  // A page missing from the service leaves an empty container; so does a
  // manifest that does not load, without a container at all.
  s.set(s.viewer, attr_teletext_source(), AttributeValue::string("teletext/test.json"));
  s.set(s.viewer, attr_teletext_page(), AttributeValue(899));
  ASSERT_TRUE(sync(s));
  EXPECT_EQ(built(s).size(), 1U);
  s.set(s.viewer, attr_teletext_source(), AttributeValue::string("teletext/missing.json"));
  ASSERT_TRUE(sync(s));
  EXPECT_TRUE(built(s).empty());
}

TEST(TeletextTemplates, ErrorsOfTheScene) {
  ViewerScene s;
  EXPECT_EQ(sync_teletext_templates(s.scene, NodeId{999}, s.registry),
            std::unexpected(scene::SceneError::missing_node(NodeId{999})));

  // The marker matches the template by name, so the call gets as far as creating the node and
  // fails on its unregistered type.
  scene::TemplateMap templates;
  templates.emplace("X", scene::SerializedNode(attributes::NodeTypeId("no.such")));
  const std::vector<teletext::TemplateMarker> markers{{"X", 1, 1, 3}};
  const auto failed = add_template_widgets(s.scene, s.viewer, s.registry, templates, markers);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<scene::SceneError::MissingNodeType>()) << failed.error().message();
  EXPECT_EQ(mark_subtree_internal(s.scene, NodeId{999}), std::unexpected(scene::SceneError::missing_node(NodeId{999})));
}

// Two levels below the top show that the mark reaches deeper descendants, not just direct
// children.
TEST(TeletextTemplates, MarkSubtreeInternalLeavesTheNodeItself) {
  ViewerScene s;
  const auto top = s.add(scene::default_node_type(), s.scene.root(), {0, 0, 0}, {1, 1, 1});
  const auto mid = s.add(scene::default_node_type(), top, {0, 0, 0}, {1, 1, 1});
  const auto low = s.add(scene::default_node_type(), mid, {0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(mark_subtree_internal(s.scene, top));
  EXPECT_FALSE(s.node(top).internal());
  EXPECT_TRUE(s.node(mid).internal());
  EXPECT_TRUE(s.node(low).internal());
}

}  // namespace
}  // namespace viewer_test
