/*
 * Checks how the game picks an output color mode, composes layers and lends its render resources.
 * The color test pins environment variables through scope guards, and the composition test
 * installs a recorder around the second of two identical runs. The resource tests go through
 * `resources()` and `with_sprite_cache`, which share state, so one borrow of the sprite cache must
 * end before the next begins. The last test reads stamped row depths straight from a buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "qarto/render/composition.hpp"
#include "qarto/render/output_color.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "qartore/perf/perf.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace qarto::render {
namespace {

namespace engine = qartore::render;
using M = engine::OutputColorMode;

using qartore::testing_env::ScopedEnv;

TEST(GameColorMode, GameVariableWinsWhenItNamesAMode) {
  // The terminal variables are pinned so that the fallback is Indexed256 on whatever machine runs
  // the test. Otherwise the unrecognised names would give whatever the real terminal suggests.
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv colorterm("COLORTERM", "");
  struct Case {
    const char* game;
    M mode;
  };
  const Case cases[] = {
      {"indexed", M::Indexed256}, {"TrueColour", M::Truecolor}, {"16", M::Ansi16},
      {"auto", M::Indexed256},    // unrecognised: as the terminal says
      {"", M::Indexed256},        {" ansi16", M::Indexed256},
      {"ansi\xFF", M::Indexed256},  // not UTF-8
  };
  for (const auto& c : cases) {
    ScopedEnv game("QARTO_COLOR_MODE", c.game);
    EXPECT_EQ(detect_output_color_mode(), c.mode) << '"' << c.game << '"';
  }
  ScopedEnv game("QARTO_COLOR_MODE", nullptr);
  EXPECT_EQ(detect_output_color_mode(), M::Indexed256);
}

struct ProbeRecorder : qartore::perf::Recorder {
  // Kept in order of arrival and with repeats, so the comparison below also checks the order of
  // the reports and catches a name reported twice.
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  void count(std::string_view name, std::uint64_t amount) override { counts.emplace_back(name, amount); }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
};

// Two layers over a 3 by 1 frame: a letter, then a distort map.
engine::Buffer compose(const engine::Buffer& letters, const engine::Buffer& map) {
  engine::Buffer target = engine::Buffer::make(3, 1).value();
  Composition comp;
  comp.push({{{0, 0}, letters.size()}, {0, 0}, letters, {0}, {}, std::nullopt});
  engine::Material distort;
  distort.kind = engine::MaterialKind::Distort;
  comp.push({{{0, 0}, map.size()}, {0, 0}, map, {0}, distort, std::nullopt});
  comp.resolve(target);
  return target;
}

TEST(GameComposition, ReportsItsCountsOnlyWhileRecording) {
  engine::Buffer letters = engine::Buffer::make(2, 1).value();
  ASSERT_TRUE(letters.write_cell(0, 0, engine::Cell::narrow("a", std::nullopt, std::nullopt, 0)));
  engine::Buffer map = engine::Buffer::make(3, 1).value();

  const engine::Buffer quiet = compose(letters, map);

  ProbeRecorder probe;
  // The recorder is installed as a bare pointer to a local, so it must be taken out again before
  // the test returns.
  qartore::perf::install(&probe);
  const engine::Buffer recorded = compose(letters, map);
  qartore::perf::install(nullptr);

  EXPECT_EQ(quiet, recorded);
  EXPECT_EQ(recorded.get(0, 0)->glyph.text(), "a");
  // The letters cover 2 by 1 cells and the map 3 by 1, which makes 5 cells visited and written.
  // The one distort layer goes with the one backdrop clone.
  const std::vector<std::pair<std::string, std::uint64_t>> expected{
      {"compose.backdrop_clones", 1}, {"compose.cells_visited", 5}, {"compose.cells_written", 5}};
  EXPECT_EQ(probe.counts, expected);
}

}  // namespace
}  // namespace qarto::render

namespace qarto::render {
namespace {

TEST(GameRenderResources, SpriteCacheModeAndItsBorrow) {
  with_sprite_cache(engine::OutputColorMode::Ansi16);
  EXPECT_EQ(resources()->with_sprites([](engine::SpriteCache& sprites) { return sprites.mode(); }),
            engine::OutputColorMode::Ansi16);
  // A second mode is asked for on the same thread, so a cache that simply stayed as the first call
  // left it would fail here.
  with_sprite_cache(engine::OutputColorMode::Truecolor);
  EXPECT_EQ(resources()->with_sprites([](engine::SpriteCache& sprites) { return sprites.mode(); }),
            engine::OutputColorMode::Truecolor);
}

TEST(GameRenderResourcesDeathTest, ANestedSpriteCacheBorrowStops) {
  // The threadsafe style runs the dying statement in a freshly started process, so threads already
  // running in this one do not disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(resources()->with_sprites(
                   [](engine::SpriteCache&) { with_sprite_cache(engine::OutputColorMode::Ansi16); }),
               "already borrowed");
}

TEST(GameRenderResources, SpriteNodesDrawWithTheThreadsResources) {
  qartore::scene::Scene scene;
  const auto id = *scene.add_typed_node(scene.root(), qartore::sprite_node::sprite_node_type(), {},
                                        {{0, 0, 0}, {1, 1, 1}}, qartore::sprite_node::sprite_node_attributes());
  ASSERT_TRUE(scene.node_mut(id)->set_attribute(qartore::sprite_node::attr_sprite_path(),
                                                qartore::attributes::AttributeValue::string(
                                                    "sprites/accessories/king-crown/4/right/0.ans")));
  // The context brings no resources; the game's hook lends the thread's.
  const auto request = render_sprite_node(*scene.node(id), qartore::renderer::RenderContext{});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->buffer->width(), 8);
  EXPECT_EQ(request->buffer->height(), 4);
  // The engine's own function gets the same node and an equally empty context and yields no
  // request, so the 8 by 4 picture above did depend on the game's resources.
  EXPECT_FALSE(qartore::sprite_node::render_sprite_node(*scene.node(id), qartore::renderer::RenderContext{}));
}

TEST(GameRenderResources, MoverRowsSortBetweenGroundRows) {
  engine::Buffer buffer = engine::Buffer::make(2, 3).value();
  stamp_mover_row_depths(buffer, 5);
  for (std::int32_t y = 0; y < 3; ++y) {
    // Base row 5 gives 2 * 5 + 1 = 11 for the top row, then 13 and 15. The step of 2 leaves one
    // free depth between neighbouring rows.
    for (std::int32_t x = 0; x < 2; ++x) EXPECT_EQ(buffer.get(x, y)->depth, 11 + 2 * y) << x << "," << y;
  }
}

}  // namespace
}  // namespace qarto::render
