// Scenes built from documents and written back: round trips (as values and as
// text), defaults, running state and internal nodes left out, and failures
// with what stays in the scene.
#include "qartore/scene/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qartore/scene/test_node_types.hpp"

namespace {

using namespace qartore::scene;
using namespace scene_test;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3i;

// A document holding only non-default values, so it is its own written form.
SerializedScene authored_document() {
  // Builds six nodes: the root holds "first" and the page, the page holds "second", and "second"
  // holds two items. Giving any attribute its default value here would break the comparisons
  // below, because the writer drops defaults and the result would no longer equal this document.
  SerializedNode first = item("first");
  first.set(count_id, AttributeValue(std::int32_t{7}));
  // The inner quotes have to be escaped in JSON text and restored on reading, so the text round
  // trip covers escaping too.
  first.set(label_id, AttributeValue::string("say \"hi\""));
  first.set(AttributeId("node.local_position"), AttributeValue(Vec3i{3, -2, 1}));
  SerializedNode second = item("second", {item(), item("deep")});
  // The link is stored as a node name, not as a NodeId, so the document does not depend on the ids
  // a build hands out.
  second.set(links_id, AttributeValue::list(KindIndex::NodeName, {AttributeValue::node_name("first")}));
  second.set(AttributeId("node.bounds"), AttributeValue(Box3i{{0, 0, 0}, {4, 2, 1}}));
  SerializedNode page(NodeTypeId("scene.node"), {}, {std::move(second)});
  page.set(AttributeId("node.layer"), AttributeValue(std::int32_t{2}));
  // The order of children matters: building gives "first" id 2 and the page id 3, and the test
  // below looks up "first" by that id.
  return SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {std::move(first), std::move(page)})};
}

// Does no sorting of its own: the result follows the order in which scene.nodes() iterates. The
// type names are copied into strings, so the list stays usable apart from the scene.
std::vector<std::string> types_in_id_order(const Scene& scene) {
  std::vector<std::string> types;
  for (const auto& [id, node] : scene.nodes()) types.emplace_back(node.node_type().as_str());
  return types;
}

// Runs document to scene to document and compares values, then takes the written document through
// text and a second scene and compares the texts.
TEST(SceneDocument, WrittenDocumentEqualsTheAuthoredOneAndReadsBackAsText) {
  const TypeRegistry registry = registry_with();
  const SerializedScene document = authored_document();
  auto scene = from_serialized(registry, document);
  ASSERT_TRUE(scene) << scene.error().message();
  // Ids here are 1 for the root, 2 for "first", 3 for the page, 4 for "second", and 5 and 6 for
  // its two children.
  EXPECT_EQ(types_in_id_order(*scene),
            (std::vector<std::string>{"scene.root", "test.item", "scene.node", "test.item", "test.item", "test.item"}));
  const SceneNode& first = *scene->node(NodeId{2});
  // The fallbacks passed to these getters differ from the expected values, so an attribute that
  // was missing or of another kind could not pass by accident.
  EXPECT_EQ(first.attr_int(count_id, -1), 7);
  EXPECT_EQ(first.local_position(), (Vec3i{3, -2, 1}));
  EXPECT_EQ(first.attr_float(ratio_id, -1.0f), 0.5f);  // not in the document: the default

  auto written = to_serialized(*scene);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, document);

  // Through text and back, and written again: the same document.
  const std::string text = written->to_json_text().value();
  auto reread = SerializedScene::from_json_text(text);
  ASSERT_TRUE(reread) << reread.error().message();
  auto rebuilt = from_serialized(registry, *reread);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  auto rewritten = to_serialized(*rebuilt);
  ASSERT_TRUE(rewritten);
  // Comparing the text, not only the values, also pins member order and number formatting: writing
  // an unchanged scene again must give identical output.
  EXPECT_EQ(rewritten->to_json_text().value(), text);
}

TEST(SceneDocument, WritesOnlyValuesThatDifferFromTheirDefaults) {
  const TypeRegistry registry = registry_with();
  // The root takes id 1, so the single item below it is node 2.
  Scene scene = from_serialized(registry, SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {item()})}).value();
  const NodeId id{2};
  SceneNode& node = *scene.node_mut(id);

  // All defaults: no "attributes" member at all.
  EXPECT_EQ(to_serialized(scene)->to_json_text().value(),
            "{\n  \"root\": {\n    \"node_type\": \"scene.root\",\n    \"children\": [\n      {\n"
            "        \"node_type\": \"test.item\"\n      }\n    ]\n  }\n}");

  // Running state is never written, whatever its value; a value set back to
  // its default leaves the document.
  ASSERT_TRUE(node.set_attribute(timer_id, AttributeValue(std::int32_t{30})));
  ASSERT_TRUE(node.set_attribute(count_id, AttributeValue(std::int32_t{4})));
  ASSERT_TRUE(node.set_attribute(label_id, AttributeValue::string("changed")));
  // Of the four writes, this one and the timer are running state, so the map expected below holds
  // only the count and the label.
  ASSERT_TRUE(node.set_attribute(AttributeId("animator.base"), AttributeValue(Vec3i{1, 1, 1})));
  EXPECT_EQ(to_serialized(scene)->root.children.at(0).attributes,
            (SerializedAttributeMap{{count_id, AttributeValue(std::int32_t{4})},
                                    {label_id, AttributeValue::string("changed")}}));
  // "none" is the label's default. Setting it explicitly must look the same as never having set
  // it: the writer goes by the value, not by whether a write took place.
  ASSERT_TRUE(node.set_attribute(label_id, AttributeValue::string("none")));
  EXPECT_EQ(to_serialized(scene)->root.children.at(0).attributes,
            (SerializedAttributeMap{{count_id, AttributeValue(std::int32_t{4})}}));
}

TEST(SceneDocument, InternalChildrenAreLeftOutAndTheirSiblingsKeepTheirOrder) {
  const TypeRegistry registry = registry_with();
  Scene scene = from_serialized(registry, SerializedScene{SerializedNode(NodeTypeId("scene.root"), {},
                                                                         {item("a"), item("c")})})
                    .value();
  const NodeId a{2};
  // The root's children "a" and "c" have ids 2 and 3. The internal node is created as a further
  // child and then moved to index 1, giving a, part, c. Leaving it out therefore has to close a
  // gap in the middle, not just drop the last entry.
  const NodeId part = scene.add_internal_typed_node(scene.root(), item_type, {}, {}, item_specs()).value();
  ASSERT_TRUE(scene.reparent_node(part, scene.root(), 1));
  // Below an internal node everything goes with it.
  ASSERT_TRUE(scene.add_typed_node(part, item_type, {}, {}, item_specs()));
  // This internal node sits below "a", which is itself written. "a" must come out without
  // children, equal to the plain item("a") expected below.
  ASSERT_TRUE(scene.add_internal_typed_node(a, item_type, {}, {}, item_specs()));

  const SerializedScene written = to_serialized(scene).value();
  EXPECT_EQ(written, (SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {item("a"), item("c")})}));
}

TEST(SceneDocument, BuildFailuresGiveTheAttributeOrTypeError) {
  const TypeRegistry registry = registry_with();
  // Wraps one bad node in a valid root, so the failure comes from a child and not from the root
  // itself.
  const auto root_with = [](SerializedNode child) {
    return SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {std::move(child)})};
  };
  SerializedNode typed = item();
  // A node's type belongs in node_type. Storing it as an attribute as well is refused as
  // read-only, even though the value has the right form for a type.
  typed.set(AttributeId("node.type"), AttributeValue(NodeTypeId("scene.node")));
  SerializedNode unknown = item();
  unknown.set(AttributeId("test.nothing"), AttributeValue(true));
  SerializedNode wrong_kind = item();
  // 1.0 could be turned into an integer without loss, but kinds are matched strictly and no
  // conversion is attempted.
  wrong_kind.set(count_id, AttributeValue(1.0f));

  const struct {
    const char* name;
    SerializedScene document;
    std::string message;
  } cases[] = {
      {"unregistered root", SerializedScene{SerializedNode(NodeTypeId("test.nope"))},
       "unregistered node type: NodeTypeId(\"test.nope\")"},
      {"unregistered child", root_with(SerializedNode(NodeTypeId("test.nope"))),
       "unregistered node type: NodeTypeId(\"test.nope\")"},
      {"stored node.type", root_with(typed), "attribute is read-only: AttributeId(\"node.type\")"},
      {"undeclared attribute", root_with(unknown), "unknown attribute: AttributeId(\"test.nothing\")"},
      {"wrong kind", root_with(wrong_kind), "attribute AttributeId(\"test.count\") expects Int, received Float"},
  };
  // The case name is attached to each check because two rows expect the same message. A build that
  // unexpectedly succeeds ends the whole test, since there would be no error to read.
  for (const auto& c : cases) {
    auto scene = from_serialized(registry, c.document);
    ASSERT_FALSE(scene) << c.name;
    EXPECT_EQ(scene.error().message(), c.message) << c.name;
  }
}

TEST(SceneDocument, FailedSubtreeLoadKeepsWhatWasAddedAndSaysWhere) {
  const TypeRegistry registry = registry_with();
  Scene scene;
  // The unregistered type is the third child, index 2. "four" comes after it and must not be
  // added, which leaves four nodes: the root, "top", "one" and "two".
  SerializedNode subtree = item("top", {item("one"), item("two"), SerializedNode(NodeTypeId("test.nope")), item("four")});

  auto added = add_serialized_child(scene, registry, scene.root(), subtree);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "unregistered node type: NodeTypeId(\"test.nope\")");
  // A failed load is not rolled back. The error carries the id of the subtree's top node, through
  // which a caller can find or remove what stayed.
  EXPECT_EQ(added.error().added, NodeId{2});
  // The braces make a list with the single element 2; parentheses would make two zeros. The path
  // counts child indices from the subtree's top node, which has no entry itself.
  EXPECT_EQ(added.error().failed_at, std::vector<std::size_t>{2});
  // The node and its first two children stay, with their attributes.
  ASSERT_EQ(scene.nodes().size(), 4u);
  EXPECT_EQ(scene.node(NodeId{2})->children(), (std::vector<NodeId>{NodeId{3}, NodeId{4}}));
  EXPECT_EQ(scene.find_by_name("two"), NodeId{4});

  // A failure deeper down names the whole way to it.
  SerializedNode bad = item();
  bad.set(count_id, AttributeValue::string("x"));
  // The path reads index 1 below "b", then index 0 below that node. The type is registered this
  // time, so it is an attribute that fails. "b" gets id 5, directly after "two" with 4, which
  // shows that the refused type earlier used up no id.
  auto deep = add_serialized_child(scene, registry, scene.root(), item("b", {item(), item("", {bad})}));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().failed_at, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(deep.error().added, NodeId{5});

  // A parent that does not exist: nothing is added.
  const auto ids_before = scene.node_ids();
  // The subtree still contains the unregistered type, yet the error names the parent: the parent
  // is checked before the subtree's nodes are built.
  auto orphan = add_serialized_child(scene, registry, NodeId{99}, subtree);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "missing scene node: NodeId(99)");
  EXPECT_EQ(orphan.error().added, std::nullopt);
  EXPECT_EQ(scene.node_ids(), ids_before);
}

// Beyond writing and building, the test also compares, copies and destroys documents of this
// depth, so SerializedNode's own operations have to cope with such chains as well.
TEST(SceneDocument, DeepScenesAreWrittenAndBuiltWithoutRecursion) {
  // A chain 20,000 nodes deep: far past what one call per level allows.
  constexpr std::size_t depth = 20'000;
  const TypeRegistry registry = registry_with();
  Scene scene = from_serialized(registry, SerializedScene{SerializedNode(NodeTypeId("scene.root"))}).value();
  NodeId parent = scene.root();
  for (std::size_t i = 0; i < depth; ++i) {
    parent = scene.add_typed_node(parent, item_type, {}, {}, item_specs()).value();
    // Each level stores its own number, from 1 to 20,000, so a level that was lost or swapped
    // shows up in the walk below.
    ASSERT_TRUE(scene.node_mut(parent)->set_attribute(count_id, AttributeValue(static_cast<std::int32_t>(i + 1))));
  }
  ASSERT_TRUE(scene.add_internal_typed_node(parent, item_type, {}, {}, item_specs()));

  const auto written = to_serialized(scene);
  ASSERT_TRUE(written) << written.error().message();
  // Walks down by pointer; copying a node at each step would copy the whole remaining chain every
  // time.
  const SerializedNode* deepest = &written->root;
  for (std::size_t i = 0; i < depth; ++i) {
    ASSERT_EQ(deepest->children.size(), 1u);
    deepest = &deepest->children.front();
    const AttributeValue* count = deepest->stored_attribute(count_id);
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(*count, AttributeValue(static_cast<std::int32_t>(i + 1)));
  }
  EXPECT_TRUE(deepest->children.empty());  // the internal node is not written

  // Built back from the document: the same scene, written again the same.
  auto rebuilt = from_serialized(registry, *written);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  // The chain plus the root gives 20,001 nodes. The internal node was not in the document, so it
  // is not rebuilt.
  EXPECT_EQ(rebuilt->nodes().size(), depth + 1);
  EXPECT_EQ(to_serialized(*rebuilt).value(), *written);

  // A reader could not take it back, so no text is made.
  const auto text = written->to_json_text();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "scene document too deep to read back: a node 20000 levels below the root (at most 62)");

  // A failure at the bottom names the way down, one index per level.
  SerializedNode bad = written->root.children.front();
  SerializedNode* bottom = &bad;
  while (!bottom->children.empty()) bottom = &bottom->children.front();
  // Only the last node's type is spoiled, so every node above it is built before the failure.
  bottom->node_type = NodeTypeId("test.nope");
  auto added = add_serialized_child(*rebuilt, registry, rebuilt->root(), bad);
  ASSERT_FALSE(added);
  // The parentheses make depth - 1 zeros. The copied subtree has 20,000 nodes, its bottom is
  // 19,999 steps below its top, and each step goes to child 0.
  EXPECT_EQ(added.error().failed_at, std::vector<std::size_t>(depth - 1, 0));
}

TEST(SceneDocument, TheDeepestReadableSceneReadsBackThroughText) {
  const TypeRegistry registry = registry_with();
  Scene scene = from_serialized(registry, SerializedScene{SerializedNode(NodeTypeId("scene.root"))}).value();
  NodeId parent = scene.root();
  // Counting from 1 makes i the level of the node being added, so the last one sits exactly at the
  // limit.
  for (std::size_t i = 1; i <= SerializedScene::max_node_depth; ++i) {
    parent = scene.add_typed_node(parent, item_type, {}, {}, item_specs()).value();
    // Attribute values nest two levels below their node: at level 60 they still fit.
    if (i == 60) {
      // The value reaches level 60 + 2 = 62, the limit named in the message the previous test
      // expects.
      ASSERT_TRUE(scene.node_mut(parent)->set_attribute(count_id, AttributeValue(std::int32_t{9})));
    }
  }
  const std::string text = to_serialized(scene).value().to_json_text().value();
  auto rebuilt = from_serialized(registry, SerializedScene::from_json_text(text).value());
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(to_serialized(*rebuilt).value().to_json_text().value(), text);

  // One node more is refused before any text is made.
  ASSERT_TRUE(scene.add_typed_node(parent, item_type, {}, {}, item_specs()));
  // Only the conversion to text fails. Writing the scene to a SerializedScene still succeeds,
  // because the limit applies to text alone.
  EXPECT_FALSE(to_serialized(scene).value().to_json_text());
}

TEST(SceneDocument, ApplyingAttributesStopsAtTheFirstFailureInIdOrder) {
  const TypeRegistry registry = registry_with();
  Scene scene;
  const NodeId id = add_serialized_child(scene, registry, scene.root(), item()).value();
  // In id order the update reads node.name, test.count, test.label, test.ratio. The first two are
  // written, the third fails and the fourth is not tried.
  SerializedNode update = item("renamed");
  update.set(count_id, AttributeValue(std::int32_t{3}));       // test.count
  update.set(label_id, AttributeValue(std::int32_t{3}));       // test.label: wrong kind
  update.set(AttributeId("test.ratio"), AttributeValue(2.0f)); // after the failure: not written

  auto applied = apply_serialized_node(scene, id, update);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "attribute AttributeId(\"test.label\") expects String, received Int");
  const SceneNode& node = *scene.node(id);
  // The values applied before the failure stay; the update is not undone.
  EXPECT_EQ(node.attr_int(count_id, 0), 3);
  EXPECT_EQ(node.attr_string(AttributeId("node.name"), ""), "renamed");
  EXPECT_EQ(node.attr_float(ratio_id, 0.0f), 0.5f);

  // The update still holds the label of the wrong kind, but the missing node is reported first.
  EXPECT_EQ(apply_serialized_node(scene, NodeId{42}, update).error().message(), "missing scene node: NodeId(42)");
  EXPECT_EQ(serialize_subtree(scene, NodeId{42}).error().message(), "missing scene node: NodeId(42)");
}

}  // namespace
