// The Page workspace's share of the core's dispatch, recognised by shell
// node names: first (before the other rooms' widgets) F2 and Delete on the
// trees and the canvas, the canvas's typed shortcuts and its left button;
// late (after every room's own widgets, before the core's clipboard keys,
// tabs, menus and selects) the trees' actions and pointers, the timeline's
// pointer and the context menus.
//
// Every name is looked up before anything acts on the event, as the core's
// rules do, so each event sees the names as they stood when it arrived.
#include <string_view>

#include "qarto/editor/page/page.hpp"

namespace qarto::editor {

namespace {

using qartore::scene::KeyPhase;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEventKind;

EditorResult<> page_result(DocumentResult<> result) {
  if (!result) return std::unexpected(EditorError{EditorError::Document{std::move(result.error())}});
  return {};
}

bool key_pressed(const SceneEventKind::Key& key, std::string_view name) {
  const std::string* named = key.key.name();
  return key.phase == KeyPhase::Press && named != nullptr && *named == name;
}

// "b" on the canvas: a choice of the document's library templates.
void open_library_picker(EditorCore& app) {
  auto templates = app.document.library_templates();
  if (templates.empty()) {
    app.status = "library empty";
    return;
  }
  app.pending_modal = ModalRequest{ModalRequest::Choice{
      ChoicePickerRequest{ChoiceTarget{ChoiceTarget::LibraryPlacement{}}, "library", library_options(templates)}}};
  app.status = "pick library item";
}

// Whether the event is aimed at the named shell node.
bool aimed_at(const EditorCore& app, const qartore::scene::SceneEvent& event, std::string_view name) {
  const auto found = app.shell.find_by_name(name);
  return found && *found == event.target;
}

}  // namespace

std::optional<EditorResult<>> PageWorkspace::dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                                      const qartore::assets::AssetStore&,
                                                                      const qartore::scene::SceneEvent& event) {
  const bool on_canvas = aimed_at(*this, event, "editor.canvas");
  const bool on_nodes = aimed_at(*this, event, "editor.tree");
  const bool on_pages = aimed_at(*this, event, "editor.page_tree");

  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    if (key_pressed(*key, "f2") && (on_nodes || on_pages)) {
      request_rename_from_tree(event.target);
      return EditorResult<>{};
    }
    if (key_pressed(*key, "delete") && (on_canvas || on_nodes)) return page_result(delete_selected_node(registry));
    return std::nullopt;
  }
  // The canvas's typed shortcuts; other text on the canvas does nothing.
  if (const auto* typed = event.kind.get_if<SceneEventKind::Text>()) {
    if (!on_canvas) return std::nullopt;
    if (typed->text == "p") open_preview_size_picker();
    if (typed->text == "g") toggle_canvas_geometry_overlay();
    if (typed->text == "b") open_library_picker(*this);
    return EditorResult<>{};
  }
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->button == PointerButton::Primary && on_canvas) return handle_canvas_pointer(registry, *pointer);
  }
  return std::nullopt;
}

std::optional<EditorResult<>> PageWorkspace::dispatch_late_workspace_event(
    const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& store,
    const qartore::scene::SceneEvent& event) {
  const bool on_canvas = aimed_at(*this, event, "editor.canvas");
  const bool on_nodes = aimed_at(*this, event, "editor.tree");
  const bool on_pages = aimed_at(*this, event, "editor.page_tree");
  const bool on_timeline = aimed_at(*this, event, "editor.timeline_canvas");

  if (const auto* action = event.kind.get_if<SceneEventKind::Action>()) {
    if (on_pages) return page_result(apply_page_action(registry, action->action, action->index));
    if (on_nodes) return apply_tree_action(registry, store, action->action, action->index);
    return std::nullopt;
  }
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (on_timeline) {
      handle_timeline_pointer(*pointer);
      return EditorResult<>{};
    }
    // The menu opens on the release, so the press cannot also land on it.
    if (pointer->button == PointerButton::Secondary && pointer->phase == PointerPhase::Release &&
        (on_canvas || on_nodes || on_pages)) {
      return open_context_menu_at(registry, event.target, pointer->position.x, pointer->position.y,
                                  pointer->position.y);
    }
    if (pointer->button == PointerButton::Primary && (on_nodes || on_pages)) {
      return page_result(
          handle_tree_pointer(registry, event.target, pointer->phase, pointer->position.y, pointer->modifiers));
    }
  }
  return std::nullopt;
}

}  // namespace qarto::editor
