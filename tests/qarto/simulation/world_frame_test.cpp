// A small world document drawn whole by the renderer through the world's
// render hooks, counters the world moves at every step that draw nothing
// again, and a spawner filling it with apples that all show.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2i;
using qartore::render::frame_rows;
using Rows = std::vector<std::string>;

// The world document loaded through the registry that also draws it. Tests may edit the scene
// between frames, and the next frame shows the edits.
struct FrameWorld {
  qartore::scene::TypeRegistry registry = world_test::world_registry();
  qartore::scene::Scene scene;
  NodeId world;

  FrameWorld() {
    qarto::game_resources::install();  // the crowns' catalog
    // The path starts at the source directory, so the test does not depend on where it is run. A
    // file that cannot be opened leaves the text empty, which is not valid JSON and fails the
    // first expectation below.
    std::ifstream in(std::string(QARTO_SOURCE_DIR) + "/tests/qarto/simulation/fixtures/small_world.json");
    std::ostringstream text;
    text << in.rdbuf();
    const auto document = qartore::scene::SerializedScene::from_json_text(text.str());
    EXPECT_TRUE(document) << document.error().message();
    auto loaded = qartore::scene::from_serialized(registry, *document);
    EXPECT_TRUE(loaded) << loaded.error().message();
    scene = std::move(*loaded);
    world = scene.nodes_of_type(world_type()).at(0);
  }
  // Uses a new renderer for each call, so nothing kept from an earlier frame can reach the
  // picture. That makes it the reference for a renderer that is reused.
  qartore::renderer::SharedBuffer frame(std::uint64_t beat) {
    qartore::renderer::RenderContext context = registry.render_context();
    context.beat = beat;
    qartore::renderer::Renderer renderer;
    return renderer.render_scene(scene, registry, scene.root(), 40, 12, [&](NodeId) { return context; });
  }
};

// In the expected rows a "+" fills the second column of a two-column glyph, which keeps a row at
// forty columns.
TEST(WorldFrame, ASmallWorldDrawsWhole) {
  FrameWorld w;
  const auto frame = w.frame(4);
  ASSERT_TRUE(frame);
  // The splash, the wide snake in its coronet, the apple, the narrow snake
  // with a crown on its neck, the chicken and its chick, the chevrons on the
  // floor and a bolt in the corner.
  EXPECT_EQ(frame_rows(*frame), (Rows{
                                    "....................................⚡+..",
                                    "................·...•▄▄ ▀▀▀▄▀▀▄▄........",
                                    "....🍎+........•.....▀▀·    ▀▀▀▀▀........",
                                    "........................................",
                                    "..........    ♛ 👀+......................",
                                    "..........  ............................",
                                    "..........      ........................",
                                    "........................................",
                                    "..🐔+.🭑....................𜴅𜶠𜺣.....𜴅𜶠𜺣...",
                                    "...🭒🭌🭝....................𜷋𜴖𜺨.....𜷋𜴖𜺨...",
                                    "...🦶+...🐤+..............................",
                                    "........................................",
                                }))
      << testing::PrintToString(frame_rows(*frame));
}

// Checks both sides of keeping pictures: attributes that show nothing must leave the kept frame in
// use, and attributes that do show must replace it.
TEST(WorldFrame, CountersOfSnakesChickensAndChicksDrawNothingAgain) {
  FrameWorld w;
  const NodeId snake = w.scene.nodes_of_type(snake_type()).at(0);
  const NodeId chicken = w.scene.nodes_of_type(chicken_type()).at(0);
  const NodeId chick = w.scene.nodes_of_type(chick_type()).at(0);
  qartore::renderer::RenderContext context = w.registry.render_context();
  // The beat stays at 4 throughout, so a redraw can only come from an edit to the scene.
  context.beat = 4;
  // One renderer serves all the draws of this test; with a new one for each draw there would be no
  // kept frame to find.
  qartore::renderer::Renderer renderer;
  const auto draw = [&] {
    renderer.begin_frame();
    auto picture = renderer.render_scene(w.scene, w.registry, w.scene.root(), 40, 12, [&](NodeId) { return context; });
    renderer.end_frame();
    return picture;
  };
  // A failed assertion returns from this lambda only, so the test goes on and reports the later
  // checks too.
  const auto set = [&](NodeId id, const AttributeId& attribute, AttributeValue value) {
    ASSERT_TRUE(w.scene.node_mut(id)->set_attribute(attribute, std::move(value))) << attribute.as_str();
  };
  const auto first = draw();
  ASSERT_TRUE(first);

  // What a step writes without changing a picture: the composed frame is the one kept.
  set(snake, attr_snake_step_accumulator(), AttributeValue(0.25f));
  set(chicken, attr_chicken_lay_countdown(), AttributeValue(3.5f));
  set(chicken, attr_chicken_hop_remaining(), AttributeValue(0.1f));
  set(chicken, attr_sim_velocity(), AttributeValue(qartore::core::Vec3f{1.0f, 0.0f, 0.0f}));
  set(chick, attr_sim_position(), AttributeValue(qartore::core::Vec3f{8.25f, 10.0f, 0.0f}));
  const auto counted = draw();
  // Compares addresses, not contents: an equal picture composed again would fail here.
  EXPECT_EQ(counted.get(), first.get());
  EXPECT_EQ(renderer.counts(), (qartore::renderer::RenderCounts{0, 0, 1, 0, 0}));

  // What they show draws each again, as a fresh renderer draws it.
  const struct {
    const char* name;
    NodeId node;
    const AttributeId& attribute;
    AttributeValue value;
  } shown[] = {
      {"snake skin", snake, attr_snake_skin(), text("classic")},
      {"chicken colour", chicken, attr_chicken_color(), text("green")},
      {"chick stage", chick, attr_chick_stage(), text("corpse")},
      {"chicken state", chicken, attr_actor_state(), text("dying")},
  };
  // The counters changed nothing visible, so the first picture is still the one to differ from.
  auto last = first;
  // The changes pile up and are not undone, so each picture is compared with the one just before
  // it.
  for (const auto& change : shown) {
    set(change.node, change.attribute, change.value);
    const auto picture = draw();
    ASSERT_TRUE(picture) << change.name;
    EXPECT_NE(*picture, *last) << change.name;
    // Drawn from the same scene at the same beat by a new renderer. A part the reused renderer
    // wrongly kept would make the two differ.
    EXPECT_EQ(*picture, *w.frame(4)) << change.name;
    last = picture;
  }
}

// Forty apples of two columns cover 80 of the frame's 480 cells, on top of what the document
// already holds.
TEST(WorldFrame, ASpawnerFillsTheWorldWithApplesThatShow) {
  FrameWorld w;
  const NodeId spawner = w.scene.nodes_of_type(spawner_type()).at(0);
  // The bounds are two columns by one row, the room the glyph takes when drawn.
  qartore::scene::SerializedNode apple(food_type(), {{attr_sim_glyph(), text("🍎")},
                                                     {qartore::scene::attr_bounds(), AttributeValue(box(2, 1))}});
  // The search takes the id of a node in the scene, so one apple is added to stand for those to be
  // placed. It goes under the root, while the placed copies go under the world node.
  const NodeId candidate = qartore::scene::add_serialized_child(w.scene, w.registry, w.scene.root(), apple).value();
  // A fixed seed gives the same cells on each run, so a failure can be repeated.
  SimpleRng rng{20261213};
  std::vector<Vec2i> placed;
  for (int i = 0; i < 40; ++i) {
    const std::optional<Vec2i> cell = random_free_spawn_cell(w.scene, w.registry, spawner, w.world, candidate, rng);
    ASSERT_TRUE(cell) << i;
    // With even columns, two apples in a row either share both their columns or none; neither can
    // cover just half of the other.
    EXPECT_EQ(cell->x % 2, 0);
    // Placing changes the node it is given, so the template is copied and stays without a position
    // for the next round.
    qartore::scene::SerializedNode copy = apple;
    place_spawned_node_at(copy, *cell, true);
    // Added before the next search, so that search runs on a scene that already holds this apple.
    ASSERT_TRUE(qartore::scene::add_serialized_child(w.scene, w.registry, w.world, copy));
    placed.push_back(*cell);
  }
  // Drawn once after all forty are placed, so an apple covered by a later one is caught as well.
  const auto frame = w.frame(4);
  ASSERT_TRUE(frame);
  for (const Vec2i cell : placed) {
    // Cells of the world are used directly as frame coordinates. The left column is read because
    // it holds the glyph itself.
    EXPECT_EQ(frame->get(cell.x, cell.y)->glyph.text(), "🍎") << cell.x << "," << cell.y << "\n"
                                                               << testing::PrintToString(frame_rows(*frame));
  }
}

}  // namespace
