// The Teletext workspace as the core sees it: each of the core's questions
// answered from the workspace's own operations.
#include <fmt/format.h>

#include "qarto/editor/teletext/teletext.hpp"
#include "qartore/teletext/viewer/viewer.hpp"

namespace qarto::editor {

// Answers the hooks a workspace offers the core, mostly by passing each one on to a `teletext_*`
// operation that works on the shared `teletext` state. Commands and events report whether they
// were taken up, so an empty optional or false means this workspace did nothing with them. Opening
// an asset is the one hook with steps of its own: find the preview, load, point the preview at the
// path, switch workspace, report. The brush colour and dispatch hooks decline whatever they are
// given.
EditorResult<> TeletextWorkspace::sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) {
  return sync_teletext_drawing(registry);
}

// More than a read: in the cell views this call also moves `teletext.top_row` to keep the cursor
// in sight.
EditorResult<> TeletextWorkspace::render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                                           const qartore::renderer::RenderContext& frame,
                                                           OverrideMap& drawn) {
  return render_teletext_widgets(registry, frame, drawn);
}

std::optional<std::pair<std::string, bool>> TeletextWorkspace::workspace_file() const {
  // Needed even when a path is set, because `value_or` evaluates its argument first and so reads
  // `teletext.model` every time.
  if (!teletext.model) return std::nullopt;
  return std::pair{teletext.manifest_path.value_or(teletext.source_path.value_or(teletext.model->manifest.source)),
                   teletext.history.is_dirty()};
}

DocumentResult<> TeletextWorkspace::save_workspace_file(const qartore::assets::AssetStore&) { return save_teletext(); }

// Save hands back its own result; undo, redo and the clipboard commands count as handled and
// successful even if they changed nothing.
std::optional<DocumentResult<>> TeletextWorkspace::apply_workspace_command(const qartore::assets::AssetStore&,
                                                                           EditorCommand command) {
  switch (command) {
    case EditorCommand::Save:
      return save_teletext();
    case EditorCommand::Undo:
      teletext_undo();
      return DocumentResult<>{};
    case EditorCommand::Redo:
      teletext_redo();
      return DocumentResult<>{};
    case EditorCommand::Copy:
      teletext_copy();
      return DocumentResult<>{};
    case EditorCommand::Cut:
      teletext_cut();
      return DocumentResult<>{};
    case EditorCommand::Paste:
      teletext_paste();
      return DocumentResult<>{};
    default:
      return std::nullopt;
  }
}

void TeletextWorkspace::open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) {
  open_teletext_from_assets(store, path);
}

void TeletextWorkspace::open_teletext_from_assets(const qartore::assets::AssetStore& store, const std::string& path) {
  // Looked up before loading, so a missing preview stops the open before `load_teletext_asset`
  // runs.
  const auto preview = shell.find_by_name("editor.teletext_preview");
  if (!preview) {
    status = "teletext workspace missing";
    return;
  }
  if (auto loaded = load_teletext_asset(store, path); !loaded) {
    status = fmt::format("unable to open {}: {}", path, loaded.error());
    return;
  }
  // Set only once the load has succeeded, so a failed open leaves the widget's source attribute as
  // it was.
  set_node_string(*preview, qartore::teletext::viewer::attr_teletext_source(), path);
  teletext_status();
  select_workspace(static_cast<std::int32_t>(Workspace::Teletext));
  // Written last, so this message stands whatever the calls above put in `status`.
  status = fmt::format("opened {}", path);
}

bool TeletextWorkspace::cancel_workspace_step(qartore::gui::GuiState&) { return cancel_teletext_step(); }

std::vector<std::pair<qartore::core::NodeId, std::string_view>> TeletextWorkspace::workspace_focus_stops() const {
  return teletext_focus_stops();
}

std::vector<FocusGroup> TeletextWorkspace::workspace_focus_groups() const { return teletext_toolbar_groups(); }

// The second click that confirms an overwrite must come before focus moves; after a move the next
// click starts over.
void TeletextWorkspace::workspace_focus_moved() { teletext.pending_replace.reset(); }

bool TeletextWorkspace::handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) {
  // The toolbar goes first: an event it takes never reaches the workspace handler.
  return handle_teletext_toolbar_key(gui, event) || handle_teletext_workspace_event(gui, event);
}

std::optional<EditorResult<>> TeletextWorkspace::dispatch_workspace_event(const qartore::scene::TypeRegistry&,
                                                                          const qartore::assets::AssetStore&,
                                                                          const qartore::scene::SceneEvent&) {
  return std::nullopt;
}

std::optional<std::optional<qartore::render::Color>> TeletextWorkspace::brush_colour(bool) const {
  // The outer optional is the empty one, which differs from a brush whose colour is none.
  return std::nullopt;
}

bool TeletextWorkspace::set_brush_colour(bool, std::optional<qartore::render::Color>) { return false; }

}  // namespace qarto::editor
