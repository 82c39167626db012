// The node-type registry: the core types, registration and extension with
// their errors (which leave the registry as it was), lookups, and the
// revision steps of every change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::resources::RenderResources;

// Specs made here differ only in their id; label, integer kind, default 0 and empty hint are the
// same. A duplicate error in these tests therefore comes from the id alone.
AttributeSpec int_spec(const char* id) {
  return {AttributeId(id), "test", KindIndex::Int, AttributeValue(std::int32_t{0}), {}, 0};
}

// Keeps the order of the specs, so comparing the result checks the order as well as the contents.
// The ids are copied into strings and do not depend on the registration afterwards.
std::vector<std::string> spec_ids(const NodeTypeRegistration& registration) {
  std::vector<std::string> ids;
  for (const auto& spec : registration.specs) ids.emplace_back(spec.id.as_str());
  return ids;
}

// The common starting point: the core types, with page.a and page.b as the page's attributes.
// Tests that extend the page or count revisions rely on exactly these two and on the revision
// CoreTypes checks.
TypeRegistry core_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({int_spec("page.a"), int_spec("page.b")});
  EXPECT_TRUE(registry) << registry.error().message();
  return std::move(*registry);
}

// Handed out as a shared pointer, so a test can give the resources to a registry and still compare
// the address and version with its own copy.
std::shared_ptr<RenderResources> make_resources() {
  return std::make_shared<RenderResources>(std::make_unique<qartore::assets::EmptyAssetStore>(),
                                           qartore::render::OutputColorMode::Truecolor);
}

// Answers with no commands but marked as handled, which tells a call of this hook apart from an
// empty default response.
EventResponse handle(const SceneNode&, const SceneEvent&) { return {{}, true}; }

TEST(TypeRegistry, CoreTypes) {
  const TypeRegistry registry = core_registry();
  // One step for each of the eleven types below. The page's two attributes add no step of their
  // own, because they are part of the page's registration.
  EXPECT_EQ(registry.version().revision, 11u);
  // The rows must stay sorted by id, since the loop below walks them in step with the registry. A
  // new core type needs a row at its sorted place and raises the revision above by one.
  const struct {
    const char* id;
    const char* label;
    LayoutKind layout;
    bool boundary;
    std::vector<std::string> specs;
  } want[] = {
      {"layout.anchor", "layout anchor", LayoutKind::Anchor, false,
       {"layout.anchor_x", "layout.anchor_y", "layout.margin_left", "layout.margin_top", "layout.margin_right",
        "layout.margin_bottom"}},
      {"layout.center", "layout center", LayoutKind::Center, false, {}},
      {"layout.column", "layout column", LayoutKind::Column, false, {}},
      {"layout.deck", "layout deck", LayoutKind::Deck, false, {"layout.selected"}},
      {"layout.inset", "layout inset", LayoutKind::Inset, false,
       {"layout.preferred_size", "layout.fraction_w", "layout.fraction_h", "layout.min_size", "layout.margin_left",
        "layout.margin_top", "layout.margin_right", "layout.margin_bottom"}},
      {"layout.row", "layout row", LayoutKind::Row, false, {}},
      {"layout.stack", "layout stack", LayoutKind::Stack, false, {}},
      {"scene.instance", "instance", LayoutKind::None, false, {"instance.source"}},
      {"scene.node", "scene node", LayoutKind::None, false, {}},
      {"scene.page", "page", LayoutKind::Fill, true, {"page.a", "page.b"}},
      {"scene.root", "scene root", LayoutKind::None, false, {}},
  };
  // Iteration is in byte-wise order of the ids.
  ASSERT_EQ(registry.types().size(), std::size(want));
  // The size check above keeps this iterator in range, as it advances once for each expected row.
  auto it = registry.types().begin();
  for (const auto& w : want) {
    const NodeTypeRegistration& r = (it++)->second;
    EXPECT_EQ(r.node_type.as_str(), w.id);
    EXPECT_EQ(r.label, w.label) << w.id;
    EXPECT_EQ(r.layout_kind, w.layout) << w.id;
    EXPECT_EQ(r.render_boundary, w.boundary) << w.id;
    // Row, column, stack and center list nothing here. Attributes such as layout.grow belong to
    // every node and are not declared by these types.
    EXPECT_EQ(spec_ids(r), w.specs) << w.id;
    EXPECT_EQ(r.scroll_clip, 255) << w.id;
    EXPECT_EQ(r.event_handler, nullptr) << w.id;
  }
  // The source attribute has the node name kind, not the plain string kind, so its default has to
  // be built with node_name to compare equal.
  const auto& source = registry.node_type(NodeTypeId("scene.instance"))->specs.front();
  EXPECT_EQ(source.kind, qartore::attributes::AttributeKind(KindIndex::NodeName));
  EXPECT_EQ(source.default_value, AttributeValue::node_name(""));
  EXPECT_EQ(source.label, "source");

  // Both core registries stand at revision 11, so a revision alone cannot tell them apart. The
  // identity does, even for two empty registries made one after the other.
  EXPECT_NE(core_registry().version().identity, registry.version().identity);
  EXPECT_NE(TypeRegistry().version().identity, TypeRegistry().version().identity);
}

TEST(TypeRegistry, DuplicatePageSpecFailsAtThePage) {
  // The repeated id goes in through the page attributes, so the error names scene.page as the
  // type. The caller gets the error in place of a registry, not one that lacks the page.
  const auto registry = TypeRegistry::with_core_types_and_page_attributes({int_spec("page.a"), int_spec("page.a")});
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error(), (SceneError{SceneError::DuplicateAttribute{NodeTypeId("scene.page"), AttributeId("page.a")}}));
}

TEST(TypeRegistry, RegistrationErrorsLeaveTheRegistryAsItWas) {
  TypeRegistry registry = core_registry();
  // A copy of identity and revision together. The comparison at the end covers both failed
  // registrations at once.
  const auto before = registry.version();

  const auto duplicate_type = registry.register_type(NodeTypeRegistration(NodeTypeId("scene.page"), "again"));
  ASSERT_FALSE(duplicate_type);
  EXPECT_EQ(duplicate_type.error().message(), "duplicate node type: NodeTypeId(\"scene.page\")");
  // The label shows that the first registration stayed: a replacement would now read "again".
  EXPECT_EQ(registry.node_type(NodeTypeId("scene.page"))->label, "page");

  // The two x.a entries are not neighbours, so a check of adjacent specs alone would miss them.
  // The error names the new type and the id that repeats.
  const auto duplicate_spec = registry.register_type(
      NodeTypeRegistration(NodeTypeId("test.item"), "item").with_attributes({int_spec("x.a"), int_spec("x.b"), int_spec("x.a")}));
  ASSERT_FALSE(duplicate_spec);
  EXPECT_EQ(duplicate_spec.error(),
            (SceneError{SceneError::DuplicateAttribute{NodeTypeId("test.item"), AttributeId("x.a")}}));
  // The type is refused as a whole; it is not registered with the specs that came before the
  // repeated one.
  EXPECT_EQ(registry.node_type(NodeTypeId("test.item")), nullptr);
  EXPECT_EQ(registry.version(), before);
}

TEST(TypeRegistry, RegisteredTypesKeepTheirFieldsAndHooks) {
  // Starts empty, without the core types, so the revision counts only the two registrations made
  // here.
  TypeRegistry registry;
  NodeTypeRegistration item(NodeTypeId("test.item"), "item");
  // A new registration is sensitive to focus, hover and the caret until told otherwise. The second
  // check spells out the three flags, so a changed default cannot pass by being equal to itself.
  EXPECT_EQ(item.default_sensitivity, RenderContextSensitivity{});
  EXPECT_TRUE(item.default_sensitivity.focused && item.default_sensitivity.hovered &&
              item.default_sensitivity.caret_visible);
  // This spec is there to be replaced: with_attributes sets the list instead of adding to it, and
  // the lookup below finds only x.a. The fields set after it have to survive that call.
  item.specs = {int_spec("x.old")};
  item.event_handler = handle;
  item.scroll_clip = 1;
  item.layout_kind = LayoutKind::Scroll;
  ASSERT_TRUE(registry.register_type(std::move(item).with_attributes({int_spec("x.a")})));
  // Registered second but found first, since the types are kept in order of their ids and not of
  // their registration.
  ASSERT_TRUE(registry.register_type(NodeTypeRegistration(NodeTypeId("a.first"), "first")));
  EXPECT_EQ(registry.version().revision, 2u);
  EXPECT_EQ(registry.types().begin()->first, NodeTypeId("a.first"));

  // The result wraps a pointer to the registration, which is why it is dereferenced twice below.
  // Where node_type answers an unknown id with null, this lookup answers with a MissingNodeType
  // error.
  const auto found = registry.node_type_or_err(NodeTypeId("test.item"));
  ASSERT_TRUE(found);
  const NodeTypeRegistration& r = **found;
  EXPECT_EQ(spec_ids(r), std::vector<std::string>{"x.a"});
  EXPECT_EQ(r.scroll_clip, 1);
  EXPECT_EQ(r.layout_kind, LayoutKind::Scroll);
  const SceneNode* root = Scene().node(NodeId{1});
  const SceneEvent event{SceneEventKind::Flag{true}, {1}, NodeId{1}};
  EXPECT_TRUE(r.event_handler(*root, event).handled);

  const auto missing = registry.node_type_or_err(NodeTypeId("test.none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (SceneError{SceneError::MissingNodeType{NodeTypeId("test.none")}}));
  EXPECT_EQ(registry.node_type(NodeTypeId("test.none")), nullptr);
}

// Lookups find every registered id and nothing else, whatever the first
// sixteen bytes the ids share, in any order of registration.
TEST(TypeRegistry, LookupsTellIdsApartPastTheirCommonStart) {
  // Several ids are the beginning of another: "test.a_long_type_nam" starts
  // "test.a_long_type_name", which starts the ones ending in _2 and _10. Their first sixteen bytes
  // are all "test.a_long_type", so a lookup has to compare the rest and the length too.
  const std::vector<std::string> registered = {"test.a_long_type_name_2", "b", "test.a_long_type_name", "gui.button",
                                               "test.a_long_type_name_10", "test.a_long_type_nam", ""};
  TypeRegistry registry;
  for (const std::string& id : registered) {
    ASSERT_TRUE(registry.register_type(NodeTypeRegistration(NodeTypeId(id), "type"))) << id;
  }
  // The lookups start only once all ids are in, so an id pushed out of place by a later
  // registration would be noticed.
  for (const std::string& id : registered) {
    const NodeTypeRegistration* found = registry.node_type(NodeTypeId(id));
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(found->node_type, NodeTypeId(id));
  }
  // Lookups must keep working in the registry that was moved to. All checks from here on use it
  // and leave the old one alone.
  TypeRegistry moved = std::move(registry);
  ASSERT_NE(moved.node_type(NodeTypeId("test.a_long_type_name_2")), nullptr);
  EXPECT_EQ(moved.node_type(NodeTypeId("test.a_long_type_name_2"))->node_type, NodeTypeId("test.a_long_type_name_2"));
  // Near misses of registered ids: _1 is the beginning of _10, _3 is as long as _2, two are one
  // byte shorter than a registered id and one is a byte longer, and "a" and "c" sort on either
  // side of "b".
  for (const char* missing : {"test.a_long_type_name_1", "test.a_long_type_name_3", "test.a_long_type_na",
                              "gui.butto", "gui.buttons", "a", "c"}) {
    EXPECT_EQ(moved.node_type(NodeTypeId(missing)), nullptr) << missing;
  }
}

TEST(TypeRegistry, ExtendAttributes) {
  TypeRegistry registry = core_registry();
  const NodeTypeId page("scene.page");
  // Holds the revision expected next. Only a successful call raises it, through the increment
  // inside the check, while the failed calls compare against it unchanged.
  auto revision = registry.version().revision;

  // The type is looked up even though there is nothing to add, so an empty list is no way around
  // the missing type error.
  const auto unregistered = registry.extend_attributes(NodeTypeId("test.none"), {});
  ASSERT_FALSE(unregistered);
  EXPECT_EQ(unregistered.error(), (SceneError{SceneError::MissingNodeType{NodeTypeId("test.none")}}));
  EXPECT_EQ(registry.version().revision, revision);

  // An empty extension of a known type succeeds and still counts as a change, taking the revision
  // from 11 to 12.
  ASSERT_TRUE(registry.extend_attributes(page, {}));
  EXPECT_EQ(registry.version().revision, ++revision);

  // The repeat lies within the new specs themselves: page.c is new to the page but comes twice in
  // one call.
  const auto repeats_itself = registry.extend_attributes(page, {int_spec("page.c"), int_spec("page.d"), int_spec("page.c")});
  ASSERT_FALSE(repeats_itself);
  EXPECT_EQ(repeats_itself.error(), (SceneError{SceneError::DuplicateAttribute{page, AttributeId("page.c")}}));
  // Here page.c is fine and page.b is already on the page. The call must not keep the good half,
  // or the later extension with page.c would fail as a duplicate.
  const auto already_there = registry.extend_attributes(page, {int_spec("page.c"), int_spec("page.b")});
  ASSERT_FALSE(already_there);
  EXPECT_EQ(already_there.error(), (SceneError{SceneError::DuplicateAttribute{page, AttributeId("page.b")}}));
  EXPECT_EQ(spec_ids(*registry.node_type(page)), (std::vector<std::string>{"page.a", "page.b"}));
  EXPECT_EQ(registry.version().revision, revision);

  // The new specs go to the end in the order given, d before c, without sorting. The revision
  // rises by one for the call, not by one for each spec.
  ASSERT_TRUE(registry.extend_attributes(page, {int_spec("page.d"), int_spec("page.c")}));
  EXPECT_EQ(spec_ids(*registry.node_type(page)), (std::vector<std::string>{"page.a", "page.b", "page.d", "page.c"}));
  EXPECT_EQ(registry.version().revision, ++revision);
}

TEST(TypeRegistry, ResourcesContextNumbersAndPerfHooks) {
  TypeRegistry registry;
  EXPECT_FALSE(registry.resource_version());
  // The numbers a registry starts with. The first one shows up as the layer weight of 1 in the
  // render context below.
  EXPECT_EQ(registry.context_pair(), (ContextPair{1, 0}));
  EXPECT_FALSE(registry.perf());
  const auto fresh = registry.render_context();
  EXPECT_EQ(fresh.resources, nullptr);
  EXPECT_EQ(fresh.layer_weight, 1u);

  const auto resources = make_resources();
  // Setting the same resources twice counts twice: the registry does not compare them with what it
  // has, so the revision goes from 0 to 2.
  registry.set_resources(resources);
  registry.set_resources(resources);
  EXPECT_EQ(registry.version().revision, 2u);
  EXPECT_EQ(registry.resource_version(), resources->version());

  // Context numbers and hooks are set by one call and cost one step, so the revision is 3 and not
  // 4.
  registry.set_context_and_perf({1000, 2}, PerfHooks{qartore::perf::enabled, qartore::perf::count,
                                                     qartore::perf::scope});
  EXPECT_EQ(registry.version().revision, 3u);
  ASSERT_TRUE(registry.perf());
  // Installed hooks and enabled measuring are separate things: the registry has hooks now, yet
  // asking them gives false.
  EXPECT_FALSE(registry.perf()->enabled());

  const auto context = registry.render_context();
  // The context carries a plain pointer to the shared resources, and the two context numbers
  // arrive in order: 1000 as the layer weight and 2 as the row weight.
  EXPECT_EQ(context.resources, resources.get());
  EXPECT_EQ(context.layer_weight, 1000u);
  EXPECT_EQ(context.row_weight, 2u);
  // The registry supplies only resources and weights. What belongs to a single frame or node, such
  // as time, beat, focus and hover, stays at zero or false.
  EXPECT_EQ(context.beat, 0u);
  EXPECT_EQ(context.time, 0.0f);
  EXPECT_FALSE(context.camera_target);
  EXPECT_FALSE(context.focused || context.hovered || context.caret_visible);
}

}  // namespace

// A type whose pictures show everything but its counters.
bool shows_all_but_counter(const AttributeId& id) { return !id.as_str().starts_with("t.counter"); }

TEST(TypeRegistry, TheLookVersionLeavesOutWritesOfAttributesNoPictureShows) {
  TypeRegistry registry = core_registry();
  NodeTypeRegistration counted(NodeTypeId("t.counted"), "counted");
  counted.specs = {int_spec("t.shown"), int_spec("t.counter")};
  // The hook is asked about an attribute id and answers whether a picture shows it. The plain type
  // below declares the same specs without the hook and serves as the comparison.
  counted.shows_attribute = shows_all_but_counter;
  ASSERT_TRUE(registry.register_type(std::move(counted)));
  NodeTypeRegistration plain(NodeTypeId("t.plain"), "plain");
  plain.specs = {int_spec("t.shown"), int_spec("t.counter")};
  ASSERT_TRUE(registry.register_type(std::move(plain)));
  const NodeTypeRegistration* type = registry.node_type(NodeTypeId("t.counted"));

  Scene scene;
  const NodeId id = *scene.add_typed_node(scene.root(), NodeTypeId("t.counted"), {}, {}, type->specs);
  const NodeId other = *scene.add_typed_node(scene.root(), NodeTypeId("t.plain"), {}, {}, type->specs);
  SceneNode& node = *scene.node_mut(id);
  const auto set = [](SceneNode& n, const char* attribute, std::int32_t value) {
    EXPECT_TRUE(n.set_attribute(AttributeId(attribute), AttributeValue(value)));
  };
  // Finds the registration anew from the node's current type on each call, so it also holds after
  // the step that sets the type.
  const auto look = [&](const SceneNode& n) { return look_version(registry.node_type(n.node_type()), n); };

  // Each step: what it does, and whether the picture may change.
  const struct {
    const char* name;
    std::function<void()> apply;
    bool shown;
  } steps[] = {
      {"the counter", [&] { set(node, "t.counter", 1); }, false},
      {"the counter again", [&] { set(node, "t.counter", 2); }, false},
      {"the same counter value", [&] { set(node, "t.counter", 2); }, false},
      {"a shown attribute", [&] { set(node, "t.shown", 1); }, true},
      {"a core attribute kept in the map",
       [&] { EXPECT_TRUE(node.set_attribute(attr_node_name(), AttributeValue::string("n"))); }, true},
      {"the counter after them", [&] { set(node, "t.counter", 3); }, false},
      {"the bounds", [&] { node.set_bounds({{0, 0, 0}, {2, 1, 1}}); }, true},
      {"a flag", [&] { node.set_hidden(true); }, true},
      {"the type, to the same", [&] { node.set_node_type(NodeTypeId("t.counted"), type->specs); }, true},
      {"the counter after a retype", [&] { set(node, "t.counter", 4); }, false},
  };
  // On a fresh node no write has been left out yet, so the look version and the node's own version
  // start equal.
  std::uint64_t before = look(node);
  EXPECT_EQ(before, node.version());
  for (const auto& step : steps) {
    const std::uint64_t version = node.version();
    step.apply();
    const std::uint64_t now = look(node);
    // A shown step must raise the look version, but by how much is left open. A counter step must
    // leave it exactly where it was.
    if (step.shown) {
      EXPECT_GT(now, before) << step.name;
    } else {
      EXPECT_EQ(now, before) << step.name;
    }
    // The look version can fall behind the node's version but never get ahead of it.
    EXPECT_LE(now, node.version()) << step.name;
    // Writing 2 over 2 is left out, so the test makes no demand on whether such a write raises the
    // node's version. The name is wrapped in a string to compare the text and not the pointers.
    if (std::string(step.name) != "the same counter value") {
      EXPECT_GT(node.version(), version) << step.name;
    }
    before = now;
  }

  // A type without the hook counts every write.
  SceneNode& plain_node = *scene.node_mut(other);
  set(plain_node, "t.counter", 1);
  EXPECT_EQ(look(plain_node), plain_node.version());
  // Without this the equality above would also hold if the write had counted nowhere and both
  // versions were still 0.
  EXPECT_GT(plain_node.version(), 0u);
}

TEST(TypeRegistry, ANodeWhoseSpecsAreNotItsTypesCountsEveryWrite) {
  TypeRegistry registry = core_registry();
  NodeTypeRegistration counted(NodeTypeId("t.counted"), "counted");
  counted.specs = {int_spec("t.shown"), int_spec("t.counter")};
  counted.shows_attribute = shows_all_but_counter;
  ASSERT_TRUE(registry.register_type(std::move(counted)));
  // This pointer is used again after the type is extended, so the test relies on the registration
  // staying at its address and showing the grown specs.
  const NodeTypeRegistration* type = registry.node_type(NodeTypeId("t.counted"));

  Scene scene;
  // The same ids in another order, and a node made before the type grew.
  const NodeId swapped = *scene.add_typed_node(scene.root(), NodeTypeId("t.counted"), {}, {},
                                               {int_spec("t.counter"), int_spec("t.shown")});
  // This node has the type's specs as they were, two of them. The extension that follows gives the
  // type a third, and from then on the two lists differ.
  const NodeId early = *scene.add_typed_node(scene.root(), NodeTypeId("t.counted"), {}, {}, type->specs);
  ASSERT_TRUE(registry.extend_attributes(NodeTypeId("t.counted"), {int_spec("t.counter2")}));
  for (const NodeId id : {swapped, early}) {
    SceneNode& node = *scene.node_mut(id);
    ASSERT_TRUE(node.set_attribute(AttributeId("t.counter"), AttributeValue(std::int32_t{5})));
    // The hook would leave t.counter out, but it applies only while the node's specs match the
    // type's. With another order or an older list the full version is returned: a picture may be
    // redrawn needlessly, but no change is missed.
    EXPECT_EQ(look_version(type, node), node.version()) << id.value;
  }
  // Made after, with the grown specs: the new attribute is left out as well.
  const NodeId late = *scene.add_typed_node(scene.root(), NodeTypeId("t.counted"), {}, {}, type->specs);
  SceneNode& node = *scene.node_mut(late);
  // The specs match again here, so this start value has to survive both counter writes below. The
  // hook goes by the beginning of the id, which makes t.counter2 a counter as well.
  const std::uint64_t start = look_version(type, node);
  ASSERT_TRUE(node.set_attribute(AttributeId("t.counter2"), AttributeValue(std::int32_t{5})));
  ASSERT_TRUE(node.set_attribute(AttributeId("t.counter"), AttributeValue(std::int32_t{5})));
  EXPECT_EQ(look_version(type, node), start);
  // A copy of the node keeps both counts.
  const SceneNode copy = node;
  // If the copy took over only the node's version, the two writes left out so far would suddenly
  // count and this would differ from the start value.
  EXPECT_EQ(look_version(type, copy), start);
  EXPECT_EQ(copy.version(), node.version());
}
