// The shell's music: the comparison with what plays, the track the page
// stack asks for, and the phase that starts, stops, pauses and retries it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "qarto/shell/music.hpp"
#include "qartore/assets/file_store.hpp"
#include "tests/qartore/assets/test_support.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace qarto::shell::testing {
namespace {

using music::MusicAction;
using music::music_action;
namespace action = music::action;

// No value stands for silence on either side. A change of track is a single Play with no Stop
// before it, so whoever carries out the action must let Play replace what is playing.
TEST(ShellMusic, ActionComparesCurrentAndDesired) {
  using Track = std::optional<std::string>;
  struct Case {
    const char* name;
    Track current;
    Track desired;
    MusicAction expected;
  };
  const std::vector<Case> cases{
      {"silence stays", std::nullopt, std::nullopt, action::Keep{}},
      {"start", std::nullopt, "a.ogg", action::Play{"a.ogg"}},
      {"stop", "a.ogg", std::nullopt, action::Stop{}},
      {"same track", "a.ogg", "a.ogg", action::Keep{}},
      {"another track", "a.ogg", "b.ogg", action::Play{"b.ogg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(music_action(c.current, c.desired), c.expected) << c.name;
}

// The hosts sit on a page of their own that the tests never put on the stack. A page reaches them
// through the names in its "page.hosts", separated by spaces and asked in that order. The paused
// and fast-forward pages name neither music nor hosts.
SerializedNode music_scene(std::string top_music) {
  return root({
      page("shell.attract.full", {{AttributeId("page.hosts"), text("host.a")}}),
      page("shell.top", {{AttributeId("page.music"), text(std::move(top_music))},
                         {AttributeId("page.hosts"), text("host.b host.c")}}),
      page("shell.paused"),
      page("shell.fastforward"),
      page("shell.sources", {},
           {game_host("host.a", "game/a.json"), game_host("host.b", "game/b.json"),
            game_host("host.c", "game/c.json")}),
  });
}

// A page's own music comes before its hosts. Within a host, the music of the session's page comes
// before that of the session.
TEST(ShellMusic, DesiredTrackWalksTheStackFromTheTop) {
  struct Case {
    const char* name;
    std::string top_music;
    bool b_muted;
    float b_warm;
    std::optional<std::string> b_page_music;
    std::optional<std::string> expected;
  };
  // The spaces around the first path are trimmed. "../up.ogg" climbs out of the assets and counts
  // as no music, so the hosts decide. In the last two rows host.b is passed over, first as muted
  // and then as warming with 1.0 left, and host.c answers.
  const std::vector<Case> cases{
      {"page music over hosts", " audio/top.ogg ", false, 0.0f, "audio/b-page.ogg", "audio/top.ogg"},
      {"invalid page music is ignored", "../up.ogg", false, 0.0f, std::nullopt, "audio/b.ogg"},
      {"the session page's music first", "", false, 0.0f, "audio/b-page.ogg", "audio/b-page.ogg"},
      {"a muted host gives none, the next decides", "", true, 0.0f, "audio/b-page.ogg", "audio/c.ogg"},
      {"a warming host gives none", "", false, 1.0f, std::nullopt, "audio/c.ogg"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.log->sessions["game/a.json"] = fake_session("adventure");
    rig.log->sessions["game/b.json"] = fake_session("adventure");
    rig.log->sessions["game/c.json"] = fake_session("adventure");
    // Each session has a track of its own, so the answer tells which host gave it.
    rig.log->sessions["game/a.json"].music = "audio/a.ogg";
    rig.log->sessions["game/b.json"].music = "audio/b.ogg";
    rig.log->sessions["game/c.json"].music = "audio/c.ogg";
    ASSERT_TRUE(rig.build(music_scene(c.top_music)).has_value()) << c.name;
    auto context = rig.lent.context();
    for (const char* name : {"host.a", "host.b", "host.c"}) {
      ASSERT_TRUE(rig.d().ensure_host(context, rig.id(name), *rig.d().host_config_for(rig.id(name))));
    }
    // Taken once all three hosts exist, as the entry is made by ensure_host.
    HostEntry& b = rig.d().hosts.at(rig.id("host.b"));
    b.muted = c.b_muted;
    b.warm = c.b_warm;
    rig.log->latest("game/b.json")->page_music = c.b_page_music;
    // Pushed straight onto the stack, without navigating, so nothing but the order of pages is
    // tested. The attract page with host.a lies below and is not reached, since host.c can answer
    // in each case.
    rig.d().stack.push_back(rig.id("shell.top"));
    EXPECT_EQ(rig.d().desired_music(), c.expected) << c.name;
  }
}

TEST(ShellMusic, PagesWithoutMusicOrPlayingHostsDeferToThePageBelow) {
  Rig rig;
  rig.log->sessions["game/a.json"] = fake_session("adventure");
  rig.log->sessions["game/a.json"].music = "audio/a.ogg";
  ASSERT_TRUE(rig.build(music_scene("")).has_value());
  auto context = rig.lent.context();
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.a"), *rig.d().host_config_for(rig.id("host.a"))));
  // The paused page has nothing to say, so host.a of the page beneath is heard.
  rig.d().stack.push_back(rig.id("shell.paused"));
  EXPECT_EQ(rig.d().desired_music(), "audio/a.ogg");
  // The pages still name their hosts, but with none running there is no track to want.
  rig.d().hosts.clear();
  EXPECT_EQ(rig.d().desired_music(), std::nullopt);
}

// The shell keeps what it reads of its pages while the scene stands: each
// change of a page's music or name is seen at the next ask.
TEST(ShellMusic, KeptPageReadsFollowEveryChangeOfThePage) {
  Rig rig;
  rig.log->sessions["game/a.json"] = fake_session("adventure");
  rig.log->sessions["game/a.json"].music = "audio/a.ogg";
  ASSERT_TRUE(rig.build(music_scene("")).has_value());
  auto context = rig.lent.context();
  ASSERT_TRUE(rig.d().ensure_host(context, rig.id("host.a"), *rig.d().host_config_for(rig.id("host.a"))));
  const NodeId top = rig.id("shell.top");
  rig.d().stack.push_back(top);
  // Changes the page in place, without rebuilding the scene, so a kept reading has to notice the
  // change by itself.
  const auto set = [&](std::string_view id, AttributeValue value) {
    ASSERT_TRUE(rig.d().scene.node_mut(top)->set_attribute(AttributeId(id), std::move(value)));
  };
  // This first ask matters: it lets the shell keep its readings, which the changes below must then
  // overturn. The top page's own hosts were not started, so the answer comes from host.a.
  EXPECT_EQ(rig.d().desired_music(), "audio/a.ogg");
  EXPECT_TRUE(rig.d().page_is(top, "shell.top"));

  set("page.music", text(" audio/top.ogg"));
  EXPECT_EQ(rig.d().desired_music(), "audio/top.ogg");
  set("page.music", text("../up.ogg"));
  // A refused path falls back to the page below, not to the last good track of this page.
  EXPECT_EQ(rig.d().desired_music(), "audio/a.ogg");

  set("node.name", text("shell.renamed"));
  // The old name must stop matching as well as the new one start.
  EXPECT_FALSE(rig.d().page_is(top, "shell.top"));
  EXPECT_TRUE(rig.d().page_is(top, "shell.renamed"));
  EXPECT_EQ(rig.d().page_name(top), "shell.renamed");
}

TEST(ShellMusic, PhasePlaysPausesAndRefuses) {
  // SDL's dummy driver lets the audio open on a machine without a sound device. It has to be set
  // before the audio is first used.
  qartore::testing_env::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  const asset_test::TempFolder late;
  // A real Ogg file is needed, as the track is truly loaded and played. It is copied to a
  // temporary folder so that a second file can be added there later.
  std::ifstream loop_file(QARTO_SOURCE_DIR "/tests/qarto/audio/fixtures/audio/loop.ogg", std::ios::binary);
  const std::string loop_bytes{std::istreambuf_iterator<char>(loop_file), {}};
  late.write("audio/loop.ogg", loop_bytes);
  // Declared before the rig, which borrows it by pointer, so that it outlives the rig.
  const qartore::assets::FileAssetStore store(late.root());
  Rig rig;
  for (const char* path : {"game/a.json", "game/b.json", "game/c.json"}) rig.log->sessions[path] = {};
  ASSERT_TRUE(rig.build(music_scene("audio/loop.ogg")).has_value());
  rig.lent.assets = &store;
  rig.d().stack.push_back(rig.id("shell.top"));
  // Held, as in the game's first frame (the sound device not yet asked
  // for): the wanted track is not started.
  rig.d().music_held = true;
  rig.frame(0.9);
  EXPECT_EQ(rig.d().current_music, std::nullopt);
  EXPECT_FALSE(rig.lent.audio->music().has_value());
  rig.d().music_held = false;
  rig.frame(1.0);
  // The player is dereferenced below, so the test must stop here if nothing plays.
  ASSERT_EQ(rig.d().current_music, "audio/loop.ogg");
  ASSERT_TRUE(rig.lent.audio->music().has_value());
  EXPECT_EQ(rig.lent.audio->music()->path, "audio/loop.ogg");

  // The pause page holds the track; leaving it resumes.
  rig.d().stack.push_back(rig.id("shell.paused"));
  // The pause page names no music, so the wanted track is still the one beneath it and is kept.
  // Only its player is paused.
  rig.frame(1.1);
  EXPECT_TRUE(rig.lent.audio->music()->player->paused());
  rig.d().stack.pop_back();
  rig.frame(1.2);
  EXPECT_FALSE(rig.lent.audio->music()->player->paused());

  // A track that cannot be read is not asked for again while it stays
  // wanted (the file turning up meanwhile shows that); once another track
  // has been wanted, it is asked for afresh.
  const auto want = [&](const char* track) {
    ASSERT_TRUE(rig.d().scene.node_mut(rig.id("shell.top"))->set_attribute(AttributeId("page.music"), text(track)));
  };
  // The file does not exist yet. The old track is stopped even though the new one cannot start.
  want("audio/late.ogg");
  rig.frame(1.3);
  EXPECT_EQ(rig.d().current_music, std::nullopt);
  EXPECT_FALSE(rig.lent.audio->music().has_value());
  late.write("audio/late.ogg", loop_bytes);
  rig.frame(1.35);
  EXPECT_FALSE(rig.lent.audio->music().has_value());
  // Wanting a track that loads clears the memory of the refusal, so the next request for the late
  // file reads it again.
  want("audio/loop.ogg");
  rig.frame(1.4);
  EXPECT_EQ(rig.d().current_music, "audio/loop.ogg");
  want("audio/late.ogg");
  rig.frame(1.45);
  EXPECT_EQ(rig.d().current_music, "audio/late.ogg");

  // Nothing wanted: stopped, once the music is not held.
  rig.d().stack.pop_back();
  // Holding blocks a stop just as it blocked the start above: the track plays on until the hold is
  // lifted.
  rig.d().music_held = true;
  rig.frame(1.47);
  EXPECT_EQ(rig.d().current_music, "audio/late.ogg");
  rig.d().music_held = false;
  rig.frame(1.5);
  EXPECT_EQ(rig.d().current_music, std::nullopt);
  EXPECT_FALSE(rig.lent.audio->music().has_value());
}

TEST(ShellMusic, FastForwardRate) {
  Rig rig;
  ASSERT_TRUE(rig.build(music_scene("")).has_value());
  // Without the fast-forward page, sound runs at its normal rate whatever the time.
  EXPECT_EQ(rig.d().audio_playback_rate(3.0f), 1.0f);
  rig.d().navigate(page_change::Push{rig.id("shell.fastforward")}, spec::none(), 10.0f);
  // The rate is 2 for the first half second after the push at 10.0, then 4 for as long as the page
  // stays. 10.0 and 10.5 are exact as floats, so the switch can be tested on its very edge. A time
  // before the push, 9.0, counts as early and gives 2, not 1.
  for (const auto& [now, rate] : std::vector<std::pair<float, float>>{{10.0f, 2.0f}, {10.49f, 2.0f}, {10.5f, 4.0f},
                                                                        {30.0f, 4.0f}, {9.0f, 2.0f}}) {
    EXPECT_EQ(rig.d().audio_playback_rate(now), rate) << now;
  }
}

}  // namespace
}  // namespace qarto::shell::testing
