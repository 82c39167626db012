/*
 * Checks what the editor derives from a document for display: tree rows, node labels, library
 * templates, free instance names, inspector attributes and world bounds. Each test opens a
 * document from a serialized scene, its own or the fixture's, and mostly looks nodes up by name
 * before querying them. Tree listings are flattened to text so that order, depth and flags are
 * compared together. Ids without a node are queried as well, since these views must give an answer
 * for them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor_fixture.hpp"
#include "qartore/scene/layout.hpp"

using namespace editor_test;
using qarto::editor::DocumentTreeRow;

namespace {

// "label depth [+] [collapsed]" per row, for comparing whole listings.
std::vector<std::string> listing(const std::vector<DocumentTreeRow>& rows) {
  std::vector<std::string> lines;
  for (const DocumentTreeRow& row : rows) {
    // Two spaces per level make the nesting visible in the expected text. The row's node id is not
    // part of it, so a test that cares about ids has to check them separately.
    lines.push_back(std::string(row.depth * 2, ' ') + row.label + (row.has_children ? " +" : "") +
                    (row.collapsed ? " (collapsed)" : ""));
  }
  return lines;
}

using DocumentViews = DocumentTest;

}  // namespace

TEST_F(DocumentViews, TreeRowsOfTheWholeDocumentAndOfOnePage) {
  EditorDocument document = open();
  const auto nothing_collapsed = [](NodeId) { return false; };
  // Pages below depth 0 are leaves; instance copies are never listed.
  EXPECT_EQ(listing(document.tree_rows(nothing_collapsed)),
            (std::vector<std::string>{"scene.root +", "  main", "  library"}));
  // Started from the page itself, the same page is at depth 0 and opens up. The two nodes named
  // "twin" stay separate rows, and the instance "enemy" has no "+", as its copied content is left
  // out.
  EXPECT_EQ(listing(document.tree_rows_from(find(document, "main"), nothing_collapsed)),
            (std::vector<std::string>{"main +", "  start", "  enemy -> snake", "  twin", "  twin", "  test.box"}));
  EXPECT_EQ(listing(document.tree_rows_from(find(document, "library"), nothing_collapsed)),
            (std::vector<std::string>{"library +", "  snake +", "    snake.head"}));

  const NodeId snake = find(document, "snake");
  // A collapsed row keeps its "+", so it can still be shown as expandable, but its descendants are
  // dropped from the list.
  const auto snake_collapsed = [snake](NodeId node) { return node == snake; };
  EXPECT_EQ(listing(document.tree_rows_from(find(document, "library"), snake_collapsed)),
            (std::vector<std::string>{"library +", "  snake + (collapsed)"}));
  // An unknown id gives one placeholder row, not an empty list.
  EXPECT_EQ(listing(document.tree_rows_from(NodeId{999}, nothing_collapsed)), std::vector<std::string>{"missing 999"});
}

TEST_F(DocumentViews, ANestedPageIsALeafRow) {
  // Both children of "outer" contain a box, so the only difference between them is that "inner" is
  // a page. It stays a leaf and hides "deep", while the plain box is expanded.
  const SerializedScene nested{SerializedNode(
      NodeTypeId("scene.root"), {}, {page("outer", "", {page("inner", "", {box("deep")}), box("", {box()})})})};
  EditorDocument document = open(nested);
  const auto rows = document.tree_rows_from(find(document, "outer"), [](NodeId) { return false; });
  EXPECT_EQ(listing(rows), (std::vector<std::string>{"outer +", "  inner", "  test.box +", "    test.box"}));
  EXPECT_EQ(rows[0].node, find(document, "outer"));
  EXPECT_EQ(rows[1].depth, 1u);
}

TEST_F(DocumentViews, NodeLabels) {
  // The name attribute exists here but holds an empty string. It has to count as no name, so the
  // label falls back to the type, "test.box".
  SerializedNode empty_name = box();
  empty_name.set(name_id, AttributeValue::string(""));
  const SerializedScene labelled{SerializedNode(
      NodeTypeId("scene.root"), {},
      {page("p", "", {instance("enemy", "snake"), instance("lone", ""), instance("", "snake"), std::move(empty_name)}),
       page("lib", "library", {box("snake")})})};
  EditorDocument document = open(labelled);
  const auto& children = document.scene.node(find(document, "p"))->children();
  // The arrow appears only when the instance has a target: "lone" has none and shows its name
  // alone. An instance without a name keeps the arrow and puts its type in front.
  EXPECT_EQ(document.node_label(children[0]), "enemy -> snake");
  EXPECT_EQ(document.node_label(children[1]), "lone");
  EXPECT_EQ(document.node_label(children[2]), "scene.instance -> snake");
  EXPECT_EQ(document.node_label(children[3]), "test.box");
  EXPECT_EQ(document.node_label(NodeId{42}), "missing 42");
  // The placeholder already contains the id, so no "#42" is added to it.
  EXPECT_EQ(document.node_label_with_id(NodeId{42}), "missing 42");
  EXPECT_EQ(document.node_label_with_id(children[1]), "lone #" + std::to_string(children[1].value));
}

TEST_F(DocumentViews, LibraryTemplatesSortedByNameStable) {
  // This page's kind is "Library" with a capital, which does not match "library", so its box must
  // not turn up among the templates.
  SerializedNode not_text = page("odd", "", {box("ignored")});
  not_text.set(qarto::scene::attr_page_kind(), AttributeValue::string("Library"));
  const SerializedScene libraries{SerializedNode(
      NodeTypeId("scene.root"), {},
      {page("first", "library", {box("zeta"), named(NodeTypeId("layout.row"), "same"), box()}),
       page("second", "library", {box("same"), box("alpha", {box("nested")})}), std::move(not_text),
       page("plain", "", {box("not a template")})})};
  EditorDocument document = open(libraries);
  // In document order the named direct children are zeta, same (row), same (box), alpha. Sorting
  // by name moves alpha first and zeta last and must keep the two "same" entries in that order, so
  // the sort has to be stable. The unnamed box and the deeper "nested" are left out.
  const std::vector<qarto::editor::LibraryTemplate> expected{
      {"alpha", box_type}, {"same", NodeTypeId("layout.row")}, {"same", box_type}, {"zeta", box_type}};
  EXPECT_EQ(document.library_templates(), expected);
}

TEST_F(DocumentViews, UniqueInstanceNames) {
  // The gap is deliberate: "instance.2" is taken but "instance.1" is free, so the search must
  // start at 1 and not continue after the highest number in use.
  const SerializedScene taken{
      SerializedNode(NodeTypeId("scene.root"), {}, {box("snake.1"), box("snake.2"), box("snake"), box("instance.2")})};
  EditorDocument document = open(taken);
  // The base is the piece after the last dot, then the lowest free number is added:
  // "library.snake" becomes "snake", and with .1 and .2 taken gives "snake.3". An empty piece, as
  // in "" or "snake.", falls back to "instance".
  const std::pair<const char*, const char*> cases[] = {
      {"library.snake", "snake.3"}, {"snake", "snake.3"}, {"", "instance.1"},
      {"snake.", "instance.1"},     {"a.b.door", "door.1"}, {"x", "x.1"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(document.unique_instance_name(text), name) << text;
}

TEST_F(DocumentViews, InspectorSpecsShowLayoutChildAttributesOnlyOnLayoutChildren) {
  const SerializedScene laid_out{SerializedNode(
      NodeTypeId("scene.root"), {}, {named(NodeTypeId("layout.row"), "row", {box("placed")}), box("free")})};
  EditorDocument document = open(laid_out);
  ASSERT_TRUE(document.scene.apply_layout(registry, qartore::core::Box3i{{0, 0, 0}, {40, 10, 1}}));
  // Collecting into a set loses the order, so these ids only answer whether an attribute is
  // present; the order is looked at separately at the end.
  const auto ids = [&](std::string_view name) {
    std::set<std::string> out;
    for (const auto& spec : document.inspector_specs(find(document, name))) out.insert(std::string(spec.id.as_str()));
    return out;
  };
  const auto placed = ids("placed");
  const auto free = ids("free");
  // Each layout child attribute is checked on both boxes, which differ in their parent: "placed"
  // sits in a row, "free" directly under the root.
  for (const auto& spec : qartore::scene::layout_child_attributes()) {
    EXPECT_TRUE(placed.contains(std::string(spec.id.as_str()))) << spec.id.as_str();
    EXPECT_FALSE(free.contains(std::string(spec.id.as_str()))) << spec.id.as_str();
  }
  // Without these two, an empty list for "free" would pass all the absence checks above.
  EXPECT_TRUE(free.contains("box.size"));
  EXPECT_TRUE(free.contains("node.name"));
  EXPECT_TRUE(document.inspector_specs(NodeId{999}).empty());
  // The order is the node's own, with the layout child entries left out.
  const auto all = document.scene.node(find(document, "free"))->attribute_specs();
  EXPECT_EQ(document.inspector_specs(find(document, "free")).front(), all.front());
  EXPECT_EQ(document.inspector_specs(find(document, "free")).back(), all.back());
}

TEST_F(DocumentViews, WorldBoundsAreTheRootsBounds) {
  SerializedNode root(NodeTypeId("scene.root"));
  // The origin is away from zero on x and y, so an answer built from the size alone would not
  // match.
  root.set(AttributeId("node.bounds"), AttributeValue(qartore::core::Box3i{{1, 2, 0}, {80, 24, 1}}));
  EditorDocument document = open(SerializedScene{root});
  EXPECT_EQ(document.world_bounds(), (qartore::core::Box3i{{1, 2, 0}, {80, 24, 1}}));
}
