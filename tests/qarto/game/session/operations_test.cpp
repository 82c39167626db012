// The session's shared operations: stream seeds, slugs, death causes, the
// step test, and building a page into a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/session/operations.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::scene::SerializedNode;
namespace sim = qarto::simulation;

// Pinned outputs catch what the comparisons further down can't: a changed formula could still be
// repeatable and tell its inputs apart, yet give other seeds for the same game.
TEST(StreamSeed, GoldenValuesForFixedInputs) {
  struct Case {
    std::uint64_t seed;
    std::string page;
    std::uint64_t visits;
    std::string stream;
    std::uint64_t expected;
  };
  // Worked out apart from this code, from the derivation's definition.
  const Case cases[] = {
      {0, "garden", 0, "world", 0x14ec3ba79df770d7ull},
      {0, "garden", 0, "ai", 0xbd3182b39616e7b0ull},
      {42, "level", 1, "world", 0x116d0626955127c9ull},
      {0xDEADBEEFCAFEF00Dull, "crossing", 3, "ai", 0x4cfe2771165e328bull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stream_seed(c.seed, c.page, c.visits, c.stream), c.expected) << c.page << " " << c.stream;
  }
  // Every input counts.
  const std::uint64_t base = stream_seed(7, "garden", 0, "world");
  // The repeated call must match, so the seed depends on nothing but its arguments; each line
  // after it changes a single argument of the base call.
  EXPECT_EQ(stream_seed(7, "garden", 0, "world"), base);
  EXPECT_NE(stream_seed(7, "garden", 1, "world"), base);
  EXPECT_NE(stream_seed(7, "garden", 0, "ai"), base);
  EXPECT_NE(stream_seed(8, "garden", 0, "world"), base);
  EXPECT_NE(stream_seed(7, "farm", 0, "world"), base);
  // Length prefixes keep the page and stream apart.
  EXPECT_NE(stream_seed(7, "ab", 0, "c"), stream_seed(7, "a", 0, "bc"));
}

// Replacement works per character, not per byte: the two bytes of the accented letter give one
// underscore, and so do the four of the emoji. Runs aren't merged, so the dot and space in "Mr.
// Snake 2" leave two underscores. Only an empty name falls back to "snake"; one made of spaces
// keeps its underscores.
TEST(NameSlug, MapsEveryCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"Mr. Snake 2", "mr__snake_2"},
      {"\xC3\x89mile", "_mile"},  // É: one character, one "_"
      {"", "snake"},
      {"3210", "3210"},
      {"  ", "__"},
      {"\xF0\x9F\x90\x8D!", "__"},  // an emoji and a mark
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(name_slug(name), slug) << name;
}

// GoogleTest constructs the fixture anew for each test, so nodes added in one test never show up
// in another's scene.
class LiveNodes : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  Scene scene;

  // Goes through the registry to turn a serialized node into a live one, since the functions under
  // test read scene nodes, not documents.
  NodeId add(const SerializedNode& node, NodeId parent) {
    auto id = qartore::scene::add_serialized_child(scene, registry, parent, node);
    EXPECT_TRUE(id.has_value());
    return *id;
  }
};

TEST_F(LiveNodes, DeathCauseFollowsTheAnimation) {
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {"zap", "zap"}, {"squash", "crush"}, {"spin", "crash"}, {std::nullopt, "crash"}};
  for (const auto& [animation, cause] : cases) {
    SerializedNode actor(qartore::animator::actor_node_type());
    // With no animation the attribute stays unset, and that must give the same "crash" as "spin",
    // a name without a cause of its own.
    if (animation) actor.set(qartore::animator::attr_actor_animation(), AttributeValue::string(*animation));
    const NodeId id = add(actor, scene.root());
    EXPECT_EQ(death_cause_for_actor(*scene.node(id)), cause) << animation.value_or("none");
  }
}

// One tick at speed 4 adds 4/60, about 0.067: from 0.9 that reaches only 0.967, so no step, while
// 0.99 passes 1. Capped at 0.5 the tick adds about 0.008, and 0.99 stops at 0.998, just short.
TEST_F(LiveNodes, ASnakeStepsWhenItsAccumulatorReachesAWholeStep) {
  SerializedNode world_doc(sim::world_type());
  const NodeId world = add(world_doc, scene.root());
  struct Case {
    std::string name;
    float accumulator;
    std::optional<float> cap;
    std::string state;
    bool steps;
  };
  const Case cases[] = {
      {"0.9 at speed 4", 0.9f, std::nullopt, "alive", false},
      {"0.99 at speed 4", 0.99f, std::nullopt, "alive", true},
      {"capped at 0.5", 0.99f, 0.5f, "alive", false},
      {"dead", 0.99f, std::nullopt, "dying", false},
  };
  for (const Case& c : cases) {
    if (c.cap) {
      ASSERT_TRUE(scene.node_mut(world)->set_attribute(sim::attr_world_snake_speed_cap(), AttributeValue(*c.cap)));
    }
    SerializedNode snake(sim::snake_type());
    snake.set(sim::attr_snake_speed(), AttributeValue(4.0f));
    snake.set(sim::attr_snake_step_accumulator(), AttributeValue(c.accumulator));
    snake.set(sim::attr_actor_state(), AttributeValue::string(c.state));
    const NodeId id = add(snake, world);
    EXPECT_EQ(snake_will_step_this_tick(scene, world, id, 1.0f / 60.0f), c.steps) << c.name;
  }
  // A node of another type and an id that names no node are both answered with false rather than a
  // failure.
  EXPECT_FALSE(snake_will_step_this_tick(scene, world, world, 1.0f)) << "not a snake";
  EXPECT_FALSE(snake_will_step_this_tick(scene, world, NodeId{999}, 1.0f)) << "missing";
}

TEST_F(LiveNodes, PopulateLevelBuildsThePageOrRefusesIt) {
  // The inner braces are one default marker, so the page holds a world with a single spawn in it.
  const SerializedNode doc = fixture::document({{}}, {}, true, "garden");
  auto world = populate_level(scene, registry, doc, "garden");
  // The result has two layers: the outer tells whether the page was built, the inner whether it
  // has a world. Hence the double dereference below.
  ASSERT_TRUE(world.has_value());
  ASSERT_TRUE(world->has_value());
  EXPECT_EQ(scene.node(**world)->node_type(), sim::world_type());
  // In the document the world sits under its page node; once built, it hangs directly from the
  // scene's root.
  EXPECT_EQ(scene.node(**world)->parent(), scene.root());
  EXPECT_EQ(scene.nodes_of_type(snake_spawn_type()).size(), 1u);

  // "world" is the name of a node inside the page, so this also shows that only pages match, not
  // just any named node.
  for (std::string_view page : {"nowhere", "world"}) {
    Scene other;
    auto refused = populate_level(other, registry, doc, page);
    ASSERT_FALSE(refused.has_value()) << page;
    EXPECT_EQ(refused.error().message(), "exit: missing destination page \"" + std::string(page) + "\"");
  }
}

}  // namespace
}  // namespace qarto::game::session
