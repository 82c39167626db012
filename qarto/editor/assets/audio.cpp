// Auditioning sounds from the asset browser through the editor's own audio
// system. Nothing here fails: every outcome is told on the status line.
#include <fmt/core.h>

#include "qarto/editor/assets/assets.hpp"

namespace qarto::editor {

// Plays, pauses, resumes and stops sounds through the workspace's one `audio` system and writes
// each outcome to `status`. Playing needs a selection and its loaded preview, because the
// preview's kind, not the file name, decides whether the asset counts as audio.
void AssetsWorkspace::play_selected_audio(const qartore::assets::AssetStore& store, bool music) {
  if (!selected_asset) {
    status = "no asset selected";
    return;
  }
  if (!asset_preview || !std::holds_alternative<AssetPreview::Audio>(asset_preview->value)) {
    status = "selected asset is not audio";
    return;
  }
  const std::string_view kind = music ? "music" : "sfx";
  // The selection is a plain string, so making a path of it can still fail; the reason then goes
  // to the status line and the audio system is not called.
  const auto asset = qartore::assets::AssetPath::make(*selected_asset);
  if (!asset) {
    status = fmt::format("can't play {} {}: {}", kind, *selected_asset, asset.error().message());
    return;
  }
  const auto played = music ? audio->play_music(store, *asset) : audio->play_sfx(store, *asset, 1.0f);
  status = played ? fmt::format("playing {} {}", kind, *selected_asset)
                  : fmt::format("can't play {} {}: {}", kind, *selected_asset, played.error().message());
}

void AssetsWorkspace::pause_music() {
  audio->pause_music();
  status = "paused music";
}

void AssetsWorkspace::resume_music() {
  audio->resume_music();
  status = "resumed music";
}

void AssetsWorkspace::stop_music() {
  audio->stop_music();
  status = "stopped music";
}

void AssetsWorkspace::apply_audio_settings(const qarto::settings::AudioSettings& settings) { audio->apply_settings(settings); }

}  // namespace qarto::editor
