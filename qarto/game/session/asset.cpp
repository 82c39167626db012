/*
 * Converts game session records between JSON and GameSessionAsset. The entry points ask the JSON
 * layer for a typed value; the record codec fills a default-constructed asset field by field,
 * hands the cast policy to its own small codec, and gives the asset back only when the whole
 * record was read. Writing runs the same fields in the other direction. Two pairings hold this
 * together: a field's position in the table with its case number in the switch, and a policy's
 * name with its enumerator's value.
 */
#include "qarto/game/session/asset.hpp"

#include <array>
#include <utility>

#include "qarto/persist/persist.hpp"

namespace qarto::game::session {

namespace {

// Indexed by the enumerator's value for writing and searched by name for reading, so the order
// must follow the CastPolicy declaration: 0 is "authored", 1 is "ai_only_exclude_players". A new
// policy needs its name at the matching position.
constexpr std::array<std::string_view, 2> policy_names = {"authored", "ai_only_exclude_players"};

}  // namespace

std::string_view cast_policy_name(CastPolicy policy) { return policy_names[static_cast<std::size_t>(policy)]; }

std::expected<GameSessionAsset, qartore::assets::AssetError> GameSessionAsset::load(
    const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path) {
  return qartore::assets::read_json<GameSessionAsset>(store, path);
}

qartore::json::Result<GameSessionAsset> parse_game_session(std::string_view text) {
  return qartore::json::read_text<GameSessionAsset>(
      text, [](const qartore::json::Node& node) { return qartore::json::read<GameSessionAsset>(node); });
}

}  // namespace qarto::game::session

namespace qartore::json {

using qarto::game::session::CastPolicy;
using qarto::game::session::GameSessionAsset;

Result<CastPolicy> Codec<CastPolicy>::read(const Node& node) {
  auto index = read_unit_variant(node, qarto::game::session::policy_names, "enum CastPolicy");
  if (!index) return std::unexpected(std::move(index.error()));
  // The index is a position in policy_names, so the cast gives the enumerator declared at that
  // position.
  return static_cast<CastPolicy>(*index);
}

Value Codec<CastPolicy>::write(const CastPolicy& policy) {
  return Value::string(std::string(qarto::game::session::cast_policy_name(policy)));
}

Result<GameSessionAsset> Codec<GameSessionAsset>::read(const Node& node) {
  // Field order is the array form's order; the required ones are tested for
  // absence in this order too.
  static constexpr FieldSpec fields[] = {
      {"mode", true},           {"document", true}, {"start_page", true},  {"arena_rotation", false},
      {"music", false},         {"starting_lives", true}, {"cast_policy", false}, {"round_win_bonus", false},
  };
  // Starts from the struct's own defaults, which stand for optional keys that are absent: an empty
  // rotation, no music, the authored cast and a round bonus of 10.
  GameSessionAsset asset;
  using qarto::persist::read_into;
  auto done = read_record(node, RecordShape{"struct GameSessionAsset", fields},
                          [&](std::size_t index, const Node& field) -> Result<void> {
                            // The index is the field's position in the table above, so inserting
                            // or moving a table entry means renumbering these cases.
                            switch (index) {
                              case 0: return read_into(field.read_string(), asset.mode);
                              case 1: return read_into(field.read_string(), asset.document);
                              case 2: return read_into(field.read_string(), asset.start_page);
                              case 3: {
                                auto items = field.read_seq("a sequence");
                                if (!items) return std::unexpected(std::move(items.error()));
                                // The list is replaced as a whole, not appended to; the first page
                                // that is not a string ends the read with its error.
                                asset.arena_rotation.clear();
                                for (const Node& item : *items) {
                                  auto page = item.read_string();
                                  if (!page) return std::unexpected(std::move(page.error()));
                                  asset.arena_rotation.push_back(std::move(*page));
                                }
                                return {};
                              }
                              case 4: {
                                // An explicit null means the same as a missing key, which lets the
                                // null that write puts out read back as no music.
                                if (field.value().is_null()) {
                                  asset.music.reset();
                                  return {};
                                }
                                auto music = field.read_string();
                                if (!music) return std::unexpected(std::move(music.error()));
                                asset.music = std::move(*music);
                                return {};
                              }
                              case 5: return read_into(field.read_u8(), asset.starting_lives);
                              case 6: return read_into(Codec<CastPolicy>::read(field), asset.cast_policy);
                              // Takes index 7, the last of the eight fields. A ninth field would
                              // land here too unless it got a case of its own.
                              default: return read_into(field.read_i32(), asset.round_win_bonus);
                            }
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return asset;
}

Value Codec<GameSessionAsset>::write(const GameSessionAsset& asset) {
  Value out = Value::object();
  // Keys are inserted in the field table's order, optional ones included, even when they hold
  // their defaults.
  out.insert("mode", Value::string(asset.mode));
  out.insert("document", Value::string(asset.document));
  out.insert("start_page", Value::string(asset.start_page));
  Value rotation = Value::array();
  for (const std::string& page : asset.arena_rotation) rotation.push(Value::string(page));
  out.insert("arena_rotation", std::move(rotation));
  out.insert("music", asset.music ? Value::string(*asset.music) : Value::null());
  out.insert("starting_lives", Value::unsigned_integer(asset.starting_lives));
  out.insert("cast_policy", Codec<CastPolicy>::write(asset.cast_policy));
  out.insert("round_win_bonus", Value::integer(asset.round_win_bonus));
  return out;
}

}  // namespace qartore::json
