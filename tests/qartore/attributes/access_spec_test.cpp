/*
 * Checks the typed readers over attributes, the kind checks on writing, and the builders that make
 * attribute specs. Holder keeps declared specs with a current value for each, and the readers
 * inherited from AttrRead are tried on it with fallbacks that differ from the stored value in most
 * cases. Stored does the same for SerializedAttrRead, which has only a lookup of stored values and
 * no specs. The last tests compare built specs and id-value pairs with values written out by hand.
 */
#include "qartore/attributes/access.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support.hpp"
#include "qartore/attributes/spec.hpp"

namespace qartore::attributes {
namespace {

using render::Color;

// A holder with a fixed set of declared attributes; "fixed.*" ones are read-only.
class Holder : public AttrRead {
 public:
  // Reads from the member specs_, because the parameter of nearly the same name has already been
  // moved from. Every declared attribute starts with its default, so a lookup fails only for an id
  // that was never declared.
  explicit Holder(std::vector<AttributeSpec> specs) : specs_(std::move(specs)) {
    for (const auto& s : specs_) values_.emplace(s.id, s.default_value);
  }

  AttributeResult<AttributeValue> get_attribute(const AttributeId& id) const override {
    auto it = values_.find(id);
    if (it == values_.end()) return std::unexpected(AttributeError::unknown_attribute(id));
    return it->second;
  }
  AttributeResult<void> set_attribute(const AttributeId& id, AttributeValue value) override {
    // The checks run in a fixed order: unknown id, read-only, then kind. A value of the wrong kind
    // for a "fixed." attribute is therefore reported as read-only. Nothing is stored until all
    // three pass, so a refused write leaves the old value.
    const AttributeSpec* spec = nullptr;
    for (const auto& s : specs_)
      if (s.id == id) spec = &s;
    if (!spec) return std::unexpected(AttributeError::unknown_attribute(id));
    if (id.as_str().starts_with("fixed.")) return std::unexpected(AttributeError::read_only(id));
    if (!value.matches_kind(spec->kind))
      return std::unexpected(AttributeError::wrong_kind(id, spec->kind, value.kind()));
    values_[id] = std::move(value);
    return {};
  }
  std::vector<AttributeSpec> attribute_specs() const override { return specs_; }

 private:
  std::vector<AttributeSpec> specs_;
  std::map<AttributeId, AttributeValue> values_;
};

// The kind is read before the value is moved into the spec. Taking it from the value itself means
// the declared kind and the default always agree.
AttributeSpec plain(std::string_view id, AttributeValue value) {
  const AttributeKind kind = value.kind();
  return AttributeSpec{AttributeId(id), "test", kind, std::move(value), EditorHint::plain(), 0};
}

TEST(AttrRead, TypedReadersTakeTheirKindsAndFallBackOtherwise) {
  // Most ids are short for the kind they hold. The lists are mixed on purpose: "colors" has an Int
  // between two colours, "strings" has a NodeName between two strings, and "colors_as_ints" holds
  // a colour but is declared as a list of Int.
  Holder h({
      plain("b", AttributeValue(true)),
      plain("i", AttributeValue(7)),
      plain("f", AttributeValue(2.5f)),
      plain("s", AttributeValue::string("left")),
      plain("n", AttributeValue::node_name("head")),
      plain("c", AttributeValue(Color{1, 2, 3})),
      plain("oc", AttributeValue(render::OptionalColor{Color{4, 5, 6}})),
      plain("none", AttributeValue(render::OptionalColor{})),
      plain("v2", AttributeValue(core::Vec2i{3, -4})),
      plain("v2f", AttributeValue(core::Vec2f{0.5f, 1.5f})),
      plain("v3", AttributeValue(core::Vec3i{1, 2, 3})),
      plain("sz", AttributeValue(core::Size2i{8, 9})),
      plain("m", AttributeValue(render::MaterialKind::Invert)),
      plain("dm", AttributeValue(render::DepthMode::Equal)),
      plain("depth", AttributeValue(core::Depth{3})),
      plain("up_case", AttributeValue::string("Up")),
      plain("colors", AttributeValue::list(KindIndex::Color, {AttributeValue(Color{1, 1, 1}), AttributeValue(7),
                                                              AttributeValue(Color{2, 2, 2})})),
      plain("strings",
            AttributeValue::list(KindIndex::String, {AttributeValue::string("a"), AttributeValue::node_name("skip"),
                                                     AttributeValue::string("b")})),
      plain("colors_as_ints", AttributeValue::list(KindIndex::Int, {AttributeValue(Color{1, 1, 1})})),
  });
  const AttributeId missing("missing");
  const auto id = [](const char* text) { return AttributeId(text); };

  EXPECT_TRUE(h.attr_bool(id("b"), false));
  EXPECT_TRUE(h.attr_bool(id("i"), true));
  EXPECT_EQ(h.attr_int(id("i"), 0), 7);
  EXPECT_EQ(h.attr_int(id("depth"), -1), -1);  // a Depth is not an Int
  // Float does not narrow to Int, so the fallback comes back, while an Int read as Float below is
  // converted. The fallback -1 can't be mistaken for a truncated 2.5.
  EXPECT_EQ(h.attr_int(id("f"), -1), -1);
  EXPECT_EQ(h.attr_float(id("f"), 0), 2.5f);
  EXPECT_EQ(h.attr_float(id("i"), 0), 7.0f);  // Int converts
  EXPECT_EQ(h.attr_float(missing, 9.5f), 9.5f);
  EXPECT_EQ(h.attr_string(id("s"), "x"), "left");
  EXPECT_EQ(h.attr_string(id("n"), "x"), "x");  // a NodeName is not a String here
  // attr_name takes no fallback. It accepts both NodeName and String, and gives an empty text for
  // other kinds such as the Int below.
  EXPECT_EQ(h.attr_name(id("n")), "head");
  EXPECT_EQ(h.attr_name(id("s")), "left");
  EXPECT_EQ(h.attr_name(id("i")), "");
  EXPECT_EQ(h.attr_direction(id("s"), core::Direction2::Up), core::Direction2::Left);
  // Direction names are matched in lower case only, so the stored "Up" gives the fallback Down.
  // The next line falls back too, for a NodeName.
  EXPECT_EQ(h.attr_direction(id("up_case"), core::Direction2::Down), core::Direction2::Down);
  EXPECT_EQ(h.attr_direction(id("n"), core::Direction2::Down), core::Direction2::Down);
  EXPECT_EQ(h.attr_color(id("c"), {}), (Color{1, 2, 3}));
  // An OptionalColor is not taken as a Color even when it holds one. The other way round works, as
  // attr_optional_color shows below.
  EXPECT_EQ(h.attr_color(id("oc"), {9, 9, 9}), (Color{9, 9, 9}));
  EXPECT_EQ(h.attr_optional_color(id("oc")), (Color{4, 5, 6}));
  EXPECT_EQ(h.attr_optional_color(id("c")), (Color{1, 2, 3}));  // a Color counts
  EXPECT_EQ(h.attr_optional_color(id("none")), std::nullopt);
  EXPECT_EQ(h.attr_optional_color(missing), std::nullopt);
  // The Int between the colours is left out and the order of the rest is kept; one wrong element
  // does not spoil the list.
  EXPECT_EQ(h.attr_color_list(id("colors")), (std::vector<Color>{{1, 1, 1}, {2, 2, 2}}));
  EXPECT_TRUE(h.attr_color_list(id("colors_as_ints")).empty());  // declared kind decides
  EXPECT_EQ(h.attr_string_list(id("strings")), (std::vector<std::string>{"a", "b"}));
  // A single String is not treated as a list of one.
  EXPECT_TRUE(h.attr_string_list(id("s")).empty());
  EXPECT_EQ(h.attr_vec2i(id("v2"), {}), (core::Vec2i{3, -4}));
  EXPECT_EQ(h.attr_vec2f(id("v2"), {}), (core::Vec2f{3.0f, -4.0f}));  // Vec2i converts
  EXPECT_EQ(h.attr_vec2f(id("v2f"), {}), (core::Vec2f{0.5f, 1.5f}));
  // Vec2i widens to Vec2f, but Vec2f is not rounded to Vec2i, so the fallback (1, 1) is returned.
  EXPECT_EQ(h.attr_vec2i(id("v2f"), {1, 1}), (core::Vec2i{1, 1}));
  EXPECT_EQ(h.attr_vec3i(id("v3"), {}), (core::Vec3i{1, 2, 3}));
  EXPECT_EQ(h.attr_size2i(id("sz"), {}), (core::Size2i{8, 9}));
  EXPECT_EQ(h.attr_material(id("m"), render::MaterialKind::Normal), render::MaterialKind::Invert);
  EXPECT_EQ(h.attr_material(id("s"), render::MaterialKind::Normal), render::MaterialKind::Normal);
  EXPECT_EQ(h.attr_depth_mode(id("dm"), render::DepthMode::Always), render::DepthMode::Equal);
  EXPECT_EQ(h.attr_depth_mode(missing, render::DepthMode::Always), render::DepthMode::Always);
}

TEST(AttributeAccess, SetChecksDeclaredKind) {
  Holder h({plain("i", AttributeValue(1)), plain("fixed.i", AttributeValue(1)),
            plain("ints", AttributeValue::list(KindIndex::Int))});
  EXPECT_TRUE(h.set_attribute(AttributeId("i"), AttributeValue(5)));
  EXPECT_EQ(h.attr_int(AttributeId("i"), 0), 5);
  // Writing is stricter than reading: 5.0 is a whole number, yet a Float is not converted for an
  // Int attribute.
  EXPECT_EQ(h.set_attribute(AttributeId("i"), AttributeValue(5.0f)).error().message(),
            R"(attribute AttributeId("i") expects Int, received Float)");
  // The list is empty, but it still carries its element kind, so the mismatch is found without any
  // element to look at.
  EXPECT_EQ(h.set_attribute(AttributeId("ints"), AttributeValue::list(KindIndex::Float)).error().message(),
            R"(attribute AttributeId("ints") expects List(Int), received List(Float))");
  // The new value is of the right kind, so being read-only is the only reason for this refusal.
  EXPECT_EQ(h.set_attribute(AttributeId("fixed.i"), AttributeValue(2)).error().message(),
            R"(attribute is read-only: AttributeId("fixed.i"))");
  EXPECT_EQ(h.get_attribute(AttributeId("nope")).error().message(), R"(unknown attribute: AttributeId("nope"))");
}

// The smallest possible source: one lookup that returns a pointer into the map, or null when
// nothing is stored. The pointer stays good only while that entry is in the map.
class Stored : public SerializedAttrRead {
 public:
  std::map<AttributeId, AttributeValue> values;
  const AttributeValue* stored_attribute(const AttributeId& id) const override {
    auto it = values.find(id);
    return it == values.end() ? nullptr : &it->second;
  }
};

// A value of the wrong kind is treated like a missing one. The forms with an argument return it,
// and the _opt form returns nullopt, both for the NodeName "n" and for "gone", which was never
// stored.
TEST(SerializedAttrRead, StoredValuesOrTheArgument) {
  Stored s;
  s.values.emplace(AttributeId("i"), AttributeValue(4));
  s.values.emplace(AttributeId("s"), AttributeValue::string("x"));
  s.values.emplace(AttributeId("n"), AttributeValue::node_name("y"));
  EXPECT_EQ(s.serialized_int(AttributeId("i"), 0), 4);
  EXPECT_EQ(s.serialized_int(AttributeId("s"), -1), -1);
  EXPECT_EQ(s.serialized_string(AttributeId("s"), "d"), "x");
  EXPECT_EQ(s.serialized_string(AttributeId("n"), "d"), "d");
  EXPECT_EQ(s.serialized_string_opt(AttributeId("s")), "x");
  EXPECT_EQ(s.serialized_string_opt(AttributeId("n")), std::nullopt);
  EXPECT_EQ(s.serialized_string_opt(AttributeId("gone")), std::nullopt);
}

// Kept at namespace scope because a choice hint points at this array instead of copying it, so the
// array has to outlive every spec built from it.
constexpr std::string_view directions[] = {"right", "down", "left", "up"};

TEST(AttributeSpecBuilders, KindsDefaultsAndHints) {
  const Color colors[] = {{1, 2, 3}, {4, 5, 6}};
  const std::string_view texts[] = {"hat", "scarf"};
  struct Case {
    AttributeSpec spec;
    AttributeKind kind;
    AttributeValue default_value;
    EditorHint::Kind hint;
  };
  // The empty lists check that the element kind comes from the builder and not from the elements.
  // The choice case has the default "sideways", which is not among the directions: the builder
  // keeps it as given and does not check it against the choices.
  const Case cases[] = {
      {spec::string_attr(AttributeId("a.s"), "label", "text"), KindIndex::String, AttributeValue::string("text"),
       EditorHint::Kind::Plain},
      {spec::node_name_attr(AttributeId("a.n"), "name", ""), KindIndex::NodeName, AttributeValue::node_name(""),
       EditorHint::Kind::Plain},
      {spec::color_list_attr(AttributeId("a.c"), "colours", colors), AttributeKind::list_of(KindIndex::Color),
       AttributeValue::list(KindIndex::Color, {AttributeValue(colors[0]), AttributeValue(colors[1])}),
       EditorHint::Kind::Plain},
      {spec::color_list_attr(AttributeId("a.c0"), "colours", {}), AttributeKind::list_of(KindIndex::Color),
       AttributeValue::list(KindIndex::Color), EditorHint::Kind::Plain},
      {spec::string_list_attr(AttributeId("a.l"), "list", texts), AttributeKind::list_of(KindIndex::String),
       AttributeValue::list(KindIndex::String, {AttributeValue::string("hat"), AttributeValue::string("scarf")}),
       EditorHint::Kind::Plain},
      {spec::string_list_attr(AttributeId("a.l0"), "list", {}), AttributeKind::list_of(KindIndex::String),
       AttributeValue::list(KindIndex::String), EditorHint::Kind::Plain},
      {spec::string_choice_attr(AttributeId("node.direction"), "direction", "sideways", directions), KindIndex::String,
       AttributeValue::string("sideways"), EditorHint::Kind::Choice},
      {spec::bool_attr(AttributeId("a.b"), "flag", true), KindIndex::Bool, AttributeValue(true),
       EditorHint::Kind::Plain},
      {spec::int_attr(AttributeId("a.i"), "count", -3), KindIndex::Int, AttributeValue(std::int32_t{-3}),
       EditorHint::Kind::Plain},
      {spec::float_attr(AttributeId("a.f"), "rate", 0.25f), KindIndex::Float, AttributeValue(0.25f),
       EditorHint::Kind::Plain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.spec.kind, c.kind) << core::debug(c.spec);
    EXPECT_EQ(c.spec.default_value, c.default_value) << core::debug(c.spec);
    // Checked apart from the two comparisons above, since those would also pass for a case whose
    // expected kind and default disagree with each other.
    EXPECT_TRUE(c.spec.default_value.matches_kind(c.spec.kind)) << core::debug(c.spec);
    EXPECT_EQ(c.spec.editor_hint.kind, c.hint) << core::debug(c.spec);
    EXPECT_EQ(c.spec.runtime_state, 0) << core::debug(c.spec);
    const AttributeSpec copy = c.spec;
    EXPECT_EQ(copy, c.spec);
    EXPECT_EQ(copy.label.data(), c.spec.label.data());  // labels are shared, never copied
  }
  const auto choice = spec::string_choice_attr(AttributeId("node.direction"), "direction", "right", directions);
  // Compares addresses, so it passes only if the hint refers to the caller's own array.
  EXPECT_EQ(choice.editor_hint.choices.data(), directions);
  EXPECT_EQ(core::debug(choice.editor_hint), R"(Choice(["right", "down", "left", "up"]))");
  // Both values hold an empty text, so they can differ only by kind.
  EXPECT_NE(spec::node_name_attr(AttributeId("x"), "x", "").default_value, AttributeValue::string(""));

  // Running state changes the flag alone.
  const AttributeSpec plain = spec::float_attr(AttributeId("a.t"), "timer", -1.0f);
  AttributeSpec running = spec::running_state(plain);
  EXPECT_EQ(running.runtime_state, 1);
  // With the flag set back to 0, full equality with `plain` shows that running_state left every
  // other compared field as it was. It also shows that `plain` itself was not marked.
  running.runtime_state = 0;
  EXPECT_EQ(running, plain);
}

TEST(AttributeSpecBuilders, PairMakers) {
  const std::string_view texts[] = {"a", "b"};
  const auto [id, value] = string_value(AttributeId("k"), "v");
  EXPECT_EQ(id, AttributeId("k"));
  EXPECT_EQ(value, AttributeValue::string("v"));
  EXPECT_EQ(string_list_value(AttributeId("k"), texts).second,
            AttributeValue::list(KindIndex::String, {AttributeValue::string("a"), AttributeValue::string("b")}));
  // No texts still gives a list of String, equal to an empty list made with that element kind.
  EXPECT_EQ(string_list_value(AttributeId("k"), {}).second, AttributeValue::list(KindIndex::String));
}

}  // namespace
}  // namespace qartore::attributes
