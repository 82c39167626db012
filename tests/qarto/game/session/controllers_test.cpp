// The human controllers: a snake's turn and a crossing chicken's hops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/controllers.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// The result is a list of exactly one command. Comparing a controller's answer with it therefore
// also shows that no further command was issued.
simulation::SceneCommands set_text(NodeId node, qartore::attributes::AttributeId id, std::string value) {
  simulation::SceneCommands out;
  out.push_back(qartore::scene::SceneCommand::SetAttribute{node, std::move(id), AttributeValue::string(value)});
  return out;
}

// A 40 x 20 world holding one snake facing right and Henrietta at (10, 10).
class HumanControllers : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  fixture::BuiltPage page;
  NodeId snake{};
  NodeId chicken{};
  simulation::nav::SearchWorkspace workspace;

  void SetUp() override {
    SerializedNode snake_node(sim::snake_type());
    snake_node.set(qartore::scene::attr_node_name(), fixture::text("Snake"));
    snake_node.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{20, 4, 0}));
    // The first chicken of the cast is Henrietta, and her template brings the name by which she is
    // found after the build.
    SerializedNode hen = chicken_template_from_cast(chicken_cast_members()[0]);
    hen.set(sim::attr_sim_position(), AttributeValue(qartore::core::Vec3f{10.0f, 10.0f, 0.0f}));
    hen.set(qartore::scene::attr_node_direction(), fixture::text("up"));
    SerializedNode document = fixture::document({}, {snake_node, hen});
    // The first child of the document's first child is the world. Its bounds have to be set before
    // the build, which turns the document into the scene.
    document.children[0].children[0].set(qartore::scene::attr_bounds(),
                                         AttributeValue(qartore::core::Box3i{{0, 0, 0}, {40, 20, 1}}));
    page = fixture::build(registry, document);
    // The node ids can only be looked up once the scene is built. Each lookup is dereferenced at
    // once, so the names must match those given above.
    snake = *page.scene.find_by_name("Snake");
    chicken = *page.scene.find_by_name("Henrietta");
  }
  // A failed ASSERT here returns from this helper only; the test that called it goes on with its
  // next line.
  void set(NodeId node, const qartore::attributes::AttributeId& id, AttributeValue value) {
    ASSERT_TRUE(page.scene.node_mut(node)->set_attribute(id, std::move(value)).has_value());
  }
  // Runs one step of 1/60 s. The cooldown is changed in place, so the caller's variable carries
  // the pause from call to call. The returned commands are not applied, so the chicken's place and
  // facing stay the same between calls.
  simulation::SceneCommands hop(std::optional<Direction2> d, float& cooldown,
                                std::optional<std::int32_t> min_row = std::nullopt) {
    NavCache cache(page.scene, workspace);
    return human_chicken_crossing_commands(page.scene, cache, chicken, d, cooldown, 1.0f / 60.0f, human_hop_time,
                                           min_row);
  }
};

TEST_F(HumanControllers, ASnakeTurnsOnlyAcrossItsCourse) {
  // A turn is stored as a pending direction and does not change the facing at once.
  const auto pending = [&](Direction2 d) {
    return set_text(snake, sim::attr_snake_pending_direction(), std::string(qartore::core::direction_text(d)));
  };
  EXPECT_EQ(human_snake_controller_commands(page.scene, snake, Direction2::Up), pending(Direction2::Up));
  EXPECT_EQ(human_snake_controller_commands(page.scene, snake, Direction2::Down), pending(Direction2::Down));
  // The snake faces right, so left would turn it back on itself and right is where it is going
  // already. Neither yields a command.
  EXPECT_TRUE(human_snake_controller_commands(page.scene, snake, Direction2::Left).empty());
  EXPECT_TRUE(human_snake_controller_commands(page.scene, snake, Direction2::Right).empty());
  // Turned up since the key was queued.
  set(snake, qartore::scene::attr_node_direction(), fixture::text("up"));
  // With the snake now facing up, the same key that gave a turn before lies along its course.
  EXPECT_TRUE(human_snake_controller_commands(page.scene, snake, Direction2::Up).empty());
  set(snake, sim::attr_actor_state(), fixture::text("dead"));
  // Left would be a valid turn for a snake facing up, so only its death explains the empty answer.
  EXPECT_TRUE(human_snake_controller_commands(page.scene, snake, Direction2::Left).empty());
  // The chicken exists but is not a snake, so the snake's controller has nothing to say for it.
  EXPECT_TRUE(human_snake_controller_commands(page.scene, chicken, Direction2::Left).empty());
  EXPECT_EQ(snake_head_cell(page.scene, NodeId{999}), std::nullopt);
}

TEST_F(HumanControllers, ASnakesHeadCellIsItsTrailsFirst) {
  // Drawn from the position, then stored.
  EXPECT_EQ(snake_head_cell(page.scene, snake), sim::snake_trail(*page.scene.node(snake)).front());
  set(snake, sim::attr_snake_trail(),
      AttributeValue::list(qartore::attributes::KindIndex::Vec2i,
                           {AttributeValue(qartore::core::Vec2i{8, 3}), AttributeValue(qartore::core::Vec2i{10, 3})}));
  // The stored trail wins over the position: the node still stands at (20, 4), but the answer is
  // the first stored cell.
  EXPECT_EQ(snake_head_cell(page.scene, snake), (qartore::core::Vec2i{8, 3}));
  set(snake, sim::attr_snake_trail(), AttributeValue::list(qartore::attributes::KindIndex::Vec2i, {}));
  set(snake, sim::attr_snake_length(), AttributeValue(std::int32_t{0}));
  // With an empty stored trail and a length of 0 there is no cell to name, so the result is
  // nullopt and not a made-up position.
  EXPECT_EQ(snake_head_cell(page.scene, snake), std::nullopt);
}

TEST_F(HumanControllers, AChickenTurnsAtOnceAndHopsWhenThePauseIsSpent) {
  const auto face = [&](Direction2 d) {
    return set_text(chicken, qartore::scene::attr_node_direction(), std::string(qartore::core::direction_text(d)));
  };
  // One step takes about 0.017 s off, leaving about 0.033 s. The pause is not spent, so the key
  // turns the chicken without making it hop.
  float cooldown = 0.05f;
  EXPECT_EQ(hop(Direction2::Left, cooldown), face(Direction2::Left));
  EXPECT_FLOAT_EQ(cooldown, 0.05f - 1.0f / 60.0f);

  cooldown = 0.0f;
  const auto hopped = hop(Direction2::Left, cooldown);
  EXPECT_FALSE(hopped.empty());
  // Being unequal to the plain turn shows that the answer holds more than a change of facing.
  EXPECT_NE(hopped, face(Direction2::Left));
  EXPECT_FLOAT_EQ(cooldown, 0.11f);

  // No key: it keeps hopping the way it faces, once the pause is spent.
  EXPECT_TRUE(hop(std::nullopt, cooldown).empty());
  cooldown = 0.0f;
  // The earlier left turns were only returned, not carried out, so the chicken still faces up and
  // hops that way.
  const auto onwards = hop(std::nullopt, cooldown);
  EXPECT_FALSE(onwards.empty());
  EXPECT_NE(onwards, face(Direction2::Up));

  // A hop past the row limit: it only turns, and tries again at the next step.
  cooldown = 0.0f;
  // The chicken stands on row 10, which is also the lowest row number allowed, so a hop up to row
  // 9 is refused. The cooldown stays at 0, so no new pause is charged for it.
  EXPECT_EQ(hop(Direction2::Up, cooldown, 10), face(Direction2::Up));
  EXPECT_EQ(cooldown, 0.0f);

  // In the air: nothing, but the next pause has started.
  set(chicken, sim::attr_chicken_hop_remaining(), AttributeValue(0.1f));
  // The cooldown is still 0 from the refused hop, so the pause counts as spent and is started
  // again although no command comes out.
  EXPECT_TRUE(hop(Direction2::Up, cooldown).empty());
  EXPECT_FLOAT_EQ(cooldown, 0.11f);

  // Dead: nothing, and the pause is left as it was.
  set(chicken, sim::attr_actor_state(), fixture::text("dead"));
  cooldown = 0.3f;
  EXPECT_TRUE(hop(Direction2::Up, cooldown).empty());
  // Compared exactly, because not even the 1/60 s of this step may be taken off.
  EXPECT_EQ(cooldown, 0.3f);
}

}  // namespace
}  // namespace qarto::game::session
