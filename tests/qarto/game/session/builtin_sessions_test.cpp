// The game's own session files: each loads from the built-in tables with the
// values its game is meant to be played with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/asset.hpp"

namespace qarto::game::session {
namespace {

// Pairs the path of a built-in session file with the record it must load as. The list below feeds
// the first test, which loads each path from the default store and compares whole records, so a
// missing file fails as surely as a wrong value. The second test handles the probe file
// separately, since it belongs to the development store alone.
struct BuiltIn {
  std::string path;
  GameSessionAsset asset;
};

// The bonus of 10 in each row equals the parser's default, so these rows can't tell a file that
// states it from one that leaves it out.
std::vector<BuiltIn> builtin_sessions() {
  const std::string main = "game/main.json";
  const std::string run = "audio/music/pixel-panic-run.ogg";
  const auto ai = CastPolicy::AiOnlyExcludePlayers;
  const auto authored = CastPolicy::Authored;
  return {
      {"game/attract_session.json",
       {"winner_stays_on", main, "level", {}, "audio/music/title.ogg", 3, ai, 10}},
      {"game/chonk_session.json", {"chonk", main, "paddock", {}, run, 1, authored, 10}},
      {"game/crossing_session.json", {"crossing", main, "crossing", {}, std::nullopt, 1, authored, 10}},
      {"game/demo_adventure_session.json", {"adventure", main, "garden", {}, run, 3, ai, 10}},
      {"game/nokia_session.json", {"nokia", main, "nokia", {}, std::nullopt, 1, authored, 10}},
      {"game/play_session.json", {"adventure", main, "garden", {}, run, 3, authored, 10}},
      {"game/roadtest_session.json", {"food_demo", main, "roadtest", {}, std::nullopt, 1, authored, 10}},
      {"game/wso_session.json",
       {"winner_stays_on", main, "level", {"level", "farm", "paddock"}, run, 1, authored, 10}},
  };
}

TEST(BuiltInSessions, EachLoadsWithItsValues) {
  const auto store = qarto::assets::default_asset_store();
  for (const BuiltIn& expected : builtin_sessions()) {
    const auto path = qartore::assets::AssetPath::make(expected.path);
    // A path that doesn't pass the check ends the test, as it is dereferenced next.
    ASSERT_TRUE(path) << expected.path;
    const auto loaded = GameSessionAsset::load(store, *path);
    ASSERT_TRUE(loaded) << expected.path << ": " << loaded.error().message();
    EXPECT_EQ(*loaded, expected.asset) << expected.path;
  }
}

// Both halves matter: the default store must not have the file, and the development store must
// load it with the right values.
TEST(BuiltInSessions, TheChonkProbeIsADevelopmentFileOnly) {
  const auto path = qartore::assets::AssetPath::make("game/chonk_probe_session.json");
  ASSERT_TRUE(path);
  EXPECT_FALSE(qarto::assets::default_asset_store().exists(*path));
  const auto loaded = GameSessionAsset::load(qarto::assets::development_asset_store(), *path);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, (GameSessionAsset{"chonk", "game/main.json", "paddock", {}, std::nullopt, 1,
                                       CastPolicy::AiOnlyExcludePlayers, 10}));
}

}  // namespace
}  // namespace qarto::game::session
