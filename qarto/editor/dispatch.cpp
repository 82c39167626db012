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
// Sections: the frame · key rules · action rules · the entry. (The widgets of
// a workspace are its own room's: the trees and the canvas qarto/editor/page,
// the asset browser qarto/editor/assets.)
#include <algorithm>
#include <array>
#include <string_view>

#include "qarto/editor/core.hpp"
#include "qartore/gui/select.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;
using qartore::scene::KeyPhase;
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

// The workspaces' rooms, each over its own widgets: every room's first
// share, then every room's late one.
std::optional<EditorResult<>> workspace_rule(Dispatch& at, const qartore::scene::SceneEvent& event) {
  for (WorkspaceRoom* room : at.app.rooms()) {
    if (auto taken = room->dispatch_workspace_event(at.registry, at.store, event)) return taken;
  }
  for (WorkspaceRoom* room : at.app.rooms()) {
    if (auto taken = room->dispatch_late_workspace_event(at.registry, at.store, event)) return taken;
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
    // Escape during a canvas drag, on any target, before a workspace's own keys.
    Rule<KeyEvent>{+[](const Dispatch& at, const KeyEvent& key) {
                     return pressed_named(key, "escape") && at.app.gesture_in_progress();
                   },
                   +[](Dispatch& at, const KeyEvent&) { return from_document(at.app.cancel_gesture(at.registry)); }},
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
    Rule<ActionEvent>{+[](const Dispatch& at, const ActionEvent&) { return at.app.menu_child_of(at.target).has_value(); },
                      +[](Dispatch& at, const ActionEvent&) {
                        return open_menu_below(at, *at.app.menu_child_of(at.target));
                      }},
    Rule<ActionEvent>{+[](const Dispatch&, const ActionEvent& action) { return action.action == "gui.select.open"; },
                      +[](Dispatch& at, const ActionEvent&) { return open_select_dropdown(at); }},
};

}  // namespace

// ---- the entry ----

EditorResult<> EditorCore::handle_editor_event(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& store,
                                              const qartore::scene::SceneEvent& event) {
  Dispatch at{*this, registry, store, event.target};
  // Earlier tables first, then the workspaces' own widgets, then the later
  // tables; an event no rule takes changes nothing. Text and pointers are
  // the workspaces' alone.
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
  if (kind.get_if<SceneEventKind::Text>() != nullptr) return in_order(none, none);
  if (const auto* action = kind.get_if<ActionEvent>()) {
    return in_order(none, [&] { return first_rule(at, *action, action_rules); });
  }
  // Of the value changes only strings reach the workspaces (the asset filter's text).
  if (const auto* change = kind.get_if<SceneEventKind::ValueChanged>()) {
    if (change->value.get_if<std::string>() == nullptr) return {};
    return in_order(none, none);
  }
  if (kind.get_if<SceneEventKind::Pointer>() != nullptr) return in_order(none, none);
  return {};
}

}  // namespace qarto::editor
