// The game's mode factory: the session file, the seed from the operating
// system and the player handed to the session builder; and a Director that
// runs, steps and scores what it builds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "qarto/shell/session_mode.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"
#include "tests/qartore/assets/test_support.hpp"

namespace qarto::shell::testing {
namespace {

namespace event = game::session::event;

// Has the shape of the system's random call, but fills the buffer with 1, 2, 3 and so on, which
// makes the seed predictable. Returning the full length reports a complete read.
ssize_t counting_bytes(void* buffer, std::size_t length, unsigned int) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  return static_cast<ssize_t>(length);
}

// Fails the way a system call does, with -1 and the reason in errno, and leaves the buffer
// untouched.
ssize_t refusing(void*, std::size_t, unsigned int) {
  errno = ENOSYS;
  return -1;
}

// What the builder was handed.
struct BuilderCall {
  std::string path;
  std::string mode;
  settings::PlayerSettings player;
  std::uint64_t seed = 0;
};

// The rig keeps shared pointers to the call log and the fake game, and the builder holds copies of
// them. A test can therefore still read both after the builder has moved into a factory, and the
// factory into a Director.
struct FactoryRig {
  asset_test::MapStore store;
  std::shared_ptr<std::vector<BuilderCall>> calls = std::make_shared<std::vector<BuilderCall>>();
  // Every mode the builder makes wraps this one game, so views and scripts set here reach the mode
  // whenever it is built.
  std::shared_ptr<FakeGame> game = std::make_shared<FakeGame>();

  FactoryRig() {
    store.files["game/chonk.json"] =
        R"({"mode": "chonk", "document": "game/arena.json", "start_page": "arena", "starting_lives": 3,
            "music": "audio/music/chonk.ogg"})";
    // Well-formed JSON that lacks the other fields of the session above, so it fails when read as
    // a session, not as text.
    store.files["game/broken.json"] = R"({"mode": "chonk"})";
  }
  host::SessionBuilder builder() {
    // The captures copy the pointers and not the rig itself, so the returned function does not
    // depend on the rig's address.
    return [calls = calls, game = game](const qartore::scene::TypeRegistry&, const qartore::assets::AssetStore&,
                                        const qartore::assets::AssetPath& path, game::session::GameSessionAsset asset, const settings::PlayerSettings& player,
                                        std::uint64_t seed) -> IoResult<std::unique_ptr<host::Mode>> {
      // Logs the arguments before making the mode, so an empty log proves that the builder was
      // never reached.
      calls->push_back({path.str(), asset.mode, player, seed});
      return std::make_unique<FakeMode>(game);
    };
  }
};

HostConfig config(std::string session, bool human) {
  HostConfig made;
  made.session = std::move(session);
  made.humans = human;
  return made;
}

TEST(SessionFactory, BuildsFromTheSessionFileWithASeedAndThePlayer) {
  FactoryRig rig;
  host::SessionFactory factory(rig.builder(), counting_bytes);
  // Name and character are set so that this player can be told from a default one in the computer
  // host's case.
  settings::PlayerSettings player;
  player.name = "Ada";
  player.character = "viper";

  struct Case {
    const char* name;
    bool human;
    settings::PlayerSettings expected;
  };
  const std::vector<Case> cases{{"human host gets the player", true, player},
                                {"computer host gets the default player", false, settings::PlayerSettings{}}};
  for (const Case& c : cases) {
    // Both cases share one log; clearing it makes the size check and at(0) refer to the current
    // build.
    rig.calls->clear();
    auto built = factory.build(config("game/chonk.json", c.human), registry(), rig.store, player);
    ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error().message();
    EXPECT_EQ(built->mode_name, "chonk") << c.name;
    EXPECT_EQ(built->music, "audio/music/chonk.ogg") << c.name;
    ASSERT_NE(built->mode, nullptr) << c.name;
    ASSERT_EQ(rig.calls->size(), 1u) << c.name;
    EXPECT_EQ(rig.calls->at(0).player, c.expected) << c.name;
    // The source fills eight bytes with 01 to 08, and the first byte is the lowest of the seed,
    // which gives 0x0807060504030201.
    EXPECT_EQ(rig.calls->at(0).seed, 0x0807060504030201ULL) << c.name;
    EXPECT_EQ(rig.calls->at(0).path, "game/chonk.json") << c.name;
    EXPECT_EQ(rig.calls->at(0).mode, "chonk") << c.name;
  }
}

TEST(SessionFactory, RefusesWhatCannotStart) {
  FactoryRig rig;
  struct Case {
    const char* name;
    std::string session;
    platform::RandomSource random;
    bool with_builder;
    // Only the start of the message is fixed, since what follows may hold a path or the system's
    // own error text.
    std::string message_start;
  };
  // Each row spoils one thing and keeps the rest valid, so the message shows which step refused. A
  // path that climbs out with ".." is rejected as invalid before it can count as missing.
  const std::vector<Case> cases{
      {"invalid path", "../chonk.json", counting_bytes, true, "InvalidPath"},
      {"empty path", "", counting_bytes, true, "InvalidPath"},
      {"missing file", "game/none.json", counting_bytes, true, "Missing"},
      {"unparsable file", "game/broken.json", counting_bytes, true, "Json"},
      {"no random source", "game/chonk.json", refusing, true, "cannot generate session seed: "},
      {"no builder yet", "game/chonk.json", counting_bytes, false, "no game session builder"},
  };
  for (const Case& c : cases) {
    host::SessionFactory factory(c.with_builder ? rig.builder() : host::SessionBuilder{}, c.random);
    const auto built = factory.build(config(c.session, false), registry(), rig.store, settings::PlayerSettings{});
    ASSERT_FALSE(built.has_value()) << c.name;
    EXPECT_TRUE(built.error().message().starts_with(c.message_start)) << c.name << ": " << built.error().message();
    // Whatever the reason, the refusal must come before the builder is called.
    EXPECT_TRUE(rig.calls->empty()) << c.name;
  }
}

TEST(SessionFactory, ADirectorRunsStepsAndScoresWhatItBuilds) {
  FactoryRig rig;
  rig.game->views = {entrant("me", 40, true, 6, 1)};
  // The events of a single step: 40 points and the end of the game, so one advance is enough to
  // score and to leave the page.
  rig.game->script.push_back({event::Score{scorer("me", 40, 1), 40}, event::GameOver{}});
  // The playing page names its host through page.hosts, while the host node itself lives under
  // shell.sources. The two are tied together by the name "host.play".
  auto scene = qartore::scene::from_serialized(
      registry(), qartore::scene::SerializedScene{root({
                      page("shell.attract.full"),
                      page("shell.attract.scores"),
                      page("shell.playing", {{AttributeId("page.hosts"), text("host.play")}}),
                      page("shell.sources", {}, {game_host("host.play", "game/chonk.json", {.human = true})}),
                  })});
  ASSERT_TRUE(scene.has_value());
  auto director = Director::with_scene(std::move(*scene), "shell.playing",
                                       std::make_unique<host::SessionFactory>(rig.builder(), counting_bytes));
  ASSERT_TRUE(director.has_value());
  Lent lent;
  // The factory reads game/chonk.json through the lent assets, so the store has to be in place
  // before the first advance.
  lent.assets = &rig.store;
  lent.at(2.0);
  auto context = lent.context();
  // This one call builds the mode, steps it and applies its events. Building cannot happen
  // earlier, as with_scene is given no asset store.
  ASSERT_TRUE(director->advance(context, 0.1f).has_value());
  // One step with the frame's own delta: the frame that builds the mode also steps it, and does so
  // once.
  EXPECT_EQ(rig.game->steps, std::vector<float>{0.1f});
  EXPECT_EQ(rig.calls->at(0).player.character, "grassy");
  ASSERT_EQ(lent.high_scores.entries.size(), 1u);
  EXPECT_EQ(lent.high_scores.entries[0].score, 40u);
  EXPECT_EQ(lent.high_scores.entries[0].mode, "chonk");
  EXPECT_EQ(lent.profile.counters.total_score, 40u);
  // The game over moved the director off shell.playing, where it started, to the scores page.
  EXPECT_EQ(director->page_name(director->top_page()), "shell.attract.scores");
}

TEST(SessionFactory, AGameSessionIsBuiltSteppedAndDrawnThroughTheShell) {
  asset_test::MapStore store;
  std::vector<game::session::fixture::Marker> markers(2);
  markers[0].at = {2, 2, 0};
  markers[1].at = {2, 6, 0};
  // Neither start is reserved for a player, which leaves both to the computer snakes that the
  // session file's cast policy asks for.
  for (auto& marker : markers) marker.player_slot = false;
  const auto document = qartore::scene::SerializedScene{game::session::fixture::document(markers)}.to_json_text();
  ASSERT_TRUE(document.has_value());
  // Must match the "document" path in the session file below, which is how the session finds its
  // arena.
  store.files["game/arena.json"] = *document;
  store.files["game/demo.json"] =
      R"({"mode": "winner_stays_on", "document": "game/arena.json", "start_page": "level", "starting_lives": 3,
          "cast_policy": "ai_only_exclude_players", "music": "audio/music/demo.ogg"})";
  auto scene = qartore::scene::from_serialized(
      registry(), qartore::scene::SerializedScene{root({
                      page("shell.attract.full", {{AttributeId("page.hosts"), text("host.demo")}}),
                      page("shell.sources", {}, {game_host("host.demo", "game/demo.json", {.loop = true})}),
                  })});
  ASSERT_TRUE(scene.has_value());
  // A factory made without arguments uses its own builder and random source, so this test runs a
  // real session, not the fake mode.
  auto director =
      Director::with_scene(std::move(*scene), "shell.attract.full", std::make_unique<host::SessionFactory>());
  ASSERT_TRUE(director.has_value());
  Lent lent;
  lent.assets = &store;
  // Ninety frames of 1/30 second take the clock to 3.0 and add up to the same time in deltas, so
  // the clock and the steps agree.
  for (int frame = 1; frame <= 90; ++frame) {
    lent.at(frame / 30.0);
    auto context = lent.context();
    const auto advanced = director->advance(context, 1.0f / 30.0f);
    ASSERT_TRUE(advanced.has_value()) << advanced.error().message();
  }
  // Hosts are keyed by node id, so the name has to be looked up in the director's scene first.
  const NodeId host_id = *director->scene.find_by_name("host.demo");
  HostEntry& entry = director->hosts.at(host_id);
  EXPECT_EQ(entry.mode_name, "winner_stays_on");
  EXPECT_EQ(entry.music, "audio/music/demo.ogg");
  const auto views = entry.mode->entrant_views();
  // Checked first because the loop below would pass without testing anything if there were no
  // views.
  EXPECT_FALSE(views.empty());
  for (const auto& view : views) EXPECT_EQ(view.source, ControllerSource::Ai);
  // Three seconds of frames take the session past its get-ready pause.
  const auto* hosted = dynamic_cast<const host::SessionMode*>(entry.mode.get());
  // The cast gives null if the mode is not a SessionMode, so this must hold before the session is
  // read.
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(hosted->session().phase, game::session::SessionPhase::Running);
  EXPECT_TRUE(entry.camera_center.has_value());
  // Draws with the host entry's own renderer, outside of advance; success must also bring an
  // actual picture, which the null check confirms.
  const auto picture = entry.mode->render(entry.renderer, registry(), lent.times);
  ASSERT_TRUE(picture.has_value()) << picture.error().message();
  EXPECT_NE(*picture, nullptr);
  // The demo's computer snakes are never the profile's.
  EXPECT_EQ(lent.profile.counters, profile::Counters{});
}

TEST(DirectorFromShellAsset, LoadsTheShellSceneOrSaysWhy) {
  asset_test::MapStore store;
  // The store is still empty, so reading the shell scene itself is what fails.
  const auto missing = Director::from_shell_asset(registry(), store);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message().starts_with("Missing")) << missing.error().message();

  // Each step from here on replaces the same file. This scene loads, but its only page has another
  // name, so the start page is what is missing.
  store.files["game/main.json"] = R"({"root": {"node_type": "scene.root", "children": [
      {"node_type": "scene.page", "attributes": {"node.name": {"type": "string", "value": "shell.other"}}}]}})";
  const auto no_start = Director::from_shell_asset(registry(), store);
  ASSERT_FALSE(no_start.has_value());
  EXPECT_EQ(no_start.error().message(), "missing shell page \"shell.attract.full\"");

  store.files["game/main.json"] = R"({"root": {"node_type": "scene.root", "children": [
      {"node_type": "no.such.type"}]}})";
  const auto unknown_type = Director::from_shell_asset(registry(), store);
  ASSERT_FALSE(unknown_type.has_value());
  // The message must name the offending type, so that whoever edits the scene can find the node.
  EXPECT_NE(unknown_type.error().message().find("no.such.type"), std::string::npos) << unknown_type.error().message();

  // The smallest scene that works: a root with one page bearing the start page's name, which then
  // becomes the top page.
  store.files["game/main.json"] = R"({"root": {"node_type": "scene.root", "children": [
      {"node_type": "scene.page", "attributes": {"node.name": {"type": "string", "value": "shell.attract.full"}}}]}})";
  const auto built = Director::from_shell_asset(registry(), store);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->page_name(built->top_page()), "shell.attract.full");
}

}  // namespace
}  // namespace qarto::shell::testing
