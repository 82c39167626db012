// The game's sprite node: the engine type with the world's attributes after it.
#include "qarto/sprite_node/sprite_node.hpp"

#include <gtest/gtest.h>

#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace {

using namespace qartore;

TEST(GameSpriteNode, AddsTheRenderBoundaryAfterTheEngineAttributes) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  ASSERT_TRUE(qarto::sprite_node::register_sprite_types(*registry));
  const auto* type = registry->node_type(sprite_node::sprite_node_type());
  ASSERT_NE(type, nullptr);
  auto expected = sprite_node::sprite_node_attributes();
  expected.push_back(qarto::sprite_node::render_boundary_attribute());
  EXPECT_EQ(type->specs, expected);
  const auto& boundary = type->specs.back();
  EXPECT_EQ(boundary.id, scene::attr_render_boundary());
  EXPECT_EQ(boundary.label, "render boundary");
  EXPECT_EQ(boundary.default_value, attributes::AttributeValue(false));
  EXPECT_EQ(boundary.runtime_state, 0);

  // A sprite node reads its boundary like any other attribute.
  scene::Scene scene;
  const auto id = scene.add_typed_node(scene.root(), sprite_node::sprite_node_type(), {}, {}, type->specs);
  ASSERT_TRUE(id);
  EXPECT_TRUE(scene.node_mut(*id)->set_attribute(scene::attr_render_boundary(), attributes::AttributeValue(true)));
}

TEST(GameSpriteNode, RegistryErrorsComeBackUnchanged) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  EXPECT_FALSE(qarto::sprite_node::extend_game_sprite_attributes(*registry)) << "no sprite.node yet";
  ASSERT_TRUE(qarto::sprite_node::register_sprite_types(*registry));
  const auto again = qarto::sprite_node::extend_game_sprite_attributes(*registry);
  ASSERT_FALSE(again);
  const auto twice = qarto::sprite_node::register_sprite_types(*registry);
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().message().find("sprite.node"), std::string::npos) << twice.error().message();
}

}  // namespace
