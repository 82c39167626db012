// The Director's input routing over fixture shell scenes with fake games:
// the menu keys, Back and pause, click-to-steer, the runner's actions, the
// settings widgets' dispatch, the menu sync and the carousel's keys,
// easing and pointer.
#include <gtest/gtest.h>

#include "qarto/scene/page.hpp"
#include "qarto/shell/input.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/persist/fixtures.hpp"
#include "tests/qarto/shell/input_rig.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::core::Direction2;
using qartore::input::PointerButton;
using qartore::input::PointerKind;
namespace si = shell_input;


SerializedNode button(std::string name, std::string action, std::vector<SerializedNode::AttributePair> attrs = {}) {
  attrs.emplace_back(attr("gui.action"), text(std::move(action)));
  attrs.emplace_back(attr("node.bounds"), AttributeValue(box(10, 1)));
  return node("gui.button", std::move(name), std::move(attrs));
}

// Attract pages, a menu, settings with two sliders, a game page with a
// human host, the pause page and the scores page.
SerializedNode menu_scene() {
  return root({
      page("shell.attract.full", {{attr("page.activate"), text(" push:shell.menu ")}}),
      page("shell.attract.scores"),
      page("shell.menu", {{attr("page.rows"), text("menu.settings menu.name menu.play menu.quit")}},
           {button("menu.settings", "  push:shell.settings \t"), button("menu.name", " settings.player_name"),
            button("menu.play", "mode:game/wso.json"), button("menu.quit", "quit")}),
      page("shell.settings", {{attr("page.rows"), text("settings.master settings.fps")}},
           {node("gui.button", "settings.master",
                 {{attr("gui.action"), text("settings.master_volume")}},
                 {node("gui.slider", "settings.master.slider",
                       {{attr("gui.action"), text("settings.master_volume")},
                        {attr("gui.step"), AttributeValue(0.05f)},
                        {attr("gui.value"), AttributeValue(1.0f)},
                        {attr("node.bounds"), AttributeValue(box(10, 1))}})}),
            node("gui.button", "settings.fps", {{attr("gui.action"), text("settings.target_fps")}},
                 {node("gui.slider", "settings.fps.slider",
                       {{attr("gui.action"), text("settings.target_fps")},
                        {attr("gui.min"), AttributeValue(10.0f)},
                        {attr("gui.max"), AttributeValue(60.0f)},
                        {attr("gui.step"), AttributeValue(5.0f)},
                        {attr("gui.value"), AttributeValue(60.0f)},
                        {attr("node.bounds"), AttributeValue(box(10, 1))}})})}),
      page("shell.playing", {{attr("page.hosts"), text("host.play")}}),
      page("shell.paused", {{attr("page.rows"), text("paused.resume paused.quit")}},
           {button("paused.resume", "pop"), button("paused.quit", "abandon")}),
      page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
      transition_node(),
  });
}

struct MenuRig : InputRig {
  MenuRig(std::string_view start = pages::attract_full) {
    log->sessions["game/play.json"] = fake_session("snake");
    log->sessions["game/wso.json"] = fake_session("winner_stays_on");
    EXPECT_TRUE(build(menu_scene(), start).has_value());
  }
  std::uint64_t row() const { return director->selected_row; }
};


TEST(ShellRouting, UpAndDownWrapAndSideKeysFallBackToBackAndActivate) {
  MenuRig rig;
  rig.push("shell.menu");
  const struct {
    const char* name;
    ShellInput input;
    std::uint64_t row;
  } moves[] = {
      {"up from the first wraps to the last", si::Direction{Direction2::Up}, 3},
      {"down from the last wraps to the first", si::Direction{Direction2::Down}, 0},
      {"down", si::Direction{Direction2::Down}, 1},
      {"up", si::Direction{Direction2::Up}, 0},
      {"text does nothing", si::Text{"x"}, 0},
      {"backspace does nothing", si::Backspace{}, 0},
  };
  for (const auto& m : moves) {
    EXPECT_FALSE(rig.input(m.input)) << m.name;
    EXPECT_EQ(rig.row(), m.row) << m.name;
  }
  // Right on a row without a widget activates it; Left goes back.
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Right}));
  EXPECT_EQ(rig.top(), "shell.settings");
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Up}));  // to the fps row, away from master
  rig.d().navigate(page_change::Pop{}, spec::none(), 0.0f);
  EXPECT_EQ(rig.top(), "shell.menu");
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Left}));
  EXPECT_EQ(rig.top(), "shell.attract.full");
}

TEST(ShellRouting, BackAtTheRootQuitsOnlyOnTheAttractPages) {
  for (const auto& [start, quits] : {std::pair{"shell.attract.full", true}, std::pair{"shell.attract.scores", true},
                                     std::pair{"shell.playing", false}, std::pair{"shell.menu", false}}) {
    MenuRig rig(start);
    // The game page pauses instead: its pause page is on top then.
    EXPECT_EQ(rig.input(si::Back{}), quits) << start;
  }
  MenuRig right;
  EXPECT_FALSE(right.input(si::Direction{Direction2::Left}));  // no game to steer: nothing
  EXPECT_EQ(right.top(), "shell.attract.full");
  EXPECT_FALSE(right.input(si::Direction{Direction2::Right}));  // no game to steer: the page's action
  EXPECT_EQ(right.top(), "shell.menu");

  MenuRig rig;
  EXPECT_FALSE(rig.input(si::Activate{}));  // the page's own action
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.attract.full", "shell.menu"}));
  EXPECT_FALSE(rig.input(si::Back{}));  // a menu's Back runs "pop"
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.attract.full"});
}

TEST(ShellRouting, PauseRecordsItAndOpensThePausePageWithoutATransition) {
  MenuRig rig("shell.playing");
  rig.frame(0.1);
  rig.d().transition_active = false;
  EXPECT_FALSE(rig.input(si::Back{}));
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.playing", "shell.paused"}));
  EXPECT_FALSE(rig.d().transition_active);
  EXPECT_EQ(rig.lent.profile.counters.pauses, 1u);
  EXPECT_TRUE(rig.lent.profile_dirty);

  // Back from a page opened over the pause menu returns without a transition.
  rig.d().navigate(page_change::Push{rig.id("shell.settings")}, spec::default_spec(), 0.0f);
  EXPECT_TRUE(rig.d().transition_active);
  EXPECT_FALSE(rig.input(si::Back{}));
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.playing", "shell.paused"}));
  EXPECT_FALSE(rig.d().transition_active);

  // RESUME pops without a transition too.
  EXPECT_FALSE(rig.input(si::Activate{}));
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.playing"});
  EXPECT_FALSE(rig.d().transition_active);
}

TEST(ShellRouting, DirectionsSteerTheHumanGame) {
  MenuRig rig("shell.playing");
  rig.frame(0.1);
  const auto game = rig.log->latest("game/play.json");
  ASSERT_NE(game, nullptr);
  rig.d().frame_size = qartore::core::Size2i{80, 25};
  const struct {
    const char* name;
    ShellInput input;
    std::optional<Direction2> steered;
  } cases[] = {
      {"a key", si::Direction{Direction2::Up}, Direction2::Up},
      {"right of the centre", pointer_at(40, 12), Direction2::Right},
      {"left of the centre", pointer_at(39, 12), Direction2::Left},
      {"near the top", pointer_at(40, 1), Direction2::Up},
      {"the right button never steers", pointer_at(79, 12, PointerKind::Down, PointerButton::Right), std::nullopt},
      {"a release does not steer", pointer_at(79, 12, PointerKind::Up), std::nullopt},
      {"a move does not steer", pointer_at(79, 12, PointerKind::Move), std::nullopt},
  };
  for (const auto& c : cases) {
    game->directions.clear();
    EXPECT_FALSE(rig.input(c.input)) << c.name;
    EXPECT_EQ(game->directions, c.steered ? std::vector{*c.steered} : std::vector<Direction2>{}) << c.name;
  }

  // While the old arena is wiped away the game already stands on the new
  // one, which takes the key at its first step.
  game->directions.clear();
  rig.d().host_wipe = HostWipe{std::make_shared<const qartore::render::Buffer>(*qartore::render::Buffer::make(1, 1)),
                               rig.id("host.play"), 0.1f, 0, 7};
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Left}));
  EXPECT_EQ(game->directions, std::vector{Direction2::Left});
  game->directions.clear();
  rig.d().host_wipe.reset();

  // Without a known frame size a click goes nowhere.
  rig.d().frame_size.reset();
  EXPECT_FALSE(rig.input(pointer_at(79, 12)));
  EXPECT_TRUE(game->directions.empty());
}

// Keys pressed after a game was chosen and before the next advance builds
// it are its first turns, in the order pressed (only the last of each axis
// counts, as in the game); a page change in between drops them.
TEST(ShellRouting, KeysPressedBeforeTheChosenGameIsBuiltReachIt) {
  MenuRig rig;
  rig.push("shell.menu");
  rig.d().selected_row = 2;
  EXPECT_FALSE(rig.input(si::Activate{}));
  ASSERT_EQ(rig.top(), "shell.playing");
  ASSERT_FALSE(rig.d().hosts.contains(rig.id("host.play")));
  for (const Direction2 key : {Direction2::Up, Direction2::Left, Direction2::Down}) {
    EXPECT_FALSE(rig.input(si::Direction{key}));
  }
  EXPECT_EQ(rig.top(), "shell.playing");
  rig.frame(0.1);
  const auto game = rig.log->latest("game/wso.json");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->directions, (std::vector{Direction2::Left, Direction2::Down}));
  EXPECT_FALSE(rig.d().directions_waiting.has_value());

  // Chosen again, a key, then the pause page and back: the key is gone.
  rig.d().navigate(page_change::Replace{rig.id("shell.menu")}, spec::none(), 0.2f);
  rig.d().selected_row = 2;
  EXPECT_FALSE(rig.input(si::Activate{}));
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Up}));
  rig.push("shell.paused");
  rig.d().navigate(page_change::Pop{}, spec::none(), 0.3f);
  rig.frame(0.4);
  const auto again = rig.log->latest("game/wso.json");
  ASSERT_NE(again, game);
  EXPECT_TRUE(again->directions.empty());
}

TEST(ShellActions, RowsRunTheirActions) {
  // Blanks around a push are trimmed.
  MenuRig rig;
  rig.push("shell.menu");
  EXPECT_FALSE(rig.input(si::Activate{}));
  EXPECT_EQ(rig.top(), "shell.settings");

  // " settings.player_name" is not the name entry, and no action of the runner.
  MenuRig name;
  name.push("shell.menu");
  name.d().selected_row = 1;
  EXPECT_FALSE(name.input(si::Activate{}));
  EXPECT_EQ(name.stack_names(), (std::vector<std::string>{"shell.attract.full", "shell.menu"}));

  // "quit" quits.
  MenuRig quit;
  quit.push("shell.menu");
  quit.d().selected_row = 3;
  EXPECT_TRUE(quit.input(si::Activate{}));

  // A disabled row does nothing.
  MenuRig off;
  off.push("shell.menu");
  ASSERT_TRUE(off.d().scene.node_mut(off.id("menu.settings"))->set_attribute(qartore::gui::attr_gui_enabled(),
                                                                              AttributeValue(false)));
  EXPECT_FALSE(off.input(si::Activate{}));
  EXPECT_EQ(off.top(), "shell.menu");
}

TEST(ShellActions, AbandonFromThePauseMenuGoesToTheScores) {
  MenuRig rig;
  rig.push("shell.menu");
  rig.push("shell.playing");
  rig.push("shell.paused");
  rig.d().selected_row = 1;
  EXPECT_FALSE(rig.input(si::Activate{}));
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.attract.full", "shell.attract.scores"}));
  EXPECT_TRUE(rig.d().transition_active);
}

// A click on a row chooses it: press and release with the left button on
// the same row select it and run its action, as its key would.
TEST(ShellRouting, AClickOnAPauseRowChoosesIt) {
  const auto paused_rig = [] {
    auto rig = std::make_unique<MenuRig>();
    rig->push("shell.menu");
    rig->push("shell.playing");
    rig->push("shell.paused");
    rig->d().frame_size = qartore::core::Size2i{80, 25};
    // RESUME on the first line, QUIT on the third.
    EXPECT_TRUE(rig->d().scene.node_mut(rig->id("paused.quit"))
                    ->set_attribute(attr("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 2, 0}, {10, 1, 1}})));
    return rig;
  };
  const std::vector<std::string> playing{"shell.attract.full", "shell.menu", "shell.playing", "shell.paused"};
  const std::vector<std::string> scores{"shell.attract.full", "shell.attract.scores"};
  const struct {
    const char* name;
    std::vector<ShellInput> inputs;
    std::uint64_t selected;
    std::vector<std::string> stack;
  } cases[] = {
      {"a click on QUIT", {pointer_at(3, 2), pointer_at(4, 2, PointerKind::Up)}, 1, scores},
      {"pressed on QUIT, released on RESUME", {pointer_at(3, 2), pointer_at(3, 0, PointerKind::Up)}, 0, playing},
      {"the right button", {pointer_at(3, 2, PointerKind::Down, PointerButton::Right),
                            pointer_at(3, 2, PointerKind::Up, PointerButton::Right)}, 0, playing},
  };
  for (const auto& c : cases) {
    const auto rig = paused_rig();
    for (const ShellInput& input : c.inputs) EXPECT_FALSE(rig->input(input)) << c.name;
    EXPECT_EQ(rig->stack_names(), c.stack) << c.name;
    if (c.stack == playing) {
      EXPECT_EQ(rig->row(), c.selected) << c.name;
    }
  }
}

TEST(ShellActions, ModeWithoutThePlayingPageRewritesTheSessionOnly) {
  Rig rig;
  rig.log->sessions["game/play.json"] = fake_session("snake");
  ASSERT_TRUE(rig.build(root({page("shell.attract.full", {{attr("page.rows"), text("go")}},
                                   {button("go", "mode:game/wso_session.json")}),
                              page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
                              transition_node()}))
                  .has_value());
  auto context = rig.lent.context();
  ASSERT_TRUE(rig.d().handle_input(context, si::Activate{}).has_value());
  EXPECT_EQ(rig.named("host.play").attr_string(attr("host.session"), ""), "game/wso_session.json");
  EXPECT_EQ(rig.stack_names(), std::vector<std::string>{"shell.attract.full"});
}

TEST(ShellActions, KnownActions) {
  const struct {
    const char* action;
    bool known;
  } cases[] = {
      {"pop", true},         {" quit ", true},           {"play", true},           {"abandon", true},
      {"ladders:reset", true}, {"push:shell.modes", true}, {"replace:x", true},      {"mode:", true},
      {"achievement:x", true}, {"unlock:", true},          {"settings.palette", false}, {"teletext.page:801", false},
      {"popx", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Director::action_is_known(c.action), c.known) << c.action;
}

using ShellDispatch = qarto::testing::ProcessRoots;

TEST_F(ShellDispatch, ASliderRowChangesTheVolumeAndTheAudioHearsIt) {
  MenuRig rig;
  rig.push("shell.settings");
  EXPECT_FALSE(rig.input(si::Direction{Direction2::Left}));
  EXPECT_EQ(rig.top(), "shell.settings");  // the slider took the key: not Back
  EXPECT_FLOAT_EQ(rig.lent.settings.audio.master_volume, 0.95f);
  EXPECT_FLOAT_EQ(rig.lent.audio->settings().master_volume, 0.95f);
  EXPECT_FLOAT_EQ(settings::Settings::load().audio.master_volume, 0.95f);
  EXPECT_FALSE(rig.d().colour_changed);
  EXPECT_FLOAT_EQ(rig.named("settings.master.slider").attr_float(qartore::gui::attr_gui_value(), 0.0f), 0.95f);
}

TEST_F(ShellDispatch, AVideoChangeRaisesColourChangedOnceAndClearsTheCaches) {
  // Settings opened over a running game.
  MenuRig rig("shell.playing");
  rig.frame(0.1);
  rig.push("shell.settings");
  rig.d().selected_row = 1;
  // One cached picture in the shell's renderer and in the game's.
  const auto request = qartore::renderer::LayerRequest::make(*qartore::render::Buffer::make(1, 1));
  ASSERT_TRUE(rig.d().renderer.store_render(qartore::renderer::RenderKey{}, request));
  ASSERT_EQ(rig.d().hosts.count(rig.id("host.play")), 1u);
  HostEntry& host = rig.d().hosts.at(rig.id("host.play"));
  ASSERT_TRUE(host.renderer.store_render(qartore::renderer::RenderKey{}, request));

  EXPECT_FALSE(rig.input(si::Direction{Direction2::Left}));
  EXPECT_EQ(rig.lent.settings.video.target_fps, 55u);
  EXPECT_TRUE(rig.d().colour_changed);
  EXPECT_EQ(rig.d().renderer.cache_sizes().render, 0u);
  EXPECT_EQ(host.renderer.cache_sizes().render, 0u);
  EXPECT_TRUE(rig.frame(1.0).colour_changed);
  EXPECT_FALSE(rig.frame(1.1).colour_changed);
}

}  // namespace
}  // namespace qarto::shell::testing
