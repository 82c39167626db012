// The editor's event dispatch: one event of the shell scene becomes editor
// actions. Each event kind has its own ordered table of rules; the first
// rule whose test passes handles the event and ends it, and its result is
// the event's result. Value changes go to the workspaces alone; kinds without
// a table (named commands, submits, the game's events) end at once: the
// widget outcomes deal with them.
//
// A rule recognises its target by shell node name. A name is looked up when
// a rule tests it, and every test of an event runs before any rule acts on
// it, so each event sees the names as they stood when it arrived. A name the
// shell lacks never matches.
//
// Sections: the frame · key rules · text rules · action rules · pointer rules ·
// the entry. (The asset browser's widgets are its own room's: qarto/editor/assets.)
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "qarto/editor/core.hpp"
#include "qartore/gui/select.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;
using qartore::scene::KeyPhase;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEventKind;
using Registry = qartore::scene::TypeRegistry;
using Store = qartore::assets::AssetStore;

// ---- the frame ----

// One event on its way through the rules.
struct Dispatch {
  EditorCore& app;
  const Registry& registry;
  const Store& store;
  NodeId target;

  bool target_is(std::string_view name) const {
    const auto found = app.shell.find_by_name(name);
    return found && *found == target;
  }
  bool target_is_any(std::initializer_list<std::string_view> names) const {
    for (const std::string_view name : names) {
      if (target_is(name)) return true;
    }
    return false;
  }
};

template <typename Event>
struct Rule {
  bool (*applies)(const Dispatch&, const Event&);
  EditorResult<> (*run)(Dispatch&, const Event&);
};

// The first rule whose test passes runs; none when no rule's does.
template <typename Event, std::size_t N>
std::optional<EditorResult<>> first_rule(Dispatch& at, const Event& event, const std::array<Rule<Event>, N>& rules) {
  for (const Rule<Event>& rule : rules) {
    if (rule.applies(at, event)) return rule.run(at, event);
  }
  return std::nullopt;
}

// The workspaces in rooms of their own, each over its own widgets.
std::optional<EditorResult<>> workspace_rule(Dispatch& at, const qartore::scene::SceneEvent& event) {
  for (WorkspaceRoom* room : at.app.rooms()) {
    if (auto taken = room->dispatch_workspace_event(at.registry, at.store, event)) return taken;
  }
  return std::nullopt;
}

EditorResult<> from_document(DocumentResult<> result) {
  if (!result) return std::unexpected(EditorError{EditorError::Document{std::move(result.error())}});
  return {};
}

EditorResult<> run_command(Dispatch& at, EditorCommand command) {
  // Copy, cut and paste never ask to quit, so only the error matters.
  auto ran = at.app.apply_editor_command(at.registry, at.store, command);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

// ---- key rules ----

using KeyEvent = SceneEventKind::Key;

// A named key pressed or held down: its name, else null.
const std::string* pressed_or_repeated_name(const KeyEvent& key) {
  if (key.phase == KeyPhase::Release) return nullptr;
  return key.key.name();
}

bool pressed_named(const KeyEvent& key, std::string_view name) {
  const std::string* named = key.key.name();
  return key.phase == KeyPhase::Press && named != nullptr && *named == name;
}

// Ctrl with exactly this one-byte character: "C" is not "c", and the target
// does not matter.
bool ctrl_character(const KeyEvent& key, std::string_view text) {
  const auto* character = std::get_if<qartore::scene::Key::Character>(&key.key.value);
  return key.phase == KeyPhase::Press && key.modifiers.ctrl && character != nullptr && character->text == text;
}

constexpr std::array key_rules{
    Rule<KeyEvent>{
        +[](const Dispatch& at, const KeyEvent& key) {
          return pressed_named(key, "f2") && at.target_is_any({"editor.tree", "editor.page_tree"});
        },
        +[](Dispatch& at, const KeyEvent&) -> EditorResult<> {
          at.app.request_rename_from_tree(at.target);
          return {};
        }},
    // Escape during a canvas drag, on any target, before a workspace's own keys.
    Rule<KeyEvent>{+[](const Dispatch& at, const KeyEvent& key) {
                     return pressed_named(key, "escape") && at.app.canvas_drag.has_value();
                   },
                   +[](Dispatch& at, const KeyEvent&) { return from_document(at.app.cancel_canvas_drag(at.registry)); }},
    Rule<KeyEvent>{
        +[](const Dispatch& at, const KeyEvent& key) {
          return pressed_named(key, "delete") && at.target_is_any({"editor.canvas", "editor.tree"});
        },
        +[](Dispatch& at, const KeyEvent&) { return from_document(at.app.delete_selected_node(at.registry)); }},
};

// After the workspaces' own keys.
constexpr std::array late_key_rules{
    Rule<KeyEvent>{+[](const Dispatch&, const KeyEvent& key) { return ctrl_character(key, "c"); },
                   +[](Dispatch& at, const KeyEvent&) { return run_command(at, EditorCommand::Copy); }},
    Rule<KeyEvent>{+[](const Dispatch&, const KeyEvent& key) { return ctrl_character(key, "x"); },
                   +[](Dispatch& at, const KeyEvent&) { return run_command(at, EditorCommand::Cut); }},
    Rule<KeyEvent>{+[](const Dispatch&, const KeyEvent& key) { return ctrl_character(key, "v"); },
                   +[](Dispatch& at, const KeyEvent&) { return run_command(at, EditorCommand::Paste); }},
};

// ---- text rules ----

using TextEvent = SceneEventKind::Text;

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

constexpr std::array text_rules{
    // The canvas's typed shortcuts; other text on the canvas does nothing.
    Rule<TextEvent>{+[](const Dispatch& at, const TextEvent&) { return at.target_is("editor.canvas"); },
                    +[](Dispatch& at, const TextEvent& typed) -> EditorResult<> {
                      if (typed.text == "p") at.app.open_preview_size_picker();
                      if (typed.text == "g") at.app.toggle_canvas_geometry_overlay();
                      if (typed.text == "b") open_library_picker(at.app);
                      return {};
                    }},
};

// ---- action rules ----

using ActionEvent = SceneEventKind::Action;

// A menu bar button's menu opens right below the button.
EditorResult<> open_menu_below(Dispatch& at, NodeId menu) {
  const auto place = at.app.shell.global_bounds(at.target);
  if (!place) return {};
  return at.app.open_menu(at.registry, menu, place->origin.x, place->origin.y + place->size.height);
}

EditorResult<> open_select_dropdown(Dispatch& at) {
  const auto* node = at.app.shell.node(at.target);
  if (node == nullptr || node->node_type() != qartore::gui::select_type()) return {};
  return at.app.open_dropdown_for_source(at.registry, at.target, select_options_from_node(*node));
}

constexpr std::array action_rules{
    // The asset list is read again on every visit, so files saved
    // elsewhere in the editor show up.
    Rule<ActionEvent>{+[](const Dispatch& at, const ActionEvent&) { return at.target_is("editor.tabs"); },
                      +[](Dispatch& at, const ActionEvent& action) -> EditorResult<> {
                        at.app.select_workspace(action.index);
                        if (at.app.active_workspace == static_cast<std::uint32_t>(Workspace::Assets)) {
                          at.app.rescan_assets(at.store);
                        }
                        return {};
                      }},
    Rule<ActionEvent>{+[](const Dispatch& at, const ActionEvent&) { return at.target_is("editor.page_tree"); },
                      +[](Dispatch& at, const ActionEvent& action) {
                        return from_document(at.app.apply_page_action(at.registry, action.action, action.index));
                      }},
    Rule<ActionEvent>{+[](const Dispatch& at, const ActionEvent&) { return at.target_is("editor.tree"); },
                      +[](Dispatch& at, const ActionEvent& action) {
                        return at.app.apply_tree_action(at.registry, at.store, action.action, action.index);
                      }},
    Rule<ActionEvent>{+[](const Dispatch& at, const ActionEvent&) { return at.app.menu_child_of(at.target).has_value(); },
                      +[](Dispatch& at, const ActionEvent&) {
                        return open_menu_below(at, *at.app.menu_child_of(at.target));
                      }},
    Rule<ActionEvent>{+[](const Dispatch&, const ActionEvent& action) { return action.action == "gui.select.open"; },
                      +[](Dispatch& at, const ActionEvent&) { return open_select_dropdown(at); }},
};

// ---- pointer rules ----

using PointerEvent = SceneEventKind::Pointer;

constexpr std::array pointer_rules{
    // (First the page canvas's gestures, for the left button on
    // "editor.canvas"; then the workspaces' own canvases; then
    // "editor.timeline_canvas", the context menus and the trees.)
    Rule<PointerEvent>{+[](const Dispatch& at, const PointerEvent& pointer) {
                         return pointer.button == PointerButton::Primary && at.target_is("editor.canvas");
                       },
                       +[](Dispatch& at, const PointerEvent& pointer) {
                         return at.app.handle_canvas_pointer(at.registry, pointer);
                       }},
};

// After the workspaces' own pointers.
constexpr std::array late_pointer_rules{
    Rule<PointerEvent>{+[](const Dispatch& at, const PointerEvent&) { return at.target_is("editor.timeline_canvas"); },
                       +[](Dispatch& at, const PointerEvent& pointer) -> EditorResult<> {
                         at.app.handle_timeline_pointer(pointer);
                         return {};
                       }},
    // The menu opens on the release, so the press cannot also land on it.
    Rule<PointerEvent>{+[](const Dispatch& at, const PointerEvent& pointer) {
                         return pointer.button == PointerButton::Secondary && pointer.phase == PointerPhase::Release &&
                                at.target_is_any({"editor.canvas", "editor.tree", "editor.page_tree"});
                       },
                       +[](Dispatch& at, const PointerEvent& pointer) {
                         return at.app.open_context_menu_at(at.registry, at.target, pointer.position.x,
                                                            pointer.position.y, pointer.position.y);
                       }},
    Rule<PointerEvent>{+[](const Dispatch& at, const PointerEvent& pointer) {
                         return pointer.button == PointerButton::Primary &&
                                at.target_is_any({"editor.tree", "editor.page_tree"});
                       },
                       +[](Dispatch& at, const PointerEvent& pointer) {
                         return from_document(at.app.handle_tree_pointer(at.registry, at.target, pointer.phase,
                                                                         pointer.position.y, pointer.modifiers));
                       }},
};

}  // namespace

// ---- the entry ----

EditorResult<> EditorCore::handle_editor_event(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& store,
                                              const qartore::scene::SceneEvent& event) {
  Dispatch at{*this, registry, store, event.target};
  // Earlier tables first, then the workspaces' own widgets, then the later
  // tables; an event no rule takes changes nothing.
  const auto in_order = [&](auto&& first, auto&& later) -> EditorResult<> {
    if (auto ran = first()) return std::move(*ran);
    if (auto ran = workspace_rule(at, event)) return std::move(*ran);
    if (auto ran = later()) return std::move(*ran);
    return {};
  };
  const auto none = [] { return std::optional<EditorResult<>>{}; };
  const auto& kind = event.kind;
  if (const auto* key = kind.get_if<KeyEvent>()) {
    return in_order([&] { return first_rule(at, *key, key_rules); }, [&] { return first_rule(at, *key, late_key_rules); });
  }
  if (const auto* text = kind.get_if<TextEvent>()) return in_order([&] { return first_rule(at, *text, text_rules); }, none);
  if (const auto* action = kind.get_if<ActionEvent>()) {
    return in_order(none, [&] { return first_rule(at, *action, action_rules); });
  }
  // Of the value changes only strings reach the workspaces (the asset filter's text).
  if (const auto* change = kind.get_if<SceneEventKind::ValueChanged>()) {
    if (change->value.get_if<std::string>() == nullptr) return {};
    return in_order(none, none);
  }
  if (const auto* pointer = kind.get_if<PointerEvent>()) {
    return in_order([&] { return first_rule(at, *pointer, pointer_rules); },
                    [&] { return first_rule(at, *pointer, late_pointer_rules); });
  }
  return {};
}

}  // namespace qarto::editor
