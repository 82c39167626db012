#include "qarto/shell/settings_page.hpp"

#include <cmath>

#include "qarto/persist/persist.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::shell {

using qartore::render::OutputColorMode;
using settings::OutputColorPreference;
using settings::SettingsPatch;
namespace patch = settings::patch;

namespace {

std::optional<OutputColorPreference> preference_from_text(std::string_view text) {
  if (text == "auto") return OutputColorPreference{};
  if (text == "true") return OutputColorPreference{OutputColorMode::Truecolor};
  if (text == "256") return OutputColorPreference{OutputColorMode::Indexed256};
  if (text == "16") return OutputColorPreference{OutputColorMode::Ansi16};
  return std::nullopt;
}

}  // namespace

std::optional<SettingsPatch> settings_patch_from_changed(std::string_view action,
                                                         const qartore::attributes::AttributeValue& value) {
  if (action == "settings.palette") {
    const std::string* text = value.get_if<std::string>();
    if (text == nullptr) return std::nullopt;
    const auto preference = preference_from_text(*text);
    if (!preference) return std::nullopt;
    return patch::OutputColor{*preference};
  }
  const float* number = value.get_if<float>();
  if (number == nullptr) return std::nullopt;
  if (action == "settings.master_volume") return patch::MasterVolume{*number};
  if (action == "settings.music_volume") return patch::MusicVolume{*number};
  if (action == "settings.sfx_volume") return patch::SfxVolume{*number};
  if (action == "settings.target_fps")
    return patch::TargetFps{qartore::core::saturating_cast<std::uint32_t>(qartore::core::round_half_away(*number))};
  return std::nullopt;
}

std::vector<OutputColorPreference> palette_options(OutputColorMode capability) {
  std::vector<OutputColorPreference> options{OutputColorPreference{}};
  for (const OutputColorMode mode : {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16})
    if (static_cast<int>(mode) >= static_cast<int>(capability)) options.push_back(OutputColorPreference{mode});
  return options;
}

std::string_view palette_value(const OutputColorPreference& preference) {
  if (!preference.fixed) return "auto";
  switch (*preference.fixed) {
    case OutputColorMode::Truecolor: return "true";
    case OutputColorMode::Indexed256: return "256";
    case OutputColorMode::Ansi16: return "16";
  }
  return "auto";
}

bool is_video_patch(const SettingsPatch& patch) {
  return std::holds_alternative<patch::OutputColor>(patch) || std::holds_alternative<patch::TargetFps>(patch) ||
         std::holds_alternative<patch::EffectsEnabled>(patch);
}

void apply_settings_patch(settings::Settings& settings, audio::AudioSystem& audio, const SettingsPatch& patch) {
  settings.apply_patch(patch);
  if (auto saved = settings.save(); !saved) persist::log_failed_save("settings.json", saved.error());
  audio.apply_settings(settings.audio);
}

}  // namespace qarto::shell
