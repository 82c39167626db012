/*
 * Turns one pointer or key event on an enabled node into a response: activate builds on handled,
 * so an emitted action also consumes its event, and an empty response leaves the event to others.
 */
#include "qartore/teletext/viewer/hotspot.hpp"

#include <string>

#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::teletext::viewer {

namespace {

using scene::EventResponse;
using scene::SceneEventKind;

EventResponse handled() {
  EventResponse response;
  response.handled = true;
  return response;
}

EventResponse activate(const scene::SceneNode& node, const scene::SceneEvent& event) {
  EventResponse response = handled();
  response.commands.emplace_back(scene::SceneCommand::EmitEvent{
      SceneEventKind::Action{std::string(node.attr_str(gui::attr_gui_action(), "")), -1}, event.target});
  return response;
}

bool activating_key(const scene::Key& key) {
  // A space may come as the named key "space" or as the character " "; both count.
  if (const std::string* name = key.name()) return *name == "enter" || *name == "space";
  const auto* character = std::get_if<scene::Key::Character>(&key.value);
  return character != nullptr && character->text == " ";
}

}  // namespace

EventResponse handle_teletext_hotspot(const scene::SceneNode& node, const scene::SceneEvent& event) {
  if (!gui::widget_enabled(node)) return {};
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->button != scene::PointerButton::Primary) return {};
    // The action waits for the release, so letting go outside the bounds emits nothing.
    if (pointer->phase == scene::PointerPhase::Press) return handled();
    if (pointer->phase != scene::PointerPhase::Release) return {};
    const auto size = node.effective_bounds().size;
    const auto p = pointer->position;
    // The far edges lie outside: at width 10, x from 0 to 9 hits and 10 misses.
    if (p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height) return activate(node, event);
    return {};
  }
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    // Leaving out the release keeps one keystroke from acting twice.
    if (key->phase != scene::KeyPhase::Release && activating_key(key->key)) return activate(node, event);
  }
  return {};
}

}  // namespace qartore::teletext::viewer
