// The widget outcomes: what one drain of the shell scene's runtime emitted,
// turned into editor operations. Every event walks one ordered chain of
// stages, the innermost overlay first: a stage either passes the event on,
// consumes it (the next event starts again at the top), or ends the whole
// batch. An overlay takes only the events aimed inside it; everything else
// passes on and leaves it open, so a click beside a menu still reaches the
// panel under it.
//
// When every event is through, the batch mounts what its events asked for
// (a modal, an import sheet), applies the focus request and answers whether
// the editor should quit. Parts of the editor only ever ask for these, so
// that an overlay is never built in the middle of the events that might
// close it again.
//
// Sections: the chain · overlays · the document's views · the dispatch and the action registry ·
// the batch.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "qarto/editor/core.hpp"
#include "qartore/gui/attrs.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

// ---- the chain ----

enum class Flow : std::uint8_t {
  // On to the next stage.
  Next,
  // Handled; the next event starts at the first stage.
  Consumed,
  // The batch ends here, answering "do not quit", and nothing is mounted.
  EndBatch,
};

struct Batch {
  EditorCore& app;
  const qartore::scene::TypeRegistry& registry;
  const qartore::assets::AssetStore& store;
  qartore::gui::GuiState& gui;
  bool quit = false;
};

using Stage = EditorResult<Flow> (*)(Batch&, const SceneEvent&);

bool left_release_on(const SceneEvent& event, NodeId node) {
  const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>();
  return pointer != nullptr && pointer->phase == PointerPhase::Release && pointer->button == PointerButton::Primary &&
         event.target == node;
}

// ---- overlays ----

// Everything aimed inside the open modal is the modal's.
EditorResult<Flow> modal_stage(Batch& batch, const SceneEvent& event) {
  auto taken = batch.app.handle_modal_event(batch.registry, batch.store, batch.gui, event);
  if (!taken) return std::unexpected(std::move(taken.error()));
  return *taken ? Flow::Consumed : Flow::Next;
}

// A workspace's own overlay (the import sheet) takes what is aimed inside it.
EditorResult<Flow> workspace_overlay_stage(Batch& batch, const SceneEvent& event) {
  for (WorkspaceRoom* room : batch.app.rooms()) {
    if (room->handle_overlay_event(batch.store, batch.gui, event)) return Flow::Consumed;
  }
  return Flow::Next;
}

// A pick writes the option's value into the widget the list was opened
// for; a click on the overlay beside the list closes it unpicked.
EditorResult<Flow> dropdown_stage(Batch& batch, const SceneEvent& event) {
  EditorCore& app = batch.app;
  if (!app.open_dropdown || !app.shell.is_descendant_of(event.target, app.open_dropdown->root)) return Flow::Next;
  const OpenDropdown& dropdown = *app.open_dropdown;
  if (left_release_on(event, dropdown.root)) {
    app.close_dropdown(batch.gui);
    return Flow::Consumed;
  }
  const auto* action = event.kind.get_if<SceneEventKind::Action>();
  if (action == nullptr || event.target != dropdown.list) return Flow::Consumed;

  const auto row = static_cast<std::size_t>(std::max(action->index, 0));
  if (row < dropdown.options.size()) {
    // An option holding a node type has nothing to write into a widget.
    if (const auto* value = std::get_if<qartore::attributes::AttributeValue>(&dropdown.options[row].value)) {
      if (auto* source = app.shell.node_mut(dropdown.source)) {
        (void)source->set_attribute(qartore::gui::attr_gui_value(), *value);
      }
      app.view_dropdown_picked(dropdown.source, *value);
    }
  }
  app.close_dropdown(batch.gui);
  return Flow::Consumed;
}

// A picked item closes its menu before its action runs through the later
// stages, so the action never finds its own menu still open.
EditorResult<Flow> context_menu_stage(Batch& batch, const SceneEvent& event) {
  EditorCore& app = batch.app;
  if (!app.open_context_menu || !app.shell.is_descendant_of(event.target, *app.open_context_menu)) return Flow::Next;
  const NodeId root = *app.open_context_menu;
  const auto close = [&] {
    app.open_context_menu.reset();
    (void)app.shell.remove_node_subtree(root);
    batch.gui.set_focused(std::nullopt);
  };
  if (left_release_on(event, root)) {
    close();
    return Flow::Consumed;
  }
  const auto* action = event.kind.get_if<SceneEventKind::Action>();
  if (action != nullptr && !action->action.empty()) {
    close();
    return Flow::Next;
  }
  return Flow::Consumed;
}

// ---- the dispatch and the action registry ----

EditorResult<Flow> dispatch_stage(Batch& batch, const SceneEvent& event) {
  EditorCore& app = batch.app;
  if (auto handled = app.handle_editor_event(batch.registry, batch.store, event); !handled) {
    return std::unexpected(std::move(handled.error()));
  }
  // A chosen tab keeps the focus, so the arrows go on switching workspaces.
  if (event.kind.get_if<SceneEventKind::Action>() != nullptr) {
    if (const auto tabs = app.shell.find_by_name("editor.tabs"); tabs && *tabs == event.target) {
      batch.gui.set_focused(*tabs);
    }
  }
  return Flow::Next;
}

// The text a widget or the host names a command by: a button's action, or
// a message such as the host's "editor.save" for Ctrl+S.
std::optional<std::string_view> command_text(const SceneEvent& event) {
  if (const auto* action = event.kind.get_if<SceneEventKind::Action>(); action && !action->action.empty()) {
    return action->action;
  }
  if (const auto* message = event.kind.get_if<SceneEventKind::Message>()) return message->text;
  return std::nullopt;
}

EditorResult<Flow> action_registry_stage(Batch& batch, const SceneEvent& event) {
  const auto text = command_text(event);
  if (!text) return Flow::Next;
  const auto command = batch.app.actions.command_for(*text);
  if (!command) return Flow::Next;
  auto ran = batch.app.apply_editor_command(batch.registry, batch.store, *command);
  if (!ran) return std::unexpected(std::move(ran.error()));
  batch.quit = batch.quit || *ran;
  return Flow::Next;
}

// ---- the document's views (the inspector) ----

// A press or an action elsewhere commits the pending text first; text that
// does not commit keeps the focus on its field and ends the batch.
EditorResult<Flow> pending_edit_stage(Batch& batch, const SceneEvent& event) {
  return batch.app.finish_open_edit_before(batch.gui, event) ? Flow::Next : Flow::EndBatch;
}

// The section headers, then whatever reaches a field's widget.
EditorResult<Flow> view_stage(Batch& batch, const SceneEvent& event) {
  auto taken = batch.app.handle_view_event(batch.registry, batch.gui, event);
  if (!taken) return std::unexpected(std::move(taken.error()));
  return *taken ? Flow::Consumed : Flow::Next;
}

// Innermost first. The workspaces' rooms take their share between the
// document's views and the dispatch.
constexpr std::array<Stage, 9> stages{
    pending_edit_stage,
    modal_stage,
    workspace_overlay_stage,
    dropdown_stage,
    context_menu_stage,
    view_stage,
    +[](Batch& batch, const SceneEvent& event) -> EditorResult<Flow> {
      for (WorkspaceRoom* room : batch.app.rooms()) {
        if (room->handle_workspace_event(batch.gui, event)) return Flow::Consumed;
      }
      return Flow::Next;
    },
    dispatch_stage,
    action_registry_stage,
};

}  // namespace

// ---- the batch ----

EditorResult<bool> EditorCore::handle_runtime_outcome(const qartore::scene::TypeRegistry& registry,
                                                     const qartore::assets::AssetStore& store,
                                                     qartore::gui::GuiState& gui,
                                                     const qartore::scene::RuntimeOutcome& outcome) {
  Batch batch{*this, registry, store, gui};
  for (const SceneEvent& event : outcome.events) {
    for (const Stage stage : stages) {
      auto flow = stage(batch, event);
      if (!flow) return std::unexpected(std::move(flow.error()));
      if (*flow == Flow::EndBatch) return false;
      if (*flow == Flow::Consumed) break;
    }
  }

  if (auto mounted = flush_pending_modal(registry, gui); !mounted) return std::unexpected(std::move(mounted.error()));
  for (WorkspaceRoom* room : rooms()) {
    if (auto mounted = room->mount_workspace_overlay(registry, gui); !mounted) {
      return std::unexpected(std::move(mounted.error()));
    }
  }
  // A node the batch removed cannot take the keys; the focus then goes.
  if (const auto focus = std::exchange(pending_focus, std::nullopt)) {
    gui.set_focused(shell.node(*focus) != nullptr ? focus : std::nullopt);
  }
  return batch.quit || std::exchange(quit_confirmed, false);
}

}  // namespace qarto::editor
