// The mouth effect: a nameless copy of the world's template under the snake,
// in front of its mouth; nothing without a template name; the missing
// template's error; and the resolver that reports it instead of failing.
#include "qarto/simulation/mouth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_resolver.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;

struct MouthWorld : ActorWorld {
  NodeId snake_id = snake(world, straight({20, 4}, 4));
  NodeId sparkle = group(scene.root(), {0, 0, 0});
  MouthWorld() { set(sparkle, qartore::scene::attr_node_name(), text("sparkle")); }
  void name_effect(const char* name) { set(world, attr_world_mouth_effect(), AttributeValue::node_name(name)); }
};

TEST(MouthEffect, ACopyWithoutTheTemplatesNameGoesUnderTheSnake) {
  MouthWorld w;
  w.name_effect("sparkle");
  const auto out = effect_commands(w.scene, w.snake_id);
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->size(), 1u);
  const auto* add = (*out)[0].get_if<SceneCommand::AddSerializedChild>();
  ASSERT_TRUE(add);
  EXPECT_EQ(add->parent, w.snake_id);
  EXPECT_EQ(add->node.serialized_string(qartore::scene::attr_node_name(), "?"), "");
  auto applied = qartore::scene::apply_commands(w.scene, &w.registry, *out, w.runtime);
  ASSERT_TRUE(applied) << qartore::scene::debug_repr(applied.error()).compact();
  EXPECT_EQ(w.scene.find_by_name("sparkle"), w.sparkle);
}

TEST(MouthEffect, NoNameNothingAndAMissingTemplateIsAnError) {
  MouthWorld w;
  EXPECT_TRUE(effect_commands(w.scene, w.snake_id)->empty());
  w.name_effect("glitter");
  const auto missing = effect_commands(w.scene, w.snake_id);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "mouth effect template \"glitter\" is missing");

  // The resolver shows nothing instead of ending the drain.
  SimpleRng rng{1};
  WorldResolver resolver(rng);
  const qartore::scene::SceneEvent event{qarto::scene::scene_event_kind(qarto::scene::game_event::MouthEffect{}),
                                         w.runtime.take_event_id(), w.snake_id};
  const auto resolved = resolver.resolve(w.scene, w.registry, event, {});
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->empty());
}

}  // namespace
