// Escape in the editor: one ordered chain that cancels exactly one thing per
// press, innermost first. Overlays go before the modal they may sit on, so
// a drop-down opened over a choice list closes alone.
#include "qarto/editor/core.hpp"

namespace qarto::editor {

EditorResult<bool> EditorCore::handle_back(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui) {
  // First of all, while no modal and no context menu is open, a pending
  // text edit of a view (the inspector's) is put back.
  if (!open_modal && !open_context_menu && put_back_open_edit()) return false;

  if (open_dropdown) {
    close_dropdown(gui);
    return false;
  }
  if (const auto menu = std::exchange(open_context_menu, std::nullopt)) {
    drop_shell_subtree(*menu);
    gui.set_focused(std::nullopt);
    return false;
  }

  if (!open_modal) {
    // Then, in this order, each workspace's work in progress: the import
    // sheet (its running conversion first) and the asset filter, the
    // teletext selection or floating paste, the texture's floating paste,
    // pending resize and selection anchor, the timeline preview, and a
    // canvas drag.
    for (const Workspace workspace : {Workspace::Assets, Workspace::Teletext, Workspace::Texture, Workspace::Page}) {
      if (auto* room = workspace_room(workspace); room != nullptr && room->cancel_workspace_step(gui)) return false;
    }
    if (gesture_in_progress()) {
      auto cancelled = cancel_gesture(registry);
      if (!cancelled) return std::unexpected(EditorError{EditorError::Document{std::move(cancelled.error())}});
      return false;
    }
    return true;
  }

  close_modal(gui);
  status = "cancelled";
  return false;
}

}  // namespace qarto::editor
