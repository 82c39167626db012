// The game's effect options and its render wrappers over the thread's resources.
#include <gtest/gtest.h>

#include "qarto/effect/effect.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/scene/graph.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using attributes::EditorHint;

// Each call builds a registry of its own, the core types first and the game's effect types on top,
// so what one test registers cannot reach the other.
scene::TypeRegistry game_effect_registry() {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(qarto::effect::register_effect_types(*registry));
  return std::move(*registry);
}

TEST(GameEffects, RegistrationUsesTheGamesTextFontsAndStyles) {
  const scene::TypeRegistry registry = game_effect_registry();
  // Specs are read by position, not by id: index 0 carries the text and index 1 the font.
  // Reordering the declaration would break these checks even if the values stayed the same.
  const auto& scrolly = registry.node_type(effect::effect_scrolly_type())->specs;
  EXPECT_EQ(scrolly[0].default_value, AttributeValue::string("QARTO  ***  "));
  EXPECT_EQ(scrolly[1].editor_hint.choices.size(), 11u);
  EXPECT_EQ(scrolly[1].editor_hint, EditorHint::choice(qarto::effect::font_choices));
  EXPECT_EQ(scrolly[1].default_value, AttributeValue::string("plain"));
  const auto& transition = registry.node_type(effect::effect_transition_type())->specs;
  EXPECT_EQ(transition[2].editor_hint.choices.size(), 16u);
  // The position in the choice list is fixed as well as the name, so a style inserted before index
  // 7 fails here even though both names are still present.
  EXPECT_EQ(transition[2].editor_hint.choices[7], "snake_wipe_up");
  EXPECT_EQ(transition[2].editor_hint.choices[11], "fade");
  // The builder gives the text; the registration adds the font choices.
  EXPECT_EQ(effect::effect_attributes(qarto::effect::effect_scrolly_attributes(), qarto::effect::effect_options()),
            scrolly);
  // Both pairs of blanks count: 5 letters, 2 blanks, 3 stars and 2 blanks make 12.
  EXPECT_EQ(qarto::effect::scrolly_text.size(), 12u);
}

TEST(GameEffects, WrappersDrawWithTheThreadsResources) {
  const scene::TypeRegistry registry = game_effect_registry();
  scene::Scene scene;
  // Nodes get the specs from the registry, not bare ones, so attributes that are not set later
  // still have the game's defaults. The box is 4 cells wide and 1 high.
  const auto add = [&](const attributes::NodeTypeId& type, core::NodeId parent) {
    return *scene.add_typed_node(parent, type, {}, {{0, 0, 0}, {4, 1, 1}}, registry.node_type(type)->specs);
  };
  // The transition finds its target by node name, so this node must carry the name "page" before
  // the render. The result is then checked against the node's id.
  const core::NodeId page = *scene.add_node(scene.root(), {}, {{0, 0, 0}, {4, 1, 1}});
  ASSERT_TRUE(scene.node_mut(page)->set_attribute(scene::attr_node_name(), AttributeValue::string("page")));
  const core::NodeId transition = add(effect::effect_transition_type(), scene.root());
  ASSERT_TRUE(scene.node_mut(transition)->set_attribute(effect::attr_effect_to(), AttributeValue::node_name("page")));
  ASSERT_TRUE(
      scene.node_mut(transition)->set_attribute(effect::attr_effect_style(), AttributeValue::string("game_only")));

  // A style only the thread's resources know shows that the wrapper lent them.
  const render::TransitionStyle spotlight = render::TransitionStyle::Builtin::Spotlight;
  // The insertion has to come before the render call, which turns the style's name into a style.
  qarto::render::resources()->insert_transition("game_only", spotlight);
  const auto request = qarto::effect::render_transition(scene, transition, renderer::RenderContext{});
  ASSERT_TRUE(request);
  // get_if gives null when the source holds another kind of layer, so the pointer is checked
  // before it is read.
  const auto* layer = std::get_if<renderer::LayerSource::Transition>(&request->source.value);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer.style, spotlight);
  EXPECT_EQ(layer->layer.to, page);

  const core::NodeId scrolly = add(effect::effect_scrolly_type(), scene.root());
  const auto banner = qarto::effect::render_scrolly(*scene.node(scrolly), renderer::RenderContext{});
  ASSERT_TRUE(banner);
  // No text was set on this node, so the Q is the first letter of the registered default, "QARTO".
  EXPECT_EQ(banner->buffer->index({0, 0}).glyph.text(), std::optional<std::string_view>("Q"));
}

}  // namespace
