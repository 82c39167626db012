// Whole frames of the shell over its built-in scene ("game/main.json") with
// real game sessions on fixed seeds, compared with the texts under
// frames_golden/ (one row a line, "." an empty cell, "+" the right half of a
// wide glyph).
//
// After a deliberate change to the scene or the renderer, write them again:
//   QARTO_UPDATE_GOLDEN=1 build/tests/qarto_shell_tests --gtest_filter='ShellFrame*'
// and review the difference. With QARTO_FRAME_ANSI=<folder> the frames are
// also written there as terminal text in the three colour modes, to be
// looked at with `cat`.
#include <fmt/core.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/shell/carousel.hpp"
#include "qarto/shell/preview.hpp"
#include "qarto/shell/session_mode.hpp"
#include "qarto/shell/too_small.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/skins/skin.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/polyline.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/render/contrast.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "tests/qarto/shell/built_in_shell.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace qarto::shell::testing {
namespace {

namespace fs = std::filesystem;
using qartore::render::Buffer;
using qartore::render::OutputColorMode;

const fs::path kGolden = fs::path(QARTO_SOURCE_DIR) / "tests" / "qarto" / "shell" / "frames_golden";

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string(value) != "0" ? value : nullptr;
}

// Collects the terminal's bytes.
struct Bytes final : qartore::render::TerminalOutput {
  std::string text;
  std::error_code write(std::string_view bytes) override {
    text += bytes;
    return {};
  }
  std::error_code flush() override { return {}; }
};

void write_ansi(const std::string& name, const Buffer& buffer) {
  const char* folder = env("QARTO_FRAME_ANSI");
  if (folder == nullptr) return;
  const std::pair<OutputColorMode, const char*> modes[] = {
      {OutputColorMode::Truecolor, "truecolor"}, {OutputColorMode::Indexed256, "256"}, {OutputColorMode::Ansi16, "16"}};
  for (const auto& [mode, suffix] : modes) {
    qartore::render::TerminalRenderer writer(mode);
    Bytes bytes;
    ASSERT_TRUE(writer.draw(bytes, buffer).has_value());
    std::ofstream(fs::path(folder) / (name + "." + suffix + ".ans"), std::ios::binary) << bytes.text << "\n";
  }
}

void expect_golden(const std::string& name, const Buffer& buffer) {
  write_ansi(name, buffer);
  qartore::render::expect_golden_frame(kGolden, name, buffer);
}

// The program's resources from the first test on: a thread keeps the
// resources it first used, and the registry shares them, so they must be
// installed before any test of this program draws.
class ProgramResources final : public ::testing::Environment {
 public:
  void SetUp() override {
    // The shells play their music and sounds on SDL's silent device, never
    // on the machine's own, whose sound libraries' thread-local storage
    // the leak checker cannot read.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    game_resources::install();
  }
};
[[maybe_unused]] const auto* const program_resources =
    ::testing::AddGlobalTestEnvironment(new ProgramResources);  // NOLINT: gtest owns it

TEST(ShellFrame, TheAttractPageAfterTwoSeconds) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  shell.run(60);
  ASSERT_EQ(shell.director->page_name(shell.director->top_page()), "shell.attract.full");
  const auto frame = shell.render(120, 40);
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  ASSERT_NE(*frame, nullptr);
  EXPECT_EQ((*frame)->width(), 120);
  EXPECT_EQ((*frame)->height(), 40);
  EXPECT_EQ(shell.director->frame_size, (qartore::core::Size2i{120, 40}));
  expect_golden("attract_full_120x40", **frame);
}

// The played game under its HUD, two seconds after "play", the transition over.
TEST(ShellFrame, ThePlayingPageWithItsHud) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  shell.play_for_two_seconds();
  if (HasFatalFailure()) return;
  const auto frame = shell.render(120, 40);
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  ASSERT_NE(*frame, nullptr);
  const auto hud = shell.director->scene.find_by_name("hud.score");
  ASSERT_TRUE(hud);
  EXPECT_TRUE(shell.director->scene.node(*hud)->attr_string(AttributeId("gui.text"), "").starts_with("SCORE 0000"));
  EXPECT_EQ(shell.director->host_frame, *frame);
  expect_golden("playing_120x40", **frame);
}

// This thread's resources drawing for `mode` (sprites load per mode, skins
// choose their sixteen colours) until the end of the scope.
struct ColourModeForTest {
  std::shared_ptr<qartore::resources::RenderResources> resources = qarto::render::resources();
  OutputColorMode before = resources->color_mode();
  explicit ColourModeForTest(OutputColorMode mode) { resources->set_color_mode(mode); }
  ~ColourModeForTest() { resources->set_color_mode(before); }
  ColourModeForTest(const ColourModeForTest&) = delete;
  ColourModeForTest& operator=(const ColourModeForTest&) = delete;
};

// The played game as a 16-colour terminal gets it, colours included: the
// lawn dark under the player's bright green snake and its bright black shade,
// leaves and wood without the player's green or red, outlines bright black
// rather than lost on the dark ground, and each snake in a pair of its own.
TEST(ShellFrame, ThePlayingPageInSixteenColours) {
  const ColourModeForTest sixteen(OutputColorMode::Ansi16);
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  shell.play_for_two_seconds();
  if (HasFatalFailure()) return;
  const auto frame = shell.render(120, 40);
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  write_ansi("playing_16_120x40", **frame);
  qartore::render::expect_golden_coloured_frame(kGolden, "playing_16_120x40", **frame);
}

// The player's snake moved into the garden's bottom right corner, and the
// host's camera pointed at it as the advance would. The world is not stepped,
// so the snake stays where it is put.
void put_player_in_corner(Director& d) {
  const auto host_node = d.scene.find_by_name("host.play");
  ASSERT_TRUE(host_node);
  host::HostEntry& entry = d.hosts.at(*host_node);
  auto* mode = dynamic_cast<host::SessionMode*>(entry.mode.get());
  ASSERT_NE(mode, nullptr);
  // Only this test moves a snake by hand; the session offers no way to.
  auto& session = const_cast<game::session::GameSession&>(mode->session());
  for (const auto& entrant : session.entrants) {
    if (entrant.source != game::session::ControllerSource::Human || !entrant.node) continue;
    auto* snake = session.scene.node_mut(*entrant.node);
    ASSERT_NE(snake, nullptr);
    // The whole snake moves: its trail and its node, whose box it draws in.
    std::vector<qartore::core::Vec2i> trail = simulation::snake_trail(*snake);
    ASSERT_FALSE(trail.empty());
    const qartore::core::Vec2i by = qartore::core::Vec2i{114, 36} - trail.front();
    ASSERT_EQ(by.x % 2, 0) << "snakes keep to even columns";
    for (auto& cell : trail) cell = cell + by;
    const qartore::core::Vec3i at = snake->local_position();
    ASSERT_TRUE(snake->set_attribute(qartore::scene::attr_local_position(),
                                     qartore::attributes::AttributeValue(qartore::core::Vec3i{at.x + by.x, at.y + by.y, at.z}))
                    .has_value());
    ASSERT_TRUE(snake->set_attribute(simulation::attr_snake_trail(), simulation::vec2i_list(trail)).has_value());
  }
  const auto targets = entry.mode->camera_targets();
  entry.camera_center = qartore::core::point_bounds_center(targets);
  ASSERT_EQ(entry.camera_center, (qartore::core::Vec2f{114.5f, 36.5f}));
}

// Where the world's cell lands in a frame of the given size: the window
// around the camera, clamped to the world, or the whole world centred.
qartore::core::Vec2i on_screen(qartore::core::Vec2i cell, qartore::core::Vec2f camera, int width, int height) {
  const auto axis = [](int at, float centre, int world, int frame) {
    const int window = std::min(world, frame);
    const int left = std::clamp(static_cast<int>(std::lround(centre - static_cast<float>(window) / 2.0f)), 0,
                                world - window);
    return at - left + (frame - window) / 2;
  };
  return {axis(cell.x, camera.x, 120, width), axis(cell.y, camera.y, 40, height)};
}

// The played game at the sizes a terminal may have, its player in a corner
// of the garden: the view follows the player's head wherever the garden is
// larger than the display and centres the garden where it is smaller, and
// the pause page shows the game in the very same place.
TEST(ShellFrame, ThePlayingPageFollowsThePlayerAtEverySize) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  shell.run(3);
  ASSERT_TRUE(d.run_action_with_spec("play", spec::game(), static_cast<float>(shell.clock)).has_value());
  shell.run(60);
  ASSERT_EQ(d.page_name(d.top_page()), "shell.playing");
  put_player_in_corner(d);
  if (HasFatalFailure()) return;
  const auto host_node = *d.scene.find_by_name("host.play");
  const qartore::core::Vec2f camera = *d.hosts.at(host_node).camera_center;
  qartore::renderer::Renderer world_renderer;
  const auto world = d.hosts.at(host_node).mode->render(world_renderer, registry(), shell.lent.times);
  ASSERT_TRUE(world.has_value()) << world.error().message();
  const qartore::core::Vec2i head{114, 36};
  const qartore::render::Cell& head_cell = *(*world)->get(head.x, head.y);
  ASSERT_TRUE(head_cell.glyph.has_text() || head_cell.bg) << "the head draws something";

  const std::pair<int, int> sizes[] = {{80, 24}, {81, 30}, {100, 30}, {120, 40}, {240, 70}};
  std::map<std::pair<int, int>, qartore::renderer::SharedBuffer> playing;
  for (const auto& [w, h] : sizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    const auto frame = shell.render(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    const auto at = on_screen(head, camera, w, h);
    ASSERT_TRUE(at.x >= 0 && at.x < w && at.y >= 0 && at.y < h) << "the head is on screen";
    EXPECT_EQ((*frame)->get(at.x, at.y)->glyph, head_cell.glyph);
    EXPECT_EQ((*frame)->get(at.x, at.y)->bg, head_cell.bg);
    playing[{w, h}] = *frame;
    expect_golden("playing_corner_" + size, **frame);
  }
  // Round the garden, on the largest display, the page shows nothing of its own.
  const auto& large = *playing[{240, 70}];
  EXPECT_FALSE(large.get(10, 40)->glyph.has_text());

  ASSERT_TRUE(d.run_action_with_spec("push:shell.paused", spec::default_spec(), static_cast<float>(shell.clock)));
  shell.run(30);
  ASSERT_EQ(d.page_name(d.top_page()), "shell.paused");
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE("paused at " + std::to_string(w) + "x" + std::to_string(h));
    const auto frame = shell.render(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    const auto at = on_screen(head, camera, w, h);
    EXPECT_EQ((*frame)->get(at.x, at.y)->glyph, head_cell.glyph) << "the game stays where it was";
  }
}

// Below the smallest size the pages are laid out for, the application shows
// what to do instead of a cut page.
TEST(ShellFrame, TooSmallADisplaySaysSo) {
  EXPECT_FALSE(fits_smallest_size(79, 24));
  EXPECT_FALSE(fits_smallest_size(80, 23));
  EXPECT_TRUE(fits_smallest_size(80, 24));
  expect_golden("too_small_79x23", too_small_frame(79, 23));
  // Narrower than the message: its words wrap, still centred.
  expect_golden("too_small_30x10", too_small_frame(30, 10));
  const auto tiny = too_small_frame(1, 1);
  EXPECT_EQ(tiny.width(), 1);
  // In the game's own window the player enlarges the window or zooms out.
  expect_golden("too_small_window_79x23", too_small_frame(79, 23, FrameHost::Window));
}

// The crossing as its card starts it, two seconds in: the chicken player on
// its yard under the HUD, the camera on the row the seed deals it.
TEST(ShellFrame, TheCrossingUnderItsHud) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  shell.run(3);
  const auto played = shell.director->run_action_with_spec("mode:game/crossing_session.json", spec::game(),
                                                           static_cast<float>(shell.clock));
  ASSERT_TRUE(played.has_value()) << played.error().message();
  shell.run(60);
  ASSERT_EQ(shell.director->page_name(shell.director->top_page()), "shell.playing");
  const auto frame = shell.render(120, 40);
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  ASSERT_NE(*frame, nullptr);
  const auto hud = shell.director->scene.find_by_name("hud.score");
  ASSERT_TRUE(hud);
  EXPECT_TRUE(shell.director->scene.node(*hud)->attr_string(AttributeId("gui.text"), "").ends_with("🐔"))
      << "the chicken counts its lives in chickens";
  expect_golden("crossing_120x40", **frame);
}

// What of a menu page must show in full: its text, boards, panels, buttons
// and portraits (the carousel's cards scroll, and are the next test's).
bool must_show(const qartore::scene::Scene& scene, NodeId node) {
  static const std::set<std::string> shown = {"gui.label", "gui.bubble", "gui.panel", "gui.button",
                                              "gui.high_scores", "scene.instance"};
  const auto* found = scene.node(node);
  if (found == nullptr || found->internal() || !shown.contains(std::string(found->node_type().as_str())))
    return false;
  for (auto up = found->parent(); up; up = scene.node(*up)->parent()) {
    if (scene.node(*up)->node_type() == NodeTypeId("gui.scroll_pane") || scene.node(*up)->hidden()) return false;
  }
  return !found->hidden();
}

// Every part of the page lies inside the frame, and its figlet titles are
// centred by the width they render at.
void expect_page_reads(const Director& d, std::int32_t width, std::int32_t height) {
  const auto& scene = d.scene;
  for (const NodeId node : scene.descendants(d.top_page())) {
    if (!must_show(scene, node)) continue;
    const std::string name = d.node_name(node).value_or("?");
    const auto box = scene.global_bounds(node);
    ASSERT_TRUE(box) << name;
    EXPECT_TRUE(box->origin.x >= 0 && box->origin.y >= 0 && box->origin.x + box->size.width <= width &&
                box->origin.y + box->size.height <= height)
        << name << " at " << qartore::core::debug(*box);
    if (scene.node(node)->attr_string(AttributeId("gui.font"), "plain") != "plain" &&
        scene.node(node)->node_type() == NodeTypeId("gui.label")) {
      EXPECT_NEAR(box->origin.x, width - (box->origin.x + box->size.width), 1) << name << " is centred";
    }
  }
}

// Each menu page of the built-in scene, reached as a player reaches it, at
// the size the pages are drawn for (compared with its reference frame) and
// at the smaller sizes a window or terminal may have, where all of it must
// still show.
TEST(ShellFrame, EveryMenuPageAndHowItReadsOnSmallerDisplays) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  const char* const names[] = {"Ada", "Basil", "Cleo", "Dot"};
  const char* const skins[] = {"blocks", "stripes", "flat", "scales"};
  for (std::uint64_t i = 0; i < 4; ++i) {
    shell.lent.high_scores.add_score(
        scores::ParticipantIdentity::with_kind(1, i, names[i], "snake", skins[i], static_cast<std::uint32_t>(i + 1)),
        static_cast<std::uint32_t>(4200 - 900 * i), "adventure", std::nullopt);
  }
  const struct {
    const char* action;
    const char* page;
    const char* golden;  // none for a page whose frame another test keeps
    int frames = 30;     // past the page transition (0.9 s between the attract pages)
  } steps[] = {
      {"replace:shell.attract.scores", "shell.attract.scores", "attract_scores_120x40"},
      {"replace:shell.modes", "shell.modes", "modes_120x40"},
      {"push:shell.select", "shell.select", "select_120x40"},
      {"play", "shell.playing", nullptr},
      // Until 5.6 s, when the focused menu button shows in its blink.
      {"push:shell.paused", "shell.paused", "paused_120x40", 48},
      {"replace:shell.fastforward", "shell.fastforward", "fastforward_120x40"},
      {"replace:shell.winner", "shell.winner", "winner_120x40"},
      {"replace:shell.black", "shell.black", "black_120x40"},
      {"replace:shell.settings", "shell.settings", "settings_120x40"},
      {"replace:shell.compendium", "shell.compendium", "compendium_120x40"},
      {"replace:shell.ladders", "shell.ladders", "ladders_120x40"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.page);
    const auto ran = d.run_action_with_spec(step.action, spec::default_spec(), static_cast<float>(shell.clock));
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    shell.run(step.frames);
    ASSERT_EQ(d.page_name(d.top_page()), step.page);
    for (const auto& [w, h] : {std::pair{120, 40}, std::pair{100, 30}, std::pair{80, 30}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const auto frame = shell.render(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
      ASSERT_TRUE(frame.has_value()) << frame.error().message();
      expect_page_reads(d, w, h);
      if (w == 120 && step.golden != nullptr) expect_golden(step.golden, **frame);
    }
  }
}

// --- contrast ---------------------------------------------------------------------

// The text a page's own nodes write: labels, buttons and boards.
bool writes_text(const qartore::scene::Scene& scene, NodeId node) {
  static const std::set<std::string> texts = {"gui.label", "gui.button", "gui.high_scores"};
  const auto* found = scene.node(node);
  if (found == nullptr || found->internal() || !texts.contains(std::string(found->node_type().as_str()))) return false;
  for (auto up = std::optional<NodeId>(node); up; up = scene.node(*up)->parent()) {
    if (scene.node(*up)->hidden()) return false;
  }
  return true;
}

// Why a cell's glyph does not read, or nothing: it needs 4.5:1 against its
// own background in true colour, and another colour than that background in
// 256 and 16 colours.
std::string contrast_fault(const qartore::render::Cell& cell) {
  using qartore::render::OutputColorMode;
  const qartore::render::Color fg = cell.fg.value_or(qartore::render::Color{192, 192, 192});
  const qartore::render::Color bg = cell.bg.value_or(qartore::render::Color{0, 0, 0});
  const double ratio = qartore::render::contrast_ratio(fg, bg);
  std::string fault;
  if (ratio < qartore::render::readable_contrast) fault = fmt::format("{:.2f}:1", ratio);
  for (const OutputColorMode mode : {OutputColorMode::Indexed256, OutputColorMode::Ansi16}) {
    if (qartore::render::map_output_color(fg, mode, true) == qartore::render::map_output_color(bg, mode, false)) {
      fault += std::string(fault.empty() ? "" : ", ") + "one colour in " + std::string(qartore::render::key(mode));
    }
  }
  return fault.empty() ? fault
                       : fmt::format("{} on {}: {}", qartore::core::debug(fg), qartore::core::debug(bg), fault);
}

// Every glyph a text node draws on the top page, as the frame shows it: at
// least 4.5:1 against its own background in true colour, and still another
// colour than that background in 256 and 16 colours. The node's glyphs are
// those that change when it is hidden (the backdrop shows through the rest).
// Problems as lines.
std::vector<std::string> unreadable_text(BuiltInShell& shell, const Buffer& frame) {
  using qartore::render::OutputColorMode;
  Director& d = *shell.director;
  std::vector<std::string> problems;
  for (const NodeId node : d.scene.descendants(d.top_page())) {
    if (!writes_text(d.scene, node)) continue;
    const auto box = d.scene.global_bounds(node);
    if (!box) continue;
    d.scene.node_mut(node)->set_hidden(true);
    const auto without = shell.render(static_cast<std::uint32_t>(frame.width()), static_cast<std::uint32_t>(frame.height()));
    d.scene.node_mut(node)->set_hidden(false);
    if (!without || !*without) continue;
    const std::string name = d.node_name(node).value_or(std::to_string(node.value));
    for (std::int32_t y = std::max(box->origin.y, 0); y < std::min(box->origin.y + box->size.height, frame.height()); ++y) {
      for (std::int32_t x = std::max(box->origin.x, 0); x < std::min(box->origin.x + box->size.width, frame.width());
           ++x) {
        const qartore::render::Cell& cell = *frame.get(x, y);
        const auto text = cell.glyph.text();
        if (!text || *text == " " || !cell.fg || cell == *(*without)->get(x, y)) continue;
        const std::string fault = contrast_fault(cell);
        if (fault.empty()) continue;
        problems.push_back(fmt::format("{} \"{}\" at ({}, {}): {}", name, *text, x, y, fault));
        x = box->origin.x + box->size.width;  // one line a row
      }
    }
  }
  return problems;
}

TEST(ShellContrast, EveryTextOfTheMenuPagesReads) {
  // The pictures as a true-colour terminal gets them (sprites load per mode).
  const ColourModeForTest truecolour(OutputColorMode::Truecolor);
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  const struct {
    const char* action;
    const char* page;
    int frames = 30;
  } steps[] = {
      {"replace:shell.modes", "shell.modes"},
      {"push:shell.select", "shell.select"},   {"play", "shell.playing"},
      {"push:shell.paused", "shell.paused"},   {"replace:shell.winner", "shell.winner"},
      {"replace:shell.settings", "shell.settings"}, {"replace:shell.compendium", "shell.compendium"},
      {"replace:shell.ladders", "shell.ladders"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.page);
    const auto ran = d.run_action_with_spec(step.action, spec::default_spec(), static_cast<float>(shell.clock));
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    shell.run(step.frames);
    ASSERT_EQ(d.page_name(d.top_page()), step.page);
    const auto frame = shell.render(120, 40);
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    for (const std::string& problem : unreadable_text(shell, **frame)) ADD_FAILURE() << problem;
  }
}

// The high-score board on its sign, a page of rows at a time: every skin in
// each of its eight colour schemes and a skin the game does not know, then a
// row flashing in both its phases. Names are drawn in their snakes' colours,
// the dark ones included.
TEST(ShellContrast, EveryNameOnTheHighScoreBoardReads) {
  const ColourModeForTest truecolour(OutputColorMode::Truecolor);
  BuiltInShell shell;
  shell.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;

  std::vector<scores::HighScoreEntry> everyone;
  std::vector<std::string> skins;
  for (const auto& skin : qarto::skins::skin_names) skins.emplace_back(skin.name);
  skins.emplace_back("player");
  for (const std::string& skin : skins) {
    for (std::uint32_t variant = 0; variant < 8; ++variant) {
      scores::HighScoreEntry entry;
      entry.id = fmt::format("{}-{}", skin, variant);
      entry.name = fmt::format("{} {}", skin, variant);
      entry.score = static_cast<std::uint32_t>(1000 - everyone.size());
      entry.visual.skin = skin;
      entry.visual.variant = variant;
      everyone.push_back(entry);
    }
  }
  const auto check = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const auto frame = shell.render(120, 40);
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    write_ansi("high_scores_" + what, **frame);
    for (const std::string& problem : unreadable_text(shell, **frame)) ADD_FAILURE() << problem;
  };
  constexpr std::size_t rows = 13;
  for (std::size_t first = 0; first < everyone.size(); first += rows) {
    shell.lent.high_scores.entries.assign(everyone.begin() + static_cast<std::ptrdiff_t>(first),
                                          everyone.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(first + rows, everyone.size())));
    check(everyone[first].id);
  }
  // A row just scored flashes on a background of its own, which changes
  // every 180 ms: the eight schemes and the skins of one colour.
  auto& table = shell.lent.high_scores;
  table.entries.assign(everyone.begin(), everyone.begin() + 8);
  for (const std::size_t single : {64, 72, 80}) table.entries.push_back(everyone[single]);
  const std::uint64_t now = shell.lent.times.elapsed_ms;
  for (const auto& entry : table.entries) {
    for (const std::uint64_t ago : {0, 180}) {
      table.highlight = scores::Highlight{entry.id, now - ago};
      check(fmt::format("{}_flashing_{}ms", entry.id, ago));
    }
  }
}

// The high-score sign as a true-colour terminal shows it, colours and all:
// names of dark and light skins, the one-colour skins, a skin the game does
// not know, and the row just scored flashing.
TEST(ShellFrame, TheHighScoreSignInItsColours) {
  const ColourModeForTest truecolour(OutputColorMode::Truecolor);
  BuiltInShell shell;
  shell.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;
  Director& d = *shell.director;
  const struct {
    const char* name;
    const char* skin;
    std::uint32_t variant;
  } rows[] = {{"Viper", "stripes", 1}, {"Mamba", "blocks", 3}, {"Krait", "triangle", 6}, {"Boa", "scales", 4},
              {"Nokia", "classic", 0}, {"Banger", "sausage", 0}, {"You", "player", 0}};
  shell.lent.high_scores.entries.clear();  // the attract game's own scores
  for (const auto& row : rows) {
    scores::HighScoreEntry entry;
    entry.id = row.name;
    entry.name = row.name;
    entry.score = static_cast<std::uint32_t>(900 - 100 * shell.lent.high_scores.entries.size());
    entry.visual.skin = row.skin;
    entry.visual.variant = row.variant;
    shell.lent.high_scores.entries.push_back(entry);
  }
  shell.lent.high_scores.highlight = scores::Highlight{"Mamba", shell.lent.times.elapsed_ms};
  const auto frame = shell.render(120, 40);
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  const auto sign = d.scene.find_by_name("shell.high_scores.sign");
  ASSERT_TRUE(sign.has_value());
  const auto box = d.scene.global_bounds(*sign);
  ASSERT_TRUE(box.has_value());
  auto cropped = Buffer::make(box->size.width, box->size.height);
  ASSERT_TRUE(cropped.has_value());
  cropped->blit(**frame, {-box->origin.x, -box->origin.y});
  write_ansi("high_score_sign", *cropped);
  qartore::render::expect_golden_coloured_frame(kGolden, "high_score_sign", *cropped);
}

// A board drawn again after its rows or the output mode changed shows what a
// shell drawing it for the first time shows.
// The high-score sign of a frame drawn at 120 × 40, cut out of it.
std::optional<Buffer> score_sign(BuiltInShell& shell) {
  const auto frame = shell.render(120, 40);
  EXPECT_TRUE(frame.has_value());
  const auto found = shell.director->scene.find_by_name("shell.high_scores.sign");
  if (!frame || !found) return std::nullopt;
  const auto box = shell.director->scene.global_bounds(*found);
  if (!box) return std::nullopt;
  auto cropped = Buffer::make(box->size.width, box->size.height);
  if (!cropped) return std::nullopt;
  cropped->blit(**frame, {-box->origin.x, -box->origin.y});
  return std::move(*cropped);
}

TEST(ShellFrame, TheScoreSignFollowsItsRowsAndTheOutputMode) {
  const ColourModeForTest truecolour(OutputColorMode::Truecolor);
  const auto fill = [](BuiltInShell& shell, std::string_view last) {
    shell.lent.high_scores.entries.clear();
    for (const std::string_view name : {std::string_view("Viper"), std::string_view("Mamba"), last}) {
      scores::HighScoreEntry entry;
      entry.id = std::string(name);
      entry.name = std::string(name);
      entry.score = static_cast<std::uint32_t>(900 - 100 * shell.lent.high_scores.entries.size());
      shell.lent.high_scores.entries.push_back(entry);
    }
  };
  const auto sign = [](BuiltInShell& shell) { return score_sign(shell); };
  BuiltInShell kept;
  kept.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;
  fill(kept, "Krait");
  const auto before = sign(kept);
  fill(kept, "Cobra");
  const auto renamed = sign(kept);
  truecolour.resources->set_color_mode(OutputColorMode::Ansi16);
  const auto sixteen = sign(kept);

  truecolour.resources->set_color_mode(OutputColorMode::Truecolor);
  BuiltInShell fresh;
  fresh.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;
  fill(fresh, "Cobra");
  const auto fresh_renamed = sign(fresh);
  truecolour.resources->set_color_mode(OutputColorMode::Ansi16);
  BuiltInShell fresh16;
  fresh16.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;
  fill(fresh16, "Cobra");
  const auto fresh_sixteen = sign(fresh16);

  ASSERT_TRUE(before && renamed && sixteen && fresh_renamed && fresh_sixteen);
  EXPECT_FALSE(*before == *renamed);
  EXPECT_TRUE(*renamed == *fresh_renamed);
  EXPECT_FALSE(*renamed == *sixteen);
  EXPECT_TRUE(*sixteen == *fresh_sixteen);
}

// The board keeps what it worked out from the rows while their revision
// stands: after each kind of change to the table the sign drawn again shows
// what it shows once the board has kept nothing.
TEST(ShellFrame, AKeptScoreSignShowsWhatAFreshOneShowsAfterEveryChange) {
  const ColourModeForTest truecolour(OutputColorMode::Truecolor);
  const auto who = [](std::string name) {
    return scores::ParticipantIdentity::with_kind(7, 1, std::move(name), "snake", "player", 0);
  };
  scores::HighScores other;
  other.add_score(who("Cy"), 999, "classic", std::nullopt);
  struct Case {
    const char* name;
    std::function<void(scores::HighScores&)> change;
  };
  const Case cases[] = {
      {"add", [&](scores::HighScores& t) { t.add_score(who("Di"), 250, "classic", std::nullopt); }},
      {"replace", [&](scores::HighScores& t) { t.set_final_score(who("Bo"), 400, std::nullopt); }},
      {"rename", [&](scores::HighScores& t) { t.entry_for_identity(who("Ann").id(), who("Anna")); }},
      {"clear", [](scores::HighScores& t) { t.clear(); }},
      {"load another table", [&](scores::HighScores& t) { t = other; }},
      {"edit a row in place", [](scores::HighScores& t) { t.entries[0].score = 5; }},
  };
  BuiltInShell shell;
  shell.show("replace:shell.attract.scores", "shell.attract.scores");
  if (::testing::Test::HasFatalFailure()) return;
  const auto sign = [&] { return score_sign(shell); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scores::HighScores& table = shell.lent.high_scores;
    table.clear();
    table.add_score(who("Ann"), 300, "classic", std::nullopt);
    table.add_score(who("Bo"), 200, "classic", std::nullopt);
    (void)sign();
    const auto before = sign();
    c.change(table);
    const auto kept = sign();
    shell.director->score_board_inputs = {};
    shell.director->score_board_cache.clear();
    const auto fresh = sign();
    ASSERT_TRUE(before && kept && fresh);
    EXPECT_FALSE(*before == *kept) << "the change shows on the sign";
    EXPECT_TRUE(*kept == *fresh) << fmt::format("{}", fmt::join(qartore::render::frame_rows(*kept), "\n"))
                                 << "\n---\n" << fmt::format("{}", fmt::join(qartore::render::frame_rows(*fresh), "\n"));
  }
}

// The ladders board numbers its squares 1 to 100 back and forth from the
// bottom left, each in its square's first cell: every number shows whole and
// reads, none hidden under a ladder or a snake, on displays the whole board
// fits.
TEST(ShellContrast, EveryNumberOfTheLaddersBoardShows) {
  BuiltInShell shell;
  shell.show("replace:shell.ladders", "shell.ladders");
  if (::testing::Test::HasFatalFailure()) return;
  Director& d = *shell.director;
  for (const auto& [w, h] : {std::pair{120, 40}, std::pair{160, 50}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto frame = shell.render(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    const auto board = d.scene.find_by_name("ladders.board");
    ASSERT_TRUE(board.has_value());
    const auto box = d.scene.global_bounds(*board);
    ASSERT_TRUE(box.has_value());
    constexpr std::int32_t across = 10, square_width = 6, square_height = 3;
    std::vector<std::string> hidden;
    for (std::int32_t rank = 0; rank < across; ++rank) {
      for (std::int32_t file = 0; file < across; ++file) {
        const std::int32_t number = rank * across + (rank % 2 == 0 ? file : across - 1 - file) + 1;
        const std::int32_t x = box->origin.x + file * square_width;
        const std::int32_t y = box->origin.y + (across - 1 - rank) * square_height;
        std::string shown;
        std::string faults;
        for (std::size_t i = 0; i < std::to_string(number).size(); ++i) {
          const auto* cell = (*frame)->get(x + static_cast<std::int32_t>(i), y);
          shown += cell != nullptr ? std::string(cell->glyph.text().value_or("?")) : "?";
          if (cell != nullptr && faults.empty()) faults = contrast_fault(*cell);
        }
        if (shown != std::to_string(number)) hidden.push_back(fmt::format("{} shows as \"{}\"", number, shown));
        else if (!faults.empty()) hidden.push_back(fmt::format("{}: {}", number, faults));
      }
    }
    EXPECT_TRUE(hidden.empty()) << fmt::format("{}", fmt::join(hidden, ", "));
  }
}

// Each game page at 120 x 40, a second into a game among computer snakes
// (the classic game with its own player), on a fixed seed.
TEST(GamePageFrame, EveryGamePageAt120x40) {
  const auto store = qarto::assets::default_asset_store();
  const auto document = qartore::scene::SerializedScene::load(store, *qartore::assets::AssetPath::make("game/main.json"));
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const struct {
    const char* page;
    const char* mode;
  } pages[] = {{"level", "winner_stays_on"}, {"garden", "adventure"}, {"meadow", "adventure"},
               {"lane", "adventure"},        {"farm", "winner_stays_on"}, {"paddock", "chonk"},
               {"nokia", "nokia"},           {"roadtest", "food_demo"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.page);
    game::session::GameSessionAsset asset;
    asset.mode = page.mode;
    asset.document = "game/main.json";
    asset.start_page = page.page;
    asset.starting_lives = 3;
    asset.cast_policy = std::string_view(page.mode) == "nokia" ? game::session::CastPolicy::Authored
                                                              : game::session::CastPolicy::AiOnlyExcludePlayers;
    auto session = game::session::GameSession::from_asset_data(registry(), document->root, asset, 46);
    ASSERT_TRUE(session.has_value()) << session.error().debug();
    host::SessionMode mode(std::move(*session));
    for (int i = 0; i < 30; ++i) {
      const auto advanced = mode.advance(registry(), store, 1.0f / 30.0f);
      ASSERT_TRUE(advanced.has_value()) << advanced.error().message();
    }
    qartore::renderer::Renderer renderer;
    const auto frame = mode.render(renderer, registry(), FrameTimes::at(std::chrono::seconds(1)));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    EXPECT_EQ((*frame)->width(), 120);
    EXPECT_EQ((*frame)->height(), 40);
    expect_golden(std::string("page_") + page.page + "_120x40", **frame);
  }
}

// The mode carousel of the built-in scene: steering right from the first
// card brings every card into the strip, the focused one centred wherever
// the ends of the strip allow, on the sizes the pages are made for.
TEST(ShellCarousel, SteeringRightBringsEveryCardIntoView) {
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{120, 40}, {100, 30}, {80, 30}};
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  const auto strip = d.scene.find_by_name("modes.strip");
  ASSERT_TRUE(strip);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // Entered afresh at each size, focused on its first card.
    ASSERT_TRUE(d.run_action_with_spec("replace:shell.modes", spec::default_spec(), static_cast<float>(shell.clock)));
    const auto cards = d.page_rows(d.top_page());
    ASSERT_GE(cards.size(), 5u);
    d.selected_row = 0;
    shell.run(15);  // past the page transition
    for (std::size_t focused = 0; focused < cards.size(); ++focused) {
      if (focused > 0) {
        auto context = shell.lent.context();
        const auto moved = d.handle_input(context, shell_input::Direction{qartore::core::Direction2::Right});
        ASSERT_TRUE(moved.has_value()) << moved.error().message();
      }
      // The slide itself is the carousel tests' business: land at once.
      d.carousel_snap = true;
      shell.run(1);
      const auto frame = shell.render(size.width, size.height);
      ASSERT_TRUE(frame.has_value()) << frame.error().message();
      const std::string name = d.node_name(cards[focused]).value_or("");
      SCOPED_TRACE(name);
      const auto pane = d.scene.global_bounds(*strip);
      const auto card = d.scene.global_bounds(cards[focused]);
      ASSERT_TRUE(pane && card);
      EXPECT_EQ(pane->size.width, static_cast<std::int32_t>(size.width)) << "the strip spans the display";
      EXPECT_GE(card->origin.x, pane->origin.x);
      EXPECT_LE(card->origin.x + card->size.width, pane->origin.x + pane->size.width);
      const auto target = d.carousel_target_offset();
      ASSERT_TRUE(target);
      const auto geometry = carousel_geometry(d.scene, *strip);
      ASSERT_TRUE(geometry);
      if (*target > 0.0f && *target < static_cast<float>(geometry->max_offset)) {
        const std::int32_t centre = card->origin.x + card->size.width / 2;
        EXPECT_NEAR(centre, pane->origin.x + pane->size.width / 2, 1) << "the focused card is centred";
      }
      // Its caption reads in the frame.
      const auto caption = d.scene.find_by_name(name + ".caption");
      ASSERT_TRUE(caption);
      const auto at = d.scene.global_bounds(*caption);
      ASSERT_TRUE(at && at->origin.y >= 0 && at->origin.y < static_cast<std::int32_t>(size.height));
      const std::string text = d.scene.node(*caption)->attr_string(AttributeId("gui.text"), "");
      EXPECT_NE(qartore::render::frame_rows(**frame)[static_cast<std::size_t>(at->origin.y)].find(text),
                std::string::npos) << text;
    }
  }
}

// On the mode carousel of the built-in scene the focused card's demo game
// runs, and only it: the adventure, winner-stays-on, chonk and 3210 cards
// each move, the cards without a demo run none. The page plays its own
// track over the muted demos.
TEST(ShellCarousel, TheFocusedCardsDemoGameRuns) {
  BuiltInShell shell;
  ASSERT_TRUE(shell.director);
  Director& d = *shell.director;
  ASSERT_TRUE(d.run_action_with_spec("replace:shell.modes", spec::default_spec(), static_cast<float>(shell.clock)));
  shell.run(15);  // past the page transition and the demos' warm-up
  EXPECT_EQ(d.desired_music(), "audio/music/cluckin-interlude.ogg");

  const std::map<std::string, std::string> demo_of = {{"modes.play", "host.demo.adventure"},
                                                      {"modes.wso", "host.wso"},
                                                      {"modes.chonk", "host.chonk"},
                                                      {"modes.nokia", "host.nokia"}};
  // The world ticks of each demo game, or none while it is not built.
  const auto ticks = [&] {
    std::map<std::string, std::optional<std::uint64_t>> seen;
    for (const auto& [card, host] : demo_of) {
      const auto entry = d.hosts.find(*d.scene.find_by_name(host));
      const auto* hosted =
          entry == d.hosts.end() ? nullptr : dynamic_cast<const host::SessionMode*>(entry->second.mode.get());
      seen[host] = hosted ? std::optional(hosted->session().world.ticks()) : std::nullopt;
    }
    return seen;
  };
  // Focuses `card`, lets the selection settle, then names the demos that moved.
  const auto moving_with_focus_on = [&](std::size_t card) {
    d.selected_row = card;
    shell.run(1);
    const auto before = ticks();
    shell.run(10);
    const auto after = ticks();
    std::vector<std::string> moved;
    for (const auto& [host, count] : after) {
      if (count != before.at(host)) moved.push_back(host);
    }
    return moved;
  };

  const auto cards = d.page_rows(d.top_page());
  std::size_t with_demo = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string card = d.node_name(cards[i]).value_or("");
    SCOPED_TRACE(card);
    const auto demo = demo_of.find(card);
    with_demo += demo != demo_of.end();
    EXPECT_EQ(moving_with_focus_on(i),
              demo == demo_of.end() ? std::vector<std::string>{} : std::vector<std::string>{demo->second});
  }
  EXPECT_EQ(with_demo, demo_of.size());
}

// Resting pages for eleven seconds at 60 frames a second: the snake on the
// player's card of the modes page blinks now and then, and the focused
// button of a paused game blinks its marker. Between changes each picture is
// held at the moment it was drawn at, so the frame is not composed again;
// every frame is the one a shell holding nothing draws at that moment.
TEST(ShellFrame, APictureHeldAtItsMomentShowsWhatTheFramesMomentShows) {
  const struct {
    const char* page;
    std::function<void(BuiltInShell&)> arrive;
  } cases[] = {
      {"the modes page on the player's card", [](BuiltInShell& shell) { shell.focus_the_players_card(1); }},
      {"a paused game", [](BuiltInShell& shell) { shell.pause_a_game(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    BuiltInShell shell;
    ASSERT_TRUE(shell.director);
    Director& d = *shell.director;
    c.arrive(shell);
    if (HasFatalFailure()) return;

    int composed = 0;
    int changed = 0;
    std::optional<Buffer> last;
    for (int step = 0; step < 660; ++step) {
      shell.clock += 1.0 / 60.0;
      shell.lent.at(shell.clock);
      auto context = shell.lent.context();
      ASSERT_TRUE(d.advance(context, 1.0f / 60.0f));
      const auto held = shell.render(120, 40);
      ASSERT_TRUE(held.has_value()) << held.error().message();
      composed += d.renderer.counts().surface_cache_misses > 0;
      const Buffer frame = **held;
      changed += last && frame != *last;
      last = frame;

      const StillMoments kept = d.still_moments;
      d.still_moments = StillMoments{};
      const auto fresh = shell.render(120, 40);
      d.still_moments = kept;
      ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
      ASSERT_EQ(frame, **fresh) << "frame " << step << "\n"
                                << fmt::format("{}", fmt::join(qartore::render::frame_rows(frame), "\n"));
    }
    EXPECT_GE(changed, 2) << "it closed and opened again";
    // Held, a change costs a composition or two (and so does a change off
    // the screen); without holding, each of the 110 beats or 660 frames would.
    EXPECT_LE(composed, 3 * changed + 2) << "composed again only around the changes";
  }
}

// A toast over the attract page: the worm half risen (0.2 s), the bubble
// typing (1.5 s), and nothing left once the toast is over.
TEST(ShellFrame, TheToastPreviewOverItsPlay) {
  const qartore::assets::OverlayAssetStore store = qarto::assets::default_asset_store();
  const struct {
    float seconds;
    const char* golden;
  } moments[] = {{0.2f, "toast_rising_120x40"}, {1.5f, "toast_speaking_120x40"}, {10.0f, "toast_over_120x40"}};
  for (const auto& moment : moments) {
    const auto frame = render_toast_preview(registry(), store, 120, 40, moment.seconds,
                                            static_cast<std::uint64_t>(moment.seconds * 10.0f));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    ASSERT_NE(*frame, nullptr);
    expect_golden(moment.golden, **frame);
  }
}

}  // namespace
}  // namespace qarto::shell::testing
