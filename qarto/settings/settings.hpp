// The player's preferences, "settings.json" in the configuration root: sound
// volumes, the output colour choice, the target frame rate, the effects
// switch, and the player's name and character. Read leniently, kept valid by
// one normalisation, changed one field at a time by a `SettingsPatch`, and
// written synchronously after each change, as a patch: only the fields this
// game changed are written into the file as it is then, so another game of
// the same player keeps the fields it set.
//
// Sections: the document · normalisation · changes · saving as patches ·
// player name · JSON codec.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qarto/persist/storage.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"

namespace qarto::settings {

using qartore::render::GlyphFamilies;
using qartore::render::OutputColorMode;

// ---- the document ---------------------------------------------------------------

// Either detect the colour depth from the terminal, or a depth fixed by the player.
struct OutputColorPreference {
  // None: detect ("auto"); a mode: fixed ("fixed").
  std::optional<OutputColorMode> fixed;
  friend bool operator==(const OutputColorPreference&, const OutputColorPreference&) = default;
};

struct AudioSettings {
  float master_volume = 1.0f;
  float music_volume = 1.0f;
  float sfx_volume = 1.0f;
  bool muted = false;
  friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

struct VideoSettings {
  OutputColorPreference output_color_mode;
  std::uint32_t target_fps = 60;
  bool effects_enabled = true;
  // The mosaic characters the terminal shows; none: from the terminal's
  // identity ("auto").
  std::optional<GlyphFamilies> glyph_families;
  friend bool operator==(const VideoSettings&, const VideoSettings&) = default;
};

// "grassy": the character of a player who chose none.
std::string default_player_character_string();

struct PlayerSettings {
  std::optional<std::string> name;
  std::string character = default_player_character_string();

  // The name to show for the human player, never empty: the configured name,
  // else "USER" (or "USERNAME" when "USER" is unset or not UTF-8), else
  // "Player". Read afresh at each call.
  std::string effective_name() const;

  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

namespace patch {
struct MasterVolume { float value = 1.0f; };
struct MusicVolume { float value = 1.0f; };
struct SfxVolume { float value = 1.0f; };
struct Muted { bool value = false; };
struct OutputColor { OutputColorPreference value; };
struct TargetFps { std::uint32_t value = 60; };
struct EffectsEnabled { bool value = true; };
struct GlyphFamilyChoice { std::optional<GlyphFamilies> value; };
struct PlayerName { std::optional<std::string> value; };
struct PlayerCharacter { std::string value; };
}  // namespace patch

// One change from the settings menu.
using SettingsPatch = std::variant<patch::MasterVolume, patch::MusicVolume, patch::SfxVolume, patch::Muted,
                                   patch::OutputColor, patch::TargetFps, patch::EffectsEnabled, patch::PlayerName,
                                   patch::PlayerCharacter, patch::GlyphFamilyChoice>;

struct Settings {
  AudioSettings audio;
  VideoSettings video;
  PlayerSettings player;

  // "settings.json" from the process-wide store: defaults when missing,
  // reported (and a damaged file kept aside and reset) when bad; normalised,
  // and the normalised value is not written back.
  static Settings load();
  static Settings load_from(const std::filesystem::path& path);

  // Volumes finite in 0..1 (not finite gives 1.0), frame rate in 10..60, a
  // blank name dropped, a character outside the cast replaced by "grassy".
  Settings normalized() const;

  // Writes synchronously through a temporary file, as a patch of the fields
  // changed since `load` or the last `save` (`apply_changes`); the value is
  // unchanged whatever happens.
  persist::IoResult<> save() const;
  persist::IoResult<> save_to(const std::filesystem::path& path) const;

  // Changes exactly the patch's field, brought into the range normalisation
  // keeps; does not save.
  void apply_patch(const SettingsPatch& patch);

  friend bool operator==(const Settings&, const Settings&) = default;
};

// ---- normalisation --------------------------------------------------------------

// Trimmed of Unicode white space; a blank text gives none.
std::optional<std::string> normalize_optional_string(const std::optional<std::string>& text);

// The trimmed text when it is a playable character's id (exact match), else "grassy".
std::string normalize_player_character(std::string_view text);

// A volume in 0..1; NaN and infinities give 1.0.
float normalize_volume(float volume);
// A frame rate in 10..60.
std::uint32_t normalize_target_fps(std::uint32_t fps);

// ---- saving as patches -----------------------------------------------------------

// `stored`, normalised, with each field that differs between `seen` and
// `mine` set to its value in `mine`.
Settings apply_changes(const Settings& seen, const Settings& mine, Settings stored);

}  // namespace qarto::settings

// ---- JSON codec ---------------------------------------------------------------------

template <>
struct qartore::json::Codec<qarto::settings::Settings> {
  static Result<qarto::settings::Settings> read(const Node& node);
  static Value write(const qarto::settings::Settings& settings);
};
