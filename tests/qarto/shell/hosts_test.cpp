// Hosted games through the advance: building, choosing which run, stepping
// with the reactions to their reports, warming in the background, the
// per-frame phases and auto-advance.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "qarto/core/time.hpp"
#include "qartore/assets/file_store.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

namespace event = game::session::event;

// The scene nearly every test here runs on. Four pages name games to run, "shell.modes" picks one
// of three through its carousel, and "shell.sources" declares the hosts those names point at. The
// third card is disabled and "host.demo.c" has neither a prewarm flag nor a warm-up, which several
// tests use as their contrast to the first two.
SerializedNode play_scene() {
  // A carousel card is a button with a viewport inside it. The carousel finds the game to run
  // through that viewport, so the card and its host are tied here and not by the order of
  // "page.hosts".
  auto modes_row = [](const char* name, const char* host, bool enabled) {
    return node("gui.button", name, {{AttributeId("gui.enabled"), AttributeValue(enabled)}},
                {viewport(std::string(name) + ".view", host, 9)});
  };
  return root({
      page("shell.attract.full", {{AttributeId("page.hosts"), text("host.attract")}}),
      page("shell.attract.scores",
           {{AttributeId("page.hosts"), text("host.demo.a")},
            {AttributeId("page.auto_advance"), AttributeValue(14.0f)},
            {AttributeId("page.auto_advance_to"), name_value("shell.attract.full")}}),
      page("shell.modes",
           {{AttributeId("page.hosts"), text("host.demo.a host.demo.b host.demo.c")},
            {AttributeId("page.rows"), text("modes.a modes.b modes.c")},
            {AttributeId("page.carousel"), name_value("modes.strip")},
            {AttributeId("page.music"), text(" audio/music/modes.ogg ")},
            {AttributeId("page.auto_advance"), AttributeValue(30.0f)},
            {AttributeId("page.auto_advance_to"), name_value("pop")}},
           {node("scene.node", "modes.strip"), modes_row("modes.a", "host.demo.a", true),
            modes_row("modes.b", "host.demo.b", true), modes_row("modes.c", "host.demo.c", false)}),
      page("shell.playing", {{AttributeId("page.hosts"), text("host.play")}}, {viewport("play.view", "host.play", 30)}),
      page("shell.fastforward", {{AttributeId("page.hosts"), text("host.play")}},
           {node("effect.tv_distort", "fastforward.tv.static")}),
      page("shell.winner", {},
           {node("gui.label", "winner.score"), node("snake.node", "winner.snake"),
            node("gui.bubble", "mugshot.frame", {{AttributeId("node.bounds"), AttributeValue(box(24, 12))}}),
            node("gui.panel", "mugshot.plaque"), node("gui.label", "mugshot.caption"),
            node("gui.label", "mugshot.rivet.left"), node("gui.label", "mugshot.rivet.right")}),
      page("shell.duo", {{AttributeId("page.hosts"), text("host.play host.second")}}),
      page("shell.paused"),
      page("shell.sources", {},
           {game_host("host.attract", "game/attract.json", {.loop = true}),
            game_host("host.demo.a", "game/a.json", {.loop = true, .muted = true, .prewarm = true, .warm = 5.0f}),
            game_host("host.demo.b", "game/b.json", {.loop = true, .muted = true, .prewarm = true, .warm = 5.0f}),
            game_host("host.demo.c", "game/c.json", {.loop = true, .muted = true}),
            game_host("host.play", "game/play.json", {.human = true}),
            game_host("host.second", "game/second.json", {.human = true})}),
      transition_node(),
  });
}

// A rig on `start` with the fake sessions the scene names.
Rig play_rig(std::string_view start = pages::attract_full) {
  // Every session path the scene names needs an entry before a host is built from it; a path
  // without one makes the build fail with "no such fake session".
  Rig rig;
  for (const char* path : {"game/attract.json", "game/a.json", "game/b.json", "game/c.json", "game/play.json",
                           "game/second.json"}) {
    rig.log->sessions[path] = {};
  }
  const auto built = rig.build(play_scene(), start);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a Rig.
  // The error is read for the message just when the build failed.
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message());
  // No background warm-up unless a test wants it.
  rig.d().prewarm_queue.clear();
  return rig;
}

// Makes a game that reports one inner list of events per step, in order: with {{}, {RoundWon}} the
// first step reports nothing and the second the won round.
std::shared_ptr<FakeGame> scripted(std::vector<std::vector<GameSessionEvent>> script) {
  auto game = std::make_shared<FakeGame>();
  game->script.assign(script.begin(), script.end());
  return game;
}

// ---- building ----------------------------------------------------------------------------

TEST(ShellHosts, LockedCharacterPlaysAsGrassyAndSettingsKeepTheChoice) {
  // A character is playable when the profile holds "snake." plus its name; "grassy" needs no such
  // entry and stands in for a character that is locked or unknown. The substitution happens in
  // what the game is built with, so the player's setting survives until the character is unlocked.
  struct Case {
    const char* name;
    std::string character;
    std::vector<std::string> unlocks;
    std::string played;
  };
  const std::vector<Case> cases{
      {"locked mamba", "mamba", {}, "grassy"},
      {"unlocked mamba", "mamba", {"snake.mamba"}, "mamba"},
      {"grassy needs no unlock", "grassy", {}, "grassy"},
      {"unknown character", "nobody", {}, "grassy"},
  };
  for (const Case& c : cases) {
    // A new rig per case, so the build log and the profile's unlocks start empty and the single
    // build checked below belongs to this case.
    Rig rig = play_rig();
    rig.lent.settings.player.character = c.character;
    for (const auto& id : c.unlocks) rig.lent.profile.unlocks[id] = 1;
    auto context = rig.lent.context();
    // Builds the host directly, without a frame, so no other game is built and builds[0] is this
    // one. The dereference relies on the scene declaring "host.play".
    ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), *rig.d().host_config_for(rig.id("host.play"))));
    ASSERT_EQ(rig.log->builds.size(), 1u) << c.name;
    EXPECT_EQ(rig.log->builds[0].player.character, c.played) << c.name;
    EXPECT_EQ(rig.lent.settings.player.character, c.character) << c.name;
  }
}

// The width given to a new game is the largest N among the "width.N" unlocks, and 1 when there is
// none: "width.2" with "width.6" gives 6. Unlocks of another kind, such as "world.garden-gate",
// leave the width alone but are still handed to the game.
TEST(ShellHosts, NewModesGetTheAdventureWidthAndUnlocksOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> unlocks;
    std::uint32_t width;
  };
  const std::vector<Case> cases{
      {"none", {}, 1}, {"2 and 6", {"width.2", "width.6"}, 6}, {"8", {"width.8", "world.garden-gate"}, 8}};
  for (const Case& c : cases) {
    Rig rig = play_rig();
    for (const auto& id : c.unlocks) rig.lent.profile.unlocks[id] = 1;
    auto context = rig.lent.context();
    const auto config = *rig.d().host_config_for(rig.id("host.play"));
    ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), config));
    // The second call finds the host already there: it must neither build another game nor hand
    // over the width and the unlocks again, which is why the lists below hold a single element
    // each.
    ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), config));
    EXPECT_EQ(rig.log->count("game/play.json"), 1u) << c.name;
    const auto game = rig.log->latest("game/play.json");
    EXPECT_EQ(game->widths, std::vector<std::uint32_t>{c.width}) << c.name;
    // The game and the host's snapshot both hold the unlocks in sorted order, so the expected list
    // is sorted too rather than depending on how a case was written down.
    std::vector<std::string> sorted = c.unlocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(game->unlocks, std::vector<std::vector<std::string>>{sorted}) << c.name;
    const HostEntry& entry = rig.d().hosts.at(rig.id("host.play"));
    EXPECT_EQ(entry.unlock_snapshot, sorted) << c.name;
    EXPECT_EQ(entry.time_scale, 1.0f);
  }
}

TEST(ShellHosts, BuildErrorsEndTheAdvance) {
  Rig rig = play_rig();
  // The start page runs "host.attract", so the first advance has to build this session and fails.
  rig.log->sessions.erase("game/attract.json");
  rig.lent.at(1.0);
  auto context = rig.lent.context();
  // Calls advance itself and not rig.frame, because the failed result is what is being checked:
  // the message of the build error must come through unchanged.
  const auto result = rig.d().advance(context, 0.1f);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "no such fake session: game/attract.json");
}

// Three hosts built within the same second must still get rising, distinct ids, since the ids are
// based on the clock's whole seconds. High score entries begin with such an id, so two equal ones
// would mix up the entries of two games.
TEST(ShellHosts, SessionIdsStayApartWithinOneSecond) {
  Rig rig = play_rig();
  auto context = rig.lent.context();
  for (const char* name : {"host.demo.a", "host.demo.b", "host.demo.c"}) {
    ASSERT_TRUE(rig.d().ensure_host(context, rig.id(name), *rig.d().host_config_for(rig.id(name))));
  }
  const auto a = rig.d().hosts.at(rig.id("host.demo.a")).session_id;
  const auto b = rig.d().hosts.at(rig.id("host.demo.b")).session_id;
  const auto c = rig.d().hosts.at(rig.id("host.demo.c")).session_id;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The ids start from the current Unix time; the five seconds of slack cover the time that passed
  // between building the hosts and this reading.
  EXPECT_GE(a, qarto::core::unix_seconds() - 5);

  // The clock gives the time asked for, or one more than the last id when that time is not later.
  // So 100 gives 100, a second 100 gives 101, 99 gives 102 although the time went back, and 200 is
  // ahead again and is given as it is.
  host::SessionClock clock;
  EXPECT_EQ(clock.issue(100), 100u);
  EXPECT_EQ(clock.issue(100), 101u);
  EXPECT_EQ(clock.issue(99), 102u);
  EXPECT_EQ(clock.issue(200), 200u);
}

// A host survives the sweep if a page on the stack names it or if it is marked for prewarming.
// Here "host.attract" stays for the first reason and "host.demo.a" for the second, while
// "host.demo.c" and "host.play" have neither.
TEST(ShellHosts, SweepKeepsStackHostsAndPrewarmHosts) {
  Rig rig = play_rig();
  auto context = rig.lent.context();
  for (const char* name : {"host.attract", "host.demo.a", "host.demo.c", "host.play"}) {
    ASSERT_TRUE(rig.d().ensure_host(context, rig.id(name), *rig.d().host_config_for(rig.id(name))));
  }
  rig.d().sweep_unreferenced_hosts();
  std::vector<NodeId> kept;
  for (const auto& [id, entry] : rig.d().hosts) kept.push_back(id);
  EXPECT_EQ(kept, (std::vector<NodeId>{rig.id("host.attract"), rig.id("host.demo.a")}));
}

// ---- selection ---------------------------------------------------------------------------

TEST(ShellHosts, CarouselRunsOnlyTheFocusedCardsGame) {
  // On a page with a carousel the selected row decides which game runs, whatever "page.hosts"
  // lists. The row is taken modulo the three rows, so 4 means row 1 and "host.demo.b"; row 2 is
  // the disabled card and selects no host at all.
  struct Case {
    const char* name;
    std::uint64_t row;
    std::vector<std::string> running;
  };
  const std::vector<Case> cases{
      {"first card", 0, {"host.demo.a"}},
      {"second card", 1, {"host.demo.b"}},
      {"locked card runs nothing", 2, {}},
      {"row index wraps", 4, {"host.demo.b"}},
  };
  for (const Case& c : cases) {
    Rig rig = play_rig("shell.modes");
    rig.d().selected_row = c.row;
    std::vector<NodeId> expected;
    for (const auto& name : c.running) expected.push_back(rig.id(name));
    EXPECT_EQ(rig.d().select_hosts(), expected) << c.name;
  }
  // A page without a carousel runs all the hosts it names, in the order it names them. Later tests
  // depend on that order when two games report in the same frame.
  Rig plain = play_rig("shell.duo");
  EXPECT_EQ(plain.d().select_hosts(), (std::vector<NodeId>{plain.id("host.play"), plain.id("host.second")}));
}

// The selection is kept from frame to frame: the row, the page and the
// scene, each changed alone, show at the next call.
TEST(ShellHosts, TheSelectionFollowsTheRowThePageAndTheScene) {
  // Each step changes one input and leaves the others as they were, so a kept selection that
  // failed to notice that input would show up as the previous answer.
  Rig rig = play_rig("shell.modes");
  Director& d = rig.d();
  const NodeId a = rig.id("host.demo.a");
  const NodeId b = rig.id("host.demo.b");
  EXPECT_EQ(d.select_hosts(), std::vector<NodeId>{a});
  d.selected_row = 1;
  EXPECT_EQ(d.select_hosts(), std::vector<NodeId>{b});
  d.selected_row = 2;
  EXPECT_TRUE(d.select_hosts().empty());
  // The row stays at 2 here; what changes is an attribute in the scene. Enabling the card is
  // enough to turn the empty selection into "host.demo.c".
  ASSERT_TRUE(d.scene.node_mut(rig.id("modes.c"))->set_attribute(AttributeId("gui.enabled"), AttributeValue(true)));
  EXPECT_EQ(d.select_hosts(), std::vector<NodeId>{rig.id("host.demo.c")});
  // Points the third card's viewport at another host. The selection follows it to "host.demo.a",
  // which shows that the host is read from the viewport and not from the third name in
  // "page.hosts".
  ASSERT_TRUE(d.scene.node_mut(rig.id("modes.c.view"))
                  ->set_attribute(AttributeId("gui.viewport_source"), AttributeValue::node_name("host.demo.a")));
  EXPECT_EQ(d.select_hosts(), std::vector<NodeId>{a});
  // Puts a page on the stack by hand, without navigating, so no reaction to navigation can refresh
  // the selection: the change of the top page has to be noticed by select_hosts.
  d.stack.push_back(rig.id("shell.duo"));
  EXPECT_EQ(d.select_hosts(), (std::vector<NodeId>{rig.id("host.play"), rig.id("host.second")}));
}

TEST(ShellHosts, SteppedHostsGetTheirViewRowsAndDt) {
  // The page's one viewport asks for 30 rows. The game must get that number and the frame's own
  // 0.02 s, once each for one frame.
  Rig rig = play_rig("shell.playing");
  rig.frame(1.0, 0.02f);
  const auto game = rig.log->latest("game/play.json");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->steps, std::vector<float>{0.02f});
  EXPECT_EQ(game->view_rows, std::vector<std::int32_t>{30});
}

// A game that sounds has every effect decoded before its first step, so that
// none is decoded by a play in the frame that plays it; a muted one has none.
TEST(ShellHosts, AGameThatSoundsHasItsEffectsDecodedBeforeItsFirstStep) {
  const qartore::assets::FileAssetStore game_assets(QARTO_SOURCE_DIR "/assets");
  const auto effects = game_assets.list_prefix(*qartore::assets::AssetPath::make("audio/sfx"));
  // Guards the comparison below: with no effects on disk the expected count would be 0, and the
  // sounding game would pass without anything having been decoded.
  ASSERT_TRUE(effects && !effects->empty());
  struct Case {
    const char* page;
    const char* session;
    std::size_t kept;
  };
  for (const Case& c : {Case{"shell.playing", "game/play.json", effects->size()}, Case{"shell.modes", "game/a.json", 0}}) {
    // play_rig does not fit here: it builds before the assets could be lent, and it empties the
    // prewarm queue, without which the demo on "shell.modes" would keep its five seconds of
    // warm-up and not be stepped.
    Rig rig;
    rig.lent.assets = &game_assets;
    for (const char* path : {"game/attract.json", "game/a.json", "game/b.json", "game/c.json", "game/play.json",
                             "game/second.json"}) {
      rig.log->sessions[path] = {};
    }
    // Stays empty until the game has taken its first step, so it is both the measured count and
    // the sign for the frame loop below to stop.
    std::optional<std::size_t> kept_at_first_step;
    rig.log->sessions[c.session].make = [&] {
      auto game = std::make_shared<FakeGame>();
      game->after_advance = [&](FakeGame& played) {
        // The hook runs after the step was recorded, so a size of 1 means the first step. The
        // count is taken at that moment because effects decoded later would hide a late decode.
        if (played.steps.size() == 1) kept_at_first_step = rig.lent.audio->effects_kept();
      };
      return game;
    };
    ASSERT_TRUE(rig.build(play_scene(), c.page));
    // The first step may come many frames after the start, so the loop waits for it; 900 frames at
    // 60 a second put the limit at 15 s of shell time.
    for (int frame = 0; frame < 900 && !kept_at_first_step; ++frame) rig.frame(1.0 + frame / 60.0);
    ASSERT_TRUE(kept_at_first_step) << c.page;
    EXPECT_EQ(*kept_at_first_step, c.kept) << c.page;
  }
}

// ---- reactions ----------------------------------------------------------------------------

TEST(ShellHosts, AttractRoundWonFlipsToScoresAndAFinishedLoopRestarts) {
  Rig rig = play_rig();
  rig.d().transition_active = false;
  rig.log->sessions["game/attract.json"].make = [] {
    auto game = scripted({{}, {event::RoundWon{scorer("a")}}});
    // The game ends with its second step, the same one that reports the won round. So a single
    // frame has to handle both the page change and the restart of the looping host.
    game->after_advance = [](FakeGame& g) { g.finished = g.steps.size() >= 2; };
    return game;
  };
  rig.frame(1.0);
  EXPECT_EQ(rig.top(), "shell.attract.full");
  rig.frame(1.1);
  EXPECT_EQ(rig.top(), "shell.attract.scores");
  // The style of the automatic page change is chosen from a seed, the elapsed milliseconds of the
  // frame. Working out the spec again with the same seed gives the style to expect without fixing
  // it in the test.
  const std::uint64_t seed = rig.lent.times.elapsed_ms;
  EXPECT_EQ(rig.named("shell.transition").attr_string(AttributeId("effect.style"), ""),
            auto_advance_spec("shell.attract.full", "shell.attract.scores", seed).style);
  EXPECT_EQ(rig.d().transition_duration, 0.9f);
  EXPECT_EQ(rig.log->count("game/attract.json"), 2u) << "restarted at once";
}

TEST(ShellHosts, FinishedGameLandsOnScoresWithTheAbandonSpec) {
  Rig rig = play_rig();
  // Three pages deep, so the expected stack shows that the end of a game drops both
  // "shell.playing" and "shell.modes" and puts the scores right above the attract page.
  rig.d().stack = {rig.id("shell.attract.full"), rig.id("shell.modes"), rig.id("shell.playing")};
  rig.log->sessions["game/play.json"] = fake_session("adventure", [] {
    // The score and the end of the game arrive in the same step. The score has to be counted
    // before the page is left, or the profile and the high scores below would miss it.
    auto game = scripted({{event::Score{scorer("me", 30, 1), 30}, event::GameOver{}}});
    game->views = {entrant("cpu", 50, false, 4, 2), entrant("me", 30, true, 7, 1)};
    game->after_advance = [](FakeGame& g) { g.finished = true; };
    return game;
  });
  rig.frame(2.0);
  EXPECT_EQ(rig.stack_names(), (std::vector<std::string>{"shell.attract.full", "shell.attract.scores"}));
  EXPECT_EQ(rig.named("shell.transition").attr_optional_color(AttributeId("effect.fg")),
            qartore::render::OptionalColor(qartore::render::Color{128, 0, 0}));
  // The human is highlighted although the computer scored more.
  ASSERT_TRUE(rig.lent.high_scores.highlight.has_value());
  // The session id depends on the time of the run, so the test takes it from the first entry, as
  // the part before the first colon, and builds the expected highlight id from it.
  const auto session = rig.lent.high_scores.entries.at(0).id.substr(0, rig.lent.high_scores.entries.at(0).id.find(':'));
  EXPECT_EQ(rig.lent.high_scores.highlight->id, session + ":1:me:snake:blocks:0");
  EXPECT_EQ(rig.lent.high_scores.entries.at(0).mode, "adventure");
  EXPECT_TRUE(rig.lent.scores_dirty);
  // The profile took the human's deeds.
  EXPECT_EQ(rig.lent.profile.counters.total_score, 30u);
  EXPECT_EQ(rig.lent.profile.counters.runs_played, 1u);
  EXPECT_EQ(rig.lent.profile.counters.max_length, 7);
  EXPECT_TRUE(rig.lent.profile_dirty);
}

TEST(ShellHosts, ChonkWithoutHumansFastForwardsThenShowsTheWinner) {
  Rig rig = play_rig("shell.playing");
  rig.d().transition_active = false;
  std::shared_ptr<FakeGame> game;
  // Keeps a handle on the game the factory makes, so the test can set its winner and its next
  // events while it is running.
  rig.log->sessions["game/play.json"] = fake_session("chonk", [&game] {
    game = std::make_shared<FakeGame>();
    // With no human left in play the rest of the round is of interest just for its result, so the
    // first frame already goes to "shell.fastforward" and doubles the game's speed.
    game->humans_in_play = false;
    game->views = {entrant("me", 0, true), entrant("viper", 120, false)};
    return game;
  });
  rig.frame(10.0);
  EXPECT_EQ(rig.top(), "shell.fastforward");
  EXPECT_FALSE(rig.d().transition_active) << "spec none";
  EXPECT_EQ(game->time_scales, std::vector<float>{2.0f});

  struct Step {
    double after;
    float roll;
    float scale;
    float rate;
  };
  // The scale starts at 2, doubles with every half second and stops at 32: 1.2 s after the start
  // two halves have passed, giving 2 * 2 * 2 = 8, and 9.0 s still gives 32. The playback rate
  // follows it up to 4 and stays there.
  const std::vector<Step> steps{
      {0.4, 0.0f, 2.0f, 2.0f}, {0.6, 0.03f, 4.0f, 4.0f}, {1.2, 0.01f, 8.0f, 4.0f},
      {1.7, 0.05f, 16.0f, 4.0f}, {2.0, 0.02f, 32.0f, 4.0f}, {9.0, 0.02f, 32.0f, 4.0f},
  };
  for (const Step& step : steps) {
    rig.frame(10.0 + step.after);
    EXPECT_EQ(rig.named("fastforward.tv.static").attr_float(AttributeId("effect.roll"), -1.0f), step.roll) << step.after;
    EXPECT_EQ(rig.d().hosts.at(rig.id("host.play")).time_scale, step.scale) << step.after;
    EXPECT_EQ(rig.lent.audio->playback_rate(), step.rate) << step.after;
  }
  EXPECT_EQ(game->time_scales, (std::vector<float>{2.0f, 4.0f, 8.0f, 16.0f, 32.0f})) << "set only when it changes";

  ScorerView winner = scorer("viper", 120);
  winner.skin = "stripes";
  winner.variant = 1;
  // The winner has to be in place before the step that reports the end of the game, since the
  // winner page is filled from it in that same frame.
  game->round_winner = winner;
  game->script.push_back({event::GameOver{}});
  rig.frame(20.0);
  EXPECT_EQ(rig.top(), "shell.winner");
  // Leaving the fast-forward has to set the game back to normal speed; without it the last scale
  // sent would still be 32.
  EXPECT_EQ(game->time_scales.back(), 1.0f);
  // The label shows the winner's score padded with zeros to six digits, so 120 becomes 000120.
  EXPECT_EQ(rig.named("winner.score").attr_string(AttributeId("gui.text"), ""), "SCORE 000120");
  EXPECT_EQ(rig.named("winner.snake").attr_string(AttributeId("snake.skin"), ""), "stripes");
  EXPECT_EQ(rig.named("winner.snake").attr_int(AttributeId("snake.variant"), -1), 1);
  EXPECT_EQ(rig.named("mugshot.caption").attr_string(AttributeId("gui.text"), ""), "viper");
  EXPECT_EQ(rig.named("mugshot.plaque").effective_bounds().size.width, 11);
  EXPECT_EQ(rig.named("shell.transition").attr_string(AttributeId("effect.style"), ""), "checkerboard");
}

// Both games end in the same frame and ask for different pages: the "chonk" game for the winner
// page, the "adventure" one for the scores. The first is stepped first, as "page.hosts" names it
// first, and its change must not be replaced by the second one's.
TEST(ShellHosts, TheFirstPageChangeOfAFrameIsKept) {
  Rig rig = play_rig("shell.duo");
  for (const char* path : {"game/play.json", "game/second.json"}) {
    // The path is a plain character pointer, so one side is made a std::string to compare the text
    // rather than the addresses.
    rig.log->sessions[path] = fake_session(path == std::string("game/play.json") ? "chonk" : "adventure", [] {
      auto game = scripted({{event::GameOver{}}});
      game->round_winner = scorer("viper", 3);
      game->after_advance = [](FakeGame& g) { g.finished = true; };
      return game;
    });
  }
  rig.frame(1.0);
  EXPECT_EQ(rig.top(), "shell.winner");
}

TEST(ShellHosts, ArenaChangeInAHumanWinnerStaysOnGameStartsAWipe) {
  Rig rig = play_rig("shell.playing");
  rig.log->sessions["game/play.json"].make = [] {
    // On "shell.playing" a won round does not leave the page, unlike on the attract page. The
    // arena change in the same step is what starts the wipe.
    return scripted({{event::RoundWon{scorer("a")}, event::PageEntered{"arena.2"}}});
  };
  rig.frame(1.0);
  ASSERT_TRUE(rig.d().host_wipe.has_value());
  const HostWipe& wipe = *rig.d().host_wipe;
  EXPECT_EQ(wipe.host, rig.id("host.play"));
  // The seed is the frame's elapsed milliseconds cut to 32 bits; the style then follows from the
  // seed alone, which lets the next check work it out again.
  EXPECT_EQ(wipe.seed, static_cast<std::uint32_t>(rig.lent.times.elapsed_ms));
  EXPECT_EQ(wipe.style, 7 + snake_wipe_index(wipe.seed));
  EXPECT_EQ(wipe.snapshot->width(), 1);
  // The wipe freezes the game for 0.8 s of shell time.
  const auto game = rig.log->latest("game/play.json");
  // At 1.5 s half a second of the wipe has passed, so the game is not stepped. At 1.9 s it is 0.9
  // s and the wipe ends, but that frame still takes no step; the second step comes with the frame
  // at 2.0 s.
  rig.frame(1.5, 0.5f);
  EXPECT_EQ(game->steps.size(), 1u);
  rig.frame(1.9, 0.4f);
  EXPECT_FALSE(rig.d().host_wipe.has_value());
  rig.frame(2.0, 0.1f);
  EXPECT_EQ(game->steps.size(), 2u);
}

// ---- warming ---------------------------------------------------------------------------------

TEST(ShellHosts, PrewarmKeepsToItsBudgetOneHostAtATime) {
  // The page names no hosts, so whatever is built or stepped in these frames comes from the
  // prewarm queue.
  Rig rig = play_rig("shell.paused");
  rig.d().prewarm_queue = {rig.id("host.demo.a"), rig.id("host.demo.b")};
  // Each reading of the clock is one millisecond later, so the build and
  // every step take a millisecond: with the build, two steps fill the
  // three milliseconds.
  auto ticks = std::make_shared<int>(0);
  rig.d().set_warm_clock([ticks] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds((*ticks)++)); });
  rig.frame(1.0);
  const auto a = rig.log->latest("game/a.json");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->steps, std::vector<float>(2, warm_step_seconds));
  // What is left to warm shrinks by the length of each step taken, so after the two steps of the
  // first frame it stands at five seconds less two steps.
  EXPECT_FLOAT_EQ(rig.d().hosts.at(rig.id("host.demo.a")).warm, 5.0f - 2 * warm_step_seconds);
  EXPECT_EQ(rig.log->latest("game/b.json"), nullptr);
  // Three steps a frame until the five seconds are warmed.
  for (int frame = 1; frame < 100 && rig.d().prewarm_queue.front() == rig.id("host.demo.a"); ++frame) {
    const std::size_t before = a->steps.size();
    rig.frame(1.0 + frame * 0.1);
    if (rig.d().prewarm_queue.front() == rig.id("host.demo.a")) {
      EXPECT_EQ(a->steps.size() - before, 3u);
    }
  }
  float warmed = 0.0f;
  for (const float step : a->steps) {
    // The last step may be shorter than the others, because it covers just what is left. That is
    // how the remainder reaches exactly 0 below, while the sum of the steps is compared with a
    // tolerance for float rounding.
    EXPECT_LE(step, warm_step_seconds);
    warmed += step;
  }
  EXPECT_NEAR(warmed, 5.0f, 1e-4f);
  EXPECT_EQ(rig.d().hosts.at(rig.id("host.demo.a")).warm, 0.0f);
  EXPECT_EQ(std::vector<NodeId>(rig.d().prewarm_queue.begin(), rig.d().prewarm_queue.end()),
            std::vector<NodeId>{rig.id("host.demo.b")});
  // The second demo now goes through the same first frame: its build takes one of the three
  // milliseconds and leaves room for two steps.
  rig.frame(10.0);
  EXPECT_EQ(rig.log->latest("game/b.json")->steps.size(), 2u);
  // Steps of two milliseconds: one a frame, since a second would pass the budget.
  rig.d().set_warm_clock([ticks] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*ticks += 2)); });
  rig.frame(10.1);
  EXPECT_EQ(rig.log->latest("game/b.json")->steps.size(), 3u);
  // A slow step still runs once per frame.
  rig.d().set_warm_clock([ticks] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*ticks += 10)); });
  // The budget limits how much follows a step, not whether one is taken. If a step that is longer
  // than the whole budget were held back, the warm-up would make no progress.
  rig.frame(10.2);
  EXPECT_EQ(rig.log->latest("game/b.json")->steps.size(), 4u);
}

// However the warm-up is spread over frames, the game takes the same steps
// in the same order, so it ends where a warm-up in one frame leaves it; a
// build that used up the budget leaves the first step to the next frame.
TEST(ShellHosts, PrewarmSpreadOverFramesTakesTheStepsOfOneFrame) {
  // Warms one demo from the start and gives back its steps, with the number of frames it took. At
  // 0 ms per reading the clock stands still and everything fits into one frame; at 10 ms each
  // piece of work uses up the budget.
  const auto warmed_steps = [](int ms_per_reading, int& frames) {
    Rig rig = play_rig("shell.paused");
    rig.d().prewarm_queue = {rig.id("host.demo.a")};
    auto now = std::make_shared<int>(0);
    rig.d().set_warm_clock([now, ms_per_reading] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*now += ms_per_reading));
    });
    frames = 0;
    while (!rig.d().prewarm_queue.empty() && frames < 1000) {
      rig.frame(1.0 + frames * 0.1);
      // The increment has to stay on the left of the "and": there it runs in every frame, whereas
      // on the right it would be skipped whenever the first condition is false and the loop's
      // count would be wrong.
      if (frames++ == 0 && ms_per_reading > warm_budget_ms) {
        EXPECT_TRUE(rig.log->latest("game/a.json")->steps.empty()) << "built in the first frame, not stepped";
      }
    }
    return rig.log->latest("game/a.json")->steps;
  };
  int at_once = 0;
  int spread = 0;
  const std::vector<float> all = warmed_steps(0, at_once);
  const std::vector<float> slow = warmed_steps(10, spread);
  EXPECT_EQ(at_once, 1);
  // A step a frame after the frame of the build.
  EXPECT_EQ(spread, static_cast<int>(all.size()) + 1);
  // Compared exactly and not with a tolerance: the lengths of the steps must not depend on how the
  // work was divided, or the two games would end in different states.
  EXPECT_EQ(slow, all);
}

// A fresh game's first step costs more than its later ones: once one was
// seen, the next game built in the background takes its first step in a
// frame of its own rather than after its build.
TEST(ShellHosts, AFreshGamesFirstStepWaitsForTheFrameAfterItsBuild) {
  Rig rig = play_rig("shell.paused");
  rig.d().prewarm_queue = {rig.id("host.demo.a"), rig.id("host.demo.b")};
  // A build takes 1 ms, a game's first step 5 ms and its later ones 1 ms.
  auto now = std::make_shared<int>(0);
  for (const char* path : {"game/a.json", "game/b.json"}) {
    rig.log->sessions[path].make = [now] {
      *now += 1;
      auto game = std::make_shared<FakeGame>();
      // The hook sees the step already recorded, so a size of 1 picks out the first step of this
      // game and charges it 5 ms.
      game->after_advance = [now](FakeGame& g) { *now += g.steps.size() == 1 ? 5 : 1; };
      return game;
    };
  }
  rig.d().set_warm_clock([now] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*now)); });

  // Nothing was seen yet: the first game's first step follows its build.
  rig.frame(1.0);
  EXPECT_EQ(rig.log->latest("game/a.json")->steps.size(), 1u);
  for (int frame = 1; frame < 100 && rig.d().prewarm_queue.front() == rig.id("host.demo.a"); ++frame) {
    rig.frame(1.0 + frame * 0.1);
  }
  ASSERT_EQ(rig.d().prewarm_queue.front(), rig.id("host.demo.b"));
  // The build takes 1 ms and leaves 2, but the first demo has shown that a first step costs 5. So
  // the step waits, although a later step of 1 ms would have fitted.
  rig.frame(20.0);
  const auto b = rig.log->latest("game/b.json");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->steps.empty()) << "built in this frame, not stepped";
  rig.frame(20.1);
  EXPECT_EQ(b->steps.size(), 1u) << "the first step alone: another would pass the budget";
  // Back to steps of 1 ms, the frame has room for three: one step before and three now make 4.
  rig.frame(20.2);
  EXPECT_EQ(b->steps.size(), 4u);
}

// A demo whose game ends while warming goes on with a new game and the rest
// of its warm-up; that build waits for a frame with room in the budget.
TEST(ShellHosts, ADemoEndingWhileWarmingBuildsItsNextGameInAFrameOfItsOwn) {
  Rig rig = play_rig("shell.paused");
  rig.d().prewarm_queue = {rig.id("host.demo.a")};
  auto built = std::make_shared<int>(0);
  rig.log->sessions["game/a.json"].make = [built] {
    auto game = std::make_shared<FakeGame>();
    // Just the first game built ends after a step; the counter is shared with the factory, so the
    // second one runs on and the warm-up can continue with it.
    if ((*built)++ == 0) game->after_advance = [](FakeGame& g) { g.finished = true; };
    return game;
  };
  // Every build and every step takes 10 ms.
  auto now = std::make_shared<int>(0);
  rig.d().set_warm_clock([now] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*now += 10)); });
  const NodeId a = rig.id("host.demo.a");

  rig.frame(1.0);
  EXPECT_EQ(rig.log->count("game/a.json"), 1u);
  EXPECT_TRUE(rig.log->latest("game/a.json")->steps.empty());
  rig.frame(1.1);
  const auto first = rig.log->latest("game/a.json");
  EXPECT_EQ(first->steps.size(), 1u);
  EXPECT_TRUE(first->finished);
  EXPECT_EQ(rig.log->count("game/a.json"), 1u) << "the step used the frame";
  // The demo must stay in the queue when its game ends, since most of its five seconds are still
  // to be warmed.
  ASSERT_EQ(rig.d().prewarm_queue.size(), 1u);
  rig.frame(1.2);
  EXPECT_EQ(rig.log->count("game/a.json"), 2u);
  const auto second = rig.log->latest("game/a.json");
  EXPECT_TRUE(second->steps.empty()) << "built in this frame, not stepped";
  // The new game takes over what was left, five seconds less the one step of the first game, and
  // does not start from the full five again.
  EXPECT_FLOAT_EQ(rig.d().hosts.at(a).warm, 5.0f - warm_step_seconds);
  rig.frame(1.3);
  EXPECT_EQ(second->steps.size(), 1u);
  EXPECT_EQ(first->steps.size(), 1u);
}

// A warmed demo's first picture is drawn as the last piece of its warm-up,
// within the frame's budget, at the time the game then stands at; a frame
// that shows the game without stepping it draws nothing.
TEST(ShellHosts, AWarmedDemosFirstPictureIsDrawnAheadWithinTheBudget) {
  Rig rig = play_rig("shell.paused");
  rig.d().transition_active = false;
  const NodeId a_host = rig.id("host.demo.a");
  const NodeId b_host = rig.id("host.demo.b");
  rig.d().prewarm_queue = {a_host, b_host};
  // A build and a step take a millisecond, a picture three.
  auto now = std::make_shared<int>(0);
  auto a = std::make_shared<FakeGame>();
  auto b = std::make_shared<FakeGame>();
  for (const auto& [path, game, stamp] : {std::tuple{"game/a.json", a, 1u}, std::tuple{"game/b.json", b, 2u}}) {
    // The two games get different stamps, 1 and 2 in the first place, so a picture kept for one
    // cannot pass for the other's. With nothing changing the stamp, a kept picture stays valid
    // until the game runs again.
    game->stamp = host::PictureStamp{stamp, 0, 0, 0};
    game->after_advance = [now](FakeGame&) { *now += 1; };
    // The factory returns the game prepared above, so the test can count steps and renders on it
    // from before it is built.
    rig.log->sessions[path].make = [now, game] {
      *now += 1;
      return game;
    };
  }
  // Drawing does not move the counter in this test, so the clock adds 3 ms for each picture the
  // two games have drawn so far. A picture therefore shows its cost at the next reading.
  rig.d().set_warm_clock([now, a, b] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*now + 3 * (a->renders + b->renders)));
  });

  // Per game: the frame of its last step, the frame it was drawn in, and
  // the times of the frame of its last step.
  struct Seen {
    int last_step = 0;
    int drawn = 0;
    FrameTimes stood_at;
  };
  std::map<const FakeGame*, Seen> seen;
  for (int frame = 1; frame < 400 && !rig.d().prewarm_queue.empty(); ++frame) {
    const std::pair<std::size_t, int> a_before{a->steps.size(), a->renders};
    const std::pair<std::size_t, int> b_before{b->steps.size(), b->renders};
    rig.frame(1.0 + frame / 60.0);
    for (const auto& [game, before] : {std::pair{a.get(), a_before}, std::pair{b.get(), b_before}}) {
      // A frame with a step starts the record afresh, and the check for a picture comes second. In
      // the other order a picture drawn in the same frame as the last step would be wiped out
      // again.
      if (game->steps.size() != before.first) seen[game] = {frame, 0, rig.lent.times};
      if (game->renders != before.second) seen[game].drawn = frame;
    }
  }
  ASSERT_TRUE(rig.d().prewarm_queue.empty());
  EXPECT_EQ(a->renders, 1);
  EXPECT_EQ(b->renders, 1);
  // The first picture's cost is not known yet: it follows the last step,
  // which left room for a step. The second is expected to cost what the
  // first did and has no room after the last step: it waits for the next frame.
  EXPECT_EQ(seen[a.get()].drawn, seen[a.get()].last_step);
  EXPECT_EQ(seen[b.get()].drawn, seen[b.get()].last_step + 1);
  EXPECT_EQ(a->drawn_at, std::vector<FrameTimes>{seen[a.get()].stood_at});
  // The second picture is drawn a frame late but with the times of the frame before, when the game
  // last stepped. Drawn at the later time it would show a moment the game has not reached.
  EXPECT_EQ(b->drawn_at, std::vector<FrameTimes>{seen[b.get()].stood_at}) << "drawn at the time it stands at";

  // Shown on the modes page while neither runs (the third card is
  // disabled): both pictures are the ones drawn ahead.
  ASSERT_TRUE(rig.d().run_action_with_spec("replace:shell.modes", spec::none(), 10.0f));
  rig.d().transition_active = false;
  // The third card is disabled, so no game is selected, while the other two cards still show their
  // hosts' pictures.
  rig.d().selected_row = 2;
  // Two frames at different times, to show that the moving shell clock alone does not make a
  // standing game be drawn again.
  for (const double at : {10.0, 10.5}) {
    rig.frame(at);
    const auto drawn = rig.d().render_frame(registry(), rig.lent.high_scores, 40, 12, rig.lent.times);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
  }
  EXPECT_EQ(a->renders, 1);
  EXPECT_EQ(b->renders, 1);
  // Running, the game is drawn anew.
  rig.d().selected_row = 0;
  rig.frame(11.0);
  ASSERT_TRUE(rig.d().render_frame(registry(), rig.lent.high_scores, 40, 12, rig.lent.times).has_value());
  EXPECT_EQ(a->renders, 2);
  EXPECT_EQ(b->renders, 1);
}

TEST(ShellHosts, WarmingHostsAreNotSteppedOnTheirPage) {
  Rig rig = play_rig("shell.modes");
  // The carousel selects "host.demo.a", so the frame builds it, but with its five seconds still to
  // warm it is not stepped as a shown game. The queue was emptied by play_rig, so nothing warms it
  // in the background either.
  rig.frame(1.0);
  const HostEntry& entry = rig.d().hosts.at(rig.id("host.demo.a"));
  EXPECT_EQ(entry.warm, 5.0f);
  EXPECT_TRUE(rig.log->latest("game/a.json")->steps.empty());
}

TEST(ShellHosts, NavigationRebuildsLoopingHostsKeepingTheirWarmUp) {
  Rig rig = play_rig();
  rig.d().transition_active = false;
  rig.log->sessions["game/attract.json"].make = [] { return scripted({{event::RoundWon{scorer("a")}}}); };
  auto context = rig.lent.context();
  // demo.a was warmed in the background, and left the queue.
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.demo.a"), *rig.d().host_config_for(rig.id("host.demo.a"))));
  // Puts the host into the state a finished warm-up leaves. The rebuild on navigation has to carry
  // this 0 over: with the configured 5 s back in place the demo would stand still on its page.
  rig.d().hosts.at(rig.id("host.demo.a")).warm = 0.0f;
  rig.frame(1.0);
  ASSERT_EQ(rig.top(), "shell.attract.scores");
  EXPECT_EQ(rig.log->count("game/a.json"), 2u) << "rebuilt afresh";
  EXPECT_EQ(rig.d().hosts.at(rig.id("host.demo.a")).warm, 0.0f);
  rig.frame(1.1);
  EXPECT_EQ(rig.log->latest("game/a.json")->steps.size(), 1u) << "shown and stepped at once";
}

// ---- a paused game ---------------------------------------------------------------------------

// A game played on "shell.playing", its host shown on a pause page too;
// no transition running.
void build_played_game_with_pause(Rig& rig) {
  rig.log->sessions["game/play.json"] = {};
  // Both pages show "host.play" in a viewport, but just the first names it in "page.hosts". That
  // is what makes the game drawn and not stepped while the pause page is on top.
  const auto built = rig.build(
      root({page("shell.playing", {{AttributeId("page.hosts"), text("host.play")}},
                 {viewport("play.view", "host.play", 30)}),
            page("shell.paused", {}, {viewport("paused.view", "host.play", 30)}),
            page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
            transition_node()}),
      pages::playing);
  // ASSERT leaves just this helper, so the callers have to ask for a fatal failure themselves
  // before they go on with the rig.
  ASSERT_TRUE(built.has_value()) << built.error().message();
  rig.d().transition_active = false;
}

// The game's picture under the pause page stands still: the game is drawn at
// the time it was paused for as long as the pause lasts, and goes on from
// there when it resumes, the pause left out.
TEST(ShellHosts, APausedGameIsDrawnAtTheTimeItStoppedAndResumesFromIt) {
  Rig rig;
  build_played_game_with_pause(rig);
  if (::testing::Test::HasFatalFailure()) return;
  // One frame: advanced when the game runs, and drawn either way.
  const auto frame = [&](double seconds, bool advance) {
    if (advance) rig.frame(seconds);
    // Sets the time again for the frames that are not advanced; otherwise they would be drawn with
    // the times of the frame before and prove nothing about the pause.
    rig.lent.at(seconds);
    const auto drawn = rig.d().render_frame(registry(), rig.lent.high_scores, 40, 12, rig.lent.times);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
  };
  const auto navigate = [&](const char* action, double seconds) {
    const auto ran = rig.d().run_action_with_spec(action, spec::none(), static_cast<float>(seconds));
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
  };

  frame(1.0, true);
  frame(2.5, true);
  navigate("push:shell.paused", 2.6);
  frame(3.0, true);
  frame(9.75, true);
  ASSERT_EQ(rig.top(), "shell.paused");
  // A frame drawn without an advance, still within the pause: the stopped time has to hold on the
  // drawing side too.
  frame(10.0, false);
  navigate("pop", 10.2);
  frame(10.25, true);
  frame(11.25, true);
  ASSERT_EQ(rig.top(), "shell.playing");

  const auto game = rig.log->latest("game/play.json");
  ASSERT_NE(game, nullptr);
  // The frames at 1.0, 2.5, 10.25 and 11.25 step the game; those at 3.0 and 9.75 are advanced
  // under the pause page and do not.
  EXPECT_EQ(game->steps.size(), 4u) << "not stepped while paused";
  const auto at = [](double seconds) {
    return FrameTimes::at(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
  };
  // After the resume the game is 7.75 s of pause behind the shell's clock.
  const std::vector<FrameTimes> expected{
      at(1.0), at(2.5), at(2.5), at(2.5), at(2.5), at(2.5),
      FrameTimes{.ticks = 35, .elapsed_ms = 3500, .now = at(11.25).now - (at(10.25).now - at(2.5).now)}};
  // Seven frames are drawn, five of them at 2.5 s: the last one before the pause, the three during
  // it and the first after it. That one, at 10.25 s, fixes the lag at 10.25 - 2.5 = 7.75 s, so the
  // frame at 11.25 s is drawn at 3.5 s.
  EXPECT_EQ(game->drawn_at, expected);
}

// A game that stands under the pause page is drawn once: its picture is kept
// while its stamp, its clock, the registry and the resources stand, and each
// of them drawing it anew when it moves.
TEST(ShellHosts, AStandingGameIsDrawnOnceAndAgainWhenWhatItDrawsFromMoves) {
  Rig rig;
  build_played_game_with_pause(rig);
  if (::testing::Test::HasFatalFailure()) return;
  double clock = 1.0;
  const auto frame = [&] {
    clock += 0.25;
    rig.frame(clock);
    const auto drawn = rig.d().render_frame(registry(), rig.lent.high_scores, 40, 12, rig.lent.times);
    EXPECT_TRUE(drawn.has_value()) << drawn.error().message();
  };
  frame();
  const auto game = rig.log->latest("game/play.json");
  ASSERT_NE(game, nullptr);
  // Each step changes the game's scene, as a session's steps do.
  game->stamp = host::PictureStamp{1, 2, 3, 4};
  // Raises the stamp's second number with each step, so that no two frames of the running game
  // share a stamp and none can reuse the picture before it.
  game->after_advance = [](FakeGame& stepped) { (*stepped.stamp)[1] += 1; };
  frame();
  frame();
  EXPECT_EQ(game->renders, 3) << "a running game is drawn every frame";

  ASSERT_TRUE(rig.d().run_action_with_spec("push:shell.paused", spec::none(), static_cast<float>(clock)));
  // The shell's clock moves on by a quarter of a second in each of these frames, yet the count
  // stays at 3, because neither the game's stamp nor its own stopped clock moves.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(game->renders, 3) << "paused, the picture of its last frame stands";

  // Each entry moves one thing a picture depends on while the game stays paused. std::function
  // lets lambdas of different types share one table.
  const struct {
    const char* what;
    std::function<void()> move;
  } moves[] = {
      {"its scene changed", [&] { (*game->stamp)[1] += 1; }},
      {"another node drawn", [&] { (*game->stamp)[3] += 1; }},
      {"the caches were cleared", [&] { rig.d().clear_render_caches(); }},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.what);
    const int before = game->renders;
    move.move();
    // Two frames after each change: the first has to draw the game anew and the second has to
    // reuse that picture, so the count rises by exactly 1.
    frame();
    frame();
    EXPECT_EQ(game->renders, before + 1);
  }

  ASSERT_TRUE(rig.d().run_action_with_spec("pop", spec::none(), static_cast<float>(clock)));
  const int before = game->renders;
  frame();
  frame();
  EXPECT_EQ(game->renders, before + 2) << "running again, drawn every frame";
}

// ---- the other phases -------------------------------------------------------------------------

TEST(ShellAdvance, AutoAdvanceWaitsForIdleTimeAndNoTransition) {
  struct Case {
    const char* name;
    std::optional<double> input_at;
    double frame_at;
    bool transition;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"before the delay", std::nullopt, 13.9, false, "shell.attract.scores"},
      {"after the delay", std::nullopt, 14.0, false, "shell.attract.full"},
      {"input restarts the delay", 5.0, 18.9, false, "shell.attract.scores"},
      {"idle again after input", 5.0, 19.0, false, "shell.attract.full"},
      {"not while a transition runs", std::nullopt, 14.0, true, "shell.attract.scores"},
  };
  for (const Case& c : cases) {
    Rig rig = play_rig("shell.attract.scores");
    rig.d().transition_active = c.transition;
    // The transition starts at the very frame under test and lasts 10 s, so in the case that has
    // one it is sure to be running when the delay is over.
    rig.d().transition_start = static_cast<float>(c.frame_at);
    rig.d().transition_duration = 10.0f;
    if (c.input_at) rig.d().last_input_at = static_cast<float>(*c.input_at);
    rig.frame(c.frame_at);
    EXPECT_EQ(rig.top(), c.expected) << c.name;
  }
}

TEST(ShellAdvance, AutoAdvanceRunsActions) {
  Rig rig = play_rig();
  rig.d().transition_active = false;
  // Shown from time 0, the page is due after its 30 s: the frame at 29.0 leaves it and the one at
  // 30.0 runs its "pop", which uncovers the attract page again.
  rig.d().navigate(page_change::Push{rig.id("shell.modes")}, spec::none(), 0.0f);
  rig.frame(29.0);
  EXPECT_EQ(rig.top(), "shell.modes");
  rig.frame(30.0);
  EXPECT_EQ(rig.top(), "shell.attract.full");
  EXPECT_EQ(rig.named("shell.transition").attr_string(AttributeId("effect.style"), ""), "vertical_shutter");

  Rig quitting = play_rig();
  quitting.d().transition_active = false;
  auto scene_page = quitting.d().scene.node_mut(quitting.id("shell.attract.full"));
  // The target of an idle advance may be an action such as "quit" as well as a page name; the
  // frame then reports the wish to quit to its caller.
  ASSERT_TRUE(scene_page->set_attribute(AttributeId("page.auto_advance"), AttributeValue(1.0f)));
  ASSERT_TRUE(scene_page->set_attribute(AttributeId("page.auto_advance_to"), name_value("quit")));
  EXPECT_TRUE(quitting.frame(2.0).quit);
}

// The page's idle advance is kept while the scene stands, so one set while
// the page shows is run as one set before.
TEST(ShellAdvance, AnIdleAdvanceSetWhileThePageShowsIsRun) {
  Rig rig = play_rig();
  rig.d().transition_active = false;
  // This first frame matters: it lets the director read the page while it has no idle advance. An
  // answer kept from here on would make the last check fail.
  EXPECT_FALSE(rig.frame(1.0).quit);
  auto* page = rig.d().scene.node_mut(rig.id("shell.attract.full"));
  ASSERT_TRUE(page->set_attribute(AttributeId("page.auto_advance"), AttributeValue(1.0f)));
  ASSERT_TRUE(page->set_attribute(AttributeId("page.auto_advance_to"), name_value("quit")));
  EXPECT_TRUE(rig.frame(2.0).quit);
}

TEST(ShellAdvance, TransitionEndsAndSweeps) {
  Rig rig = play_rig();
  auto context = rig.lent.context();
  // No page on the stack names this host, so it is due for the sweep from the start. It must last
  // as long as the transition does and go with the frame that ends it.
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.play"), *rig.d().host_config_for(rig.id("host.play"))));
  rig.frame(0.44);
  EXPECT_TRUE(rig.d().transition_active);
  EXPECT_TRUE(rig.d().hosts.contains(rig.id("host.play")));
  // The opening transition lasts 0.45 s from time 0, and the end itself counts as over: active at
  // 0.44, finished at 0.45. The scene's transition node has to be switched off along with the
  // director's flag.
  rig.frame(0.45);
  EXPECT_FALSE(rig.d().transition_active);
  EXPECT_FALSE(rig.named("shell.transition").attr_bool(AttributeId("effect.active"), true));
  EXPECT_FALSE(rig.d().hosts.contains(rig.id("host.play")));
}

TEST(ShellAdvance, ColourChangeIsReportedOnceAndPendingDeedsRecorded) {
  Rig rig = play_rig();
  // The flag is handed out with the next frame's result and cleared by it, so a caller that misses
  // the report does not get it a second time.
  rig.d().colour_changed = true;
  // Deeds noted between frames wait in this list. The next advance records them in the profile,
  // marks it as changed and empties the list, so none is counted twice.
  rig.d().pending_profile_events.emplace_back(profile::ProfileEvent::AttractLoopWatched{});
  EXPECT_TRUE(rig.frame(1.0).colour_changed);
  EXPECT_FALSE(rig.frame(1.1).colour_changed);
  EXPECT_EQ(rig.lent.profile.counters.attract_loops_watched, 1u);
  EXPECT_TRUE(rig.lent.profile_dirty);
  EXPECT_TRUE(rig.d().pending_profile_events.empty());
}

TEST(ShellAdvance, CameraCentreFollowsTargetsAndHoldsWithout) {
  Rig rig = play_rig("shell.playing");
  rig.log->sessions["game/play.json"].make = [] {
    auto game = std::make_shared<FakeGame>();
    // The centre is the mean of the targets: (2 + 6) / 2 = 4 and (4 + 10) / 2 = 7.
    game->camera_targets = {{2.0f, 4.0f}, {6.0f, 10.0f}};
    game->after_advance = [](FakeGame& g) {
      // The second step takes the targets away. The camera then has to keep its last centre, since
      // a mean of no targets does not exist.
      if (g.steps.size() == 2) g.camera_targets.clear();
    };
    return game;
  };
  rig.frame(1.0);
  // A copy and not a reference, so the comparison after the second frame is against the earlier
  // value and not against itself.
  const auto centre = rig.d().hosts.at(rig.id("host.play")).camera_center;
  EXPECT_EQ(centre, (qartore::core::Vec2f{4.0f, 7.0f}));
  rig.frame(1.1);
  EXPECT_EQ(rig.d().hosts.at(rig.id("host.play")).camera_center, centre);
}

TEST(ShellAdvance, ModeErrorsEndTheStep) {
  Rig rig = play_rig("shell.playing");
  rig.log->sessions["game/play.json"].make = [] {
    auto game = std::make_shared<FakeGame>();
    // Here the build succeeds and the step fails, the counterpart to the missing session above:
    // this error too has to end the advance with its message intact.
    game->advance_error = qartore::core::IoError::other("broken world");
    return game;
  };
  rig.lent.at(1.0);
  auto context = rig.lent.context();
  const auto result = rig.d().advance(context, 0.1f);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "broken world");
}

}  // namespace
}  // namespace qarto::shell::testing
