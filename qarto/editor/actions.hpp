// The editor's commands and the action ids that name them. Menus, context
// menus, buttons and the asset actions row carry an action id in
// `gui.action`; the registry maps those texts, exactly, to a command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qarto::editor {

enum class EditorCommand : std::uint8_t {
  Quit,
  Save,
  Reload,
  Undo,
  Redo,
  Copy,
  Cut,
  Paste,
  Delete,
  Rename,
  Duplicate,
  AddChild,
  NewPage,
  ImportSprite,
  EditTexture,
  TextureFramePrev,
  TextureFrameNext,
  TextureFrameAdd,
  TextureFramePlay,
  OpenAsset,
  PlaySfxAsset,
  PlayMusicAsset,
  PauseMusic,
  ResumeMusic,
  StopMusic,
};

inline constexpr std::size_t editor_command_count = 25;

class EditorActionRegistry {
 public:
  // The 25 built-in actions ("editor.quit" … "editor.stop_music").
  static EditorActionRegistry with_defaults();
  // The command whose id is exactly the text: no case folding, no trimming.
  std::optional<EditorCommand> command_for(std::string_view action) const;
  const std::map<std::string, EditorCommand, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, EditorCommand, std::less<>> entries_;
};

}  // namespace qarto::editor
