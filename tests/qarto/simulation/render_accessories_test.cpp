// Snakes wearing accessories, drawn through the game's whole render resources.
#include <gtest/gtest.h>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2i;
using qartore::render::frame_rows;
using Rows = std::vector<std::string>;

// The comma expression runs install() for its side effect while the globals are initialised and
// leaves true behind. The crowns are looked up by path, so the resources have to be installed
// before a snake is drawn.
const bool installed = (qarto::game_resources::install(), true);

// A narrow snake facing `heading` with its head at (4, 2) in a 10 × 5 node,
// wearing the king's crown.
struct CrownedSnake : Visuals {
  NodeId s = add_at(snake_type(), {0, 0, 0}, box(10, 5));
  explicit CrownedSnake(const char* heading) {
    set(s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{4, 2}, {2, 2}, {0, 2}}));
    set(s, qartore::scene::attr_node_direction(), text(heading));
    set(s, attr_snake_accessories(), accessories({"accessories/king-crown.json"}));
  }
  // Expects the offset to stay at (0, 0), so a narrow snake's crown must fit inside its node. A
  // missing layer gives no rows, which fails the caller's comparison instead of dereferencing
  // nothing.
  Rows picture(std::uint64_t n) {
    const auto layer = render_snake(node(s), beat(n));
    EXPECT_TRUE(layer);
    if (!layer) return {};
    EXPECT_EQ(layer->offset, (Vec2i{0, 0}));
    return frame_rows(*layer->buffer);
  }
};

// The trail is the same in all four cases and only the heading differs, so the crown's place
// follows the heading: it sits on the side opposite to it. The head covers columns 4 and 5 of row
// 2, which puts the crown in column 2 for right, column 6 for left, row 3 for up and row 1 for
// down.
TEST(RenderSnakeAccessories, ANarrowSnakeWearsItsCrownOnTheNeck) {
  ASSERT_TRUE(installed);
  const struct {
    const char* heading;
    Rows rows;
  } cases[] = {
      {"right", {"..........", "..........", "▀ ♛ 👀+....", "..........", ".........."}},
      {"left", {"..........", "..........", " ▄  👀+♛...", "..........", ".........."}},
      {"up", {"..........", "..........", "▄   👀+....", "....♛.....", ".........."}},
      {"down", {"..........", "....♛.....", " ▀  👀+....", "..........", ".........."}},
  };
  // Beat 5 is one at which an unnamed snake's eyes are open, so the head shows its wide glyph; the
  // + after it stands for the glyph's second column.
  for (const auto& c : cases) EXPECT_EQ(CrownedSnake(c.heading).picture(5), c.rows) << c.heading;
}

TEST(RenderSnakeAccessories, BonesWearNothing) {
  CrownedSnake snake("right");
  snake.set(snake.s, qartore::animator::attr_actor_animation(), text("zap"));
  // Row 2 holds the whole trail: a bone for each of the two body cells and the skull at the head.
  // Column 2, where the crown would sit, belongs to the second bone.
  EXPECT_EQ(snake.picture(4)[2], "🦴+🦴+💀+....");
  // The flash beat wears the crown again.
  EXPECT_NE(snake.picture(5)[2].find("♛"), std::string::npos);
}

TEST(RenderSnakeAccessories, AnAccessoryThatDoesNotLoadLeavesThePicture) {
  CrownedSnake crowned("right");
  CrownedSnake plain("right");
  plain.set(plain.s, attr_snake_accessories(), accessories({"accessories/no-such-hat.json"}));
  // The same rows as the crowned snake heading right, except that column 2 is a plain body space.
  // The failed load costs the snake its hat and not its picture.
  EXPECT_EQ(plain.picture(5), (Rows{"..........", "..........", "▀   👀+....", "..........", ".........."}));
}

TEST(RenderSnakeAccessories, AWideCrownReachesBeyondTheNode) {
  Visuals v;
  const NodeId s = v.add_at(snake_type(), {0, 0, 0}, box(24, 10));
  v.set(s, attr_snake_width(), AttributeValue(8));
  v.set(s, attr_snake_max_width(), AttributeValue(8));
  v.set(s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{12, 2}, {10, 2}, {8, 2}, {6, 2}}));
  v.set(s, attr_snake_accessories(), accessories({"accessories/king-crown.json"}));
  const auto layer = render_snake(v.node(s), beat(5));
  ASSERT_TRUE(layer);
  // One row taller, its top row one above the node's.
  EXPECT_EQ(layer->offset, (Vec2i{0, -1}));
  // Eleven rows for a node ten high: the picture grows at the top by the row the crown needs, and
  // the width stays 24.
  EXPECT_EQ(frame_rows(*layer->buffer), (Rows{
                                            "..▄..▀▄▄▀..▄............",
                                            "..▄▀▀    ▀▀▄▀   ▀▀ ▄....",
                                            ". ▀▀▀▀▀▀▀▀▀▀▀   ▀▀  ....",
                                            ". ▀▀▀▀▀▀▀▀▀▀▀       ....",
                                            "..▀▀▀    ▀▀▀       ▀....",
                                            "..▀..▀▀▀▀  ▀      ▀.....",
                                            ".......▀▀      ▀▀.......",
                                            "........................",
                                            "........................",
                                            "........................",
                                            "........................",
                                        }));
  // Row r of the grown picture lies at depth 2 × (r − 1) + 1.
  EXPECT_EQ(row_depths(*layer->buffer).front(), -1);
  // Row 1 is the node's own first row and keeps depth 1, the value it has in a picture that did
  // not grow.
  EXPECT_EQ(row_depths(*layer->buffer).at(1), 1);
}

// Wide snakes draw on a canvas the thread keeps between frames: whatever was
// drawn before, of another size, with or without a crown, a picture is the
// same as when it was drawn first.
TEST(RenderSnakeAccessories, ThePictureDoesNotDependOnWhatWasDrawnBefore) {
  ASSERT_TRUE(installed);
  Visuals v;
  struct Case {
    std::int32_t width;
    Box3i bounds;
    std::vector<Vec2i> trail;
    bool crowned;
  };
  // The sizes and widths differ so that a canvas left too large, too small or uncleaned would
  // show. The two width 4 cases differ only in the crown, so a crown left behind by one would
  // appear in the other.
  const std::vector<Case> cases = {
      {8, box(24, 10), {{12, 2}, {10, 2}, {8, 2}, {6, 2}}, true},
      {8, box(24, 10), {{12, 6}, {12, 5}, {12, 4}, {12, 3}}, true},
      {2, box(12, 6), {{6, 3}, {4, 3}, {2, 3}}, true},
      {4, box(16, 8), {{4, 4}, {6, 4}, {8, 4}, {8, 5}}, false},
      {4, box(16, 8), {{4, 4}, {6, 4}, {8, 4}, {8, 5}}, true},
      {3, box(30, 12), {{20, 6}, {18, 6}, {16, 6}, {14, 6}, {14, 7}}, true},
  };
  std::vector<NodeId> snakes;
  for (const Case& c : cases) {
    const NodeId s = v.add_at(snake_type(), {0, 0, 0}, c.bounds);
    v.set(s, attr_snake_width(), AttributeValue(c.width));
    v.set(s, attr_snake_max_width(), AttributeValue(8));
    v.set(s, attr_snake_trail(), vec2i_list(c.trail));
    if (c.crowned) v.set(s, attr_snake_accessories(), accessories({"accessories/king-crown.json"}));
    snakes.push_back(s);
  }
  // Copies the buffer out of the layer instead of keeping the pointer, so a later draw that wrote
  // into the same buffer could not change the picture remembered here.
  const auto draw = [&](std::size_t i) {
    auto layer = render_snake(v.node(snakes[i]), beat(5));
    EXPECT_TRUE(layer) << "case " << i;
    return layer ? std::pair{*layer->buffer, layer->offset} : std::pair{*qartore::render::Buffer::make(1, 1), Vec2i{}};
  };
  std::vector<std::pair<qartore::render::Buffer, Vec2i>> first;
  for (std::size_t i = 0; i < cases.size(); ++i) first.push_back(draw(i));
  // Each order gives the cases other predecessors than the first pass did, including themselves,
  // as in 0, 0 and 2, 2. The run 3, 4, 3 draws the bare snake before and after its crowned twin.
  const std::size_t orders[][8] = {{5, 4, 3, 2, 1, 0, 0, 5}, {0, 0, 2, 2, 1, 3, 4, 1}, {3, 4, 3, 0, 5, 2, 5, 1}};
  for (const auto& order : orders) {
    for (const std::size_t i : order) {
      const auto again = draw(i);
      EXPECT_EQ(again.first, first[i].first) << "case " << i;
      EXPECT_EQ(again.second, first[i].second) << "case " << i;
    }
  }
}

}  // namespace
