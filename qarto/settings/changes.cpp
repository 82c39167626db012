/*
 * Applies a single change to the settings and works out the name to show for the player.
 * apply_patch() visits the patch variant and writes the one field its type stands for, normalising
 * volumes, frame rate, name and character on the way, so a patch cannot bring in a value out of
 * range.
 */
#include <type_traits>

#include "qarto/settings/settings.hpp"
#include "qarto/settings/text.hpp"
#include "qarto/platform/environment.hpp"

namespace qarto::settings {

void Settings::apply_patch(const SettingsPatch& patch) {
  std::visit(
      [this](const auto& change) {
        using Change = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<Change, patch::MasterVolume>) {
          audio.master_volume = normalize_volume(change.value);
        } else if constexpr (std::is_same_v<Change, patch::MusicVolume>) {
          audio.music_volume = normalize_volume(change.value);
        } else if constexpr (std::is_same_v<Change, patch::SfxVolume>) {
          audio.sfx_volume = normalize_volume(change.value);
        } else if constexpr (std::is_same_v<Change, patch::Muted>) {
          audio.muted = change.value;
        } else if constexpr (std::is_same_v<Change, patch::OutputColor>) {
          video.output_color_mode = change.value;
        } else if constexpr (std::is_same_v<Change, patch::TargetFps>) {
          video.target_fps = normalize_target_fps(change.value);
        } else if constexpr (std::is_same_v<Change, patch::EffectsEnabled>) {
          video.effects_enabled = change.value;
        } else if constexpr (std::is_same_v<Change, patch::GlyphFamilyChoice>) {
          video.glyph_families = change.value;
        } else if constexpr (std::is_same_v<Change, patch::PlayerName>) {
          player.name = normalize_optional_string(change.value);
        } else {
          // The final branch takes what is left over. The assertion stops the build if
          // SettingsPatch gains a type without a branch of its own, which would otherwise be
          // treated as a character.
          static_assert(std::is_same_v<Change, patch::PlayerCharacter>);
          player.character = normalize_player_character(change.value);
        }
      },
      patch);
}

std::string PlayerSettings::effective_name() const {
  if (name) {
    // A name of white space alone counts as no name.
    const std::string_view trimmed = trim_white_space(*name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  std::optional<std::string> user = platform::environment::var("USER");
  // USERNAME is consulted only when USER gives no value; a blank USER leads straight to "Player".
  if (!user) user = platform::environment::var("USERNAME");
  if (user) {
    const std::string_view trimmed = trim_white_space(*user);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "Player";
}

}  // namespace qarto::settings
