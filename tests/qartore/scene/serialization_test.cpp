/*
 * Builds scene trees in memory and documents as literal text, sends them through the readers and
 * writers, and compares trees, exact output and exact error messages. A typical check goes from
 * tree to text and back, so equality of SerializedNode and SerializedScene carries much of the
 * proof. Other tests fix what the reader tolerates or refuses, how deep a document may nest, and
 * how loading through an asset store shares or repeats parsing. The small helpers at the top keep
 * expected trees short enough to stand beside the text they belong to.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"
#include "qartore/scene/serialization.hpp"
#include "tests/qartore/assets/test_support.hpp"

using namespace qartore::scene;
using qartore::assets::AssetError;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::KindIndex;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
namespace json = qartore::json;

namespace {

json::Result<SerializedScene> read_doc(std::string_view text) { return SerializedScene::from_json_text(text); }

// Returns the marker "(read)" for a document that is accepted, so one table can hold both refused
// and accepted texts and compare them in the same way.
std::string read_error(std::string_view text) {
  auto doc = read_doc(text);
  if (doc) return "(read)";
  return doc.error().message();
}

// The parameter type turns a plain literal into a 32-bit integer before the value is built, so the
// stored kind does not hang on how the literal was written.
AttributeValue stored_int(std::int32_t v) { return AttributeValue(v); }

// Both trailing arguments may be left out, which gives a bare node with a type and nothing else.
// Children are taken by value and moved in, so a caller's own nodes stay usable after being
// listed.
SerializedNode node(std::string_view type, std::initializer_list<SerializedNode::AttributePair> pairs = {},
                    std::vector<SerializedNode> children = {}) {
  return SerializedNode(NodeTypeId(type), pairs, std::move(children));
}

// A tree that uses every part of the form: attributes of several kinds
// (nested lists, floats that are whole, tiny or infinite, texts that need
// escapes) and children several levels down.
SerializedScene sample_scene() {
  SerializedNode label = node("gui.label", {{AttributeId("gui.text"), AttributeValue::string("say \"hi\"\n\\ \xe2\x9c\x93")},
                                            {AttributeId("node.name"), AttributeValue::node_name("title")}});
  // Each value here can be lost in its own way. 2.0f must come back as a float although it is
  // whole, 1e-45f rounds to the smallest positive float and would become zero if digits were
  // dropped, and the empty inner list has no element from which its Int kind could be inferred.
  SerializedNode snake = node(
      "snake.node",
      {{AttributeId("snake.speed"), AttributeValue(2.0f)},
       {AttributeId("snake.length"), stored_int(-7)},
       {AttributeId("snake.far"), AttributeValue(std::numeric_limits<float>::infinity())},
       {AttributeId("snake.tiny"), AttributeValue(1e-45f)},
       {AttributeId("snake.alive"), AttributeValue(true)},
       {AttributeId("snake.path"),
        AttributeValue::list(AttributeKind::list_of(KindIndex::Int),
                             {AttributeValue::list(KindIndex::Int, {stored_int(1), stored_int(2)}),
                              AttributeValue::list(KindIndex::Int)})}},
      {node("scene.empty")});
  // Passing `label` and `snake` in braces copies them. The leaf under scene.page puts a node two
  // levels below the root, so a reader that handled just the root's direct children would fail the
  // comparison.
  return SerializedScene{node("scene.root", {}, {label, snake, node("scene.page", {}, {node("scene.leaf")})})};
}

}  // namespace

TEST(SerializedScene, SmallestDocumentReadsAndWritesBack) {
  auto doc = read_doc(R"({"root": {"node_type": "scene.root"}})");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->root.node_type.as_str(), "scene.root");
  EXPECT_TRUE(doc->root.attributes.empty());
  EXPECT_TRUE(doc->root.children.empty());
  // Empty attributes and children are left out of the output altogether, not written as {} or [].
  // Reading treats the absent members as empty, which is what makes this short form lossless.
  EXPECT_EQ(doc->to_json_text().value(), "{\n  \"root\": {\n    \"node_type\": \"scene.root\"\n  }\n}");
}

// Pins the layout character by character: two spaces for each level, node_type before attributes
// before children, and each attribute wrapped in an object that names its type. Any change of
// layout has to change this text too.
TEST(SerializedScene, WritesTheIndentedForm) {
  SerializedNode root = node("scene.root");
  // Set out of order: written in id order.
  root.set(AttributeId("snake.speed"), stored_int(3));
  root.set(AttributeId("node.name"), AttributeValue::string("a"));
  root.children.push_back(node("gui.label"));
  EXPECT_EQ(SerializedScene{root}.to_json_text().value(),
            "{\n"
            "  \"root\": {\n"
            "    \"node_type\": \"scene.root\",\n"
            "    \"attributes\": {\n"
            "      \"node.name\": {\n"
            "        \"type\": \"string\",\n"
            "        \"value\": \"a\"\n"
            "      },\n"
            "      \"snake.speed\": {\n"
            "        \"type\": \"int\",\n"
            "        \"value\": 3\n"
            "      }\n"
            "    },\n"
            "    \"children\": [\n"
            "      {\n"
            "        \"node_type\": \"gui.label\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

// Equality is checked on trees and then on text, because the second write must reproduce the first
// exactly. A difference in member order or number format that leaves the tree equal would show up
// in the text.
TEST(SerializedScene, WrittenDocumentsReadBackEqual) {
  const SerializedScene scene = sample_scene();
  const std::string text = scene.to_json_text().value();
  auto back = read_doc(text);
  ASSERT_TRUE(back) << back.error().message() << "\n" << text;
  EXPECT_EQ(*back, scene);
  EXPECT_EQ(back->to_json_text().value(), text);
  // The same through an already parsed value.
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  // Route::Value reads from the parsed tree and must give the same scene as reading the text
  // directly.
  auto from_value = json::read<SerializedScene>(json::Node(*parsed, json::Route::Value));
  ASSERT_TRUE(from_value) << from_value.error().message();
  EXPECT_EQ(*from_value, scene);
  // The compact layout is one line the unchanged reader takes back alike.
  const std::string compact = scene.to_json_text(SerializedScene::Layout::Compact).value();
  // Searching for a raw newline is a fair test although the sample has a newline inside gui.text:
  // in JSON a newline within a string must be written as an escape, so it never appears as the
  // character itself.
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_LT(compact.size(), text.size() / 2);
  auto compact_back = read_doc(compact);
  ASSERT_TRUE(compact_back) << compact_back.error().message() << "\n" << compact;
  EXPECT_EQ(*compact_back, scene);
}

// JSON has no token for NaN, so the writer has to put something else in its place. The test asks
// that the attribute is still a float and now finite, and leaves open which number is chosen. NaN
// is also unequal to itself, so a comparison of whole scenes could not be used here.
TEST(SerializedScene, NaNIsWrittenAsAValueThatReadsBack) {
  SerializedNode root = node("scene.root", {{AttributeId("a.nan"), AttributeValue(std::nanf(""))}});
  auto back = read_doc(SerializedScene{root}.to_json_text().value());
  ASSERT_TRUE(back) << back.error().message();
  const float* f = back->root.stored_attribute(AttributeId("a.nan"))->get_if<float>();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(std::isfinite(*f));
}

// Objects may also be written as arrays whose elements stand for the fields in order: the document
// holds its root, and a node holds type, attributes, children. Trailing elements may be dropped,
// so ["a.b"] is a node without attributes or children, but children cannot be given without an
// attributes element before them. The last case mixes both forms at different levels of one tree.
TEST(SerializedScene, ArrayForms) {
  struct Case {
    std::string_view text;
    SerializedScene expected;
  };
  const Case cases[] = {
      {R"([["scene.root"]])", SerializedScene{node("scene.root")}},
      {R"({"root": ["gui.label"]})", SerializedScene{node("gui.label")}},
      {R"({"root": ["gui.label", {"node.name": {"type": "string", "value": "x"}}]})",
       SerializedScene{node("gui.label", {{AttributeId("node.name"), AttributeValue::string("x")}})}},
      {R"([["scene.root", {}, [["a.b"], {"node_type": "c.d", "children": [["e.f", {}, []]]}]]])",
       SerializedScene{node("scene.root", {}, {node("a.b"), node("c.d", {}, {node("e.f")})})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto doc = read_doc(c.text);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(*doc, c.expected);
  }
}

TEST(SerializedScene, WhatTheReaderSkipsAndReplaces) {
  // Unknown members are skipped whatever they hold; "kind" appears in built-in documents.
  auto with_extras =
      read_doc(R"({"version": [1, {"x": null}], "root": {"kind": "node", "node_type": "scene.root", "z": {}}})");
  ASSERT_TRUE(with_extras) << with_extras.error().message();
  EXPECT_EQ(*with_extras, SerializedScene{node("scene.root")});

  // The same id twice in one "attributes" object: the second value stays.
  auto repeated = read_doc(
      R"({"root": {"node_type": "r.r", "attributes": {"a.x": {"type": "int", "value": 1}, "a.x": {"type": "int", "value": 2}}}})");
  ASSERT_TRUE(repeated) << repeated.error().message();
  // The fallback 0 differs from both stored numbers, so the result 2 proves that the second value
  // was kept and not that the attribute was lost.
  EXPECT_EQ(repeated->root.serialized_int(AttributeId("a.x"), 0), 2);
  // Ids and types are taken as they stand; registration is checked when a scene is built.
  auto odd_ids = read_doc(R"({"root": {"node_type": "Not Dotted", "attributes": {"x": {"type": "bool", "value": true}}}})");
  ASSERT_TRUE(odd_ids) << odd_ids.error().message();
  EXPECT_EQ(odd_ids->root.node_type.as_str(), "Not Dotted");
  EXPECT_TRUE(odd_ids->root.attributes.contains(AttributeId("x")));
}

// Messages are compared whole, position included, so these texts are part of the reader's
// contract. Lines and columns count from 1.
TEST(SerializedScene, RefusedDocumentsSayWhatAndWhere) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  // The column depends on the kind of error. A wrong scalar is reported at its last character:
  // null fills columns 45 to 48 and gives 48. A repeated field is reported at the closing quote of
  // the second key, so the second "root" in columns 32 to 37 gives 37. A missing field is reported
  // just before the closing brace, which for {} is column 1. A trailing comma is reported at the
  // bracket after it. When editing a text, count its column again.
  const Case cases[] = {
      {R"({"root": {"node_type": "a.b"}} x)", "trailing characters at line 1 column 32"},
      {R"({"root": {"node_type": "a.b"}}  )", "(read)"},
      {"{\"root\": {\"node_type\": \"a.b\"}}\n\r\t", "(read)"},
      {R"({})", "missing field `root` at line 1 column 1"},
      {R"({"root": {"node_type": "a.b"}, "root": {"node_type": "a.b"}})",
       "duplicate field `root` at line 1 column 37"},
      {R"({"root": {"attributes": {}}})", "missing field `node_type` at line 1 column 26"},
      {R"({"root": {"node_type": "a.b", "node_type": "a.b"}})", "duplicate field `node_type` at line 1 column 41"},
      {R"({"root": {"node_type": "a.b", "attributes": null}})",
       "invalid type: null, expected a map at line 1 column 48"},
      {R"({"root": {"node_type": "a.b", "children": {}}})",
       "invalid type: map, expected a sequence at line 1 column 43"},
      // A container in a wrong place is reported at its own opening bracket.
      {"{\"root\": {\"node_type\": \"a.b\",\n\"attributes\":\n[1]}}",
       "invalid type: sequence, expected a map at line 3 column 1"},
      {R"({"root": {"node_type": 5}})", "invalid type: integer `5`, expected a string at line 1 column 24"},
      {R"([])", "invalid length 0, expected struct SerializedScene with 1 element at line 1 column 1"},
      {R"([["a.b"], ["c.d"]])", "trailing characters at line 1 column 11"},
      {R"({"root": []})", "invalid length 0, expected struct SerializedNode with 3 elements at line 1 column 10"},
      {R"({"root": ["a.b", {}, [], 4]})", "trailing characters at line 1 column 26"},
      {R"("scene")", "invalid type: string \"scene\", expected struct SerializedScene at line 1 column 7"},
      {R"({"root": {"node_type": "a.b", "attributes": {"a.x": {"type": "int", "value": 1.5}}}})",
       "invalid type: floating point `1.5`, expected i32 at line 1 column 80"},
      {"{\"root\": {\n  \"node_type\": \"a.b\",\n  \"children\": [\n    {\"node_type\": \"c.d\",}\n  ]\n}}",
       "trailing comma at line 4 column 25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read_error(c.text), c.message);
  }
}

TEST(SerializedScene, NestingLimit) {
  // Each level below the root costs two levels of JSON (an object and a
  // children array) on top of the document object and the root's object.
  const auto chain = [](int depth) {
    SerializedNode n = node("n.n");
    for (int i = 0; i < depth; ++i) n = node("n.n", {}, {n});
    return SerializedScene{n};
  };
  // With 62 levels the deepest node's object sits at 2 + 2 * 62 = 126, within the 127 that may be
  // nested. With 63 it would be 128, so 62 is the last depth that fits.
  auto deepest = read_doc(chain(62).to_json_text().value());
  ASSERT_TRUE(deepest) << deepest.error().message();
  EXPECT_EQ(*deepest, chain(62));
  // One level more could not be read back: the writer refuses it.
  for (const auto layout : {SerializedScene::Layout::Indented, SerializedScene::Layout::Compact}) {
    const auto too_deep = chain(63).to_json_text(layout);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message(),
              "scene document too deep to read back: a node 63 levels below the root (at most 62)");
  }
}

TEST(SerializedScene, AttributeValuesCountTowardsTheNestingLimit) {
  // At 62 levels a node's object sits at JSON level 126; its "attributes"
  // object, the attribute value's object and the vector inside it reach 129.
  SerializedNode deepest = node("n.n", {{AttributeId("a.v"), AttributeValue(qartore::core::Vec3i{1, 2, 3})}});
  SerializedNode n = deepest;
  for (int i = 0; i < 62; ++i) n = node("n.n", {}, {n});
  const auto written = SerializedScene{n}.to_json_text();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "scene document too deep to read back: 129 levels of nesting (at most 127)");
  // The same value two levels higher reaches level 127 exactly, and fits.
  SerializedNode fits = deepest;
  // With 61 wraps the node's object is at level 2 + 2 * 61 = 124, and its attributes, the value's
  // object and the vector take 125, 126 and 127. Together with the refusal above this marks the
  // limit from both sides.
  for (int i = 0; i < 61; ++i) fits = node("n.n", {}, {fits});
  const auto text = SerializedScene{fits}.to_json_text();
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(read_doc(*text).value(), SerializedScene{fits});
}

TEST(SerializedNode, DeepTreesAreCopiedComparedAndDroppedWithoutRecursion) {
  // Far deeper than the call stack would allow one frame per level.
  const auto chain = [](int depth, std::string_view leaf) {
    SerializedNode n = node(leaf);
    for (int i = 0; i < depth; ++i) {
      SerializedNode parent = node("n.n");
      parent.children.push_back(std::move(n));
      n = std::move(parent);
    }
    return n;
  };
  const SerializedNode a = chain(100'000, "a.a");
  const SerializedNode copy = a;
  EXPECT_EQ(copy, a);
  // The two trees differ in nothing but the leaf, so the comparison has to go down all 100,000
  // levels before it can answer.
  EXPECT_NE(chain(100'000, "b.b"), a);
  const json::Value written = json::write(a);
  // The root's object counts one level and each of the 100,000 parents adds a children array and
  // an object: 1 + 2 * 100,000 = 200,001. The node is written without the document object around
  // it.
  EXPECT_EQ(json::nesting_depth(written), 200'001u);
  const std::string text = json::write_compact(written);
  // Each parent adds its own 33 characters around its single child, with no commas between
  // children, and the leaf adds 19, which makes 3,300,019 in all.
  EXPECT_EQ(text.size(), 100'000 * std::string_view(R"({"node_type":"n.n","children":[]})").size() +
                             std::string_view(R"({"node_type":"a.a"})").size());
  // The node writers above set no depth limit; writing a scene document does, and here it must
  // report an error instead of exhausting the stack.
  EXPECT_FALSE(SerializedScene{a}.to_json_text());
}

TEST(TemplateMap, ReadsAndWritesByName) {
  auto parsed = json::parse(R"({"b": ["b.b"], "a": {"node_type": "a.a"}, "b": ["b.second"]})");
  ASSERT_TRUE(parsed);
  // Both routes must agree on the result, including which of the repeated names wins.
  for (auto route : {json::Route::Text, json::Route::Value}) {
    auto templates = read_template_map(json::Node(*parsed, route));
    ASSERT_TRUE(templates) << templates.error().message();
    // The later of two templates with one name stays.
    ASSERT_EQ(templates->size(), 2u);
    EXPECT_EQ(templates->at("a"), node("a.a"));
    EXPECT_EQ(templates->at("b"), node("b.second"));
    // The input lists "b" first and the output starts with "a", so templates are written in name
    // order. Nodes given in array form come out in object form.
    EXPECT_EQ(json::write_pretty(write_template_map(*templates)),
              "{\n  \"a\": {\n    \"node_type\": \"a.a\"\n  },\n  \"b\": {\n    \"node_type\": \"b.second\"\n  }\n}");
  }
  EXPECT_EQ(json::write_pretty(write_template_map({})), "{}");
  auto not_a_map = json::parse("[]");
  // The position still appears although the text was parsed beforehand and the reader is handed a
  // node over that parsed value.
  EXPECT_EQ(read_template_map(json::Node(*not_a_map, json::Route::Text)).error().message(),
            "invalid type: sequence, expected a map at line 1 column 1");
}

TEST(SerializedNode, BuildingAndComparing) {
  // Pairs go in id order; of two with one id the later stays.
  SerializedNode n = node("a.a", {{AttributeId("z.z"), stored_int(1)}, {AttributeId("b.b"), stored_int(2)},
                                  {AttributeId("z.z"), stored_int(3)}});
  ASSERT_EQ(n.attributes.size(), 2u);
  EXPECT_EQ(n.attributes.begin()->first.as_str(), "b.b");
  EXPECT_EQ(n.serialized_int(AttributeId("z.z"), 0), 3);
  n.set(AttributeId("z.z"), AttributeValue::string("now text"));
  // Setting an existing id replaces the value together with its kind, so an attribute that held an
  // int can now be read as a string.
  EXPECT_EQ(n.serialized_string(AttributeId("z.z"), "d"), "now text");

  // Copies are deep; child order matters.
  const SerializedNode parent = node("p.p", {}, {node("c.one"), node("c.two")});
  std::vector<SerializedNode> copies = to_vec(parent.children);
  // Changes the copy and then looks at the original, which would show the new attribute if the two
  // shared storage.
  copies[0].set(AttributeId("x.x"), stored_int(1));
  EXPECT_TRUE(parent.children[0].attributes.empty());
  EXPECT_NE(parent, node("p.p", {}, {node("c.two"), node("c.one")}));
  EXPECT_EQ(parent, node("p.p", {}, {node("c.one"), node("c.two")}));
  // Values of different kinds are unequal even when the numbers agree: int 1 is not float 1.0.
  EXPECT_NE(node("a.a", {{AttributeId("x.x"), stored_int(1)}}), node("a.a", {{AttributeId("x.x"), AttributeValue(1.0f)}}));
}

// Missing ids and values of another kind are treated alike: the plain readers return the caller's
// fallback and the optional one returns nullopt. A caller that must tell the two apart cannot use
// these readers for it.
TEST(SerializedNode, TypedReadersLookOnlyAtTheStoredMap) {
  const SerializedNode n = node("a.a", {{AttributeId("f.f"), AttributeValue(4.0f)},
                                        {AttributeId("i.i"), stored_int(9)},
                                        {AttributeId("n.n"), AttributeValue::node_name("named")},
                                        {AttributeId("s.s"), AttributeValue::string("text")}});
  EXPECT_EQ(n.serialized_int(AttributeId("i.i"), -1), 9);
  EXPECT_EQ(n.serialized_int(AttributeId("f.f"), -1), -1);  // a float is not converted
  EXPECT_EQ(n.serialized_int(AttributeId("absent"), -1), -1);
  EXPECT_EQ(n.serialized_string(AttributeId("s.s"), "d"), "text");
  EXPECT_EQ(n.serialized_string(AttributeId("absent"), "d"), "d");
  EXPECT_EQ(n.serialized_string(AttributeId("n.n"), "d"), "d");  // a node name is not a string
  EXPECT_EQ(n.serialized_string_opt(AttributeId("s.s")), "text");
  EXPECT_EQ(n.serialized_string_opt(AttributeId("i.i")), std::nullopt);
  EXPECT_EQ(n.serialized_string_opt(AttributeId("absent")), std::nullopt);
}

TEST(SerializedScene, LoadsThroughAStore) {
  using namespace asset_test;
  MapStore store;
  store.files["game/ok.json"] = SerializedScene{node("scene.root", {}, {node("scene.page")})}.to_json_text().value();
  store.files["game/broken.json"] = "{\n  \"root\": {\n    \"node_type\": \"scene.root\"\n  }\n}\n]";
  store.files["game/latin1.json"] = "{\"root\": [\"\xe9\"]}";

  auto ok = SerializedScene::load(store, path("game/ok.json"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->root.children.size(), 1u);

  auto broken = SerializedScene::load(store, path("game/broken.json"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "invalid JSON in game/broken.json: trailing characters at line 6 column 1");
  // The lone byte \xe9 is not valid UTF-8, and that is reported as its own error, not as invalid
  // JSON.
  EXPECT_TRUE(SerializedScene::load(store, path("game/latin1.json")).error().is<AssetError::Utf8>());
  EXPECT_EQ(SerializedScene::load(store, path("game/none.json")).error().message(), "missing asset: game/none.json");
}

// Documents lent by the store are kept per thread and known by their text;
// a store whose bytes are its own (files) is read afresh every time.
TEST(SerializedScene, LentDocumentsAreParsedOnceAndKnownByTheirText) {
  using namespace asset_test;
  MapStore store;
  store.files["game/lent.json"] = SerializedScene{node("scene.root", {}, {node("scene.page")})}.to_json_text().value();
  auto first = SerializedScene::load_shared(store, path("game/lent.json"));
  auto again = SerializedScene::load_shared(store, path("game/lent.json"));
  ASSERT_TRUE(first && again);
  // Equal pointers mean that the second load handed out the document kept from the first. Equal
  // contents would also pass if the text had been parsed twice.
  EXPECT_EQ(first->get(), again->get());
  auto copy = SerializedScene::load(store, path("game/lent.json"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, **first);
  copy->root.children.clear();
  EXPECT_EQ((*first)->root.children.size(), 1u) << "a copy shares nothing with the kept document";

  // Other text in the very same bytes (same address, same length) is another document.
  std::string& lent = store.files["game/lent.json"];
  // The replacement has the same ten characters as the name it overwrites, so the string neither
  // grows nor moves. The address is checked afterwards because the test proves nothing if the
  // buffer changed: a cache that looked at address and length alone must be caught here.
  const char* address = lent.data();
  const auto page = lent.find("scene.page");
  ASSERT_NE(page, std::string::npos);
  lent.replace(page, 10, "scene.edge");
  ASSERT_EQ(lent.data(), address);
  auto changed = SerializedScene::load_shared(store, path("game/lent.json"));
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)->root.children.at(0).node_type, NodeTypeId("scene.edge"));
  // A document already handed out must keep its old contents after the store's text has changed.
  EXPECT_EQ((*first)->root.children.at(0).node_type, NodeTypeId("scene.page"));

  // A document that does not read is not kept: it fails every time.
  lent = "{\"root\": ";
  EXPECT_FALSE(SerializedScene::load_shared(store, path("game/lent.json")));
  EXPECT_FALSE(SerializedScene::load(store, path("game/lent.json")));
}

TEST(SerializedScene, OwnedDocumentsAreReadAfreshEachTime) {
  // Hands out a fresh copy of `text` on each read and counts the calls. The counter is mutable
  // because read() is const.
  struct OwningStore final : qartore::assets::AssetStore {
    std::string text;
    mutable int reads = 0;
    std::expected<qartore::assets::AssetBytes, AssetError> read(const qartore::assets::AssetPath&) const override {
      ++reads;
      return qartore::assets::AssetBytes::owned({text.begin(), text.end()});
    }
    std::expected<qartore::assets::AssetList, AssetError> list_all() const override { return {}; }
    std::expected<qartore::assets::AssetList, AssetError> list_prefix(const qartore::assets::AssetPath&) const override {
      return {};
    }
  } store;
  const auto file = asset_test::path("game/file.json");
  store.text = SerializedScene{node("scene.root", {}, {node("scene.page")})}.to_json_text().value();
  auto first = SerializedScene::load_shared(store, file);
  EXPECT_EQ(store.reads, 1) << "the file is read once for a load";
  ASSERT_TRUE(first);
  EXPECT_EQ(**first, SerializedScene::from_json_text(store.text).value());
  auto again = SerializedScene::load_shared(store, file);
  ASSERT_TRUE(again);
  EXPECT_EQ(store.reads, 2);
  // `first` is still held at this point, so the second document cannot have been given the same
  // address by reuse, and different pointers do mean two documents.
  EXPECT_NE(first->get(), again->get());
  EXPECT_EQ(**first, **again);
  // Edits the text between two loads; finding no children shows that nothing from the earlier
  // reads was reused.
  store.text = SerializedScene{node("scene.root")}.to_json_text().value();
  auto edited = SerializedScene::load(store, file);
  ASSERT_TRUE(edited);
  EXPECT_TRUE(edited->root.children.empty());
}

// The message of the carried error is passed on unchanged, while the debug form wraps it in the
// name of the case, Asset(...) or Scene(...), so a log still tells where the failure came from.
TEST(SceneLoadError, ShowsTheCarriedError) {
  using asset_test::path;
  const auto asset = SceneLoadError::asset(AssetError{AssetError::Missing{path("game/main.json")}});
  EXPECT_EQ(asset.message(), "missing asset: game/main.json");
  EXPECT_EQ(asset.debug(), R"(Asset(Missing(AssetPath("game/main.json"))))");

  const auto scene = SceneLoadError::scene(SceneError::cannot_remove_root());
  EXPECT_EQ(scene.message(), SceneError::cannot_remove_root().message());
  EXPECT_EQ(scene.debug(), "Scene(" + SceneError::cannot_remove_root().debug() + ")");
}
