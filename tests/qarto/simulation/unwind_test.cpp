// Unwinding dead snakes: cells lost from the head at the unwind speed, the
// accumulator carried between steps, and a chunk for every third cell.
#include "qarto/simulation/unwind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::added;
using actor_test::last_set;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using Lines = std::vector<std::string>;

// One straight snake in the state that lets it unwind. Its cells run head first from column 40,
// two columns apart, so a length of 6 covers columns 40 down to 30.
struct UnwindWorld : ActorWorld {
  std::vector<Vec2i> cells;
  NodeId dead;
  explicit UnwindWorld(std::size_t length, float speed) : cells(straight({40, 6}, length)) {
    dead = snake(world, cells);
    set(dead, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(length)));
    set(dead, attr_actor_state(), text("dying"));
    set(dead, qartore::animator::attr_actor_animation(), text("die"));
    set(dead, attr_snake_unwind_speed(), AttributeValue(speed));
  }
  // Only returns the commands. A test must apply them before the next step, or that step starts
  // again from the same trail and accumulator.
  SceneCommands step(float dt) {
    const NodeId ids[] = {dead};
    return unwind_commands(scene, world, ids, dt);
  }
  std::vector<Vec2i> trail() const { return snake_trail(node(dead)); }
};

// Twelve cells a second over a sixtieth of a second is about 0.2 cell a step, so the accumulator
// stands near 0.8 after four steps and passes 1 on the fifth.
TEST(Unwind, SpeedTwelveRemovesTheHeadOnTheFifthStep) {
  UnwindWorld w(6, 12.0f);
  const float dt = 1.0f / 60.0f;
  float expected = 0.0f;
  for (int i = 1; i <= 4; ++i) {
    const SceneCommands out = w.step(dt);
    // Added up in floats step by step, because the value is compared as printed text and 4 * 0.2
    // could round differently.
    expected = 12.0f * dt + expected;
    // The whole command list is compared, so before a full cell is due a step may write the
    // accumulator and nothing else.
    EXPECT_EQ(lines(out), Lines{std::to_string(w.dead.value) + " snake.step_accumulator = " +
                                qartore::attributes::debug_repr(AttributeValue(expected)).compact()})
        << "step " << i;
    w.apply(out);
  }
  const SceneCommands fifth = w.step(dt);
  const float progress = 12.0f * dt + expected;
  // The fifth sum lies so close to 1 that rounding decides it; the expected list below holds only
  // if a whole cell is due.
  ASSERT_GT(progress, 1.0f);
  Lines golden = lines(snake_state_commands(w.scene, w.dead, std::vector<Vec2i>(w.cells.begin() + 1, w.cells.end()),
                                            std::vector<qartore::core::Direction2>(5, qartore::core::Direction2::Right)));
  // The order counts: the shortened snake's state comes first, then what is left of the progress
  // after one cell is paid for.
  golden.push_back(std::to_string(w.dead.value) + " snake.step_accumulator = " +
                   qartore::attributes::debug_repr(AttributeValue(progress - 1.0f)).compact());
  EXPECT_EQ(lines(fifth), golden);
  w.apply(fifth);
  EXPECT_EQ(w.trail(), std::vector<Vec2i>(w.cells.begin() + 1, w.cells.end()));
}

// The count towards a chunk must outlast a step: losing one cell at a time, no single step reaches
// a third cell.
TEST(Unwind, EveryThirdCellLeavesAChunk) {
  UnwindWorld w(9, 1.0f);
  std::vector<Vec3i> chunks;
  for (int i = 0; i < 9; ++i) {
    const SceneCommands out = w.step(1.0f);
    for (const auto* node : added(out)) {
      EXPECT_EQ(node->node_type, splash_type());
      chunks.push_back(*node->stored_attribute(qartore::scene::attr_local_position())->get_if<Vec3i>());
    }
    w.apply(out);
  }
  // The third, sixth and ninth cells lie at columns 36, 30 and 24, counted on the original trail
  // and not on the shortened one.
  EXPECT_EQ(chunks, (std::vector<Vec3i>{{w.cells[2].x, 6, 0}, {w.cells[5].x, 6, 0}, {w.cells[8].x, 6, 0}}));
  EXPECT_TRUE(w.trail().empty());
  EXPECT_EQ(*w.node(w.dead).stored_attribute(attr_snake_length()), AttributeValue(std::int32_t{0}));
  EXPECT_TRUE(w.step(1.0f).empty());

  // Three cells lost in one step give the same first chunk as three steps of one cell.
  UnwindWorld three(9, 3.0f);
  const auto nodes = [&] {
    const SceneCommands out = three.step(1.0f);
    std::vector<Vec3i> at;
    for (const auto* node : added(out)) at.push_back(*node->stored_attribute(qartore::scene::attr_local_position())->get_if<Vec3i>());
    return at;
  }();
  EXPECT_EQ(nodes, (std::vector<Vec3i>{{three.cells[2].x, 6, 0}}));
}

TEST(Unwind, AWholeTrailInOneStep) {
  UnwindWorld w(6, 100.0f);
  const SceneCommands out = w.step(1.0f);
  // Progress is 100 but there are only 6 cells to lose, so 94 is carried over rather than cut to
  // zero.
  EXPECT_EQ(*last_set(out, w.dead, "snake.step_accumulator"), AttributeValue(94.0f));
  EXPECT_EQ(*last_set(out, w.dead, "snake.length"), AttributeValue(std::int32_t{0}));
  // Six cells lost make two chunks, from the third and the sixth.
  EXPECT_EQ(added(out).size(), 2u);
  w.apply(out);
  EXPECT_TRUE(w.trail().empty());
  // The 94 left in the accumulator must not produce commands once the trail is empty.
  EXPECT_TRUE(w.step(1.0f).empty());
}

// Each snake here breaks one condition and keeps the others. Where the speed stays 12, a step of
// one second would be enough to remove all six cells, so an empty result comes from the condition
// alone.
TEST(Unwind, OnlyPlainDeathsWithSpeedUnwind) {
  for (const char* animation : {"squash", "zap"}) {
    UnwindWorld w(6, 12.0f);
    w.set(w.dead, qartore::animator::attr_actor_animation(), text(animation));
    EXPECT_TRUE(w.step(1.0f).empty()) << animation;
  }
  UnwindWorld still(6, 0.0f);
  EXPECT_TRUE(still.step(1.0f).empty());
  UnwindWorld alive(6, 12.0f);
  alive.set(alive.dead, attr_actor_state(), text("alive"));
  EXPECT_TRUE(alive.step(1.0f).empty());
  // An id with no node in the scene is passed over without a failure.
  const NodeId missing[] = {NodeId{999}};
  EXPECT_TRUE(unwind_commands(alive.scene, alive.world, missing, 1.0f).empty());
}

// Six cells with fewer directions than cells. In the first case "up" goes with the head and "down"
// is repeated over the five cells left, so the facing "left" is not used. With an empty list the
// facing fills all five.
TEST(Unwind, ShortDirectionListsAreFilled) {
  struct Case {
    const char* directions;
    const char* facing;
    const char* written;
  };
  for (const Case& c : {Case{"up,down", "left", "down,down,down,down,down"}, Case{"", "up", "up,up,up,up,up"}}) {
    UnwindWorld w(6, 1.0f);
    w.set(w.dead, attr_snake_segment_directions(), text(c.directions));
    w.set(w.dead, qartore::scene::attr_node_direction(), text(c.facing));
    const AttributeValue written = text(c.written);
    EXPECT_EQ(actor_test::repr(last_set(w.step(1.0f), w.dead, "snake.segment_directions")), actor_test::repr(&written)) << c.directions;
  }
}

}  // namespace
