/*
 * Holds the built-in table of action ids and fills a registry from it, which then answers lookups
 * by exact text. The table is constant data; a registry copies it into its own ordered map, so a
 * lookup reads only that map. An id the map does not hold gives an empty result, not an error.
 */
#include "qarto/editor/actions.hpp"

#include <array>
#include <utility>

namespace qarto::editor {

namespace {

// The length is fixed by editor_command_count: a row too many does not compile, but a row too few
// leaves a default pair at the end, an empty id mapped to Quit, whose value is 0. Change the
// count, the enum and the table together.
constexpr std::array<std::pair<std::string_view, EditorCommand>, editor_command_count> default_actions{{
    {"editor.quit", EditorCommand::Quit},
    {"editor.save", EditorCommand::Save},
    {"editor.reload", EditorCommand::Reload},
    {"editor.undo", EditorCommand::Undo},
    {"editor.redo", EditorCommand::Redo},
    {"editor.copy", EditorCommand::Copy},
    {"editor.cut", EditorCommand::Cut},
    {"editor.paste", EditorCommand::Paste},
    {"editor.delete", EditorCommand::Delete},
    {"editor.rename", EditorCommand::Rename},
    {"editor.duplicate", EditorCommand::Duplicate},
    {"editor.add_child", EditorCommand::AddChild},
    {"editor.new_page", EditorCommand::NewPage},
    {"editor.import_sprite", EditorCommand::ImportSprite},
    {"editor.edit_texture", EditorCommand::EditTexture},
    {"editor.texture_frame_prev", EditorCommand::TextureFramePrev},
    {"editor.texture_frame_next", EditorCommand::TextureFrameNext},
    {"editor.texture_frame_add", EditorCommand::TextureFrameAdd},
    {"editor.texture_frame_play", EditorCommand::TextureFramePlay},
    {"editor.open_asset", EditorCommand::OpenAsset},
    {"editor.play_sfx_asset", EditorCommand::PlaySfxAsset},
    {"editor.play_music_asset", EditorCommand::PlayMusicAsset},
    {"editor.pause_music", EditorCommand::PauseMusic},
    {"editor.resume_music", EditorCommand::ResumeMusic},
    {"editor.stop_music", EditorCommand::StopMusic},
}};

}  // namespace

EditorActionRegistry EditorActionRegistry::with_defaults() {
  EditorActionRegistry registry;
  // emplace keeps the first entry of an id, so a repeated id would leave its later command
  // unreachable.
  for (const auto& [id, command] : default_actions) registry.entries_.emplace(std::string(id), command);
  return registry;
}

std::optional<EditorCommand> EditorActionRegistry::command_for(std::string_view action) const {
  // The map's transparent comparison lets the view be searched for without building a string.
  const auto found = entries_.find(action);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

}  // namespace qarto::editor
