// Splash nodes of the four styles and the snake chunks, and lightning bolts
// with their two draws of the world generator.
#include "qarto/simulation/splashes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::added;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::scene::SerializedNode;

// Gives the list the String kind that the glyph attribute is compared with; the items keep their
// order, so a reordered list counts as different.
AttributeValue texts(std::vector<const char*> items) {
  std::vector<AttributeValue> values;
  for (const char* t : items) values.push_back(text(t));
  return AttributeValue::list(KindIndex::String, std::move(values));
}

// Names are matched byte for byte: a capital, a space at either end or a shortened name gives an
// empty command list, not a default splash. "chunks" is refused too, since that look is built from
// a snake by snake_chunk_splash_preset and has no style name.
TEST(Splashes, ExactStyleNamesOnly) {
  for (const char* style : {"water", "rustle", "feathers", "feathers_small"}) {
    const SceneCommands out = spawn_splash_commands(NodeId{5}, 1, 2, style);
    ASSERT_EQ(out.size(), 1u) << style;
    EXPECT_EQ(out[0].get_if<qartore::scene::SceneCommand::AddSerializedChild>()->parent, NodeId{5});
  }
  for (const char* style : {"Water", " water", "water ", "", "feather", "chunks"}) {
    EXPECT_TRUE(spawn_splash_commands(NodeId{5}, 1, 2, style).empty()) << '"' << style << '"';
  }
}

// Compares whole nodes, so an attribute added to or dropped from the splash fails here even if the
// others are right. The cell (7, -3) goes into the local position unchanged, while the bounds grow
// with the radius: this box for radius 2 and the one for radius 1 in the next test both fit a
// corner at (-6r, -4r), a width of 12r + 2 and a height of 5r + 1.
TEST(Splashes, StyleNodeInFull) {
  const SerializedNode node = *added(spawn_splash_commands(NodeId{5}, 7, -3, "rustle")).front();
  const SerializedNode expected(
      splash_type(), {{qartore::scene::attr_bounds(), AttributeValue(Box3i{{-12, -8, 0}, {26, 11, 1}})},
                      {qartore::scene::attr_local_position(), AttributeValue(Vec3i{7, -3, 0})},
                      {attr_effect_glyphs(), texts({"🌿", "🍀", "🍃"})},
                      {attr_effect_color(), AttributeValue(Color{0, 200, 0})},
                      {attr_effect_radius(), AttributeValue(std::int32_t{2})},
                      {attr_lifecycle_enabled(), AttributeValue(true)},
                      {attr_lifecycle_age(), AttributeValue(0.0f)},
                      {attr_lifecycle_duration(), AttributeValue(1.2f)},
                      {attr_lifecycle_remove_on_finished(), AttributeValue(true)},
                      {attr_lifecycle_state(), text("effect.splash")}});
  EXPECT_EQ(node, expected);
}

TEST(Splashes, RadiusAndDurationAreRaised) {
  // Radius 0 is raised to 1 and the NaN duration to 0.001. NaN compares false with everything, so
  // a plain "less than the minimum" check would let it through into the node.
  SplashPreset preset{{"*"}, 0, std::numeric_limits<float>::quiet_NaN(), false, Color{1, 2, 3}, {}};
  const SerializedNode small = splash_node(0, 0, preset);
  EXPECT_EQ(*small.stored_attribute(qartore::scene::attr_bounds()), AttributeValue(Box3i{{-6, -4, 0}, {14, 6, 1}}));
  EXPECT_EQ(*small.stored_attribute(attr_effect_radius()), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(*small.stored_attribute(attr_lifecycle_duration()), AttributeValue(0.001f));
  preset.duration = -4.0f;
  EXPECT_EQ(*splash_node(0, 0, preset).stored_attribute(attr_lifecycle_duration()), AttributeValue(0.001f));
}

TEST(Splashes, SnakeChunksWearBothBodyColours) {
  ActorWorld w;
  const NodeId snake = w.snake(w.world, contact_test::straight({4, 4}, 3));
  w.set(snake, attr_snake_skin(), text("stripes"));
  w.set(snake, attr_snake_variant(), AttributeValue(std::int32_t{3}));
  const SplashPreset preset = snake_chunk_splash_preset(w.node(snake));
  // Read from the node after its skin and variant are set, so the expected colours follow the
  // snake's look instead of being fixed here. In the list below the body colour comes before the
  // shade.
  const auto colors = snake_appearance(w.node(snake)).body_colors();
  const SerializedNode node = splash_node(4, 4, preset);
  EXPECT_EQ(*node.stored_attribute(attr_effect_glyphs()),
            texts({"▘", "▝", "▖", "▗", "▚", "▞", "▀", "▄", "▌", "▐"}));
  EXPECT_EQ(*node.stored_attribute(attr_effect_colors()),
            AttributeValue::list(KindIndex::Color, {AttributeValue(colors.body), AttributeValue(colors.shade)}));
  // The single colour and the colour list exclude each other: a two-colour splash stores the list
  // alone.
  EXPECT_EQ(node.stored_attribute(attr_effect_color()), nullptr);
  EXPECT_EQ(*node.stored_attribute(attr_effect_radius()), AttributeValue(std::int32_t{2}));
  EXPECT_EQ(*node.stored_attribute(attr_lifecycle_duration()), AttributeValue(1.2f));
  // A one-colour style writes the colour alone.
  EXPECT_EQ(added(spawn_splash_commands(NodeId{5}, 0, 0, "water")).front()->stored_attribute(attr_effect_colors()),
            nullptr);
}

// The column and top row of the bolt the commands add.
Vec3i bolt_cell(const SceneCommands& out) {
  // Needs commands that add at least one node, so it can't be used on the empty result for a
  // missing parent.
  return *added(out).front()->stored_attribute(qartore::scene::attr_local_position())->get_if<Vec3i>();
}

TEST(Lightning, BoltNodeAndItsTwoDraws) {
  ActorWorld w;
  // 200 columns leave room for the whole spread around column 50, so the expected column needs no
  // clamping.
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {200, 60, 1}});
  SimpleRng rng{42};
  // A twin with the same seed is drawn from by hand. Equal generators afterwards show that a bolt
  // takes exactly two draws, column first and fall second, each from the upper 32 bits.
  SimpleRng expected{42};
  const auto u1 = static_cast<std::uint32_t>(expected.next() >> 32);
  const auto u2 = static_cast<std::uint32_t>(expected.next() >> 32);
  const SceneCommands out = spawn_lightning_commands(w.scene, w.world, 50, 40, 6, rng);
  EXPECT_EQ(rng, expected);
  // The remainder is 0 to 16, so the column lands 8 to either side of 50, from 42 to 58.
  const std::int32_t column = 50 + static_cast<std::int32_t>(u1 % 17) - 8;
  // For a size of 6 the fall is 12 to 18 rows, so the bolt starts between rows 22 and 28 and ends
  // at row 40.
  const std::int32_t fall = 12 + static_cast<std::int32_t>(u2 % 7);
  const SerializedNode& bolt = *added(out).front();
  EXPECT_EQ(bolt.node_type, lightning_type());
  EXPECT_EQ(bolt_cell(out), (Vec3i{column, 40 - fall, 0}));
  EXPECT_EQ(*bolt.stored_attribute(attr_sim_position()),
            AttributeValue(Vec3f{static_cast<float>(column), static_cast<float>(40 - fall), 0.0f}));
  EXPECT_EQ(*bolt.stored_attribute(attr_sim_velocity()), AttributeValue(Vec3f{0.0f, 14.0f, 0.0f}));
  // The time to fall at 14 rows a second, then 4 more: a fall of 14 rows gives 5.0.
  EXPECT_EQ(*bolt.stored_attribute(attr_lifecycle_duration()),
            AttributeValue(static_cast<float>(fall) / 14.0f + 4.0f));
  EXPECT_EQ(*bolt.stored_attribute(attr_contact_damage_targets()), text("snake chicken chick"));
  EXPECT_EQ(*bolt.stored_attribute(attr_contact_category()), text("lightning"));
  // The count catches an attribute added to or lost from the bolt without spelling out the full
  // list.
  EXPECT_EQ(bolt.attributes.size(), 17u);

  // A missing parent draws nothing.
  EXPECT_TRUE(spawn_lightning_commands(w.scene, NodeId{999}, 0, 0, 6, rng).empty());
  EXPECT_EQ(rng, expected);
}

TEST(Lightning, FallsAndColumnsStayInRange) {
  ActorWorld w;
  // Starts at column 10 and is 20 wide, so the last column is 29. Targets of -100 and 500 lie far
  // outside and have to be pulled in to an edge.
  w.scene.node_mut(w.world)->set_bounds({{10, 0, 0}, {20, 60, 1}});
  SimpleRng rng{7};
  for (int i = 0; i < 200; ++i) {
    // Sizes below 1 count as 1, which gives a fall of 2 or 3 rows and a start at row 48 or 47
    // above row 50.
    for (const std::int32_t n : {1, 0, -5}) {
      const Vec3i cell = bolt_cell(spawn_lightning_commands(w.scene, w.world, i % 2 ? -100 : 500, 50, n, rng));
      EXPECT_GE(cell.x, 10);
      EXPECT_LE(cell.x, 29);
      EXPECT_TRUE(cell.y == 47 || cell.y == 48) << cell.y;
    }
  }
  // With width 0 the last column would come out as 10 + 0 - 1 = 9, left of the first; the bolt
  // must still land on column 10.
  for (const std::int32_t width : {0, 1}) {
    w.scene.node_mut(w.world)->set_bounds({{10, 0, 0}, {width, 60, 1}});
    EXPECT_EQ(bolt_cell(spawn_lightning_commands(w.scene, w.world, 40, 50, 6, rng)).x, 10) << width;
  }
}

TEST(Lightning, TwoBoltsDrawFourValuesInTurn) {
  ActorWorld w;
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {400, 100, 1}});
  SimpleRng rng{99};
  SimpleRng replay{99};
  (void)spawn_lightning_commands(w.scene, w.world, 100, 80, 6, rng);
  const SceneCommands second = spawn_lightning_commands(w.scene, w.world, 100, 80, 6, rng);
  // Skips the first bolt's column and fall, so the third value is the second bolt's column.
  replay.next();
  replay.next();
  const auto third = static_cast<std::uint32_t>(replay.next() >> 32);
  // The second bolt's fall; without this draw the generators would differ at the end.
  replay.next();
  EXPECT_EQ(bolt_cell(second).x, 100 + static_cast<std::int32_t>(third % 17) - 8);
  EXPECT_EQ(rng, replay);
}

}  // namespace
