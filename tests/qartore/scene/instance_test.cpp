// Instance expansion: copies renamed after the instance, internal marking,
// re-expansion, nested instances, cycles, runaway growth, and what a written
// document keeps.
#include "qartore/scene/instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/scene/document.hpp"
#include "tests/qartore/scene/test_node_types.hpp"

namespace {

using namespace qartore::scene;
using namespace scene_test;
using qartore::core::NodeId;
using qartore::core::Vec3i;

// An empty `name` leaves node.name unset, which is how the tests get an unnamed instance. The
// source is stored even when it is empty, and as a node name rather than a string.
SerializedNode instance(std::string name, std::string source, std::vector<SerializedNode> children = {}) {
  SerializedNode node(NodeTypeId("scene.instance"), {}, std::move(children));
  if (!name.empty()) node.set(AttributeId("node.name"), AttributeValue::string(std::move(name)));
  node.set(attr_instance_source(), AttributeValue::node_name(std::move(source)));
  return node;
}

SerializedNode root_of(std::vector<SerializedNode> children) {
  return SerializedNode(NodeTypeId("scene.root"), {}, std::move(children));
}

AttributeValue names(std::vector<std::string> texts) {
  std::vector<AttributeValue> items;
  for (std::string& text : texts) items.push_back(AttributeValue::node_name(std::move(text)));
  return AttributeValue::list(KindIndex::NodeName, std::move(items));
}

// Keeps the authored document beside the scene built from it, because expansion takes both:
// templates are looked up in `document`, copies go into `scene`. A test can therefore change
// `document` alone and expand again to see how the same scene reacts.
struct Loaded {
  TypeRegistry registry = registry_with();
  SerializedNode document;
  Scene scene;

  explicit Loaded(SerializedNode root) : document(std::move(root)) {
    auto built = from_serialized(registry, SerializedScene{document});
    if (!built) ADD_FAILURE() << built.error().message();
    scene = std::move(*built);
  }
  SceneResult<void> expand() { return expand_instances(scene, registry, document); }
  // On an unknown name the failure is recorded and the root returned, so the reference stays valid
  // and the test can go on. When several nodes share the name, the result is the one find_by_name
  // picks.
  const SceneNode& named(std::string_view name) const {
    const auto id = scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no node named " << name;
    return *scene.node(id.value_or(scene.root()));
  }
  // Counts over the whole scene, so for templates without nested instances the expected number is
  // the template's node count times the instances that expanded.
  std::size_t internal_count() const {
    return std::ranges::count_if(scene.nodes(), [](const auto& entry) { return entry.second.internal(); });
  }
};

// A name follows the instance when it equals the template's name or continues it after a dot:
// "door.frame" becomes "left_door.frame". Sharing the first letters ("doorbell") or ending in the
// name ("big.door") is not enough.
TEST(SceneInstances, TemplateNamesRewriteAfterTheInstance) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"door", "left_door"},
      {"door.frame", "left_door.frame"},
      {"door.frame.hinge", "left_door.frame.hinge"},
      {"doorbell", "doorbell"},
      {"frame", "frame"},
      {"", ""},
      {"big.door", "big.door"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_template_ref(c.name, "door", "left_door"), c.expected) << c.name;

  // A list of lists, so the rewrite has to reach names two levels down; "x" shows that unrelated
  // names in the same list survive.
  const AttributeValue nested = AttributeValue::list(
      qartore::attributes::AttributeKind::list_of(KindIndex::NodeName), {names({"door", "x"}), names({"door.y"})});
  EXPECT_EQ(rewrite_node_name_value(nested, "door", "d2"),
            AttributeValue::list(qartore::attributes::AttributeKind::list_of(KindIndex::NodeName),
                                 {names({"d2", "x"}), names({"d2.y"})}));
  EXPECT_EQ(rewrite_node_name_value(AttributeValue::string("door"), "door", "d2"), AttributeValue::string("door"));
}

TEST(SceneInstances, CopyIsRenamedPlacedAtTheInstanceAndInternal) {
  SerializedNode panel = item("panel", {item("panel.title"), item("logo")});
  panel.set(AttributeId("node.local_position"), AttributeValue(Vec3i{5, 6, 7}));
  panel.set(link_id, AttributeValue::node_name("panel.title"));
  panel.set(links_id, names({"panel", "panel.title", "other"}));
  panel.children[0].set(AttributeId("node.local_position"), AttributeValue(Vec3i{1, 2, 3}));
  Loaded loaded(root_of({panel, instance("menu", "panel", {item("authored")})}));

  ASSERT_TRUE(loaded.expand());
  // The instance node is named "menu" too (and found first); the copy sits below it.
  const SceneNode& menu = loaded.named("menu");
  ASSERT_EQ(menu.node_type(), instance_node_type());
  // The authored child comes first and the copy is appended after it, so the copy is the last
  // child.
  const SceneNode& copy = *loaded.scene.node(menu.children().back());
  EXPECT_EQ(node_name(copy), "menu");
  EXPECT_TRUE(copy.internal());
  // x and y of the template's 5, 6, 7 are dropped, so the copy sits where the instance is; z 7 is
  // kept.
  EXPECT_EQ(copy.local_position(), (Vec3i{0, 0, 7}));
  EXPECT_EQ(copy.attr_name(link_id), "menu.title");
  EXPECT_EQ(*copy.stored_attribute(links_id), names({"menu", "menu.title", "other"}));

  ASSERT_EQ(copy.children().size(), 2u);
  const SceneNode& title = *loaded.scene.node(copy.children()[0]);
  EXPECT_EQ(node_name(title), "menu.title");
  EXPECT_EQ(title.local_position(), (Vec3i{1, 2, 3}));
  EXPECT_TRUE(title.internal());
  // "logo" does not start with "panel.", so the copy keeps the name and the scene now holds two
  // nodes called that.
  EXPECT_EQ(node_name(*loaded.scene.node(copy.children()[1])), "logo");
  // The template itself is untouched.
  EXPECT_EQ(loaded.named("panel").local_position(), (Vec3i{5, 6, 7}));
  EXPECT_FALSE(loaded.named("panel.title").internal());
}

TEST(SceneInstances, ReexpansionReplacesTheCopyAndKeepsAuthoredChildren) {
  Loaded loaded(root_of({item("panel", {item("panel.title")}), instance("a", "panel", {item("authored")}),
                         instance("b", "panel")}));
  ASSERT_TRUE(loaded.expand());
  // Two sibling instances of one template both expand.
  EXPECT_EQ(loaded.internal_count(), 4u);
  ASSERT_TRUE(loaded.expand());
  // An expansion that left the old copies in place would reach 8 here.
  EXPECT_EQ(loaded.internal_count(), 4u);
  const SceneNode& a = *loaded.scene.node(loaded.scene.find_by_name("a").value());
  ASSERT_EQ(a.children().size(), 2u);
  EXPECT_EQ(node_name(*loaded.scene.node(a.children()[0])), "authored");
  EXPECT_FALSE(loaded.scene.node(a.children()[0])->internal());

  // Writing the scene drops the copies: the document comes back as loaded.
  EXPECT_EQ(to_serialized(loaded.scene)->root, loaded.document);
}

TEST(SceneInstances, MissingTemplateIsReportedAndLeavesNoCopy) {
  // Of the three instances one has both a name and a source, and the template is a single node,
  // hence a count of 1.
  Loaded loaded(root_of({item("panel"), instance("a", "panel"), instance("", "panel"), instance("c", "")}));
  ASSERT_TRUE(loaded.expand());
  EXPECT_EQ(loaded.internal_count(), 1u);  // unnamed and source-less instances get nothing

  // The template goes away from the document: the old copy goes with the next expansion.
  loaded.document.children.erase(loaded.document.children.begin());
  testing::internal::CaptureStderr();
  // A template that cannot be found does not fail the expansion; it is reported on stderr. Two
  // instances still name "panel", yet the comparison below expects a single line.
  ASSERT_TRUE(loaded.expand());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qartore scene: missing instance template: panel\n");
  EXPECT_EQ(loaded.internal_count(), 0u);
}

TEST(SceneInstances, NestedInstancesExpandWithTheirOwnSource) {
  // box holds the template box.part and an instance of it; the nested
  // instance keeps naming box.part although its other names follow the copy.
  Loaded loaded(root_of({item("box", {item("box.part", {item("box.part.pin")}), instance("box.copy", "box.part")}),
                         instance("crate", "box")}));
  ASSERT_TRUE(loaded.expand());
  const NodeId crate = loaded.scene.find_by_name("crate").value();
  const NodeId copy = loaded.scene.node(crate)->children().at(0);
  const NodeId nested = loaded.scene.node(copy)->children().at(1);
  const SceneNode& nested_node = *loaded.scene.node(nested);
  EXPECT_EQ(node_name(nested_node), "crate.copy");
  // The source is looked up in the document, where "box.part" exists; rewritten to "crate.part" it
  // would find no template there.
  EXPECT_EQ(instance_source(nested_node), "box.part");
  ASSERT_EQ(nested_node.children().size(), 1u);
  const SceneNode& nested_copy = *loaded.scene.node(nested_node.children()[0]);
  // The inner copy is named after the nested instance, whose own name had already become
  // "crate.copy", so "box.part.pin" ends up as "crate.copy.pin".
  EXPECT_EQ(node_name(nested_copy), "crate.copy");
  EXPECT_TRUE(nested_copy.internal());
  EXPECT_EQ(node_name(*loaded.scene.node(nested_copy.children().at(0))), "crate.copy.pin");
}

// Following sources that lead back to themselves would never end, so expansion must fail, and the
// message names the source at which the chain closes.
TEST(SceneInstances, CyclesFailWithTheSourceName) {
  const struct {
    const char* name;
    SerializedNode root;
    std::string message;
  } cases[] = {
      {"direct", root_of({item("loop", {instance("inner", "loop")}), instance("start", "loop")}),
       "scene instance cycle: loop"},
      {"template is its own instance", root_of({instance("self", "self")}), "scene instance cycle: self"},
      {"through another template",
       root_of({item("a", {instance("to_b", "b")}), item("b", {instance("to_a", "a")}), instance("start", "a")}),
       // The authored template a holds the first instance node, to_b: the chain starts at b.
       "scene instance cycle: b"},
  };
  for (const auto& c : cases) {
    Loaded loaded(c.root);
    auto expanded = loaded.expand();
    ASSERT_FALSE(expanded) << c.name;
    EXPECT_EQ(expanded.error().message(), c.message) << c.name;
  }
}

// Each level holds ten instances of the next: a million nodes if unchecked.
SerializedNode fan_out_document(int levels) {
  // With 6 levels, one expansion of t0 leads to 10 copies of t1, 100 of t2 and so on up to 100000
  // of t5. The last level holds no instances, so this is growth without a cycle.
  std::vector<SerializedNode> templates;
  for (int level = 0; level < levels; ++level) {
    std::vector<SerializedNode> children;
    if (level + 1 < levels) {
      for (int i = 0; i < 10; ++i) children.push_back(instance("i" + std::to_string(i), "t" + std::to_string(level + 1)));
    }
    templates.push_back(item("t" + std::to_string(level), std::move(children)));
  }
  templates.push_back(instance("start", "t0"));
  return root_of(std::move(templates));
}

TEST(SceneInstances, RunawayGrowthStopsWithAnError) {
  Loaded loaded(fan_out_document(6));
  // Taken before expanding, because the limit applies to the nodes the expansion makes and not to
  // the authored ones.
  const std::size_t authored = loaded.scene.nodes().size();
  auto expanded = loaded.expand();
  ASSERT_FALSE(expanded);
  EXPECT_TRUE(expanded.error().message().starts_with("scene instance expansion exceeds 20000 nodes: t"))
      << expanded.error().message();
  EXPECT_LE(loaded.scene.nodes().size(), authored + max_instance_expansion_nodes);

  // A long chain of distinct templates stops at the nesting limit.
  std::vector<SerializedNode> chain;
  // The names differ at every level, so this is no cycle. c299 points at c300, which the document
  // lacks, but the limit of 256 levels is met first.
  for (int level = 0; level < 300; ++level) {
    chain.push_back(item("c" + std::to_string(level), {instance("next", "c" + std::to_string(level + 1))}));
  }
  chain.push_back(instance("start", "c0"));
  Loaded deep(root_of(std::move(chain)));
  auto too_deep = deep.expand();
  ASSERT_FALSE(too_deep);
  EXPECT_TRUE(too_deep.error().message().starts_with("scene instance nesting exceeds 256 levels: c"))
      << too_deep.error().message();
}

TEST(SceneInstances, PartOfACopyThatFailedStaysInternal) {
  Loaded loaded(root_of({instance("a", "panel")}));
  // Taken while the scene has the instance but neither template nor copy; the failed attempt below
  // must not alter what is written.
  const SerializedNode written = to_serialized(loaded.scene)->root;
  // Expanded against a document whose template cannot be built whole.
  loaded.document = root_of({item("panel", {item("ok"), SerializedNode(NodeTypeId("test.nope")), item("late")}),
                             instance("a", "panel")});
  auto expanded = loaded.expand();
  ASSERT_FALSE(expanded);
  EXPECT_EQ(expanded.error().message(), "unregistered node type: NodeTypeId(\"test.nope\")");
  EXPECT_EQ(loaded.internal_count(), 2u);  // the copy's root and "ok"
  EXPECT_EQ(to_serialized(loaded.scene)->root, written);
}

}  // namespace
