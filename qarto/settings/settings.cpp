/*
 * Reads, normalises, merges and writes the settings. A document goes through the codec to
 * read_settings(), which hands each section to its own reader; members that are absent keep the
 * defaults of the settings structs. The readers check types but not ranges, so the load functions
 * call normalized() on what they get. apply_changes() normalises all three of its inputs and
 * carries over only the fields that differ, while saving writes the values just as they stand.
 */
#include "qarto/settings/settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qarto/persist/persist.hpp"
#include "qarto/settings/text.hpp"

namespace qarto::settings {

namespace json = qartore::json;

namespace {

// The ids of the playable cast. The cast itself belongs to the game session;
// the settings only need to know which ids name a member.
constexpr std::array<std::string_view, 9> cast_ids{"tube",    "mamba",   "viper",    "grassy",   "maggot",
                                                   "rattler", "classic", "wriggler", "stringlet"};

// An exact comparison: "Viper" is not a member. Callers trim the text first.
bool is_cast_member(std::string_view id) {
  return std::find(cast_ids.begin(), cast_ids.end(), id) != cast_ids.end();
}

// The error a record reader gives for a missing member, where the text
// reader would give it: just before the object's closing brace.
json::Error missing_field(const json::Node& node, std::string_view name) {
  std::string text = "missing field `" + std::string(name) + "`";
  // Only the text route has a position to report.
  if (node.route() != json::Route::Text) return json::Error{std::move(text), std::nullopt};
  json::Position end = node.value().end();
  // Steps back from the object's end to the brace; the check keeps column 0 from going below zero.
  if (end.column > 0) --end.column;
  return json::Error{std::move(text), end};
}

// {"mode": "auto"} or {"mode": "fixed", "value": "<mode>"}, in either order;
// other members ignored.
json::Result<OutputColorPreference> read_preference(const json::Node& node) {
  // "value" is marked optional because "auto" does without it; the case of "fixed" without a value
  // is checked by hand below.
  static constexpr json::FieldSpec fields[] = {{"mode", true}, {"value", false}};
  static constexpr std::string_view modes[] = {"auto", "fixed"};
  std::size_t mode = 0;
  // Kept undecoded until the whole record is read, since "value" may come before "mode".
  std::optional<json::Node> value;
  auto done = json::read_record(
      node, json::RecordShape{"adjacently tagged enum OutputColorPreference", fields, false},
      [&](std::size_t index, const json::Node& field) -> json::Result<void> {
        if (index == 1) {
          value = field;
          return {};
        }
        return persist::read_into(field.read_variant(modes), mode);
      });
  if (!done) return std::unexpected(std::move(done.error()));
  // Returns before value is looked at, so {"mode": "auto", "value": 7} is accepted and the 7
  // ignored.
  if (mode == 0) return OutputColorPreference{};
  if (!value) return std::unexpected(missing_field(node, "value"));
  auto fixed = qartore::render::read_output_color_mode(*value);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  return OutputColorPreference{*fixed};
}

// Mirrors read_preference(): "value" is written only for a fixed mode, the one case in which the
// reader needs it.
json::Value write_preference(const OutputColorPreference& preference) {
  json::Value out = json::Value::object();
  out.insert("mode", json::Value::string(preference.fixed ? "fixed" : "auto"));
  if (preference.fixed) out.insert("value", qartore::render::write_output_color_mode(*preference.fixed));
  return out;
}

json::Result<AudioSettings> read_audio(const json::Node& node) {
  // The order here sets the index that the switch below receives; a new field needs its place in
  // both.
  static constexpr json::FieldSpec fields[] = {
      {"master_volume", false}, {"music_volume", false}, {"sfx_volume", false}, {"muted", false}};
  AudioSettings audio;
  auto done = json::read_record(node, json::RecordShape{"struct AudioSettings", fields},
                                [&](std::size_t index, const json::Node& field) -> json::Result<void> {
                                  switch (index) {
                                    // Stored as read: a volume of 1.7 stays 1.7 until normalized()
                                    // brings it to 1.
                                    case 0: return persist::read_into(field.read_f32(), audio.master_volume);
                                    case 1: return persist::read_into(field.read_f32(), audio.music_volume);
                                    case 2: return persist::read_into(field.read_f32(), audio.sfx_volume);
                                    default: return persist::read_into(field.read_bool(), audio.muted);
                                  }
                                });
  if (!done) return std::unexpected(std::move(done.error()));
  return audio;
}

// "auto" or a family key.
json::Result<std::optional<GlyphFamilies>> read_glyph_families(const json::Node& node) {
  static constexpr std::string_view names[] = {"auto", "blocks", "sextants", "octants"};
  std::size_t index = 0;
  if (auto read = persist::read_into(node.read_variant(names), index); !read) return std::unexpected(read.error());
  // "auto" is first in names, and an empty optional stands for it in the settings. The other
  // indexes lead back to the key itself.
  if (index == 0) return std::nullopt;
  return qartore::render::glyph_families_from_key(names[index]);
}

json::Result<VideoSettings> read_video(const json::Node& node) {
  static constexpr json::FieldSpec fields[] = {
      {"output_color_mode", false}, {"target_fps", false}, {"effects_enabled", false}, {"glyph_families", false}};
  VideoSettings video;
  auto done = json::read_record(node, json::RecordShape{"struct VideoSettings", fields},
                                [&](std::size_t index, const json::Node& field) -> json::Result<void> {
                                  switch (index) {
                                    case 0: return persist::read_into(read_preference(field), video.output_color_mode);
                                    case 1: return persist::read_into(field.read_u32(), video.target_fps);
                                    case 2: return persist::read_into(field.read_bool(), video.effects_enabled);
                                    default: return persist::read_into(read_glyph_families(field), video.glyph_families);
                                  }
                                });
  if (!done) return std::unexpected(std::move(done.error()));
  return video;
}

json::Result<PlayerSettings> read_player(const json::Node& node) {
  static constexpr json::FieldSpec fields[] = {{"name", false}, {"character", false}};
  PlayerSettings player;
  auto done = json::read_record(node, json::RecordShape{"struct PlayerSettings", fields},
                                [&](std::size_t index, const json::Node& field) -> json::Result<void> {
                                  if (index == 1) return persist::read_into(field.read_string(), player.character);
                                  // null is a valid name and means none; write_settings() writes
                                  // exactly that for a player without one. It has to be caught
                                  // before read_string(), which is for texts.
                                  if (field.value().is_null()) {
                                    player.name.reset();
                                    return {};
                                  }
                                  auto name = field.read_string();
                                  if (!name) return std::unexpected(std::move(name.error()));
                                  player.name = std::move(*name);
                                  return {};
                                });
  if (!done) return std::unexpected(std::move(done.error()));
  return player;
}

// An error in one section fails the whole document, while a missing section keeps its defaults.
json::Result<Settings> read_settings(const json::Node& node) {
  static constexpr json::FieldSpec fields[] = {{"audio", false}, {"video", false}, {"player", false}};
  Settings settings;
  auto done = json::read_record(node, json::RecordShape{"struct Settings", fields},
                                [&](std::size_t index, const json::Node& field) -> json::Result<void> {
                                  switch (index) {
                                    case 0: return persist::read_into(read_audio(field), settings.audio);
                                    case 1: return persist::read_into(read_video(field), settings.video);
                                    default: return persist::read_into(read_player(field), settings.player);
                                  }
                                });
  if (!done) return std::unexpected(std::move(done.error()));
  return settings;
}

// Writes every field, including those at their defaults, and uses the readers' spellings for
// absent values: "auto" for the glyph families, null for the name. Nothing is normalised here.
json::Value write_settings(const Settings& settings) {
  using json::Value;
  Value audio = Value::object();
  audio.insert("master_volume", Value::number_f32(settings.audio.master_volume));
  audio.insert("music_volume", Value::number_f32(settings.audio.music_volume));
  audio.insert("sfx_volume", Value::number_f32(settings.audio.sfx_volume));
  audio.insert("muted", Value::boolean(settings.audio.muted));

  Value video = Value::object();
  video.insert("output_color_mode", write_preference(settings.video.output_color_mode));
  video.insert("target_fps", Value::unsigned_integer(settings.video.target_fps));
  video.insert("effects_enabled", Value::boolean(settings.video.effects_enabled));
  video.insert("glyph_families", Value::string(settings.video.glyph_families
                                                   ? std::string(qartore::render::key(*settings.video.glyph_families))
                                                   : std::string("auto")));

  Value player = Value::object();
  player.insert("name", settings.player.name ? Value::string(*settings.player.name) : Value::null());
  player.insert("character", Value::string(settings.player.character));

  Value out = Value::object();
  out.insert("audio", std::move(audio));
  out.insert("video", std::move(video));
  out.insert("player", std::move(player));
  return out;
}

}  // namespace

// Has to be one of cast_ids: normalize_player_character() returns it unchecked, and normalising
// the result again must give the same id.
std::string default_player_character_string() { return "grassy"; }

// ---- normalisation --------------------------------------------------------------

float normalize_volume(float volume) {
  // Comes first because NaN is neither below 0 nor above 1 and would pass both tests. Either
  // infinity gives full volume too, so negative infinity becomes 1, whereas -0.5 becomes 0.
  if (!std::isfinite(volume)) return 1.0f;
  if (volume < 0.0f) return 0.0f;
  if (volume > 1.0f) return 1.0f;
  return volume;
}

std::uint32_t normalize_target_fps(std::uint32_t fps) {
  // Holds the rate between 10 and 60: 0 gives 10, 11 stays 11, and 144 gives 60.
  if (fps < 11) return 10;
  return std::min<std::uint32_t>(fps, 60);
}

// Blank text turns into no value, so the rest of the code has a single form of "no name": "  Fox "
// gives "Fox", and "   " gives none.
std::optional<std::string> normalize_optional_string(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Trims before the lookup: " viper " gives "viper", while an id outside the cast gives the default
// character.
std::string normalize_player_character(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (is_cast_member(trimmed)) return std::string(trimmed);
  return default_player_character_string();
}

Settings Settings::normalized() const {
  // Starts from a full copy, so fields without a rule (muted, colour mode, effects, glyph
  // families) pass through as they are. Normalising twice gives the same as once.
  Settings out = *this;
  out.audio.master_volume = normalize_volume(audio.master_volume);
  out.audio.music_volume = normalize_volume(audio.music_volume);
  out.audio.sfx_volume = normalize_volume(audio.sfx_volume);
  out.video.target_fps = normalize_target_fps(video.target_fps);
  out.player.name = normalize_optional_string(player.name);
  out.player.character = normalize_player_character(player.character);
  return out;
}

// ---- saving as patches -----------------------------------------------------------

Settings apply_changes(const Settings& seen, const Settings& mine, Settings stored) {
  // Comparing normalised values keeps mere clean-up from counting as a change: a volume of 1.5 in
  // seen and 1.0 in mine are equal here, and the stored volume stands.
  const Settings from = seen.normalized();
  const Settings to = mine.normalized();
  Settings out = stored.normalized();
  // Takes a section and a field as member pointers, so one rule serves every type of field. With a
  // frame rate of 30 in seen, 60 in mine and 30 in stored, the result has 60; if stored was muted
  // meanwhile and mine did not touch that, it stays muted.
  const auto patch = [&](auto section, auto field) {
    // If both sides changed the same field, the value from mine wins.
    if ((to.*section).*field != (from.*section).*field) (out.*section).*field = (to.*section).*field;
  };
  // The merge knows only the fields listed here. A setting without a line keeps its stored value,
  // and a change to it is lost in the merge.
  patch(&Settings::audio, &AudioSettings::master_volume);
  patch(&Settings::audio, &AudioSettings::music_volume);
  patch(&Settings::audio, &AudioSettings::sfx_volume);
  patch(&Settings::audio, &AudioSettings::muted);
  patch(&Settings::video, &VideoSettings::output_color_mode);
  patch(&Settings::video, &VideoSettings::target_fps);
  patch(&Settings::video, &VideoSettings::effects_enabled);
  patch(&Settings::video, &VideoSettings::glyph_families);
  patch(&Settings::player, &PlayerSettings::name);
  patch(&Settings::player, &PlayerSettings::character);
  return out;
}

// ---- load and save --------------------------------------------------------------

Settings Settings::load() { return persist::load_json<Settings>(persist::StorageKey::Settings).normalized(); }

// Normalising on the way in means that a hand-edited file cannot put a volume, frame rate or
// character out of range into the game.
Settings Settings::load_from(const std::filesystem::path& path) {
  return persist::load_json_path<Settings>(path).normalized();
}

// Writes the current values without normalising them; load() does that when they are read again.
persist::IoResult<> Settings::save() const { return persist::save_json(persist::StorageKey::Settings, *this); }

persist::IoResult<> Settings::save_to(const std::filesystem::path& path) const {
  return persist::save_json_path(path, *this);
}

}  // namespace qarto::settings

// ---- JSON codec ---------------------------------------------------------------------

namespace qartore::json {

// The codec is the way in from outside: read_settings() and write_settings() sit in an unnamed
// namespace and can be called only from this source file.
Result<qarto::settings::Settings> Codec<qarto::settings::Settings>::read(const Node& node) {
  return qarto::settings::read_settings(node);
}

Value Codec<qarto::settings::Settings>::write(const qarto::settings::Settings& settings) {
  return qarto::settings::write_settings(settings);
}

}  // namespace qartore::json
