// The eight types' registration: every attribute table compared whole, the
// hooks and sensitivities, the options, and a second registration.
#include <gtest/gtest.h>

#include <limits>
#include <string_view>

#include "qartore/attributes/spec.hpp"
#include "qartore/effect/attributes.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using attributes::AttributeKind;
using attributes::AttributeSpec;
using attributes::EditorHint;
using attributes::KindIndex;

// Builds one expected table entry. The hint defaults to plain, which is what an attribute without
// a colour picker or a choice list is expected to declare.
AttributeSpec spec(const char* id, const char* label, AttributeKind kind, AttributeValue value,
                   EditorHint hint = EditorHint::plain()) {
  return AttributeSpec{AttributeId(id), label, kind, std::move(value), hint, 0};
}
AttributeSpec flt(const char* id, const char* label, float v) { return spec(id, label, KindIndex::Float, AttributeValue(v)); }
// Passing std::nullopt declares an attribute whose default is no colour, which is a different
// default from black.
AttributeSpec colour(const char* id, const char* label, render::OptionalColor c) {
  return spec(id, label, KindIndex::OptionalColor, AttributeValue(c), EditorHint::of(EditorHint::Kind::Color));
}
// Takes arrays of differing length. The arrays passed here are constants at namespace scope, so
// they outlive the hints made from them even where a hint only refers to its texts.
template <std::size_t N>
EditorHint choice(const std::array<std::string_view, N>& texts) {
  return EditorHint::choice(texts);
}

constexpr std::array<std::string_view, 4> directions{"right", "down", "left", "up"};
constexpr std::array<std::string_view, 4> patterns{"diagonal", "horizontal", "vertical", "checker"};
constexpr std::array<std::string_view, 1> plain_only{"plain"};
// The styles a transition offers when no options are given; the first is also the expected
// default.
constexpr std::array<std::string_view, 12> engine_styles{
    "vertical_shutter", "horizontal_curtain", "spotlight", "checkerboard", "venetian_blinds", "corruption",
    "radar_sweep",      "fade",               "slide_up",  "slide_down",   "slide_left",      "slide_right"};

struct TypeCase {
  const char* type;
  const char* label;
  // Compared as a whole list, so the order and number of the attributes count as well as their
  // contents.
  std::vector<AttributeSpec> specs;
  // Whether the type's default sensitivity asks for the time, before a hook looks at a particular
  // node.
  bool time;
};

// The expected tables of the eight types. The builders test picks rows 0, 5, 6 and 7 by position,
// so a row put in between has to be matched there. Defaults belong to the type and not to the
// attribute id: effect.noise is 1.0 for static but 0.12 for tv_distort, effect.active is true for
// static but false for transition, and effect.material is Desaturate for the box but Normal for
// the tiler.
std::vector<TypeCase> type_cases() {
  const AttributeValue none(render::OptionalColor{});
  return {
      {"effect.box", "effect box",
       {spec("effect.material", "material", KindIndex::Material, AttributeValue(render::MaterialKind::Desaturate)),
        spec("effect.depth_mode", "depth mode", KindIndex::DepthMode, AttributeValue(render::DepthMode::Always)),
        colour("effect.fg", "foreground", std::nullopt), colour("effect.bg", "background", std::nullopt)},
       false},
      {"effect.static", "static",
       {flt("effect.noise", "noise", 1.0f), spec("effect.active", "active", KindIndex::Bool, AttributeValue(true))},
       true},
      {"effect.hole", "hole",
       {colour("effect.fg", "fill", Color{0, 0, 0}),
        spec("effect.direction", "direction", KindIndex::String, AttributeValue::string("up"), choice(directions))},
       false},
      {"effect.tiles", "tiles",
       {spec("effect.palette", "palette", AttributeKind::list_of(KindIndex::Color),
             colours({{79, 36, 20}, {107, 47, 23}, {91, 53, 29}, {122, 59, 29}})),
        spec("effect.tile_size", "tile size", KindIndex::Size2i, AttributeValue(core::Size2i{4, 4})),
        spec("effect.tile_velocity", "tile velocity", KindIndex::Vec2f, AttributeValue(core::Vec2f{0, 0})),
        spec("effect.pattern", "pattern", KindIndex::String, AttributeValue::string("diagonal"), choice(patterns))},
       false},
      {"effect.tiler", "tiler",
       {spec("effect.source", "source", KindIndex::NodeName, AttributeValue::node_name("")),
        spec("effect.tile_velocity", "tile velocity", KindIndex::Vec2f, AttributeValue(core::Vec2f{0, 0})),
        spec("effect.material", "material", KindIndex::Material, AttributeValue(render::MaterialKind::Normal)),
        spec("effect.depth_mode", "depth mode", KindIndex::DepthMode, AttributeValue(render::DepthMode::Always))},
       true},
      {"effect.tv_distort", "tv distort",
       {flt("effect.roll", "roll", 0.0f), flt("effect.roll_amplitude", "roll amplitude", 0.0f),
        flt("effect.roll_speed", "roll speed", 0.0f), flt("effect.roll_jump", "roll jump", 0.0f),
        spec("effect.noise_velocity", "noise velocity", KindIndex::Vec2f, AttributeValue(core::Vec2f{0, 0})),
        flt("effect.focal_y", "focal y", 0.66f), flt("effect.influence_height", "influence height", 0.3f),
        flt("effect.shear_amount", "shear amount", 0.03f), flt("effect.shear_speed", "shear speed", 2.0f),
        flt("effect.aberration", "aberration", 0.02f), flt("effect.pinch", "pinch", 0.0f),
        flt("effect.noise", "noise", 0.12f), flt("effect.brightness", "brightness", 0.3f),
        flt("effect.desaturate", "desaturate", 0.6f)},
       true},
      {"effect.scrolly", "scrolly",
       {spec("effect.text", "text", KindIndex::String, AttributeValue::string("")),
        spec("effect.font", "font", KindIndex::String, AttributeValue::string("plain"), choice(plain_only)),
        colour("effect.fg", "foreground", Color{255, 255, 0}), colour("effect.bg", "background", Color{0, 0, 128}),
        flt("effect.speed", "speed", 2.5f)},
       true},
      {"effect.transition", "transition",
       {spec("effect.from", "from", KindIndex::NodeName, AttributeValue::node_name("")),
        spec("effect.to", "to", KindIndex::NodeName, AttributeValue::node_name("")),
        spec("effect.style", "style", KindIndex::String, AttributeValue::string("vertical_shutter"),
             choice(engine_styles)),
        colour("effect.fg", "foreground", Color{0, 128, 128}), colour("effect.bg", "background", Color{128, 0, 128}),
        flt("effect.start_time", "start time", 0.0f), flt("effect.duration", "duration", 0.45f),
        spec("effect.active", "active", KindIndex::Bool, AttributeValue(false))},
       true},
  };
}

TEST(EffectRegistration, EachTypeDeclaresItsTableWithItsLabelAndTimeFlag) {
  const TypeRegistry registry = effect_registry();
  for (const TypeCase& c : type_cases()) {
    SCOPED_TRACE(c.type);
    // Looked up by the id's text and not through the functions that return the ids, so the names
    // themselves are under test.
    const scene::NodeTypeRegistration* r = registry.node_type(NodeTypeId(c.type));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->label, c.label);
    EXPECT_EQ(r->specs, c.specs);
    // Only the time is set on an otherwise default value, so a type that asked for another part of
    // the context would fail the comparison.
    scene::RenderContextSensitivity expected;
    expected.time = c.time;
    EXPECT_EQ(r->default_sensitivity, expected);
    // Three time-dependent types ask for the time only while it can change what they draw.
    const bool hooked = c.type == std::string_view("effect.static") || c.type == std::string_view("effect.tiler") ||
                        c.type == std::string_view("effect.transition");
    // tv_distort and scrolly depend on the time as well but have no hook, so for them the default
    // flag stands whatever their attributes hold.
    EXPECT_EQ(r->render_context_sensitivity != nullptr, hooked);
  }
}

// Snow switched off, without cells or with a NaN share draws the same at any
// time, and so does a tiler at rest; the rest of the context stays as it was.
TEST(EffectRegistration, RestingEffectsDoNotAskForTheTime) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The attributes are stored over the declared defaults, so an empty list means a node as it was
  // added: snow on at full noise, a tiler with velocity {0, 0}, a transition that is not active. A
  // stored noise of 0 still asks for the time, whereas a NaN does not. For the tiler, movement
  // along either axis is enough, and its sign does not matter.
  const struct {
    const char* name;
    NodeTypeId type;
    core::Box3i bounds;
    std::vector<std::pair<AttributeId, AttributeValue>> attributes;
    bool time;
  } cases[] = {
      {"live snow", effect::effect_static_type(), box(0, 0, 3, 2), {}, true},
      {"snow with no noisy share", effect::effect_static_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_noise(), AttributeValue(0.0f)}}, true},
      {"snow switched off", effect::effect_static_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_active(), AttributeValue(false)}}, false},
      {"snow without cells", effect::effect_static_type(), box(0, 0, 0, 2), {}, false},
      {"snow of a NaN share", effect::effect_static_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_noise(), AttributeValue(nan)}}, false},
      {"tiler at rest", effect::effect_tiler_type(), box(0, 0, 3, 2), {}, false},
      {"tiler moving down", effect::effect_tiler_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{0.0f, 0.5f})}}, true},
      {"tiler moving left", effect::effect_tiler_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{-2.0f, 0.0f})}}, true},
      {"transition at rest", effect::effect_transition_type(), box(0, 0, 3, 2), {}, false},
      {"transition running", effect::effect_transition_type(), box(0, 0, 3, 2),
       {{effect::attr_effect_active(), AttributeValue(true)}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectScene s;
    const NodeId node = s.add(c.type, c.bounds);
    // Set after the node exists, so these values replace the defaults the type declared.
    for (const auto& [id, value] : c.attributes) s.set(node, id, value);
    const scene::NodeTypeRegistration* r = s.registry.node_type(c.type);
    ASSERT_NE(r, nullptr);
    // The hook is called through this pointer below, so the test has to stop here if a type has
    // none.
    ASSERT_NE(r->render_context_sensitivity, nullptr);
    scene::RenderContextSensitivity expected;
    expected.time = c.time;
    EXPECT_EQ(r->render_context_sensitivity(s.node(node)), expected);
  }
}

// A type that draws from its own attributes has a render hook. The tiler and the transition name
// other nodes in their attributes, so they have a scene_render hook in its place, and
// render_sources beside it.
TEST(EffectRegistration, HooksSitWhereTheTypesNeedThem) {
  const TypeRegistry registry = effect_registry();
  const auto get = [&](const NodeTypeId& id) { return registry.node_type(id); };
  for (const NodeTypeId& id : {effect::effect_box_type(), effect::effect_static_type(), effect::effect_hole_type(),
                               effect::effect_tv_distort_type(), effect::effect_scrolly_type()}) {
    EXPECT_NE(get(id)->render, nullptr) << id.as_str();
    EXPECT_EQ(get(id)->scene_render, nullptr) << id.as_str();
  }
  EXPECT_NE(get(effect::effect_tiles_type())->intrinsic_bounds, nullptr);
  for (const NodeTypeId& id : {effect::effect_tiler_type(), effect::effect_transition_type()}) {
    EXPECT_EQ(get(id)->render, nullptr) << id.as_str();
    EXPECT_NE(get(id)->scene_render, nullptr) << id.as_str();
    EXPECT_NE(get(id)->render_sources, nullptr) << id.as_str();
  }
}

TEST(EffectRegistration, BuildersGiveTheEngineTablesAndTheScrollyText) {
  // Rows 0, 5, 6 and 7 are box, tv_distort, scrolly and transition, so the public builders are
  // held to the same tables as the registered types.
  const auto cases = type_cases();
  EXPECT_EQ(effect::effect_box_attributes(), cases[0].specs);
  EXPECT_EQ(effect::effect_tv_distort_attributes(), cases[5].specs);
  EXPECT_EQ(effect::effect_scrolly_attributes(), cases[6].specs);
  EXPECT_EQ(effect::effect_transition_attributes(), cases[7].specs);
  const auto with_text = effect::effect_scrolly_attributes_with_text("hello");
  // Entry 0 of the scrolly table is effect.text, whose default is otherwise the empty string.
  EXPECT_EQ(with_text[0].default_value, AttributeValue::string("hello"));
}

// Kept at namespace scope so that they outlive the options, and whatever a registry made from them
// still refers to.
constexpr std::array<std::string_view, 2> two_fonts{"plain", "vorla"};
constexpr std::array<std::string_view, 1> one_style{"fade"};

TEST(EffectRegistration, OptionsReplaceTheChoiceListsButNotTheDefaults) {
  // In order: the scrolly's default text, the font choices and the transition's style choices.
  effect::EffectOptions options{"abc", two_fonts, one_style};
  const TypeRegistry registry = effect_registry(options);
  const auto& scrolly = registry.node_type(effect::effect_scrolly_type())->specs;
  EXPECT_EQ(scrolly[0].default_value, AttributeValue::string("abc"));
  EXPECT_EQ(scrolly[1].editor_hint, EditorHint::choice(two_fonts));
  EXPECT_EQ(scrolly[1].default_value, AttributeValue::string("plain"));
  const auto& transition = registry.node_type(effect::effect_transition_type())->specs;
  // The list now offers only "fade", yet the default below stays "vertical_shutter": a default
  // need not be among the choices, and replacing the list does not move it.
  EXPECT_EQ(transition[2].editor_hint, EditorHint::choice(one_style));
  EXPECT_EQ(transition[2].default_value, AttributeValue::string("vertical_shutter"));
}

TEST(EffectRegistration, EmptyFontChoicesKeepPlainAsTheDefault) {
  effect::EffectOptions options;
  options.font_choices = {};
  const TypeRegistry registry = effect_registry(options);
  const AttributeSpec& font = registry.node_type(effect::effect_scrolly_type())->specs[1];
  // An empty list still gives a choice hint, one with nothing to choose from, and does not fall
  // back to a plain hint.
  EXPECT_EQ(font.editor_hint.kind, EditorHint::Kind::Choice);
  EXPECT_TRUE(font.editor_hint.choices.empty());
  EXPECT_EQ(font.default_value, AttributeValue::string("plain"));
}

TEST(EffectRegistration, RegisteringTwiceFailsOnTheBoxAndTouchesNothingElse) {
  TypeRegistry registry = effect_registry();
  // Taken after the first registration, so that an equal version at the end shows the failed
  // attempt changed nothing in the registry.
  const core::ContentVersion before = registry.version();
  const auto again = effect::register_effect_types_with_options(registry, {});
  // Has to stop the test when the second registration succeeds, because there would be no error to
  // read below.
  ASSERT_FALSE(again);
  // The message names the box because it is the first of the eight to be registered, so the
  // attempt ends before another type is reached.
  EXPECT_EQ(again.error().message(), "duplicate node type: NodeTypeId(\"effect.box\")");
  EXPECT_EQ(registry.version(), before);
}

TEST(EffectRegistration, AnErrorStopsTheRestAndKeepsWhatCameBefore) {
  // Starts without the effect types, so that just one of their names can be taken beforehand.
  auto registry = TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  ASSERT_TRUE(registry->register_type(scene::NodeTypeRegistration(effect::effect_tiles_type(), "taken")));
  const auto result = effect::register_effect_types_with_options(*registry, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "duplicate node type: NodeTypeId(\"effect.tiles\")");
  // Types are registered in a fixed order, with the hole before the tiles and the tiler after
  // them. Nothing is rolled back: the hole stays, the earlier "taken" entry is not overwritten,
  // and the tiler is not reached. A caller that gets an error is therefore left with a partly
  // filled registry.
  EXPECT_NE(registry->node_type(effect::effect_hole_type()), nullptr);
  EXPECT_EQ(registry->node_type(effect::effect_tiles_type())->label, "taken");
  EXPECT_EQ(registry->node_type(effect::effect_tiler_type()), nullptr);
}

}  // namespace
}  // namespace effect_test
