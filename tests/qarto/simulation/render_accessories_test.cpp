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

const bool installed = (qarto::game_resources::install(), true);

AttributeValue accessories(std::initializer_list<const char*> paths) {
  std::vector<AttributeValue> items;
  for (const char* path : paths) items.push_back(text(path));
  return AttributeValue::list(qartore::attributes::KindIndex::String, std::move(items));
}

qartore::renderer::RenderContext beat(std::uint64_t n) {
  qartore::renderer::RenderContext context;
  context.beat = n;
  return context;
}

// A narrow snake facing `heading` with its head at (4, 2) in a 10 × 5 node,
// wearing the king's crown.
struct CrownedSnake : Visuals {
  NodeId s = add_at(snake_type(), {0, 0, 0}, box(10, 5));
  explicit CrownedSnake(const char* heading) {
    set(s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{4, 2}, {2, 2}, {0, 2}}));
    set(s, qartore::scene::attr_node_direction(), text(heading));
    set(s, attr_snake_accessories(), accessories({"accessories/king-crown.json"}));
  }
  Rows picture(std::uint64_t n) {
    const auto layer = render_snake(node(s), beat(n));
    EXPECT_TRUE(layer);
    if (!layer) return {};
    EXPECT_EQ(layer->offset, (Vec2i{0, 0}));
    return frame_rows(*layer->buffer);
  }
};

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
  for (const auto& c : cases) EXPECT_EQ(CrownedSnake(c.heading).picture(5), c.rows) << c.heading;
}

TEST(RenderSnakeAccessories, BonesWearNothing) {
  CrownedSnake snake("right");
  snake.set(snake.s, qartore::animator::attr_actor_animation(), text("zap"));
  EXPECT_EQ(snake.picture(4)[2], "🦴+🦴+💀+....");
  // The flash beat wears the crown again.
  EXPECT_NE(snake.picture(5)[2].find("♛"), std::string::npos);
}

TEST(RenderSnakeAccessories, AnAccessoryThatDoesNotLoadLeavesThePicture) {
  CrownedSnake crowned("right");
  CrownedSnake plain("right");
  plain.set(plain.s, attr_snake_accessories(), accessories({"accessories/no-such-hat.json"}));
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
  EXPECT_EQ(row_depths(*layer->buffer).at(1), 1);
}

}  // namespace
