// The shell's frame over small scenes with fake games: the HUD texts and
// their single writes, tiny displays, which hosts are drawn and what a
// warming host shows, and the wipe's first frame.
#include <gtest/gtest.h>

#include <functional>

#include "qarto/shell/nodes.hpp"
#include "qarto/shell/render.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

using qartore::renderer::SharedBuffer;

// Tests compare SharedBuffers by pointer, so two calls give unequal frames even at the same size.
// The result of make is dereferenced unchecked, which means the size must be one that Buffer::make
// accepts.
SharedBuffer blank(std::int32_t width, std::int32_t height) {
  return std::make_shared<const qartore::render::Buffer>(*qartore::render::Buffer::make(width, height));
}

// Draws with the rig's lent scores and times and does not advance the shell. Hosts are built by
// rig.frame, so a test that needs a running game calls that first.
SharedBuffer render(Rig& rig, std::uint32_t width = 40, std::uint32_t height = 12) {
  auto frame = rig.d().render_frame(registry(), rig.lent.high_scores, width, height, rig.lent.times);
  // error() is read only when there is no value. A failed draw is recorded here and the helper
  // then returns null, so the test carries on.
  EXPECT_TRUE(frame.has_value()) << (frame ? "" : frame.error().message());
  return frame.value_or(nullptr);
}

std::string gui_text(Rig& rig, std::string_view name) {
  return rig.named(name).attr_string(AttributeId("gui.text"), "<none>");
}

// "shell.playing" hosting "game/play.json" in the given mode, with the HUD.
IoResult<void> build_playing(Rig& rig, std::string mode, std::shared_ptr<FakeGame> game) {
  // The factory hands out the caller's own game each time it is asked. A test can therefore change
  // the views between frames and see the host's HUD follow.
  rig.log->sessions["game/play.json"] = fake_session(std::move(mode), [game] { return game; });
  // The host sits on the "shell.sources" page and the playing page only names it in page.hosts, so
  // the game is found by name and not as a child of the page.
  return rig.build(root({
                       page("shell.attract.full"),
                       page("shell.playing", {{AttributeId("page.hosts"), text("host.play")}},
                            {node("gui.label", "hud.score"), node("gui.label", "hud.hiscore")}),
                       page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
                   }),
                   pages::playing);
}

TEST(LivesText, OneSnakePerLifeUpToFiveThenACount) {
  // Zero lives would otherwise be an empty row of faces, so it takes the count form too.
  EXPECT_EQ(lives_text(0), "🐍x0");
  EXPECT_EQ(lives_text(3), "🐍🐍🐍");
  // Five is the last number drawn as faces. Seven, below, becomes one face and "x7".
  EXPECT_EQ(lives_text(5), "🐍🐍🐍🐍🐍");
  EXPECT_EQ(lives_text(7), "🐍x7");
  // The kind changes only the face: three is still a row and nine still a count.
  EXPECT_EQ(lives_text(3, "chicken"), "🐔🐔🐔");
  EXPECT_EQ(lives_text(9, "chicken"), "🐔x9");
}

TEST(PlayHud, ScoreLivesAndBestAsTheModeShowsThem) {
  struct Case {
    const char* mode;
    const char* kind;
    std::int32_t score;
    std::uint8_t lives;
    const char* expected;
  };
  // Scores are padded to six digits and a negative one shows as zero: -40 gives 000000. The
  // "winner_stays_on" row has three lives set and still expects none in the text, so the mode
  // decides whether lives appear.
  const Case cases[] = {
      {"adventure", "snake", 120, 3, "SCORE 000120 🐍🐍🐍"},
      {"adventure", "snake", -40, 7, "SCORE 000000 🐍x7"},
      {"crossing", "chicken", 40, 2, "SCORE 000040 🐔🐔"},
      {"winner_stays_on", "snake", 120, 3, "SCORE 000120"},
      {"chonk", "snake", 5, 0, "SCORE 000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto game = std::make_shared<FakeGame>();
    // The other entrant comes first and has the higher score, so a HUD that took the first or the
    // best view would show 000999 instead of the score of "me".
    game->views = {entrant("cpu", 999, false), entrant("me", c.score, true)};
    game->views[1].lives = c.lives;
    game->views[1].scorer.kind = c.kind;
    // A new rig for each case keeps hosts and HUD texts written by the previous case out of this
    // one.
    Rig rig;
    ASSERT_TRUE(build_playing(rig, c.mode, game).has_value());
    rig.frame(0.1);
    render(rig);
    EXPECT_EQ(gui_text(rig, "hud.score"), c.expected);
    // The running score does not count as the best: with 120 on the board the label still reads
    // zero.
    EXPECT_EQ(gui_text(rig, "hud.hiscore"), "HI 000000");
  }
}

TEST(PageBackground, TheTargetShowsTheGamesBackgroundWhileTheSceneHasItElseThePages) {
  auto game = std::make_shared<FakeGame>();
  Rig rig;
  rig.log->sessions["game/play.json"] = fake_session("adventure", [game] { return game; });
  ASSERT_TRUE(rig.build(root({
                            page("shell.attract.full"),
                            page("shell.playing",
                                 {{AttributeId("page.hosts"), text("host.play")},
                                  {AttributeId("page.background"), name_value("bg.page")},
                                  {AttributeId("page.background_target"), name_value("bg.tiler")}},
                                 {node("effect.tiler", "bg.tiler"), node("effect.tiler", "bg.tiler2"), node("scene.node", "bg.page"),
                                  node("scene.node", "bg.other"), node("scene.node", "bg.game")}),
                            page("shell.sources", {}, {game_host("host.play", "game/play.json", {.human = true})}),
                        }),
                        pages::playing)
                  .has_value());
  rig.frame(0.1);
  // Each step changes one thing, then two frames are drawn: the second
  // finds everything the first read unchanged.
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* target;
    const char* source;
  };
  // The steps build on each other, so their order matters. "bg.none" names no node in the scene,
  // which is why that step expects "bg.page" again although the game still asks for a background.
  const Step steps[] = {
      {"the page's own", [] {}, "bg.tiler", "bg.page"},
      {"the game's, which the scene has", [&] { game->page_background = "bg.game"; }, "bg.tiler", "bg.game"},
      {"the game's that the scene lacks leaves the page's", [&] { game->page_background = "bg.none"; }, "bg.tiler",
       "bg.page"},
      {"the game's again", [&] { game->page_background = "bg.game"; }, "bg.tiler", "bg.game"},
      {"a new page background",
       [&] {
         // The game's background wins over the page's, so it has to be cleared before a change of
         // the page's own can show.
         game->page_background.reset();
         set_node_attr(rig.d().scene, "shell.playing", AttributeId("page.background"), name_value("bg.other"));
       },
       "bg.tiler", "bg.other"},
      {"a new target",
       [&] {
         // Only the target moves here. The source stays "bg.other" from the step before, now
         // expected on the second tiler.
         set_node_attr(rig.d().scene, "shell.playing", AttributeId("page.background_target"), name_value("bg.tiler2"));
       },
       "bg.tiler2", "bg.other"},
  };
  for (const Step& step : steps) {
    step.change();
    for (int frame = 0; frame < 2; ++frame) {
      render(rig);
      EXPECT_EQ(rig.named(step.target).attr_name(AttributeId("effect.source")), std::string(step.source))
          << step.name << ", frame " << frame;
    }
  }
}

TEST(PlayHud, UnchangedValuesAreWrittenOnceAndChangesFollow) {
  auto game = std::make_shared<FakeGame>();
  game->views = {entrant("me", 10, true)};
  Rig rig;
  ASSERT_TRUE(build_playing(rig, "adventure", game).has_value());
  rig.frame(0.1);
  render(rig);
  // Taken after the first render, so the first write of the text is not counted.
  const std::uint64_t version = rig.d().scene.node(rig.id("hud.score"))->version();
  const SharedBuffer first = render(rig);
  // This compares pointers: the same buffer must come back, not merely an equal picture.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(render(rig), first) << "an unchanged frame is the cached picture";
  // The cached picture alone would not show whether the label was written again. The unchanged
  // version covers the eleven renders since it was read.
  EXPECT_EQ(rig.d().scene.node(rig.id("hud.score"))->version(), version);

  game->views[0].scorer.score = 250;
  // The best comes from the lent score table, not from the game: 900 is shown beside a running
  // score of 250.
  rig.lent.high_scores.entries.push_back(scores::HighScoreEntry{});
  rig.lent.high_scores.entries.back().score = 900;
  render(rig);
  EXPECT_EQ(gui_text(rig, "hud.score"), "SCORE 000250 🐍🐍🐍");
  EXPECT_EQ(gui_text(rig, "hud.hiscore"), "HI 000900");

  // Same score and lives, another kind of player: the faces change.
  game->views[0].scorer.kind = "chicken";
  render(rig);
  EXPECT_EQ(gui_text(rig, "hud.score"), "SCORE 000250 🐔🐔🐔");
}

TEST(ShellFrameSize, ADisplayOfNothingStillGetsOneCell) {
  Rig rig;
  ASSERT_TRUE(rig.build(root({page("shell.attract.full")})).has_value());
  // Zero in both directions is raised to one cell, and a real one-cell display stays as it is.
  for (const auto& [width, height] : {std::pair{0u, 0u}, std::pair{1u, 1u}}) {
    const SharedBuffer frame = render(rig, width, height);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), (qartore::core::Size2i{1, 1}));
    // The director keeps the raised size as well, and pointer input is later placed by it.
    EXPECT_EQ(rig.d().frame_size, (qartore::core::Size2i{1, 1}));
  }
}

// Two hosts on one page: "host.a" drawn, "host.b" still warming.
struct TwoHosts {
  Rig rig;
  std::shared_ptr<FakeGame> a = std::make_shared<FakeGame>();
  std::shared_ptr<FakeGame> b = std::make_shared<FakeGame>();

  explicit TwoHosts(bool b_prewarms) {
    // The two pictures differ in size, so a host's bounds tell whose picture it is showing.
    a->picture = blank(6, 3);
    b->picture = blank(2, 2);
    // The factories capture this, so a TwoHosts must stay where it was built and must not be
    // copied or moved.
    rig.log->sessions["game/a.json"] = fake_session("adventure", [this] { return a; });
    rig.log->sessions["game/b.json"] = fake_session("adventure", [this] { return b; });
    // An ASSERT cannot be used in a constructor because it returns from the function, so a failed
    // build is only recorded here.
    EXPECT_TRUE(rig.build(root({
                              page("shell.attract.full", {{AttributeId("page.hosts"), text("host.a host.b")}},
                                   {viewport("view.a", "host.a", 3), viewport("view.b", "host.b", 3)}),
                              page("shell.sources", {},
                                   {game_host("host.a", "game/a.json"),
                                    game_host("host.b", "game/b.json", {.prewarm = b_prewarms, .warm = 30.0f})}),
                          }))
                    .has_value());
    rig.frame(0.1);
    // A prewarm host may have been warmed within the frame's budget already.
    if (auto entry = rig.d().hosts.find(rig.id("host.b")); entry != rig.d().hosts.end()) entry->second.warm = 5.0f;
  }
  qartore::core::Size3i bounds(std::string_view name) { return rig.named(name).bounds().size; }
};

TEST(ShellFrameHosts, AWarmingHostShowsTheFirstDrawnGameUnlessItPrewarms) {
  TwoHosts shown(false);
  // Without this check, a host that was never built would also pass the zero render count below.
  ASSERT_TRUE(shown.rig.d().hosts.contains(shown.rig.id("host.b")));
  render(shown.rig);
  // One render serves both hosts: the warming one reuses the picture of "host.a" and takes its 6
  // by 3 bounds, not the 2 by 2 of its own game.
  EXPECT_EQ(shown.a->renders, 1);
  EXPECT_EQ(shown.b->renders, 0);
  EXPECT_EQ(shown.bounds("host.a"), (qartore::core::Size3i{6, 3, 1}));
  EXPECT_EQ(shown.bounds("host.b"), (qartore::core::Size3i{6, 3, 1}));

  TwoHosts prewarming(true);
  ASSERT_TRUE(prewarming.rig.d().hosts.contains(prewarming.rig.id("host.b")));
  // The bounds are compared with their earlier value because a prewarming host must be left
  // untouched, whatever size it had.
  const auto before = prewarming.bounds("host.b");
  render(prewarming.rig);
  EXPECT_EQ(prewarming.b->renders, 0);
  EXPECT_EQ(prewarming.bounds("host.b"), before);
}

TEST(ShellFrameHosts, HiddenAndDeckHiddenSubtreesAreNotSearched) {
  Rig rig;
  rig.log->sessions["game/a.json"] = {};
  ASSERT_TRUE(rig.build(root({
                            page("shell.attract.full", {},
                                 {node("scene.node", "shown", {}, {game_host("host.shown", "game/a.json")}),
                                  node("scene.node", "hidden", {}, {game_host("host.hidden", "game/a.json")}),
                                  node("scene.node", "decked", {}, {game_host("host.decked", "game/a.json")})}),
                        }))
                  .has_value());
  Director& d = rig.d();
  // Two separate flags are set, one on each subtree, and either is enough to keep the walk from
  // the host below it.
  d.scene.node_mut(rig.id("hidden"))->set_hidden(true);
  d.scene.node_mut(rig.id("decked"))->set_deck_hidden(true);
  std::set<NodeId> found;
  std::unordered_set<NodeId> visited;
  d.collect_visible_sampled_hosts(registry(), rig.id("shell.attract.full"), false, found, visited);
  EXPECT_EQ(found, (std::set<NodeId>{rig.id("host.shown")}));
  // A second walk in the same frame does not visit anything twice.
  std::set<NodeId> again;
  // The found set is new but the visited set is carried over, so an empty result shows that
  // visited alone stops the second walk.
  d.collect_visible_sampled_hosts(registry(), rig.id("shell.attract.full"), false, again, visited);
  EXPECT_TRUE(again.empty());
}

TEST(ShellFrameHosts, TheHostsDrawnFollowWhatTheSceneShowsFromFrameToFrame) {
  auto a = std::make_shared<FakeGame>();
  auto b = std::make_shared<FakeGame>();
  Rig rig;
  rig.log->sessions["game/a.json"] = fake_session("adventure", [a] { return a; });
  rig.log->sessions["game/b.json"] = fake_session("adventure", [b] { return b; });
  ASSERT_TRUE(rig.build(root({
                            page("shell.attract.full", {{AttributeId("page.hosts"), text("host.a host.b")}}),
                            page("shell.views", {},
                                 {node("scene.node", "box.a", {}, {viewport("view.a", "host.a", 3)}),
                                  node("scene.node", "box.b", {}, {viewport("view.b", "host.b", 3)})}),
                            page("shell.sources", {},
                                 {game_host("host.a", "game/a.json"), game_host("host.b", "game/b.json")}),
                        }))
                  .has_value());
  rig.frame(0.1);
  // Both games must exist before any step, or a count of zero could mean a missing host instead of
  // a hidden one.
  ASSERT_TRUE(rig.d().hosts.contains(rig.id("host.a")));
  ASSERT_TRUE(rig.d().hosts.contains(rig.id("host.b")));
  // A page that shows the games through views only.
  rig.d().stack.push_back(rig.id("shell.views"));
  // Each step changes what shows, then draws two frames.
  struct Step {
    const char* name;
    bool hide_a;
    bool hide_b;
    int a_renders;  // of the two frames
    int b_renders;
  };
  // The last step also brings "host.a" back after two steps hidden, so a host that was dropped
  // must be picked up again.
  const Step steps[] = {
      {"both shown", false, false, 2, 2},
      {"a hidden", true, false, 0, 2},
      {"both hidden", true, true, 0, 0},
      {"b hidden", false, true, 2, 0},
  };
  for (const Step& step : steps) {
    rig.d().scene.node_mut(rig.id("box.a"))->set_hidden(step.hide_a);
    rig.d().scene.node_mut(rig.id("box.b"))->set_hidden(step.hide_b);
    // The counters keep growing over the whole test, so each step is measured as a difference.
    const int a_before = a->renders;
    const int b_before = b->renders;
    // Nothing advances between the two renders, yet a shown game is drawn in both, hence the
    // counts of two.
    render(rig);
    render(rig);
    EXPECT_EQ(a->renders - a_before, step.a_renders) << step.name;
    EXPECT_EQ(b->renders - b_before, step.b_renders) << step.name;
  }
}

TEST(ShellFrameWipe, AWipeAtItsStartShowsTheSnapshotAndIsKeptAsTheHostFrame) {
  auto game = std::make_shared<FakeGame>();
  Rig rig;
  ASSERT_TRUE(build_playing(rig, "adventure", game).has_value());
  rig.frame(0.1);
  // The same 40 by 12 as the default frame, so the snapshot can be returned as it is.
  const SharedBuffer snapshot = blank(40, 12);
  rig.d().host_wipe = HostWipe{snapshot, rig.id("host.play"), 0.0f, 1, 7};
  // A pointer comparison again: the frame is the snapshot itself, not a copy.
  EXPECT_EQ(render(rig), snapshot);
  EXPECT_EQ(rig.d().host_frame, snapshot);

  // A snapshot of another size is composed over black instead.
  rig.d().host_wipe->snapshot = blank(10, 4);
  const SharedBuffer composed = render(rig);
  // The 10 by 4 snapshot cannot stand in for the frame, so a new buffer of the full size is
  // expected, and that buffer is what is kept as the host frame.
  EXPECT_EQ(composed->size(), (qartore::core::Size2i{40, 12}));
  EXPECT_EQ(rig.d().host_frame, composed);
}

}  // namespace
}  // namespace qarto::shell::testing
