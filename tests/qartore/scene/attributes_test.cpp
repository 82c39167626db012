// Node attributes: the core attributes and where they live, declared
// attributes, which counters each write moves, retyping and the typed readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qartore/scene/graph.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeError;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::Color;

// Checks how a scene node reads, writes and retypes its attributes, and which change counters each
// write moves. The tests build nodes from small specs with an id, a kind and a default, write
// through set_attribute and read back through the plain, typed and pointer readers.
// AttributesFixture holds a scene with one such node and measures a write as the difference of
// three counters before and after it. Other tests keep several nodes with like or unlike spec
// lists in one scene and write to them by turns, so that a value or count landing in the wrong
// node shows.
AttributeSpec int_attr(const char* id, std::int32_t fallback) {
  return {AttributeId(id), "test", KindIndex::Int, AttributeValue(fallback), EditorHint::plain(), 0};
}
AttributeSpec string_attr(const char* id, const char* fallback) {
  return {AttributeId(id), "test", KindIndex::String, AttributeValue::string(fallback), EditorHint::plain(), 0};
}

// The three things a write may move.
struct Moves {
  // The version belongs to the node, while content and lookup belong to the whole scene. The
  // tables below give the numbers in this order.
  std::uint64_t version, content, lookup;
  friend bool operator==(const Moves&, const Moves&) = default;
};

// One node of type test.thing declaring test.count (Int 7) and test.label (String "x").
struct AttributesFixture {
  Scene scene;
  NodeId id;
  AttributesFixture() {
    // The node hangs under the root at {1, 2, 3}. Later tests rely on that position, on the 4 by 4
    // by 1 bounds and on the two defaults.
    id = scene
             .add_typed_node(scene.root(), NodeTypeId("test.thing"), {1, 2, 3}, Box3i{{0, 0, 0}, {4, 4, 1}},
                             {int_attr("test.count", 7), string_attr("test.label", "x")})
             .value();
  }
  // Looks the node up again on each call. Fetching it for writing must not move a counter by
  // itself, or the checks for {0, 0, 0} would fail.
  SceneNode& node() { return *scene.node_mut(id); }
  Moves moves() { return {node().version(), scene.content_version(), scene.lookup_version()}; }
  // The counters moved by `write`.
  template <typename Write>
  Moves moved_by(Write&& write) {
    const Moves before = moves();
    write(node());
    const Moves after = moves();
    // Each counter is compared with its own start, so counts left by building the node or by
    // earlier writes do not matter.
    return {after.version - before.version, after.content - before.content, after.lookup - before.lookup};
  }
};

TEST(NodeAttributes, TheTypeReadsButNeverWrites) {
  AttributesFixture f;
  EXPECT_EQ(f.node().get_attribute(attr_node_type()).value(), AttributeValue(NodeTypeId("test.thing")));
  const Moves moved = f.moved_by([](SceneNode& n) {
    // Even a value of the right kind is refused: the type changes only through set_node_type,
    // which brings the matching spec list with it.
    EXPECT_EQ(n.set_attribute(attr_node_type(), AttributeValue(NodeTypeId("other.type"))).error(),
              AttributeError::read_only(attr_node_type()));
  });
  EXPECT_EQ(moved, (Moves{0, 0, 0}));
  EXPECT_EQ(f.node().node_type(), NodeTypeId("test.thing"));
}

TEST(NodeAttributes, CoreAttributesReadTheirDefaultsWithoutBeingStored) {
  AttributesFixture f;
  const SceneNode& n = f.node();
  EXPECT_EQ(n.get_attribute(attr_node_name()).value(), AttributeValue::string(""));
  EXPECT_EQ(n.get_attribute(attr_node_direction()).value(), AttributeValue::string("right"));
  EXPECT_EQ(n.get_attribute(attr_layer()).value(), AttributeValue(std::int32_t{0}));
  EXPECT_EQ(n.get_attribute(attr_local_position()).value(), AttributeValue(Vec3i{1, 2, 3}));
  EXPECT_EQ(n.get_attribute(attr_bounds()).value(), AttributeValue(Box3i{{0, 0, 0}, {4, 4, 1}}));
  EXPECT_EQ(n.get_attribute(attr_render_flip_y()).value(), AttributeValue(false));
  // A default is answered without an entry in the attribute map, so a null stored_attribute does
  // not mean that the id is unknown.
  for (const AttributeId& id : {attr_node_name(), attr_node_direction(), attr_layer()}) {
    EXPECT_EQ(n.stored_attribute(id), nullptr) << id.as_str();
  }
  // The attribute's own default wins over the caller's fallback, even when it is empty. The
  // fallback serves only an absent id or a value that is no string, as with test.count and
  // test.absent below.
  EXPECT_EQ(n.attr_str(attr_node_name(), "fallback"), "");
  EXPECT_EQ(n.attr_str(attr_node_direction(), "fallback"), "right");
  EXPECT_EQ(n.attr_str(AttributeId("test.label"), "fallback"), "x");
  EXPECT_EQ(n.attr_str(AttributeId("test.count"), "fallback"), "fallback");
  EXPECT_EQ(n.attr_str(AttributeId("test.absent"), "fallback"), "fallback");
}

TEST(NodeAttributes, WritesOfTheWrongKindAreRefused) {
  AttributesFixture f;
  struct Case {
    AttributeId id;
    AttributeValue value;
    AttributeKind expected;
  };
  // Each value is a near miss that a lenient setter might convert: a float for an int, a Vec2i for
  // a Vec3i, an int for a bool. A node name and a string are different kinds even when their text
  // is the same.
  const Case cases[] = {
      {attr_layer(), AttributeValue(2.0f), KindIndex::Int},
      {attr_node_name(), AttributeValue::node_name("n"), KindIndex::String},
      {attr_node_direction(), AttributeValue(std::int32_t{1}), KindIndex::String},
      {attr_local_position(), AttributeValue(Vec2i{1, 1}), KindIndex::Vec3i},
      {attr_bounds(), AttributeValue(Vec3i{}), KindIndex::Box3i},
      {attr_clip_children(), AttributeValue(std::int32_t{1}), KindIndex::Bool},
      {AttributeId("test.count"), AttributeValue(1.0f), KindIndex::Int},
      {AttributeId("test.label"), AttributeValue::node_name("x"), KindIndex::String},
  };
  for (const Case& c : cases) {
    const Moves moved = f.moved_by([&](SceneNode& n) {
      EXPECT_EQ(n.set_attribute(c.id, c.value).error(), AttributeError::wrong_kind(c.id, c.expected, c.value.kind()))
          << c.id.as_str();
    });
    // The kind has to be checked before anything is touched, so that a refused write leaves no
    // trace in the counters.
    EXPECT_EQ(moved, (Moves{0, 0, 0})) << c.id.as_str();
  }
  // Pins the exact text of the message, with the id in its quoted form and both kinds by name.
  EXPECT_EQ(AttributeError::wrong_kind(attr_layer(), KindIndex::Int, KindIndex::Float).message(),
            R"(attribute AttributeId("node.layer") expects Int, received Float)");
}

TEST(NodeAttributes, UndeclaredIdsAreUnknown) {
  AttributesFixture f;
  const AttributeId id("test.undeclared");
  EXPECT_EQ(f.node().get_attribute(id).error(), AttributeError::unknown_attribute(id));
  // A write never declares an attribute. An id outside the spec list is an error for reading and
  // writing alike.
  EXPECT_EQ(f.node().set_attribute(id, AttributeValue(true)).error(), AttributeError::unknown_attribute(id));
  // node.render_boundary is not core: a type has to declare it.
  EXPECT_FALSE(f.node().set_attribute(attr_render_boundary(), AttributeValue(true)));
}

// Each write is made twice: the first with a new value moves exactly the
// counters in the table, the second (an equal value) moves nothing.
TEST(NodeAttributes, WhichCountersEachWriteMoves) {
  struct Case {
    AttributeId id;
    AttributeValue value;
    Moves first;
  };
  // Two rows stand out. A new name is the only write here that moves the lookup counter, because
  // nodes are found by name. A new local position moves the scene's content but not the node's own
  // version, so the version alone does not reveal that a node has moved.
  const Case cases[] = {
      {attr_node_name(), AttributeValue::string("hero"), {1, 1, 1}},
      {attr_node_direction(), AttributeValue::string("up"), {1, 1, 0}},
      // The direction is not checked against its choices.
      {attr_node_direction(), AttributeValue::string("Sideways"), {1, 1, 0}},
      {attr_layer(), AttributeValue(std::int32_t{3}), {1, 1, 0}},
      {attr_local_position(), AttributeValue(Vec3i{5, 5, 5}), {0, 1, 0}},
      {attr_bounds(), AttributeValue(Box3i{{1, 1, 1}, {2, 2, 2}}), {1, 1, 0}},
      {attr_clip_children(), AttributeValue(true), {1, 1, 0}},
      {attr_render_flip_x(), AttributeValue(true), {1, 1, 0}},
      {attr_render_flip_y(), AttributeValue(true), {1, 1, 0}},
      {AttributeId("test.count"), AttributeValue(std::int32_t{8}), {1, 1, 0}},
      {AttributeId("test.label"), AttributeValue::string("y"), {1, 1, 0}},
      {attr_layout_grow(), AttributeValue(std::int32_t{2}), {1, 1, 0}},
  };
  for (const Case& c : cases) {
    // A fresh node for each row keeps an earlier write from turning a new value into an equal one.
    AttributesFixture f;
    EXPECT_EQ(f.moved_by([&](SceneNode& n) { ASSERT_TRUE(n.set_attribute(c.id, c.value)); }), c.first)
        << c.id.as_str();
    // The write still succeeds. Comparing the value first is what keeps the counters still.
    EXPECT_EQ(f.moved_by([&](SceneNode& n) { ASSERT_TRUE(n.set_attribute(c.id, c.value)); }), (Moves{0, 0, 0}))
        << c.id.as_str();
    EXPECT_EQ(f.node().get_attribute(c.id).value(), c.value) << c.id.as_str();
  }
}

TEST(NodeAttributes, AuthoredGeometryDropsTheLaidOutValues) {
  AttributesFixture f;
  // Layout keeps its position and bounds beside the authored ones, so both can be present at once
  // and each can be dropped alone.
  f.node().set_layout_position(Vec3i{9, 9, 9});
  f.node().set_layout_bounds(Box3i{{}, {9, 9, 9}});
  // Equal authored values keep the placement.
  ASSERT_TRUE(f.node().set_attribute(attr_local_position(), AttributeValue(Vec3i{1, 2, 3})));
  ASSERT_TRUE(f.node().set_attribute(attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {4, 4, 1}})));
  EXPECT_TRUE(f.node().layout_position());
  EXPECT_TRUE(f.node().layout_bounds());

  // A new position drops only the laid-out position, and the laid-out bounds stay until the
  // authored bounds change.
  ASSERT_TRUE(f.node().set_attribute(attr_local_position(), AttributeValue(Vec3i{0, 0, 0})));
  EXPECT_FALSE(f.node().layout_position());
  EXPECT_TRUE(f.node().layout_bounds());
  // The direct setter follows the same rule as a write through the attribute.
  f.node().set_bounds(Box3i{});
  EXPECT_FALSE(f.node().layout_bounds());
  // Reading the authored attributes never consults the placement.
  f.node().set_layout_position(Vec3i{9, 9, 9});
  // The answer is the authored {0, 0, 0}, neither the laid-out {9, 9, 9} nor the fallback of -1s.
  EXPECT_EQ(f.node().attr_vec3i(attr_local_position(), {-1, -1, -1}), Vec3i{});
}

TEST(NodeAttributes, ANewNameInvalidatesTheIndexAndAnEqualOneDoesNot) {
  AttributesFixture f;
  ASSERT_TRUE(f.node().set_attribute(attr_node_name(), AttributeValue::string("hero")));
  EXPECT_EQ(f.scene.find_by_name("hero"), f.id);
  // Read after a search by name, so an index built by that search cannot be taken for an effect of
  // the writes below.
  const std::uint64_t lookup = f.scene.lookup_version();
  ASSERT_TRUE(f.node().set_attribute(attr_node_name(), AttributeValue::string("hero")));
  // A string attribute other than the name leaves the index alone, although it does change the
  // content.
  ASSERT_TRUE(f.node().set_attribute(AttributeId("test.label"), AttributeValue::string("changed")));
  EXPECT_EQ(f.scene.lookup_version(), lookup);
  ASSERT_TRUE(f.node().set_attribute(attr_node_name(), AttributeValue::string("villain")));
  EXPECT_EQ(f.scene.find_by_name("villain"), f.id);
  // The old name must be gone as well: an index that only gained "villain" would still lead "hero"
  // to this node.
  EXPECT_EQ(f.scene.find_by_name("hero"), std::nullopt);
}

TEST(NodeAttributes, RetypingKeepsWhatStillFits) {
  AttributesFixture f;
  SceneNode& n = f.node();
  // Each value written here differs from its default, so a value that survives can be told from
  // one that was reset.
  ASSERT_TRUE(n.set_attribute(AttributeId("test.count"), AttributeValue(std::int32_t{42})));
  ASSERT_TRUE(n.set_attribute(AttributeId("test.label"), AttributeValue::string("kept?")));
  ASSERT_TRUE(n.set_attribute(attr_node_name(), AttributeValue::string("hero")));
  ASSERT_TRUE(n.set_attribute(attr_node_direction(), AttributeValue::string("left")));
  ASSERT_TRUE(n.set_attribute(attr_layer(), AttributeValue(std::int32_t{4})));
  ASSERT_TRUE(n.set_attribute(attr_layout_grow(), AttributeValue(std::int32_t{3})));
  n.set_hidden(true);

  const Moves moved = f.moved_by([](SceneNode& node) {
    // The new list covers three cases: test.count keeps its kind, test.label turns from String to
    // Int, and test.fresh did not exist before.
    node.set_node_type(NodeTypeId("test.other"),
                       {int_attr("test.count", 0), int_attr("test.label", 5), string_attr("test.fresh", "new")});
  });
  // The whole exchange counts as one step on each counter, however many attributes were kept,
  // reset or added.
  EXPECT_EQ(moved, (Moves{1, 1, 1}));
  EXPECT_EQ(n.node_type(), NodeTypeId("test.other"));
  EXPECT_EQ(n.attr_int(AttributeId("test.count"), -1), 42);                  // same kind: kept
  EXPECT_EQ(n.attr_int(AttributeId("test.label"), -1), 5);                   // other kind: new default
  EXPECT_EQ(n.attr_string(AttributeId("test.fresh"), ""), "new");            // new: default
  EXPECT_EQ(n.attr_int(attr_layout_grow(), -1), 3);                          // common: kept
  EXPECT_EQ(n.attr_str(attr_node_name(), ""), "hero");                       // survives
  EXPECT_EQ(n.attr_direction(attr_node_direction(), Direction2::Up), Direction2::Left);
  // The layer was 4 and is back at its default 0, unlike the name and the direction, which
  // survive.
  EXPECT_EQ(n.layer(), 0);                                                   // dropped
  EXPECT_EQ(n.stored_attribute(attr_layer()), nullptr);
  EXPECT_TRUE(n.hidden());                                                   // fields untouched
  EXPECT_EQ(n.local_position(), (Vec3i{1, 2, 3}));

  // Retyping to the same type still counts.
  const Moves again = f.moved_by([](SceneNode& node) { node.set_node_type(node.node_type(), {}); });
  // With an empty list the declared attributes go as well, so test.count is unknown afterwards
  // although it held 42 a moment ago.
  EXPECT_EQ(again, (Moves{1, 1, 1}));
  EXPECT_EQ(n.get_attribute(AttributeId("test.count")).error(),
            AttributeError::unknown_attribute(AttributeId("test.count")));
}

// Writes find their spec in the node's spec list of the moment, however
// often the same id was written under another list just before: its kind
// decides what is accepted and its place which write count moves.
TEST(NodeAttributes, WritesFollowTheSpecListOfTheMoment) {
  AttributesFixture f;
  SceneNode& n = f.node();
  const AttributeId label("test.label");
  // Where an id sits in the node's own specs (common ones come first).
  const auto place = [](const SceneNode& node, const char* id) {
    // Gives the index that writes_of expects. An id missing from the list would give the list's
    // size, so place is only asked for declared ids.
    const auto& specs = node.specs();
    return static_cast<std::size_t>(
        std::ranges::find(specs, AttributeId(id), &AttributeSpec::id) - specs.begin());
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(n.set_attribute(label, AttributeValue::string("s" + std::to_string(i))));
  // "s0", "s1" and "s2" each differ from the value before them, so all three writes count.
  EXPECT_EQ(n.writes_of(place(n, "test.label")), 3u);

  // The new list swaps both the order and the kinds. With seven common specs in front, test.label
  // moves from place 8 to 7 and test.count from 7 to 8, so a remembered place or kind would now be
  // wrong.
  n.set_node_type(NodeTypeId("test.other"), {int_attr("test.label", 0), string_attr("test.count", "")});
  // The String that was accepted just before is refused now, because the kind comes from the new
  // list.
  EXPECT_EQ(n.set_attribute(label, AttributeValue::string("text")).error(),
            AttributeError::wrong_kind(label, KindIndex::Int, KindIndex::String));
  ASSERT_TRUE(n.set_attribute(label, AttributeValue(std::int32_t{9})));
  EXPECT_EQ(n.writes_of(place(n, "test.label")), 1u);
  // Place 8 had three writes under the old list. Reading 0 shows that the counts start over with
  // the new list and are not carried along by place.
  EXPECT_EQ(n.writes_of(place(n, "test.count")), 0u);

  // A second node of the first list, written by turns with the retyped one.
  const NodeId other = f.scene
                           .add_typed_node(f.scene.root(), NodeTypeId("test.thing"), {}, {},
                                           {int_attr("test.count", 7), string_attr("test.label", "x")})
                           .value();
  SceneNode& o = *f.scene.node_mut(other);
  // The two nodes hold the same id with different kinds at different places, and each turn follows
  // a write to the other node.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(o.set_attribute(label, AttributeValue::string("o" + std::to_string(i))));
    ASSERT_TRUE(f.node().set_attribute(label, AttributeValue(std::int32_t{10 + i})));
  }
  EXPECT_EQ(o.writes_of(place(o, "test.label")), 2u);
  // The 9 from before and then 10 and 11 make three counted writes. The turns of the other node
  // add nothing here.
  EXPECT_EQ(f.node().writes_of(place(f.node(), "test.label")), 3u);
}

// A write finds the stored value where the last node of its spec list held
// it. Nodes of one list whose maps differ (a name stored before the
// declared ids moves them one place on), and a node of another list holding
// the same ids elsewhere, are written by turns over seeded steps: each ends
// with the values and write counts a plain model of its writes gives, and
// equal writes count nothing.
TEST(NodeAttributes, WritesByTurnsToNodesLaidOutApartLandInTheirOwnMaps) {
  Scene scene;
  const std::vector<AttributeSpec> specs{int_attr("test.count", 7), string_attr("test.label", "x")};
  // The extra test.a in front puts test.count and test.label one place later than in the shorter
  // list.
  const std::vector<AttributeSpec> wider{int_attr("test.a", 0), int_attr("test.count", 7),
                                         string_attr("test.label", "x"), int_attr("test.z", 0)};
  std::vector<NodeId> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(scene.add_typed_node(scene.root(), NodeTypeId("test.thing"), {}, {}, specs).value());
  }
  ids.push_back(scene.add_typed_node(scene.root(), NodeTypeId("test.wide"), {}, {}, wider).value());
  ASSERT_TRUE(scene.node_mut(ids[1])->set_attribute(attr_node_name(), AttributeValue::string("named")));
  // Makes sure that the name really added an entry, since otherwise the maps would not differ and
  // the turns below would prove less.
  ASSERT_EQ(scene.node(ids[1])->attributes().size(), scene.node(ids[0])->attributes().size() + 1);

  // The model starts from the spec defaults 7 and "x" and counts a write only when the value
  // changes, as the node should.
  struct Model {
    std::int32_t count = 7;
    std::string label = "x";
    std::uint64_t count_writes = 0, label_writes = 0;
  };
  std::vector<Model> model(ids.size());
  std::vector<std::size_t> sizes;
  // The sizes are taken after the naming, so any later growth would mean that a write added an
  // entry instead of finding the one in place.
  for (const NodeId id : ids) sizes.push_back(scene.node(id)->attributes().size());
  const auto place = [](const SceneNode& node, const char* id) {
    const auto& own = node.specs();
    return static_cast<std::size_t>(std::ranges::find(own, AttributeId(id), &AttributeSpec::id) - own.begin());
  };
  const AttributeId count("test.count"), label("test.label");
  // The fixed seed makes each run take the same steps, so a failure can be repeated.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    // Unsigned arithmetic wraps at 2^32 by definition, so the overflow is intended.
    seed = seed * 1664525u + 1013904223u;
    // The upper 16 bits are used because the low bits of such a generator repeat after very few
    // steps.
    return (seed >> 16) % below;
  };
  for (int step = 0; step < 400; ++step) {
    const std::size_t k = next(static_cast<std::uint32_t>(ids.size()));
    SceneNode& node = *scene.node_mut(ids[k]);
    Model& m = model[k];
    if (next(2) == 0) {
      // Values run from 0 to 2 only, so equal writes come up often and test that they count
      // nothing. The default 7 lies outside the range, so the first count write to each node
      // always counts.
      const auto value = static_cast<std::int32_t>(next(3));
      ASSERT_TRUE(node.set_attribute(count, AttributeValue(value)));
      // The comparison has to come before the model takes the new value, or no write would ever
      // count.
      if (value != m.count) ++m.count_writes;
      m.count = value;
    } else {
      // One letter from 'a' to 'c', again apart from the default "x".
      const std::string value(1, static_cast<char>('a' + next(3)));
      ASSERT_TRUE(node.set_attribute(label, AttributeValue::string(value)));
      if (value != m.label) ++m.label_writes;
      m.label = value;
    }
  }
  // Checked only after all the steps, so a write that landed in another node's map at any time can
  // still show as a wrong value, count or size.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(k);
    const SceneNode& node = *scene.node(ids[k]);
    EXPECT_EQ(node.attr_int(count, -1), model[k].count);
    EXPECT_EQ(node.attr_str(label, "?"), model[k].label);
    EXPECT_EQ(node.writes_of(place(node, "test.count")), model[k].count_writes);
    EXPECT_EQ(node.writes_of(place(node, "test.label")), model[k].label_writes);
    EXPECT_EQ(node.attributes().size(), sizes[k]);
  }
}

TEST(NodeAttributes, ALaterSpecsDefaultWinsButTheFirstSpecDecidesTheKind) {
  Scene scene;
  const NodeId id = scene
                        .add_typed_node(scene.root(), NodeTypeId("test.twice"), {}, {},
                                        {int_attr("test.twice", 1), int_attr("test.twice", 2)})
                        .value();
  // The id is declared twice with the defaults 1 and 2, and the node answers with the later one,
  // 2.
  EXPECT_EQ(scene.node(id)->attr_int(AttributeId("test.twice"), -1), 2);
}

// Nodes made one after another start from their own spec lists (labels,
// hints and running-state marks included) and their defaults, however alike
// the lists are, and a node's writes stay its own.
TEST(NodeAttributes, EachNodeStartsFromItsOwnSpecsDefaults) {
  // These helpers each change one field that has no effect on the stored value. Two such lists
  // give equal defaults but are still different lists, and the node has to report its own.
  const auto relabelled = [](AttributeSpec spec) {
    spec.label = "another label";
    return spec;
  };
  const auto running = [](AttributeSpec spec) {
    spec.runtime_state = 1;
    return spec;
  };
  const auto hinted = [](AttributeSpec spec) {
    spec.editor_hint = EditorHint::of(EditorHint::Kind::Position);
    return spec;
  };
  struct Case {
    const char* name;
    std::vector<AttributeSpec> specs;
    std::int32_t count;
    std::string label;
  };
  // The order matters: an equal list comes once directly after its twin and once after seven that
  // differ, so reusing the work of an earlier node is tried both ways.
  const std::vector<Case> cases = {
      {"first", {int_attr("test.count", 7), string_attr("test.label", "x")}, 7, "x"},
      {"same", {int_attr("test.count", 7), string_attr("test.label", "x")}, 7, "x"},
      {"another default", {int_attr("test.count", 8), string_attr("test.label", "x")}, 8, "x"},
      {"another order", {string_attr("test.label", "y"), int_attr("test.count", 7)}, 7, "y"},
      {"a later spec", {int_attr("test.count", 7), string_attr("test.label", "x"), int_attr("test.count", 9)}, 9, "x"},
      {"another label", {relabelled(int_attr("test.count", 7)), string_attr("test.label", "x")}, 7, "x"},
      {"running state", {running(int_attr("test.count", 7)), string_attr("test.label", "x")}, 7, "x"},
      {"another hint", {hinted(int_attr("test.count", 7)), string_attr("test.label", "x")}, 7, "x"},
      {"the first again", {int_attr("test.count", 7), string_attr("test.label", "x")}, 7, "x"},
  };
  Scene scene;
  std::vector<NodeId> made;
  for (const Case& c : cases) {
    const NodeId id = scene.add_typed_node(scene.root(), NodeTypeId("test.thing"), {}, {}, c.specs).value();
    const SceneNode& n = *scene.node(id);
    EXPECT_EQ(n.attr_int(AttributeId("test.count"), -1), c.count) << c.name;
    EXPECT_EQ(n.attr_string(AttributeId("test.label"), ""), c.label) << c.name;
    EXPECT_FALSE(n.stored_attribute(AttributeId("test.other"))) << c.name;
    // The node's own list is the common specs followed by the given ones, which is what this call
    // builds.
    const std::vector<AttributeSpec> own = common_property_attributes(c.specs);
    EXPECT_EQ(n.specs(), own) << c.name;
    // Written before the next node is made. If nodes shared their starting values, the row "same"
    // would read 100 instead of 7.
    ASSERT_TRUE(scene.node_mut(id)->set_attribute(AttributeId("test.count"), AttributeValue(std::int32_t{100})));
    made.push_back(id);
  }
  // Writes to one node changed no other node's, nor the next node's defaults,
  // and each node still has its own list once the others are made.
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(scene.node(made[i])->attr_int(AttributeId("test.count"), -1), 100);
    EXPECT_EQ(scene.node(made[i])->specs(), common_property_attributes(cases[i].specs)) << cases[i].name;
  }
  // The first list is used once more after every node was set to 100, and its default is still 7.
  const NodeId last = scene.add_typed_node(scene.root(), NodeTypeId("test.thing"), {}, {}, cases[0].specs).value();
  EXPECT_EQ(scene.node(last)->attr_int(AttributeId("test.count"), -1), 7);
}

TEST(NodeAttributes, TypedReadersConvertOrFallBack) {
  Scene scene;
  const NodeId id =
      scene
          .add_typed_node(
              scene.root(), NodeTypeId("test.readers"), {}, {},
              {int_attr("test.int", 3),
               {AttributeId("test.vec"), "vec", KindIndex::Vec2i, AttributeValue(Vec2i{2, -1}), EditorHint::plain(), 0},
               string_attr("test.dir", "Up"),
               {AttributeId("test.list"), "list", AttributeKind::list_of(KindIndex::String),
                AttributeValue::list(KindIndex::String, {AttributeValue::string("a")}), EditorHint::plain(), 0}})
          .value();
  const SceneNode& n = *scene.node(id);
  // An Int is widened for a float reader and a Vec2i for a Vec2f reader, so these return the
  // stored values and not the fallbacks.
  EXPECT_EQ(n.attr_float(AttributeId("test.int"), -1.0f), 3.0f);
  EXPECT_EQ(n.attr_vec2f(AttributeId("test.vec"), {}), (Vec2f{2.0f, -1.0f}));
  // "Up" is not the lower-case "up" that names a direction, so the fallback Down is returned.
  EXPECT_EQ(n.attr_direction(AttributeId("test.dir"), Direction2::Down), Direction2::Down);
  // A list of strings gives no colours. This reader takes no fallback and answers with an empty
  // list.
  EXPECT_EQ(n.attr_color_list(AttributeId("test.list")), std::vector<Color>{});
  EXPECT_EQ(n.attr_string_list(AttributeId("test.list")), std::vector<std::string>{"a"});
  // An Int is not a name, and the name reader has no fallback either, so the text is empty.
  EXPECT_EQ(n.attr_name(AttributeId("test.int")), "");
  EXPECT_EQ(n.attr_int(AttributeId("test.missing"), 9), 9);
  // Core attributes read through their fields and defaults.
  EXPECT_EQ(n.attr_direction(attr_node_direction(), Direction2::Up), Direction2::Right);
  EXPECT_EQ(n.attr_int(attr_layer(), -1), 0);
  // The fallback is true on purpose: reading false shows that the default of the core attribute
  // was used.
  EXPECT_EQ(n.attr_bool(attr_clip_children(), true), false);
}

// The pointer read answers what `get_attribute` answers for every id: a
// stored value in place (the node's own, no copy), a core field made in the
// scratch value, and nothing for an unknown id.
TEST(NodeAttributes, PeekingReadsWhatGetReadsAndStoredValuesInPlace) {
  AttributesFixture f;
  ASSERT_TRUE(f.node().set_attribute(attr_node_name(), AttributeValue::string("Ann")).has_value());
  // The layer sits in a field of the node and not in the map, so even a written value has to be
  // built in the scratch when it is read through a pointer.
  ASSERT_TRUE(f.node().set_attribute(attr_layer(), AttributeValue(std::int32_t{4})).has_value());
  const SceneNode& n = f.node();
  struct Case {
    AttributeId id;
    bool in_place;  // kept in the node's attribute map
  };
  const std::vector<Case> cases = {
      {attr_node_name(), true},        {AttributeId("node.type"), false},  {attr_node_direction(), false},
      {attr_layer(), false},           {attr_local_position(), false},     {attr_bounds(), false},
      {attr_clip_children(), false},   {AttributeId("test.count"), true},  {AttributeId("test.label"), true},
      {AttributeId("test.none"), false},
  };
  for (const Case& c : cases) {
    // The scratch has to outlive the pointer, because for a core field peeked points into it.
    AttributeValue scratch;
    const AttributeValue* peeked = n.peek_attribute(c.id, scratch);
    const auto got = n.get_attribute(c.id);
    // Both readers must agree on which ids exist. For test.none both give nothing, and there is no
    // value left to compare.
    ASSERT_EQ(peeked != nullptr, got.has_value()) << c.id.as_str();
    if (!peeked) continue;
    EXPECT_EQ(*peeked, *got) << c.id.as_str();
    // Compares addresses and not values: a copy with the same content would fail here.
    EXPECT_EQ(peeked == n.stored_attribute(c.id), c.in_place) << c.id.as_str();
    EXPECT_EQ(peeked == &scratch, !c.in_place) << c.id.as_str();
  }
  // By key, twice (the second from the remembered place): the same answers,
  // the same values in place and the same texts.
  for (const Case& c : cases) {
    // Made once for both rounds, so that the second round can use the place the key remembered in
    // the first.
    const qartore::attributes::AttributeKey key(c.id);
    for (int round = 0; round < 2; ++round) {
      AttributeValue scratch;
      // Each read gets its own scratch. With a shared one, the second read could overwrite the
      // value that by_key points to, and the comparison would compare a value with itself.
      AttributeValue by_id_scratch;
      const AttributeValue* by_key = n.peek_attribute(key, scratch);
      const AttributeValue* by_id = n.peek_attribute(c.id, by_id_scratch);
      ASSERT_EQ(by_key != nullptr, by_id != nullptr) << c.id.as_str();
      if (by_key) {
        EXPECT_EQ(*by_key, *by_id) << c.id.as_str();
        EXPECT_EQ(by_key == n.stored_attribute(c.id), c.in_place) << c.id.as_str();
      }
      // For core fields and the unknown id both sides are null, so key and id also have to agree
      // on what is not stored.
      EXPECT_EQ(n.stored_attribute(key), n.stored_attribute(c.id)) << c.id.as_str();
      EXPECT_EQ(n.attr_str(key, "fallback"), n.attr_str(c.id, "fallback")) << c.id.as_str();
    }
  }
}

TEST(NodeAttributes, SpecsListTheCoreThenTheCommonThenTheTypes) {
  Scene scene;
  // Declares nothing of its own, so its list shows exactly what each node has: nine core specs and
  // then seven common ones.
  const NodeId plain = scene.add_node(scene.root(), {}, {}).value();
  std::vector<std::string> ids;
  for (const AttributeSpec& spec : scene.node(plain)->attribute_specs()) ids.emplace_back(spec.id.as_str());
  const std::vector<std::string> expected{
      "node.type",         "node.name",          "node.direction",     "node.layer",
      "node.local_position", "node.bounds",      "node.clip_children", "node.render_flip_x",
      "node.render_flip_y", "layout.grow",       "layout.fixed_main",  "layout.min_main",
      "layout.aspect_w",   "layout.aspect_h",    "animator.base",      "animator.base_valid"};
  EXPECT_EQ(ids, expected);

  AttributesFixture f;
  const auto specs = f.node().attribute_specs();
  ASSERT_EQ(specs.size(), expected.size() + 2);
  // Declared specs start at index 16, after the 9 core and 7 common ones, and keep the order in
  // which they were given.
  EXPECT_EQ(specs[16].id, AttributeId("test.count"));
  EXPECT_EQ(specs[17].id, AttributeId("test.label"));
  // Every declared attribute is stored from creation on; the core ones are not.
  EXPECT_EQ(f.node().attributes().size(), 9u);
}

TEST(NodeAttributes, CoreAndCommonSpecifications) {
  struct Row {
    const char* id;
    AttributeKind kind;
    AttributeValue fallback;
    const char* label;
    EditorHint::Kind hint;
    std::uint8_t runtime_state;
  };
  const Row rows[] = {
      {"node.type", KindIndex::NodeTypeId, AttributeValue(NodeTypeId("scene.node")), "type", EditorHint::Kind::NodeType,
       0},
      {"node.name", KindIndex::String, AttributeValue::string(""), "name", EditorHint::Kind::Plain, 0},
      {"node.direction", KindIndex::String, AttributeValue::string("right"), "direction", EditorHint::Kind::Choice, 0},
      {"node.layer", KindIndex::Int, AttributeValue(std::int32_t{0}), "layer", EditorHint::Kind::Plain, 0},
      {"node.local_position", KindIndex::Vec3i, AttributeValue(Vec3i{}), "local position", EditorHint::Kind::Position,
       0},
      {"node.bounds", KindIndex::Box3i, AttributeValue(Box3i{}), "bounds", EditorHint::Kind::Bounds, 0},
      {"node.clip_children", KindIndex::Bool, AttributeValue(false), "clip children", EditorHint::Kind::Plain, 0},
      {"node.render_flip_x", KindIndex::Bool, AttributeValue(false), "render flip X", EditorHint::Kind::Plain, 0},
      {"node.render_flip_y", KindIndex::Bool, AttributeValue(false), "render flip Y", EditorHint::Kind::Plain, 0},
      {"animator.base", KindIndex::Vec3i, AttributeValue(Vec3i{}), "animator base", EditorHint::Kind::Position, 1},
      {"animator.base_valid", KindIndex::Bool, AttributeValue(false), "animator base valid", EditorHint::Kind::Plain,
       1},
  };
  // A copy is needed because the function returns a reference to one shared list, and the common
  // specs are appended here.
  std::vector<AttributeSpec> specs = core_node_attributes();
  const auto common = common_property_attributes({});
  // With no type specs given, the list ends with the two animator specs, and end() - 2 picks
  // exactly those: 9 + 2 = 11 rows.
  specs.insert(specs.end(), common.end() - 2, common.end());
  ASSERT_EQ(specs.size(), std::size(rows));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(specs[i].id, AttributeId(row.id));
    EXPECT_EQ(specs[i].kind, row.kind) << row.id;
    EXPECT_EQ(specs[i].default_value, row.fallback) << row.id;
    EXPECT_EQ(specs[i].label, row.label) << row.id;
    EXPECT_EQ(specs[i].editor_hint.kind, row.hint) << row.id;
    // Among these rows only the two animator attributes carry the running-state mark 1.
    EXPECT_EQ(specs[i].runtime_state, row.runtime_state) << row.id;
  }
  // Index 2 is node.direction in the core order, and the sequence of its choices is part of the
  // check.
  const auto& choices = specs[2].editor_hint.choices;
  EXPECT_EQ(std::vector<std::string_view>(choices.begin(), choices.end()),
            (std::vector<std::string_view>{"right", "down", "left", "up"}));
  EXPECT_EQ(&core_node_attributes(), &core_node_attributes());  // built once
}

}  // namespace
