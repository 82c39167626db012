// The game's sprite node: the engine type with the world's contact
// attributes, the render boundary and the world's lifecycle attributes after
// it, so that a world document can make a sprite a wall or a timed decoration.
#include "qarto/sprite_node/sprite_node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/lifecycle.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace {

using namespace qartore;

// Rebuilds the attribute list from its four sources and compares it whole, so a missing, doubled
// or reordered attribute fails.
TEST(GameSpriteNode, AddsContactsTheRenderBoundaryAndLifecycleAfterTheEngineAttributes) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  ASSERT_TRUE(qarto::sprite_node::register_sprite_types(*registry));
  const auto* type = registry->node_type(sprite_node::sprite_node_type());
  ASSERT_NE(type, nullptr);
  auto expected = sprite_node::sprite_node_attributes();
  // The single boundary spec is wrapped in a vector so that the three groups have one type and one
  // loop can append them in order.
  for (auto& list : {qarto::simulation::contact_attributes(),
                     std::vector<attributes::AttributeSpec>{qarto::sprite_node::render_boundary_attribute()},
                     qarto::simulation::lifecycle_attributes()}) {
    expected.insert(expected.end(), list.begin(), list.end());
  }
  EXPECT_EQ(type->specs, expected);
  // The projection searches by id alone; label, default and runtime state are then checked one at
  // a time.
  const auto boundary = std::ranges::find(type->specs, scene::attr_render_boundary(), &attributes::AttributeSpec::id);
  ASSERT_NE(boundary, type->specs.end());
  EXPECT_EQ(boundary->label, "render boundary");
  EXPECT_EQ(boundary->default_value, attributes::AttributeValue(false));
  EXPECT_EQ(boundary->runtime_state, 0);
  // The neighbours fix the place of the boundary without the expected list: contact_sound is the
  // last of the contact group and lifecycle_enabled the first of the lifecycle group.
  EXPECT_EQ(std::prev(boundary)->id, qarto::simulation::attr_contact_sound()) << "the contact group ends before it";
  EXPECT_EQ(std::next(boundary)->id, qarto::simulation::attr_lifecycle_enabled()) << "the lifecycle group starts after it";

  // A sprite node reads its boundary like any other attribute.
  scene::Scene scene;
  // The node is created with the registered specs, so the attribute set below is the one that the
  // game's registration added.
  const auto id = scene.add_typed_node(scene.root(), sprite_node::sprite_node_type(), {}, {}, type->specs);
  ASSERT_TRUE(id);
  EXPECT_TRUE(scene.node_mut(*id)->set_attribute(scene::attr_render_boundary(), attributes::AttributeValue(true)));
}

// Uses one registry throughout, so the order of calls matters: extending too early, registering,
// extending again, registering again.
TEST(GameSpriteNode, RegistryErrorsComeBackUnchanged) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  // The extension adds to an existing type and does not create it. The failed call must also leave
  // the registry usable, because the registration on the next line has to succeed.
  EXPECT_FALSE(qarto::sprite_node::extend_game_sprite_attributes(*registry)) << "no sprite.node yet";
  ASSERT_TRUE(qarto::sprite_node::register_sprite_types(*registry));
  // Registration has already added the game's attributes, so extending the same type a second time
  // must be an error rather than a silent duplicate.
  const auto again = qarto::sprite_node::extend_game_sprite_attributes(*registry);
  ASSERT_FALSE(again);
  const auto twice = qarto::sprite_node::register_sprite_types(*registry);
  ASSERT_FALSE(twice);
  // The message has to name the type that was registered twice.
  EXPECT_NE(twice.error().message().find("sprite.node"), std::string::npos) << twice.error().message();
}

// A 20 × 6 world holding a fence sprite at (6, 2), 4 × 1, that is solid and
// goes away after half a second.
constexpr std::string_view fence_world = R"({
  "root": {
    "node_type": "scene.root",
    "children": [
      {
        "node_type": "world.node",
        "attributes": {
          "node.bounds": {"type": "box3i", "value": {"origin": {"x": 0, "y": 0, "z": 0},
                                                     "size": {"width": 20, "height": 6, "depth": 1}}}
        },
        "children": [
          {
            "node_type": "sprite.node",
            "attributes": {
              "node.bounds": {"type": "box3i", "value": {"origin": {"x": 0, "y": 0, "z": 0},
                                                         "size": {"width": 4, "height": 1, "depth": 1}}},
              "node.local_position": {"type": "vec3i", "value": {"x": 6, "y": 2, "z": 0}},
              "sprite.path": {"type": "string", "value": "sprites/fence.ans"},
              "contact.shape": {"type": "string", "value": "bounds"},
              "contact.solid": {"type": "bool", "value": true},
              "lifecycle.enabled": {"type": "bool", "value": true},
              "lifecycle.duration": {"type": "float", "value": 0.5},
              "lifecycle.remove_on_finished": {"type": "bool", "value": true}
            }
          }
        ]
      }
    ]
  }
})";

// Loads the fence world with either the game's or the engine's sprite type. The sprite
// registration is the one difference between the two cases, so a different outcome comes from the
// attributes it brings. The checks are EXPECT because gtest's ASSERT macros return without a value
// and cannot be used in a function that returns one.
scene::SceneResult<scene::Scene> load_fence_world(bool game_sprite) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(game_sprite ? qarto::sprite_node::register_sprite_types(*registry)
                          : sprite_node::register_sprite_types(*registry));
  EXPECT_TRUE(qarto::simulation::register_simulation_types(*registry));
  const auto document = scene::SerializedScene::from_json_text(std::string(fence_world));
  EXPECT_TRUE(document) << document.error().message();
  return scene::from_serialized(*registry, *document);
}

// Follows one document from text to scene, then through contacts and lifecycle, and back to text.
TEST(GameSpriteNode, AWorldDocumentMakesASpriteASolidTimedWall) {
  // The engine's sprite alone does not know the world's attributes.
  const auto refused = load_fence_world(false);
  // The contact and lifecycle ids must make the load fail; dropping them quietly would turn a wall
  // into plain decoration.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("unknown attribute"), std::string::npos) << refused.error().message();

  auto loaded = load_fence_world(true);
  ASSERT_TRUE(loaded) << loaded.error().message();
  scene::Scene& scene = *loaded;
  const auto worlds = scene.nodes_of_type(qarto::simulation::world_type());
  const auto sprites = scene.nodes_of_type(sprite_node::sprite_node_type());
  // The counts are asserted because front() on an empty list is undefined.
  ASSERT_EQ(worlds.size(), 1u);
  ASSERT_EQ(sprites.size(), 1u);
  const core::NodeId world = worlds.front(), fence = sprites.front();

  // The world's contacts see the sprite as a solid wall where it stands.
  const auto index = qarto::simulation::WorldIndex::build(scene, world);
  // The world has a single child, so one region is expected and it must belong to the fence.
  ASSERT_EQ(index.regions().size(), 1u);
  const auto& region = index.regions().front();
  EXPECT_EQ(region.owner, fence);
  EXPECT_TRUE(region.solid);
  EXPECT_TRUE(region.enabled);
  // The bounds are minimum and maximum corners, not origin and size: position (6, 2) plus size 4 ×
  // 1 gives 6 + 4 = 10 and 2 + 1 = 3.
  EXPECT_EQ(qarto::simulation::world_bounds(region), (qarto::simulation::BodyBounds{6.0f, 2.0f, 10.0f, 3.0f}));

  // Its lifecycle ages it and asks for its removal when it runs out.
  const core::NodeId ids[] = {fence};
  // The step of 0.5 equals lifecycle.duration, so reaching the duration exactly must already count
  // as finished.
  const auto entries = qarto::simulation::lifecycle_entries(scene, ids, 0.5f);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.front().finished);
  EXPECT_TRUE(entries.front().remove_on_finished);
  const auto commands = qarto::simulation::lifecycle_commands(scene, ids, 0.5f);
  // Unwraps a command layer by layer: scene command, emitted event, game event, destroy request. A
  // layer of another kind gives a null pointer that is carried to the end, so unrelated commands
  // are passed over. Both the event's target and the node inside the request must be the fence.
  const bool destroy = std::ranges::any_of(commands, [&](const scene::SceneCommand& c) {
    const auto* emit = c.get_if<scene::SceneCommand::EmitEvent>();
    const qarto::scene::GameEvent* game = emit ? qarto::scene::game_event_of(emit->kind) : nullptr;
    const auto* request = game ? std::get_if<qarto::scene::game_event::DestroyRequest>(game) : nullptr;
    return request && emit->target == fence && request->node == fence;
  });
  EXPECT_TRUE(destroy);

  // And the document writes the values back under the same ids.
  const auto serialized = scene::to_serialized(scene);
  ASSERT_TRUE(serialized) << serialized.error().message();
  const auto written = serialized->to_json_text();
  ASSERT_TRUE(written);
  // The quotes are part of the search text, so a longer id that merely contains one of these does
  // not match. The search proves that the keys are present, not what values they hold.
  for (const char* id : {"\"contact.shape\"", "\"contact.solid\"", "\"lifecycle.enabled\"", "\"lifecycle.duration\""}) {
    EXPECT_NE(written->find(id), std::string::npos) << id;
  }
}

}  // namespace
