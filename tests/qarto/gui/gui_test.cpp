// The game's widget registration: its eleven fonts on every font attribute,
// its bubble sets, the game's sprite attributes after the widget types, and
// an error of the widget step returned without the sprite step.
#include <gtest/gtest.h>

#include <algorithm>

#include "qarto/gui/gui.hpp"
#include "qarto/sprite_node/sprite_node.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace {

using namespace qartore;
using attributes::EditorHint;
using scene::TypeRegistry;

// Each call builds a new registry, so types registered by one test cannot clash with those of
// another.
TypeRegistry core_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  return std::move(*registry);
}

// The render boundary attribute marks that the game's sprite step has run. The answer is false
// both when the sprite type is absent and when it merely lacks the attribute.
bool has_boundary(const TypeRegistry& registry) {
  const scene::NodeTypeRegistration* sprite = registry.node_type(sprite_node::sprite_node_type());
  return sprite != nullptr && std::ranges::any_of(sprite->specs, [](const attributes::AttributeSpec& spec) {
           return spec == qarto::sprite_node::render_boundary_attribute();
         });
}

TEST(GameGui, RegistersTheWidgetsWithTheGamesOptions) {
  const qartore::gui::GuiTypeOptions options = qarto::gui::gui_options();
  // The views are compared in order, so the order of the choices is fixed along with the names.
  const std::vector<std::string_view> fonts(options.font_choices.begin(), options.font_choices.end());
  EXPECT_EQ(fonts, (std::vector<std::string_view>{"plain", "block", "doviduz", "smblock", "smbraille", "wideterm",
                                                   "qart5050", "emboss2", "future", "vorla", "letter"}));
  EXPECT_EQ(options.default_bubble_set, "speech");
  const std::vector<std::string_view> sets(options.bubble_sets.begin(), options.bubble_sets.end());
  EXPECT_EQ(sets, (std::vector<std::string_view>{"speech", "cloud", "wooden_sign", "portrait_frame"}));

  TypeRegistry registry = core_registry();
  ASSERT_TRUE(qarto::gui::register_gui_types(registry));
  EXPECT_TRUE(has_boundary(registry));
  // Counts the font attributes met, because the loop's check would pass unnoticed if no registered
  // type had one.
  int font_specs = 0;
  for (const auto& [id, registration] : registry.types()) {
    for (const attributes::AttributeSpec& spec : registration.specs) {
      if (spec.id != qartore::gui::attr_gui_font()) continue;
      ++font_specs;
      EXPECT_EQ(spec.editor_hint, EditorHint::choice(options.font_choices)) << id.as_str();
    }
  }
  EXPECT_GT(font_specs, 0);
}

TEST(GameGui, AWidgetErrorSkipsTheSpriteAttributes) {
  TypeRegistry registry = core_registry();
  // Takes the panel's id in advance, so the widget step runs into a duplicate and has to fail.
  ASSERT_TRUE(registry.register_type(scene::NodeTypeRegistration(qartore::gui::panel_type(), "taken")));
  const auto refused = qarto::gui::register_gui_types(registry);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<scene::SceneError::DuplicateNodeType>());
  // The sprite type itself is present, so the missing attribute below can only mean that the
  // sprite step was skipped.
  EXPECT_NE(registry.node_type(sprite_node::sprite_node_type()), nullptr);
  EXPECT_FALSE(has_boundary(registry));
}

}  // namespace
