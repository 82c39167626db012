// Game session files: the small JSON file under "game/" that names a session
// mode, a scene document and the page a game starts on, with the lives,
// cast policy and round bonus the game is played with.
//
//   {"mode": "adventure", "document": "game/main.json", "start_page": "garden",
//    "starting_lives": 3, "cast_policy": "authored", "round_win_bonus": 10}
//
// The same record reads from an array of its eight values in field order.
// Unknown keys are skipped; a repeated key, a missing required key (tested
// in the order mode, document, start_page, starting_lives) and anything
// after the document are refused with the JSON layer's messages. The mode is
// kept as text: an unknown one simply switches on no mode rule.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/json/codec.hpp"

namespace qarto::game::session {

// How a session's cast is chosen (the rules: cast.hpp).
enum class CastPolicy : std::uint8_t {
  // The cast authored in the page's spawn markers, the player in the player slot.
  Authored,
  // Computer snakes only; no player snake (attract and demo games).
  AiOnlyExcludePlayers,
};

// "authored", "ai_only_exclude_players".
std::string_view cast_policy_name(CastPolicy policy);

struct GameSessionAsset {
  std::string mode;
  std::string document;
  std::string start_page;
  std::vector<std::string> arena_rotation;
  // For the hosting page; the session does not use it.
  std::optional<std::string> music;
  std::uint8_t starting_lives = 0;
  CastPolicy cast_policy = CastPolicy::Authored;
  std::int32_t round_win_bonus = 10;

  // The session file at `path`: the store's own error when it cannot be
  // read, its JSON error (naming the path) when it does not parse.
  static std::expected<GameSessionAsset, qartore::assets::AssetError> load(const qartore::assets::AssetStore& store,
                                                                           const qartore::assets::AssetPath& path);

  friend bool operator==(const GameSessionAsset&, const GameSessionAsset&) = default;
};

// The session file's text read as one document.
qartore::json::Result<GameSessionAsset> parse_game_session(std::string_view text);

}  // namespace qarto::game::session

template <>
struct qartore::json::Codec<qarto::game::session::CastPolicy> {
  static Result<qarto::game::session::CastPolicy> read(const Node& node);
  static Value write(const qarto::game::session::CastPolicy& policy);
};

template <>
struct qartore::json::Codec<qarto::game::session::GameSessionAsset> {
  static Result<qarto::game::session::GameSessionAsset> read(const Node& node);
  // The object form with every key, "music" null when there is none.
  static Value write(const qarto::game::session::GameSessionAsset& asset);
};
