// Session files: the defaults, the accepted values, and every refusal with
// its message; loading through a store names the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/assets/embedded.hpp"
#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/error.hpp"
#include "qartore/json/write.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace qarto::game::session {
namespace {

// Parses session files from text and compares the resulting record, or the refusal's message, with
// what is expected. This text holds just the four required keys and is reused for the defaults,
// the trailing-text refusal and the store. Later tests move from parse_game_session to
// GameSessionAsset::load, which reads through an asset store and puts the path in front of parse
// errors. The last one loads the game's own files from the built-in tables. Messages are mostly
// compared by their beginning, so their wording and positions are part of what is fixed here.
constexpr std::string_view minimal =
    R"({"mode": "adventure", "document": "game/main.json", "start_page": "garden", "starting_lives": 3})";

TEST(GameSessionFile, AMinimalFileTakesEveryDefault) {
  auto asset = parse_game_session(minimal);
  ASSERT_TRUE(asset.has_value()) << asset.error().message();
  // What the text leaves out becomes an empty rotation, no music, the authored cast and a bonus of
  // 10.
  EXPECT_EQ(*asset, (GameSessionAsset{"adventure", "game/main.json", "garden", {}, std::nullopt, 3,
                                      CastPolicy::Authored, 10}));
}

// Each optional field gets a value other than its default, so a key that was silently dropped
// would show. The object, the object with the policy written as a one-key object, and the plain
// array must give the same record. The array goes by the order of the fields, while the object
// also shows that an unknown key is passed over.
TEST(GameSessionFile, ReadsEveryKeyInBothForms) {
  const GameSessionAsset wso{"winner_stays_on", "game/main.json", "level", {"level", "farm", "paddock"},
                             "audio/music/pixel-panic-run.ogg", 1, CastPolicy::AiOnlyExcludePlayers, -7};
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"object", R"({"comment": "ignored", "mode": "winner_stays_on", "document": "game/main.json",
          "start_page": "level", "arena_rotation": ["level", "farm", "paddock"],
          "music": "audio/music/pixel-panic-run.ogg", "starting_lives": 1,
          "cast_policy": "ai_only_exclude_players", "round_win_bonus": -7})"},
      {"object, policy as a one-key object", R"({"mode": "winner_stays_on", "document": "game/main.json",
          "start_page": "level", "arena_rotation": ["level", "farm", "paddock"],
          "music": "audio/music/pixel-panic-run.ogg", "starting_lives": 1,
          "cast_policy": {"ai_only_exclude_players": null}, "round_win_bonus": -7})"},
      {"array", R"(["winner_stays_on", "game/main.json", "level", ["level", "farm", "paddock"],
          "audio/music/pixel-panic-run.ogg", 1, "ai_only_exclude_players", -7])"},
  };
  for (const Case& c : cases) {
    auto asset = parse_game_session(c.text);
    ASSERT_TRUE(asset.has_value()) << c.name << ": " << asset.error().message();
    EXPECT_EQ(*asset, wso) << c.name;
  }

  // The written form reads back as the same record.
  auto written = qartore::json::write_pretty(qartore::json::write(wso));
  auto again = parse_game_session(written);
  ASSERT_TRUE(again.has_value()) << written;
  EXPECT_EQ(*again, wso);
}

// Puts one extra member at a time after a valid beginning, so a refusal can only come from that
// member. The bonus limit is tested one past the largest 32-bit value, 2147483647. A repeated key
// is refused, although an unknown one is allowed.
TEST(GameSessionFile, EdgeValues) {
  struct Case {
    std::string name;
    std::string tail;  // the members after the required four
    bool reads;
    std::string message;  // for a refusal, the start of its message
  };
  const std::vector<Case> cases = {
      {"zero bonus", R"(, "round_win_bonus": 0)", true, ""},
      {"null music", R"(, "music": null)", true, ""},
      {"bonus beyond i32", R"(, "round_win_bonus": 2147483648)", false, "invalid value: integer `2147483648`"},
      {"capitalised policy", R"(, "cast_policy": "Authored")", false,
       "unknown variant `Authored`, expected `authored` or `ai_only_exclude_players`"},
      {"rotation of numbers", R"(, "arena_rotation": [1])", false, "invalid type: integer `1`, expected a string"},
      {"music as a number", R"(, "music": 5)", false, "invalid type: integer `5`, expected a string"},
      {"duplicate key", R"(, "document": "again.json")", false, "duplicate field `document`"},
  };
  // Left without its closing brace so that a case's tail can be added before it. Zero lives is a
  // valid count and must survive in the cases that read.
  const std::string head = R"({"mode": "nokia", "document": "game/main.json", "start_page": "nokia", "starting_lives": 0)";
  for (const Case& c : cases) {
    auto asset = parse_game_session(head + c.tail + "}");
    EXPECT_EQ(asset.has_value(), c.reads) << c.name;
    // Goes by what the parser returned and not by what the case expects, so a wrong outcome is
    // reported without reading a value or an error that isn't there.
    if (asset) {
      EXPECT_EQ(asset->starting_lives, 0) << c.name;
      // Holds for null as well as for a missing key: both mean no music.
      EXPECT_FALSE(asset->music.has_value()) << c.name;
      // A tail without the key must give the default 10. The one accepted tail that has it says 0,
      // which shows that zero isn't taken for absent.
      EXPECT_EQ(asset->round_win_bonus, c.tail.find("round_win_bonus") == std::string::npos ? 10 : 0) << c.name;
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // the line and column that follow are left open.
      EXPECT_EQ(asset.error().message().rfind(c.message, 0), 0u) << c.name << ": " << asset.error().message();
    }
  }
}

// Missing keys are reported one at a time in field order, whatever order the text uses: with mode
// and lives present, document is named before start_page. The position is that of the last
// character before the closing brace, so the 19-character text with only start_page gives column
// 18. For 256 lives it is the number's last digit, and for trailing text the first stray
// character: the minimal text has 96 characters, then a space, then x at 98.
TEST(GameSessionFile, RefusalsNameWhatIsWrong) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"256 lives", R"({"mode": "a", "document": "d", "start_page": "p", "starting_lives": 256})",
       "invalid value: integer `256`, expected u8 at line 1 column 71"},
      {"missing mode first", R"({"start_page": "p"})", "missing field `mode` at line 1 column 18"},
      {"then document", R"({"mode": "a", "starting_lives": 1})", "missing field `document` at line 1 column 33"},
      {"then start_page", R"({"mode": "a", "document": "d"})", "missing field `start_page` at line 1 column 29"},
      {"then starting_lives", R"({"mode": "a", "document": "d", "start_page": "p"})",
       "missing field `starting_lives` at line 1 column 48"},
      {"trailing characters", std::string(minimal) + " x", "trailing characters at line 1 column 98"},
      {"short array", R"(["a", "d", "p"])", "invalid length 3, expected struct GameSessionAsset with 8 elements"},
      {"not a record", R"("adventure")", "invalid type: string \"adventure\", expected struct GameSessionAsset"},
  };
  for (const Case& c : cases) {
    auto asset = parse_game_session(c.text);
    // Stops the test here, because the next line reads an error that a successful parse doesn't
    // have.
    ASSERT_FALSE(asset.has_value()) << c.name;
    EXPECT_EQ(asset.error().message().rfind(c.message, 0), 0u) << c.name << ": " << asset.error().message();
  }
}

// A file that isn't there and one that doesn't parse give different messages, and both name the
// path. The broken file has only its mode, so document is the first key missed.
TEST(GameSessionFile, LoadingGoesThroughTheStoreAndNamesThePath) {
  cache_test::MemoryStore store;
  store.add("game/play_session.json", std::string(minimal));
  store.add("game/broken.json", R"({"mode": "adventure"})");
  using qartore::assets::AssetPath;

  auto loaded = GameSessionAsset::load(store, AssetPath::unchecked("game/play_session.json"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->start_page, "garden");

  auto missing = GameSessionAsset::load(store, AssetPath::unchecked("game/none.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "missing asset: game/none.json");
  // The session error adds its own layer around the asset error in the debug text.
  EXPECT_EQ(GameSessionError::asset(missing.error()).debug(), "Asset(" + missing.error().debug() + ")");

  auto broken = GameSessionAsset::load(store, AssetPath::unchecked("game/broken.json"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(),
            "invalid JSON in game/broken.json: missing field `document` at line 1 column 20");
}

// The debug text shows each layer the error passed through, while the message is the scene error's
// own, unchanged.
TEST(GameSessionError, DebugTextWrapsTheCarriedError) {
  const auto error = GameSessionError::scene(qartore::scene::SceneError::missing_node(qartore::core::NodeId{5}));
  EXPECT_EQ(error.debug(), "Runtime(Scene(MissingNode(NodeId(5))))");
  EXPECT_EQ(error.message(), qartore::scene::SceneError::missing_node(qartore::core::NodeId{5}).message());
}

}  // namespace
}  // namespace qarto::game::session

namespace qarto::game::session {
namespace {

// The built-in session files, as the game's content ships them. Each row is
// checked once its file is in the built-in tables.
TEST(GameSessionFile, BuiltInFilesHoldTheirTablesValues) {
  using P = CastPolicy;
  const std::vector<std::string> none;
  const std::optional<std::string> run = "audio/music/pixel-panic-run.ogg";
  struct Row {
    std::string path;
    GameSessionAsset asset;
    // Chooses the table to look in. It defaults to the main one, so only the probe's row has to
    // set it.
    bool development = false;
  };
  const std::vector<Row> rows = {
      {"game/attract_session.json",
       {"winner_stays_on", "game/main.json", "level", none, "audio/music/title.ogg", 3, P::AiOnlyExcludePlayers, 10}},
      {"game/chonk_session.json", {"chonk", "game/main.json", "paddock", none, run, 1, P::Authored, 10}},
      {"game/crossing_session.json", {"crossing", "game/main.json", "crossing", none, std::nullopt, 1, P::Authored, 10}},
      {"game/demo_adventure_session.json",
       {"adventure", "game/main.json", "garden", none, run, 3, P::AiOnlyExcludePlayers, 10}},
      {"game/nokia_session.json", {"nokia", "game/main.json", "nokia", none, std::nullopt, 1, P::Authored, 10}},
      {"game/play_session.json", {"adventure", "game/main.json", "garden", none, run, 3, P::Authored, 10}},
      {"game/roadtest_session.json",
       {"food_demo", "game/main.json", "roadtest", none, std::nullopt, 1, P::Authored, 10}},
      {"game/wso_session.json",
       {"winner_stays_on", "game/main.json", "level", {"level", "farm", "paddock"}, run, 1, P::Authored, 10}},
      {"game/chonk_probe_session.json",
       {"chonk", "game/main.json", "paddock", none, std::nullopt, 1, P::AiOnlyExcludePlayers, 10},
       true},
  };
  const qarto::assets::EmbeddedAssetStore main_store(qarto::assets::embedded_asset_table());
  const qarto::assets::EmbeddedAssetStore development_store(qarto::assets::development_asset_table());
  int present = 0;
  for (const Row& row : rows) {
    const auto& store = row.development ? development_store : main_store;
    const auto path = qartore::assets::AssetPath::unchecked(row.path);
    // Absence is no failure at this point, but a file that exists must both parse and match.
    if (!store.exists(path)) continue;
    ++present;
    auto loaded = GameSessionAsset::load(store, path);
    ASSERT_TRUE(loaded.has_value()) << row.path << ": " << loaded.error().message();
    EXPECT_EQ(*loaded, row.asset) << row.path;
  }
  // Reports a skip, because a pass with nothing compared would look like a real check.
  if (present == 0) GTEST_SKIP() << "no built-in session file yet";
}

}  // namespace
}  // namespace qarto::game::session
