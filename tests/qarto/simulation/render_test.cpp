/*
 * Checks the pictures of snakes, plain bodies, chicks, chickens, splashes and lightning by calling
 * their render functions on nodes and comparing glyphs, colours, depths and materials with
 * expected rows. A test builds a small world, sets attributes on a node and draws it at a chosen
 * beat; the beat is the clock behind blinking and flashing, so the beat numbers matter. Two tests
 * also compare what a node declares about its dependence on the beat with what its pictures do
 * over a run of beats. Snake pictures are kept between draws, outside the fixtures, so a test that
 * needs one drawn from nothing calls forget_kept_snake_pictures() first.
 */
#include "qarto/simulation/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene_renderer/surface_version.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2i;
using qartore::render::frame_rows;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using Rows = std::vector<std::string>;

// The letters colour_rows prints for the colours expected below. Y is the zap flash, s the ground
// behind the bones, W the spotlight's flash, and A and B are the pair of a chicken without a
// colour of its own.
const std::map<char, Color> snake_legend{
    {'R', {255, 0, 0}}, {'r', {128, 0, 0}}, {'k', {0, 0, 0}},      {'Y', {255, 255, 100}},
    {'W', {255, 255, 255}}, {'s', {14, 14, 16}}, {'o', {128, 128, 0}}, {'A', {230, 230, 230}}, {'B', {140, 140, 140}},
};

// A narrow snake in an 8 × 3 node at the world's origin: head at (4, 1)
// facing right, then left along row 1 and down to (0, 2).
struct Snake : Visuals {
  // A trail cell is two columns wide, so neighbours along a row differ by 2 in x and neighbours
  // down a column by 1 in y. With the node at the origin, trail positions are also positions in
  // the picture.
  NodeId s = add_at(snake_type(), {0, 0, 0}, box(8, 3));
  Snake() { set(s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{4, 1}, {2, 1}, {0, 1}, {0, 2}})); }
  // The default beat 0 is a blink for this unnamed snake, which is why pictures drawn without a
  // beat show -- at the head. Tests that need open eyes pass a later beat such as 5.
  std::optional<LayerRequest> draw(std::uint64_t n = 0) { return render_snake(node(s), beat(n)); }
};

// --- snakes --------------------------------------------------------------------

TEST(RenderSnake, EmptyBoundsDrawNothing) {
  // An extent of zero in any of the three directions, or a negative one, gives no layer at all
  // rather than an empty buffer.
  for (const Box3i bounds : {box(0, 3), box(8, 0), box(8, 3, 0), box(-2, 3)}) {
    Snake snake;
    snake.scene.node_mut(snake.s)->set_bounds(bounds);
    EXPECT_FALSE(snake.draw()) << testing::PrintToString(bounds.size.width);
  }
}

// A cell takes two columns and is not cut in half, so a node 5 wide gets a buffer of 6; the height
// of 3 stays as it is.
TEST(RenderSnake, AnOddWidthIsRoundedUpToWholeCells) {
  Snake snake;
  snake.scene.node_mut(snake.s)->set_bounds(box(5, 3));
  const auto layer = snake.draw();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->buffer->size(), (qartore::core::Size2i{6, 3}));
}

TEST(RenderSnake, SkinFamiliesDrawCellByCell) {
  struct Case {
    const char* skin;
    Rows text;
    Rows background;
  };
  // Each case pairs the glyph rows with the background rows of the same picture. The three cells
  // along row 1 give six R columns when opaque, and the cell at (0, 2) gives two more in row 2; a
  // dot there means that the floor shows through.
  const Case cases[] = {
      // Opaque skins fill both columns of every cell.
      {"blocks", {"........", "▄   --..", "  ......"}, {"........", "RRRRRR..", "RR......"}},
      {"flat", {"........", "█▀▀▀--..", "▀ ......"}, {"........", "RRRRRR..", "RR......"}},
      // Skinny: only the head is opaque; body spaces let the floor through.
      {"skinny", {"........", "▄▄▄▄--..", "█......."}, {"........", "....RR..", "........"}},
      // Noodle lines have no background at all.
      {"noodle", {"........", "╭───--..", "│......."}, {"........", "........", "........"}},
  };
  for (const Case& c : cases) {
    Snake snake;
    snake.set(snake.s, attr_snake_skin(), text(c.skin));
    const auto layer = snake.draw();
    ASSERT_TRUE(layer) << c.skin;
    EXPECT_EQ(frame_rows(*layer->buffer), c.text) << c.skin;
    EXPECT_EQ(colour_rows(*layer->buffer, true, snake_legend), c.background) << c.skin << ": " << colours_seen(*layer->buffer);
  }
}

TEST(RenderSnake, EverySnakeLayerLiesFlatWithRowDepths) {
  Snake snake;
  const auto layer = snake.draw();
  ASSERT_TRUE(layer);
  // Row r lies at depth 2 × r + 1, so three rows give 1, 3 and 5.
  EXPECT_EQ(row_depths(*layer->buffer), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(layer->offset, (Vec2i{0, 0}));
  EXPECT_EQ(layer->material.depth_mode, qartore::render::DepthMode::GreaterOrEqual);
  EXPECT_TRUE(layer->material.write_depth);
  EXPECT_TRUE(layer->depth_by_row);

  // The vertical offset counts towards the depth: row r placed at y = 2 gets 2 × (2 + r) + 1,
  // which is 5, 7 and 9. The horizontal offset of -1 has no part in it.
  const LayerRequest placed = flat_layer_at(qartore::render::Buffer::make(2, 3).value(), -1, 2);
  EXPECT_EQ(row_depths(*placed.buffer), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(placed.offset, (Vec2i{-1, 2}));
  EXPECT_EQ(placed.material.kind, qartore::render::MaterialKind::Normal);
  EXPECT_EQ(placed.material.displace, std::nullopt);
  EXPECT_TRUE(placed.depth_by_row);
}

// Even beats show the bones and odd beats the flash, so beats 4 and 5 cover both halves.
TEST(RenderSnake, AZappedNarrowSnakeBlinksBetweenBonesAndAFlash) {
  Snake snake;
  snake.set(snake.s, qartore::animator::attr_actor_animation(), text("zap"));
  const auto bones = snake.draw(4);
  ASSERT_TRUE(bones);
  EXPECT_EQ(frame_rows(*bones->buffer), (Rows{"........", "🦴+🦴+💀+..", "🦴+......"}));
  EXPECT_EQ(colour_rows(*bones->buffer, false, snake_legend), (Rows{"........", "........", "........"}));
  EXPECT_EQ(colour_rows(*bones->buffer, true, snake_legend), (Rows{"........", "ssssss..", "ss......"}));

  const auto flash = snake.draw(5);
  ASSERT_TRUE(flash);
  // In the flash foreground and background are the same yellow, so the snake becomes one solid
  // shape whatever blocks its skin would draw.
  EXPECT_EQ(frame_rows(*flash->buffer)[2], "  ......");
  EXPECT_EQ(colour_rows(*flash->buffer, false, snake_legend), (Rows{"........", "YYYYYY..", "YY......"}));
  EXPECT_EQ(colour_rows(*flash->buffer, true, snake_legend), (Rows{"........", "YYYYYY..", "YY......"}));
}

// Row 1 holds the head and two body cells, so six W columns mean that the flash covers the head as
// well as the body.
TEST(RenderSnake, ASpotlitSnakeFlashesWhiteOnEvenBeats) {
  Snake snake;
  snake.set(snake.s, attr_actor_spotlight(), AttributeValue(true));
  const auto even = snake.draw(2);
  const auto odd = snake.draw(3);
  ASSERT_TRUE(even && odd);
  EXPECT_EQ(colour_rows(*even->buffer, false, snake_legend)[1], "WWWWWW..");
  EXPECT_NE(colour_rows(*odd->buffer, false, snake_legend)[1], "WWWWWW..");
}

// No skin is set here: the line shape comes from the state and the animation. The rows are the
// ones the noodle skin gives in the table above, again without any background.
TEST(RenderSnake, ASquashDyingSnakeIsANoodle) {
  Snake snake;
  snake.set(snake.s, attr_actor_state(), text("dying"));
  snake.set(snake.s, qartore::animator::attr_actor_animation(), text("squash"));
  const auto layer = snake.draw();
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_rows(*layer->buffer), (Rows{"........", "╭───--..", "│......."}));
  EXPECT_EQ(colour_rows(*layer->buffer, true, snake_legend), (Rows{"........", "........", "........"}));
}

TEST(RenderSnake, EyesAreAWideGlyphAndAnUnwindingSnakeHasNone) {
  Snake snake;
  // On beat 5 the eyes are open: one wide glyph over the head's two columns.
  const auto open = snake.draw(5);
  ASSERT_TRUE(open);
  EXPECT_EQ(frame_rows(*open->buffer)[1], "▄   👀+..");
  // Drawn at beat 5 again, where the same snake has just shown open eyes, so their absence comes
  // from the unwinding and not from a blink.
  snake.set(snake.s, attr_actor_state(), text("dying"));
  snake.set(snake.s, qartore::animator::attr_actor_animation(), text("die"));
  const auto unwinding = snake.draw(5);
  ASSERT_TRUE(unwinding);
  EXPECT_EQ(frame_rows(*unwinding->buffer)[1].find("👀"), std::string::npos);
}

// A beat that changes nothing in the picture shares the one drawn before; a
// blink, a step or a change of skin draws it again, as it would be drawn
// with nothing kept.
TEST(RenderSnake, APictureIsSharedUntilWhatItIsDrawnFromChanges) {
  // Pictures kept from earlier tests would otherwise decide whether the first draw here is a new
  // one.
  forget_kept_snake_pictures();
  Snake snake;
  const auto first = snake.draw(5);
  const auto later = snake.draw(9);
  ASSERT_TRUE(first && later);
  // Compares the pointers and not the cells: beats 5 and 9 both have open eyes, so the second draw
  // must hand out the very same buffer.
  EXPECT_EQ(first->buffer, later->buffer);
  // Forgets before it draws, so its result cannot come from a kept picture. The draws it is
  // compared with are made earlier, while an older picture is still kept, and a stale one would
  // therefore show.
  const auto fresh = [&](std::uint64_t beat) {
    forget_kept_snake_pictures();
    return snake.draw(beat);
  };
  // The name's seed is 0, so beats 0 and 1 (and 53, 54) shut the eyes.
  const auto shut = snake.draw(53);
  ASSERT_TRUE(shut);
  EXPECT_NE(shut->buffer, first->buffer);
  EXPECT_EQ(*shut->buffer, *fresh(53)->buffer);
  // The body now runs straight along row 1 with its head at column 6. The length is still four
  // cells, so the change has to be noticed from the positions.
  snake.set(snake.s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{6, 1}, {4, 1}, {2, 1}, {0, 1}}));
  const auto stepped = snake.draw(9);
  ASSERT_TRUE(stepped);
  EXPECT_EQ(*stepped->buffer, *fresh(9)->buffer);
  EXPECT_NE(*stepped->buffer, *first->buffer);
  snake.set(snake.s, attr_snake_skin(), text("noodle"));
  const auto noodle = snake.draw(9);
  ASSERT_TRUE(noodle);
  EXPECT_EQ(*noodle->buffer, *fresh(9)->buffer);
  EXPECT_NE(*noodle->buffer, *stepped->buffer);
}

// The picture outlook sleeps until the beat the reading names: no beat
// before it may draw the snake otherwise, and a snake that only blinks must
// change at that beat (its phase read apart from the picture's own).
TEST(RenderSnake, TheBeatReadingForeseesEveryChangeOfThePicture) {
  const AttributeId animation = qartore::animator::attr_actor_animation();
  const auto number = [](std::int32_t n) { return AttributeValue(n); };
  const struct {
    const char* name;
    std::vector<std::pair<AttributeId, AttributeValue>> attributes;
    bool every_beat;
  } cases[] = {
      {"plain", {}, false},
      {"named, variant 3", {{qartore::scene::attr_node_name(), text("ana")}, {attr_snake_variant(), number(3)}}, false},
      {"variant 13 keeps its low bits", {{attr_snake_variant(), number(13)}}, false},
      {"squash dying keeps its variant",
       {{attr_actor_state(), text("dying")},
        {animation, text("squash")},
        {attr_snake_variant(), number(13)},
        {qartore::scene::attr_node_name(), text("b")}},
       false},
      {"noodle, inverted", {{attr_snake_skin(), text("noodle")}, {attr_snake_scheme(), text("inverted")}}, false},
      {"spotlit", {{attr_actor_spotlight(), AttributeValue(true)}}, true},
      {"zapped", {{animation, text("zap")}}, true},
  };
  for (const auto& c : cases) {
    Snake snake;
    for (const auto& [id, value] : c.attributes) snake.set(snake.s, id, value);
    // The reading is taken once and holds for all the beats below, because it depends on the
    // node's attributes and these do not change during the loop.
    const SnakeBeatReading reading = snake_beat_reading(snake.node(snake.s));
    EXPECT_EQ(reading.every_beat, c.every_beat) << c.name;
    // Two whole cycles, and one more for the beats those look ahead to.
    constexpr std::uint64_t beats = 2 * qarto::skins::blink_cycle;
    std::vector<std::pair<Rows, Rows>> drawn;
    for (std::uint64_t b = 0; b < beats + qarto::skins::blink_cycle; ++b) {
      const auto layer = snake.draw(b);
      ASSERT_TRUE(layer) << c.name;
      drawn.emplace_back(frame_rows(*layer->buffer), colour_rows(*layer->buffer, false, snake_legend));
    }
    for (std::uint64_t b = 0; b < beats; ++b) {
      // The plain snake has its eyes shut at beats 0, 1, 53 and 54. From beat 2 the next change is
      // therefore 53, and from 53 it is 55, with beat 54 looking like 53.
      const std::uint64_t next = snake_next_look_change(reading, b);
      ASSERT_GT(next, b) << c.name;
      // Keeps drawn[next] in range below; the extra cycle drawn above leaves room for a change
      // that lies past the last beat checked.
      ASSERT_LT(next, drawn.size()) << c.name;
      for (std::uint64_t between = b + 1; between < next; ++between)
        EXPECT_EQ(drawn[between], drawn[b]) << c.name << ": beat " << between << " after " << b;
      // A reading of every beat only promises that the picture may change, so two neighbouring
      // beats may look alike. For the others the named beat must bring a real change, or the
      // renderer would wake for nothing.
      if (!c.every_beat) EXPECT_NE(drawn[next], drawn[b]) << c.name << ": beat " << next << " after " << b;
    }
  }
}

// Columns are halved to lattice columns before the origin is taken off: 7 gives 3, the origin's 3
// gives 1, and the difference of 2 starts the cell at picture column 4. Subtracting first would
// give the same here, but the two differ when only the origin is odd. Rows are subtracted
// directly, 2 - 1 = 1.
TEST(RenderSnake, TrailCellsArePlacedByLatticeColumnFromTheOrigin) {
  Visuals v;
  // Column 7 is lattice column 3; the origin's column 3 is lattice column 1.
  const NodeId s = v.add_at(snake_type(), {3, 1, 0}, box(8, 2));
  v.set(s, attr_snake_skin(), text("classic"));
  v.set(s, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{7, 2}}));
  const auto layer = render_snake(v.node(s), {});
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_rows(*layer->buffer), (Rows{"........", "....██.."}));
}

// A width-4 snake, six cells long, facing right in a 16 × 6 node.
struct WideSnake : Visuals {
  NodeId s = add_at(snake_type(), {0, 0, 0}, box(16, 6));
  WideSnake() {
    set(s, attr_snake_width(), AttributeValue(4));
    set(s, attr_snake_max_width(), AttributeValue(8));
    std::vector<Vec2i> trail;
    // The head comes first, at column 12, and the tail ends at column 2, all on row 3.
    for (int i = 0; i < 6; ++i) trail.push_back({12 - 2 * i, 3});
    set(s, attr_snake_trail(), vec2i_list(trail));
  }
  Rows picture(std::uint64_t n) {
    const auto layer = render_snake(node(s), beat(n));
    EXPECT_TRUE(layer);
    return layer ? frame_rows(*layer->buffer) : Rows{};
  }
};

// Beat 2 is the first with open eyes after the blink at 0 and 1. The body fills rows 1 to 4
// although the trail lies on row 3 alone, since the width spreads it to both sides.
TEST(RenderSnake, AWideSnakeIsASmoothBody) {
  WideSnake snake;
  EXPECT_EQ(snake.picture(2), (Rows{
                                  "................",
                                  "........▄▄    ▄.",
                                  "....▄▄      ▀  ▀",
                                  "....▀▀     ▀▀ ▀▀",
                                  "........▀▀    ▀.",
                                  "................",
                              }));
  const auto layer = render_snake(snake.node(snake.s), beat(2));
  EXPECT_EQ(row_depths(*layer->buffer), (std::vector<int>{1, 3, 5, 7, 9, 11}));
}

TEST(RenderSnake, AWideSnakeBlinksTwoBeatsInFiftyThreeByItsName) {
  WideSnake snake;
  // Unnamed, variant 0: seed 0, so beats 0 and 1 (and 53, 54) have closed eyes.
  const Rows open = snake.picture(2);
  EXPECT_NE(snake.picture(0), open);
  EXPECT_NE(snake.picture(1), open);
  EXPECT_EQ(snake.picture(53), snake.picture(0));
  EXPECT_EQ(snake.picture(4), open);
  // A name moves the blink: "a" is 97, and 97 + 9 is 0 modulo 53.
  snake.set(snake.s, qartore::scene::attr_node_name(), text("a"));
  // With the name the seed is 97, and 97 modulo 53 is 44, so beat 0 is no longer a blink. Beats 9
  // and 10 bring the sum to 0 and 1, and beat 11 to 2, where the eyes are open again.
  EXPECT_EQ(snake.picture(0), open);
  EXPECT_NE(snake.picture(9), open);
  EXPECT_NE(snake.picture(10), open);
  EXPECT_EQ(snake.picture(11), open);
}

// Beat 4 is even, the kind of beat at which a spotlit narrow snake turns white, so equal buffers
// mean that the spotlight is really ignored.
TEST(RenderSnake, AWideSnakeIgnoresTheSpotlight) {
  WideSnake snake;
  const auto before = render_snake(snake.node(snake.s), beat(4));
  snake.set(snake.s, attr_actor_spotlight(), AttributeValue(true));
  const auto after = render_snake(snake.node(snake.s), beat(4));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*before->buffer, *after->buffer);
}

TEST(RenderSnake, AWideSnakeWithoutATrailDrawsNothing) {
  WideSnake snake;
  snake.set(snake.s, attr_snake_trail(), vec2i_list({}));
  // The length is set to 0 along with the empty trail, so neither attribute describes a body to
  // draw.
  snake.set(snake.s, attr_snake_length(), AttributeValue(0));
  EXPECT_FALSE(render_snake(snake.node(snake.s), {}));
}

// --- bodies and chicks -----------------------------------------------------------

TEST(RenderBody, TilesWholeGlyphsAlongEveryRow) {
  // The apple is two columns wide, so a row of 5 holds two of them and the last column stays empty
  // instead of getting half a glyph.
  Visuals v;
  const NodeId food = v.add_at(food_type(), {}, box(5, 2));
  v.set(food, attr_sim_glyph(), text("🍎"));
  v.set(food, attr_sim_fg(), AttributeValue(Color{200, 0, 0}));
  const auto layer = render_body(v.node(food), {});
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_rows(*layer->buffer), (Rows{"🍎+🍎+.", "🍎+🍎+."}));
  EXPECT_EQ(row_depths(*layer->buffer), (std::vector<int>{1, 3}));
  EXPECT_EQ(layer->material.depth_mode, qartore::render::DepthMode::GreaterOrEqual);
  EXPECT_TRUE(layer->depth_by_row);
}

TEST(RenderBody, ColoursAndDepthModeComeFromTheNode) {
  // Colours of another kind read as white and no background.
  const auto odd = render_body(node_with(body_type(), box(2, 1), {{attr_sim_fg(), text("red")}, {attr_sim_bg(), text("blue")}}), {});
  ASSERT_TRUE(odd);
  // This node is given no glyph, and it is drawn with # in both columns.
  EXPECT_EQ(frame_rows(*odd->buffer), (Rows{"##"}));
  EXPECT_EQ(odd->buffer->get(0, 0)->fg, (Color{255, 255, 255}));
  EXPECT_EQ(odd->buffer->get(0, 0)->bg, std::nullopt);

  Visuals v;
  const NodeId body = v.add_at(body_type(), {}, box(2, 1));
  // The background is stored as an optional colour, since a body may have none, while the
  // foreground above is a plain colour.
  v.set(body, attr_sim_bg(), AttributeValue(std::optional<Color>(Color{1, 2, 3})));
  v.set(body, attr_sim_depth_mode(), AttributeValue(qartore::render::DepthMode::Always));
  const auto layer = render_body(v.node(body), {});
  ASSERT_TRUE(layer);
  // Reads the second column, so the background is known to reach past the first glyph.
  EXPECT_EQ(layer->buffer->get(1, 0)->bg, (Color{1, 2, 3}));
  EXPECT_EQ(layer->material.depth_mode, qartore::render::DepthMode::Always);
}

TEST(RenderChick, EachStageHasItsPicture) {
  struct Case {
    const char* stage;
    const char* direction;
    const char* animation;
    std::uint64_t beat;
    Rows rows;
  };
  // An unknown stage is drawn as an egg. A zapped chick shows bones on even beats and itself on
  // odd ones, while a corpse keeps its picture even at an even beat.
  const Case cases[] = {
      {"egg", "right", "", 0, {"🥚+🥚+", "🥚+🥚+"}},
      {"hatching", "right", "", 0, {"🐣+🐣+", "🐣+🐣+"}},
      {"chick", "left", "", 0, {"🐤+🐤+", "🐤+🐤+"}},
      {"chick", "up", "", 0, {"🐥+🐥+", "🐥+🐥+"}},
      {"anything", "up", "", 0, {"🥚+🥚+", "🥚+🥚+"}},
      {"chick", "left", "zap", 2, {"🦴+🦴+", "🦴+🦴+"}},
      {"chick", "left", "zap", 3, {"🐤+🐤+", "🐤+🐤+"}},
      {"corpse", "left", "zap", 2, {"____", "____"}},
  };
  for (const Case& c : cases) {
    Visuals v;
    const NodeId chick = v.add_at(chick_type(), {}, box(4, 2));
    v.set(chick, attr_chick_stage(), text(c.stage));
    v.set(chick, qartore::scene::attr_node_direction(), text(c.direction));
    v.set(chick, qartore::animator::attr_actor_animation(), text(c.animation));
    const auto layer = render_chick(v.node(chick), beat(c.beat));
    ASSERT_TRUE(layer) << c.stage;
    EXPECT_EQ(frame_rows(*layer->buffer), c.rows) << c.stage << " " << c.direction << " " << c.beat;
    EXPECT_EQ(row_depths(*layer->buffer), (std::vector<int>{1, 3}));
  }
  Visuals v;
  const NodeId corpse = v.add_at(chick_type(), {}, box(1, 1));
  v.set(corpse, attr_chick_stage(), text("corpse"));
  EXPECT_EQ(render_chick(v.node(corpse), {})->buffer->get(0, 0)->fg, olive);
}

// --- what the pictures read ----------------------------------------------------

// The renderer asks again for a picture whose node says it reads the beat
// at every beat, and keeps any other: one that said it did not must come
// out the same at every beat, and one that flashes must say it reads it.
TEST(RenderActors, APictureReadsTheBeatExactlyWhenItsNodeSaysSo) {
  // reads_beat is what the node declares and flashes is what its picture does. A node may declare
  // the beat and still look the same, as a zapped corpse does; the reverse would leave a flashing
  // picture frozen, because the renderer would keep the first one.
  struct Case {
    qartore::attributes::NodeTypeId type;
    const char* state;
    const char* animation;
    bool reads_beat;
    bool flashes;
  };
  const Case cases[] = {
      {body_type(), "", "", false, false},
      {food_type(), "", "", false, false},
      {chick_type(), "chick", "", false, false},
      {chick_type(), "egg", "die", false, false},
      {chick_type(), "chick", "zap", true, true},
      {chick_type(), "corpse", "zap", true, false},
      {chicken_type(), "alive", "", false, false},
      {chicken_type(), "dying", "die", false, false},
      {chicken_type(), "dying", "zap", true, true},
      {chicken_type(), "alive", "zap", true, false},
      {snake_type(), "alive", "zap", true, true},
  };
  for (const Case& c : cases) {
    Visuals v;
    const NodeId id = v.add_at(c.type, {}, box(6, 3));
    if (c.type == chick_type()) v.set(id, attr_chick_stage(), text(c.state));
    if (c.type == chicken_type() || c.type == snake_type()) v.set(id, attr_actor_state(), text(c.state));
    if (c.type == snake_type()) v.set(id, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{2, 1}, {0, 1}}));
    // An empty name leaves the attribute unset, so these cases test a node that was never animated
    // rather than one with an empty animation.
    if (*c.animation != '\0') v.set(id, qartore::animator::attr_actor_animation(), text(c.animation));
    const auto* registration = v.registry.node_type(c.type);
    ASSERT_NE(registration, nullptr);
    const std::string label = std::string(c.type.as_str()) + " " + c.state + " " + c.animation;
    EXPECT_EQ(qartore::renderer::node_sensitivity(registration, v.node(id)).beat, c.reads_beat) << label;
    // Draws through the registered hook, the one the renderer calls, so the declaration and the
    // picture belong to the same registration.
    const auto first = registration->render(v.node(id), beat(0));
    ASSERT_TRUE(first) << label;
    bool changed = false;
    for (std::uint64_t b = 1; b < 4; ++b) {
      const auto later = registration->render(v.node(id), beat(b));
      ASSERT_TRUE(later) << label;
      // Beats 1 to 3 are compared with beat 0, enough to meet both halves of an even and odd
      // flash. A flash may change only the colours, so equal glyphs alone do not settle it.
      changed = changed || frame_rows(*later->buffer) != frame_rows(*first->buffer) ||
                colour_rows(*later->buffer, false, snake_legend) != colour_rows(*first->buffer, false, snake_legend);
    }
    EXPECT_EQ(changed, c.flashes) << label;
  }
}

// --- chickens --------------------------------------------------------------------

TEST(RenderChicken, AliveItIsAtLeastFourByThreeAndDeadFiveByThree) {
  // The node is smaller than either picture, so the sizes below are the minimums and not the
  // node's own 2 × 1.
  Visuals v;
  const NodeId chicken = v.add_at(chicken_type(), {}, box(2, 1));
  const auto alive = render_chicken(v.node(chicken), {});
  ASSERT_TRUE(alive);
  EXPECT_EQ(frame_rows(*alive->buffer), (Rows{"🐔+.🭑", ".🭒🭌🭝", ".🦶+."}));
  EXPECT_EQ(colour_rows(*alive->buffer, false, snake_legend), (Rows{"...A", ".BAB", "...."}));
  // The chicken stands upright: its rows add nothing and the whole layer has one depth. That depth
  // is 5, the number a flat layer gives to row 2, the last of the three.
  EXPECT_EQ(alive->depth.value, 5);
  EXPECT_EQ(row_depths(*alive->buffer), (std::vector<int>{0, 0, 0}));

  v.set(chicken, attr_actor_state(), text("dead"));
  const auto dead = render_chicken(v.node(chicken), {});
  ASSERT_TRUE(dead);
  EXPECT_EQ(frame_rows(*dead->buffer), (Rows{".....", ".....", "🐔+___"}));
}

TEST(RenderChicken, AZappedChickenBlinksItsSkeleton) {
  Visuals v;
  const NodeId chicken = v.add_at(chicken_type(), {}, box(6, 3));
  v.set(chicken, attr_actor_state(), text("dying"));
  v.set(chicken, qartore::animator::attr_actor_animation(), text("zap"));
  EXPECT_EQ(frame_rows(*render_chicken(v.node(chicken), beat(0))->buffer),
            (Rows{"💀+....", "..🦴+..", "..🦶+.."}));
  EXPECT_EQ(frame_rows(*render_chicken(v.node(chicken), beat(1))->buffer),
            (Rows{"🐔+.🭑..", ".🭒🭌🭝..", "..🦶+.."}));
  // The same dying state with another animation gives the fallen body at beat 0, where the zap
  // showed bones. It lies on the bottom row, and the row is as wide as the node, 6, instead of the
  // minimum of 5.
  v.set(chicken, qartore::animator::attr_actor_animation(), text("die"));
  EXPECT_EQ(frame_rows(*render_chicken(v.node(chicken), beat(0))->buffer),
            (Rows{"......", "......", "🐔+___."}));
}

TEST(RenderChicken, ColourPairsByExactName) {
  using Pair = std::pair<Color, Color>;
  EXPECT_EQ(chicken_colour_pair("red"), (Pair{{235, 80, 60}, {150, 50, 40}}));
  EXPECT_EQ(chicken_colour_pair("greyblue"), (Pair{{140, 160, 200}, {85, 100, 130}}));
  EXPECT_EQ(chicken_colour_pair("brown"), (Pair{{184, 112, 48}, {104, 58, 28}}));
  // Names are matched with their case, so "Red" is not "red"; it falls back to the pale pair, as
  // do "white" and the empty name.
  for (const char* other : {"Red", "white", ""}) {
    EXPECT_EQ(chicken_colour_pair(other), (Pair{{230, 230, 230}, {140, 140, 140}})) << other;
  }
}

// In sixteen colours the hens keep pairs of their own among the standard
// colours (as they are, so no reduction merges them), none with black, which
// the dark ground swallows, and none in the player's bright green.
TEST(RenderChicken, SixteenColourPairsStayApart) {
  using qartore::render::OutputColorMode;
  const char* names[] = {"red", "orange", "yellow", "black", "brown", "green", "greyblue", "white"};
  std::vector<std::pair<Color, Color>> seen;
  for (const char* name : names) {
    const auto pair = chicken_colour_pair(name, OutputColorMode::Ansi16);
    for (const Color c : {pair.first, pair.second}) {
      // A colour that is its own nearest of the sixteen passes through the reduction unchanged, so
      // pairs that differ here still differ on the terminal.
      EXPECT_EQ(qartore::render::nearest_ansi16(c), c) << name;
      EXPECT_NE(c, (Color{0, 0, 0})) << name;
      EXPECT_NE(c, (Color{0, 255, 0})) << name;
    }
    // Whole pairs are compared: two hens may share one colour as long as the other one, or the
    // order, tells them apart.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pair), 0) << name;
    seen.push_back(pair);
    EXPECT_EQ(chicken_colour_pair(name, OutputColorMode::Indexed256), chicken_colour_pair(name)) << name;
  }
}

// --- splashes and lightning ------------------------------------------------------

struct Splash : Visuals {
  NodeId s = add_at(splash_type(), {}, box(1, 1));
  Splash() {
    set(s, attr_effect_radius(), AttributeValue(0));
    set(s, attr_effect_glyphs(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("*"), text("o")}));
  }
};

// The drops sit at the stage 0 offsets from the centre (6, 4), which are (-2, 0), (0, -1), (2, 0)
// and (0, 1). The two glyphs alternate along that list, so * falls left and right and o above and
// below.
TEST(RenderSplash, DropsMoveOutAndBlinkAway) {
  Splash splash;
  const auto young = render_splash(splash.node(splash.s), {});
  ASSERT_TRUE(young);
  // Radius 0 is drawn as 1: 14 × 6, centre (6, 4).
  EXPECT_EQ(frame_rows(*young->buffer), (Rows{
                                            "..............",
                                            "..............",
                                            "..............",
                                            "......o.......",
                                            "....*...*.....",
                                            "......o.......",
                                        }));
  // One depth for the whole splash, 2 × 4 + 1 = 9, the depth of its centre row; the rows add
  // nothing of their own.
  EXPECT_EQ(young->depth.value, 9);
  EXPECT_EQ(row_depths(*young->buffer), (std::vector<int>{0, 0, 0, 0, 0, 0}));

  // At age 1 two of the four drops are gone. The others are in the centre's column, at rows 0 and
  // 3, which are 4 and 1 above the centre.
  splash.set(splash.s, attr_lifecycle_age(), AttributeValue(1.0f));
  EXPECT_EQ(frame_rows(*render_splash(splash.node(splash.s), {})->buffer), (Rows{
                                                                              "......*.......",
                                                                              "..............",
                                                                              "..............",
                                                                              "......o.......",
                                                                              "..............",
                                                                              "..............",
                                                                          }));
}

TEST(RenderSplash, OffsetsByStageAndRadius) {
  EXPECT_EQ(splash_offsets(0, 1), (std::vector<Vec2i>{{-2, 0}, {0, -1}, {2, 0}, {0, 1}}));
  EXPECT_EQ(splash_offsets(4, 2), (std::vector<Vec2i>{{-8, -2}, {-4, -4}, {4, -4}, {8, -2}}));
  EXPECT_EQ(splash_offsets(8, 1), (std::vector<Vec2i>{{-6, -1}, {-2, -3}, {2, -3}, {6, -1}}));
  // From stage 8 to stage 9 the drops go from four to two. Any later stage, up to 65535 in the
  // next check, must keep to the last picture and not run past the end.
  EXPECT_EQ(splash_offsets(9, 1), (std::vector<Vec2i>{{-4, -2}, {4, -2}}));
  EXPECT_EQ(splash_offsets(65535, 1), (std::vector<Vec2i>{{-4, -2}, {4, -2}}));
}

TEST(RenderSplash, OneGlyphWithoutColoursUsesTheSplashColour) {
  Splash splash;
  splash.set(splash.s, attr_effect_glyphs(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("~")}));
  splash.set(splash.s, attr_effect_color(), AttributeValue(Color{10, 20, 30}));
  // An age below zero is drawn like the start of the splash, with all four drops.
  splash.set(splash.s, attr_lifecycle_age(), AttributeValue(-3.0f));
  const auto layer = render_splash(splash.node(splash.s), {});
  ASSERT_TRUE(layer);
  int drops = 0;
  for (const auto& cell : layer->buffer->cells()) {
    // Cells without text are skipped, since only the drops carry the splash colour.
    if (!cell.glyph.has_text()) continue;
    ++drops;
    EXPECT_EQ(cell.glyph.text(), "~");
    EXPECT_EQ(cell.fg, (Color{10, 20, 30}));
  }
  EXPECT_EQ(drops, 4);
}

// The bolt is a single wide glyph in a one-row buffer and is not tiled over the 7 × 4 node, unlike
// a body's glyph.
TEST(RenderLightning, OneBoltWhateverTheSize) {
  Visuals v;
  const NodeId bolt = v.add_at(lightning_type(), {}, box(7, 4));
  const auto layer = render_lightning(v.node(bolt), {});
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_rows(*layer->buffer), (Rows{"⚡+"}));
  EXPECT_EQ(layer->buffer->get(0, 0)->fg, olive);
  EXPECT_EQ(row_depths(*layer->buffer), (std::vector<int>{1}));
  // The size does not shape the bolt, but a zero extent in the third direction still means that
  // nothing is drawn.
  v.scene.node_mut(bolt)->set_bounds(box(7, 4, 0));
  EXPECT_FALSE(render_lightning(v.node(bolt), {}));
}

}  // namespace
