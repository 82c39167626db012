// What the editor's core asks of a workspace, each of which lives in a
// folder of its own (`qarto/editor/page`, `qarto/editor/teletext`, …). The
// core never names such a workspace's state or operations: it finds the
// workspace by its tab (`EditorCore::workspace_room`) and calls it only
// through this interface — once a frame its widgets' sync and drawing, the
// status bar's file, the commands that act on the open file, Escape, Tab,
// its share of each event batch and of the dispatch, the brush colour
// picker, and the assets the browser sends it. A few hooks more (an overlay
// of its own, commands run in any workspace, the focus held, the store
// listed again, the asset browser asked for one kind, widgets met late in
// the dispatch, the focus arrived) have defaults that do nothing, for the
// rooms that have no use for them.
//
// A workspace room derives from `EditorCore` (virtually, so every room of one
// editor shares one core) and from `WorkspaceRoom`; it may use the core and
// the engine, never another workspace. The program (`qarto/editor/host`)
// puts the rooms together into one `EditorApp`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/actions.hpp"
#include "qarto/editor/choice.hpp"
#include "qarto/editor/document.hpp"
#include "qarto/editor/errors.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::editor {

template <typename T = void>
using EditorResult = std::expected<T, EditorError>;

// The workspaces, in the order of the "editor.tabs" items.
enum class Workspace : std::uint32_t { Assets = 0, Page = 1, Texture = 2, Teletext = 3 };
inline constexpr std::uint32_t workspace_count = 4;

// How many steps the texture and the teletext editors can undo.
inline constexpr std::size_t workspace_history_limit = 256;

// A focus stop by its shell node's name, with the label the status line gives it.
struct NamedStop {
  std::string_view node;
  std::string_view label;
};

// Widgets that Tab counts as one stop (the arrows move among them), with the
// stop's label.
using FocusGroup = std::pair<std::vector<qartore::core::NodeId>, std::string_view>;

class WorkspaceRoom {
 public:
  virtual ~WorkspaceRoom() = default;

  // Once a frame while the workspace is shown, after the core's own sync:
  // its widgets from its state. An error ends the frame.
  virtual EditorResult<> sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) = 0;
  // Once a frame while it is shown, after the status bar: the widgets it
  // draws itself, into `drawn`.
  virtual EditorResult<> render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                                  const qartore::renderer::RenderContext& frame,
                                                  OverrideMap& drawn) = 0;
  // The file the status bar names, and whether it has unsaved changes; none
  // while nothing is open. Unsaved, it is also among the names the quit and
  // reload questions list.
  virtual std::optional<std::pair<std::string, bool>> workspace_file() const = 0;
  // The unsaved-changes question's "save", when the file has unsaved changes.
  virtual DocumentResult<> save_workspace_file(const qartore::assets::AssetStore& store) = 0;
  // A command while the workspace is shown: none when the command is not
  // the workspace's to run (the core then runs it).
  virtual std::optional<DocumentResult<>> apply_workspace_command(const qartore::assets::AssetStore& store,
                                                                  EditorCommand command) = 0;
  // The asset browser sends an asset of the workspace's kind; every outcome
  // is a status line.
  virtual void open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) = 0;
  // Escape's step, in any workspace: true when something was cancelled.
  virtual bool cancel_workspace_step(qartore::gui::GuiState& gui) = 0;
  // While the workspace is shown: its Tab stops with their labels, and the
  // groups among them that the arrows move within.
  virtual std::vector<std::pair<qartore::core::NodeId, std::string_view>> workspace_focus_stops() const = 0;
  virtual std::vector<FocusGroup> workspace_focus_groups() const = 0;
  // Tab moved the focus, whichever workspace is shown.
  virtual void workspace_focus_moved() = 0;
  // Its share of every event of a batch, after the overlays and the
  // inspector and before the core's dispatch: true when it took the event.
  virtual bool handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) = 0;
  // An event on one of its own widgets, met in the core's dispatch after
  // its first rules (Escape during a canvas drag): none when it is not one.
  virtual std::optional<EditorResult<>> dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                                 const qartore::assets::AssetStore& store,
                                                                 const qartore::scene::SceneEvent& event) = 0;
  // The brush colour the core's colour picker edits (`ModalRequest::BrushColor`):
  // none when the workspace paints with no brush; an unset colour leaves the
  // shown colour as it is.
  virtual std::optional<std::optional<qartore::render::Color>> brush_colour(bool background) const = 0;
  // Writes it; false when the workspace has no brush.
  virtual bool set_brush_colour(bool background, std::optional<qartore::render::Color> colour) = 0;

  // ---- hooks with defaults ----

  // An overlay of its own (not a modal): its share of every event of a
  // batch, right after the open modal's, in any workspace; true when it took
  // the event.
  virtual bool handle_overlay_event(const qartore::assets::AssetStore&, qartore::gui::GuiState&,
                                    const qartore::scene::SceneEvent&) {
    return false;
  }
  // With the end of every batch, after the modal: mounts the overlay the
  // batch asked for. An error ends the batch.
  virtual EditorResult<> mount_workspace_overlay(const qartore::scene::TypeRegistry&, qartore::gui::GuiState&) {
    return {};
  }
  // While true, Tab moves the focus nowhere (an overlay of its own is open).
  virtual bool holds_focus() const { return false; }
  // A command that acts whichever workspace is shown: none when it is not
  // the room's to run.
  virtual std::optional<EditorResult<>> apply_global_command(const qartore::scene::TypeRegistry&,
                                                             const qartore::assets::AssetStore&, EditorCommand) {
    return std::nullopt;
  }
  // The answer to a question the room asked (a `ChoiceTarget::ImportOver`),
  // with the picked option's value; none when the question was not its own.
  virtual std::optional<EditorResult<>> answer_workspace_question(const qartore::assets::AssetStore&,
                                                                  const ChoiceTarget&,
                                                                  const qartore::attributes::AttributeValue*) {
    return std::nullopt;
  }
  // The core listed the store again (`EditorCore::assets`); `selection_gone`
  // when the selected asset was no longer in it, and so was dropped.
  virtual void assets_listed(bool) {}
  // The asset browser's: shows the assets of one kind tab with no search.
  virtual void show_assets_of_kind(std::int32_t) {}
  // An event on one of its own widgets that no room's
  // `dispatch_workspace_event` took, met before the core's later rules (the
  // clipboard keys, the tabs, menus and selects): none when it is not one.
  virtual std::optional<EditorResult<>> dispatch_late_workspace_event(const qartore::scene::TypeRegistry&,
                                                                      const qartore::assets::AssetStore&,
                                                                      const qartore::scene::SceneEvent&) {
    return std::nullopt;
  }
  // While it is shown: Tab has just put the focus on one of its stops.
  virtual void workspace_focus_arrived(qartore::core::NodeId, std::string_view) {}

 protected:
  WorkspaceRoom() = default;
  WorkspaceRoom(const WorkspaceRoom&) = default;
  WorkspaceRoom(WorkspaceRoom&&) noexcept = default;
  WorkspaceRoom& operator=(const WorkspaceRoom&) = default;
  WorkspaceRoom& operator=(WorkspaceRoom&&) noexcept = default;
};

}  // namespace qarto::editor
