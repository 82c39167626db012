// The editor's commands on the scene document, for the Assets and Page
// workspaces. In a workspace of its own (Texture, Teletext) undo, redo, the
// clipboard and saving belong to the open file, and go to the workspace.
#include "qarto/editor/core.hpp"

namespace qarto::editor {

EditorResult<bool> EditorCore::apply_editor_command(const qartore::scene::TypeRegistry& registry,
                                                   const qartore::assets::AssetStore& store, EditorCommand command) {
  // Typed text that does not parse holds every command back until it is
  // corrected or cancelled.
  if (!finish_open_edit()) return false;
  WorkspaceRoom* const room = active_room();
  // The Assets and Page workspaces show the scene document; the others a file of their own.
  const bool on_document = active_workspace == static_cast<std::uint32_t>(Workspace::Assets) ||
                           active_workspace == static_cast<std::uint32_t>(Workspace::Page);
  // A document call's error ends the command as the editor's own.
  const auto done = [](DocumentResult<> result) -> EditorResult<bool> {
    if (!result) return std::unexpected(document_error(std::move(result.error())));
    return false;
  };
  const auto step_history = [&](bool forward) -> EditorResult<bool> {
    EditorNodeRemap view = capture_node_remap();
    auto stepped = forward ? document.redo(registry) : document.undo(registry);
    if (!stepped) return std::unexpected(document_error(std::move(stepped.error())));
    status = *stepped ? (forward ? "redo" : "undo") : (forward ? "nothing to redo" : "nothing to undo");
    restore_node_remap(std::move(view));
    rebuild_views();
    return false;
  };

  switch (command) {
    case EditorCommand::EditTexture:
      if (!selected_asset) status = "no asset selected";
      else if (auto* textures = workspace_room(Workspace::Texture)) textures->open_workspace_asset(store, *selected_asset);
      return false;
    default:
      break;
  }
  // A workspace with a file of its own runs that file's commands.
  if (room != nullptr) {
    if (auto taken = room->apply_workspace_command(store, command)) return done(std::move(*taken));
  }

  switch (command) {
    case EditorCommand::Quit: {
      const auto names = unsaved_names();
      if (names.empty()) return true;
      open_confirm(ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}, names);
      return false;
    }
    case EditorCommand::Save:
      if (!on_document) return false;
      return done(save_document());
    case EditorCommand::Reload:
      if (document.dirty) {
        open_confirm(ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Reload{}}, {document.asset_path});
        return false;
      }
      return done(reload_document_keeping_view(registry, store));
    case EditorCommand::Undo:
      if (!on_document) return false;
      return step_history(false);
    case EditorCommand::Redo:
      if (!on_document) return false;
      return step_history(true);
    case EditorCommand::Copy:
      if (on_document) copy_selection();
      return false;
    case EditorCommand::Cut: {
      if (!on_document) return false;
      // Only what was copied is deleted: a failed copy must not lose the nodes.
      if (!copy_selection()) return false;
      auto removed = done(delete_selected_node(registry));
      rebuild_views();
      return removed;
    }
    case EditorCommand::Paste: {
      if (!on_document) return false;
      auto pasted = done(paste_clipboard(registry));
      rebuild_views();
      return pasted;
    }
    case EditorCommand::Delete: {
      auto removed = done(delete_context_or_selected_node(registry));
      rebuild_views();
      return removed;
    }
    case EditorCommand::Rename: {
      const auto target = std::exchange(context_target, std::nullopt);
      const auto chosen = target ? target : document.primary_selection;
      if (chosen && *chosen != document.scene.root()) {
        pending_modal = ModalRequest{ModalRequest::Rename{*chosen}};
        status = "rename";
      } else {
        status = "nothing selected to rename";
      }
      return false;
    }
    case EditorCommand::Duplicate: {
      context_target.reset();
      auto duplicated = done(duplicate_selection(registry));
      rebuild_views();
      return duplicated;
    }
    case EditorCommand::AddChild: {
      ChoiceTarget::AddChild target{document.primary_selection.value_or(document.scene.root()), std::nullopt};
      if (const auto remembered = std::exchange(context_add_target, std::nullopt)) {
        target = ChoiceTarget::AddChild{remembered->first, remembered->second};
      }
      pending_modal = ModalRequest{ModalRequest::Choice{
          ChoicePickerRequest{ChoiceTarget{target}, "add child", node_type_options(node_type_choices)}}};
      status = "pick node type";
      return false;
    }
    case EditorCommand::NewPage:
      return done(add_page(registry));
    // Auditioning, importing and opening belong to the asset browser.
    case EditorCommand::PlaySfxAsset:
    case EditorCommand::PlayMusicAsset:
    case EditorCommand::PauseMusic:
    case EditorCommand::ResumeMusic:
    case EditorCommand::StopMusic:
    case EditorCommand::ImportSprite:
    case EditorCommand::OpenAsset:
      if (auto ran = run_global_command(registry, store, command); !ran) return std::unexpected(std::move(ran.error()));
      return false;
    // Texture frames act only in the Texture workspace (above).
    case EditorCommand::TextureFramePrev:
    case EditorCommand::TextureFrameNext:
    case EditorCommand::TextureFrameAdd:
    case EditorCommand::TextureFramePlay:
    case EditorCommand::EditTexture:
      return false;
  }
  return false;
}

EditorResult<> EditorCore::run_global_command(const qartore::scene::TypeRegistry& registry,
                                             const qartore::assets::AssetStore& store, EditorCommand command) {
  for (WorkspaceRoom* room : rooms()) {
    if (auto ran = room->apply_global_command(registry, store, command)) return std::move(*ran);
  }
  return {};
}

void EditorCore::browse_assets_of_kind(std::int32_t kind_tab) {
  if (auto* browser = workspace_room(Workspace::Assets)) browser->show_assets_of_kind(kind_tab);
}

EditorResult<bool> EditorCore::request_quit(const qartore::scene::TypeRegistry& registry,
                                           const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui) {
  // An open modal is a question still waiting for its answer.
  if (open_modal) return false;
  auto quit = apply_editor_command(registry, store, EditorCommand::Quit);
  if (!quit) return quit;
  // The host asks between batches, so nothing else would mount the
  // unsaved-changes question before the next frame.
  if (auto mounted = flush_pending_modal(registry, gui); !mounted) return std::unexpected(mounted.error());
  if (*quit) return true;
  if (const auto widget = open_edit_widget()) gui.set_focused(*widget);
  return false;
}

}  // namespace qarto::editor
