/*
 * Decides which game action, if any, an input packet stands for. route_action picks a handler by
 * the packet's type, and its text_capture flag switches keys to a much shorter table and silences
 * text, pointer and gamepad packets. route_action_with_text_capture is a filter in front of it
 * that holds back plain typed characters while a text field is open. Nothing here changes the
 * router: the same packet and flags give the same action. debug_repr prints the resulting actions.
 */
#include "qarto/input/routing.hpp"

#include <array>

#include "qartore/core/overloaded.hpp"

namespace qarto::input::routing {
namespace {

using qartore::core::DebugRepr;
using qartore::core::Direction2;
using qartore::input::GamepadButton;
using qartore::input::InputPacket;
using qartore::input::KeyName;
using qartore::input::KeyState;
using Action = std::optional<RoutedAction>;

// Returns the optional and not the bare action, so that `press ? act(...) : std::nullopt` has a
// common type and compiles.
Action act(auto action) { return RoutedAction{std::move(action)}; }
Action steer(Direction2 d) { return RoutedAction{RoutedAction::Direction{d}}; }

// Both cases are listed, so Shift or Caps Lock does not stop the steering.
std::optional<Direction2> letter_direction(char32_t c) {
  switch (c) {
    case 'w': case 'W': return Direction2::Up;
    case 'a': case 'A': return Direction2::Left;
    case 's': case 'S': return Direction2::Down;
    case 'd': case 'D': return Direction2::Right;
    default: return std::nullopt;
  }
}

// Holding a key repeats only the directions: a held 'w' steers up on the press and on each repeat,
// while a held space activates once. A release gives nothing.
Action route_character(char32_t c, const InputPacket::Key& key) {
  const bool press = key.state == KeyState::Press;
  const bool held = press || key.state == KeyState::Repeat;
  if (c == ' ') return press ? act(RoutedAction::Activate{}) : std::nullopt;
  if (c == '`') return press ? act(RoutedAction::Capture{}) : std::nullopt;
  // Only the lower-case letter together with Ctrl quits; a plain 'c' ends here without an action.
  if (c == 'c') return press && key.modifiers.ctrl ? act(RoutedAction::Quit{}) : std::nullopt;
  if (auto d = letter_direction(c)) return held ? steer(*d) : std::nullopt;
  return std::nullopt;
}

// Backspace and the arrows act on repeats too, while Escape and Enter act once per press, so
// holding Escape does not walk back through several pages.
Action route_named(const KeyName& name, KeyState state) {
  const bool press = state == KeyState::Press;
  const bool held = press || state == KeyState::Repeat;
  switch (name.code()) {
    case KeyName::Code::Escape: return press ? act(RoutedAction::Back{}) : std::nullopt;
    case KeyName::Code::Enter: return press ? act(RoutedAction::Activate{}) : std::nullopt;
    case KeyName::Code::Backspace: return held ? act(RoutedAction::Backspace{}) : std::nullopt;
    case KeyName::Code::Up: return held ? steer(Direction2::Up) : std::nullopt;
    case KeyName::Code::Down: return held ? steer(Direction2::Down) : std::nullopt;
    case KeyName::Code::Left: return held ? steer(Direction2::Left) : std::nullopt;
    case KeyName::Code::Right: return held ? steer(Direction2::Right) : std::nullopt;
    // Tab and BackTab end here: they give an action only in route_captured_key.
    default: return std::nullopt;
  }
}

// While a text field has the keyboard: presses only, and only these.
Action route_captured_key(const InputPacket::Key& key) {
  if (key.state != KeyState::Press) return std::nullopt;
  // Quitting takes Ctrl+q here; Ctrl+c, which quits outside capture, gives no action.
  if (const auto* c = std::get_if<char32_t>(&key.code.value))
    return *c == 'q' && key.modifiers.ctrl ? act(RoutedAction::Quit{}) : std::nullopt;
  switch (std::get<KeyName>(key.code.value).code()) {
    case KeyName::Code::Escape: return act(RoutedAction::Back{});
    case KeyName::Code::Tab: return act(RoutedAction::Tab{key.modifiers.shift});
    // Some terminals report Shift+Tab as a key of its own; it becomes the same action as Tab with
    // Shift held.
    case KeyName::Code::BackTab: return act(RoutedAction::Tab{true});
    // Enter, Backspace and the arrow keys also give no action during capture.
    default: return std::nullopt;
  }
}

Action route_gamepad(const qartore::input::GamepadInput& input) {
  // Acting on releases as well would run each button's action twice.
  if (input.released) return std::nullopt;
  switch (input.button) {
    case GamepadButton::South:
    case GamepadButton::West:
    case GamepadButton::North: return act(RoutedAction::Activate{});
    case GamepadButton::East:
    case GamepadButton::Start: return act(RoutedAction::Back{});
    case GamepadButton::DPadUp: return steer(Direction2::Up);
    case GamepadButton::DPadDown: return steer(Direction2::Down);
    case GamepadButton::DPadLeft: return steer(Direction2::Left);
    case GamepadButton::DPadRight: return steer(Direction2::Right);
    case GamepadButton::Select:
    case GamepadButton::LeftTrigger:
    case GamepadButton::RightTrigger: return std::nullopt;
  }
  // Reached only by a value outside the listed buttons. With no default in the switch, a compiler
  // can warn when a button is added without a case.
  return std::nullopt;
}

}  // namespace

std::optional<RoutedAction> InputRouter::route_action(const InputPacket& packet) const {
  const bool captured = text_capture;
  // Resize, focus, visibility, back and close packets ignore the capture, so the window can still
  // be resized or closed during typing. std::visit needs one return type from all handlers, so
  // those that return a bare std::nullopt must name Action.
  return std::visit(
      qartore::core::Overloaded{
          [&](const InputPacket::Key& key) -> Action {
            if (captured) return route_captured_key(key);
            if (const auto* c = std::get_if<char32_t>(&key.code.value)) return route_character(*c, key);
            return route_named(std::get<KeyName>(key.code.value), key.state);
          },
          [&](const InputPacket::Text& t) -> Action {
            return captured ? std::nullopt : act(RoutedAction::Text{t.text});
          },
          [](const InputPacket::InputMethod&) -> Action { return std::nullopt; },
          [&](const InputPacket::Pointer& p) -> Action {
            return captured ? std::nullopt : act(RoutedAction::Pointer{p});
          },
          [](const InputPacket::Resize& r) { return act(r); },
          [](const InputPacket::Focus& f) { return act(f); },
          [](const InputPacket::Visibility& v) { return act(v); },
          [&](const InputPacket::Gamepad& g) -> Action { return captured ? std::nullopt : route_gamepad(g.input); },
          [](const InputPacket::Back&) { return act(RoutedAction::Back{}); },
          [](const InputPacket::Close&) { return act(RoutedAction::Quit{}); },
      },
      packet.value);
}

// The open field is separate from the text_capture member, which route_action still applies
// afterwards. With capture off and a field open, 'w' gives nothing instead of steering up, but the
// Up arrow still steers and Ctrl+c still quits. Shift is not tested, so capitals are held back
// like small letters.
std::optional<RoutedAction> InputRouter::route_action_with_text_capture(const InputPacket& packet,
                                                                        bool text_field_open) const {
  if (text_field_open) {
    if (const auto* key = std::get_if<InputPacket::Key>(&packet.value)) {
      if (std::holds_alternative<char32_t>(key->code.value) && key->state != KeyState::Release &&
          !key->modifiers.ctrl && !key->modifiers.alt)
        return std::nullopt;
    }
  }
  return route_action(packet);
}

DebugRepr debug_repr(const RoutedAction& action) {
  // Indexed by the variant's position, so the order must match the alternatives of RoutedAction's
  // value: index 3 prints "Direction", index 11 "Tab". An alternative added without a name here
  // would read past the end or shift the names.
  static constexpr std::array<const char*, 12> names{"Quit",    "Back",   "Activate", "Direction",
                                                     "Text",    "Backspace", "Pointer", "Capture",
                                                     "Resize",  "Focus",  "Visibility", "Tab"};
  const std::string name = names[action.value.index()];
  // The exact handlers win over the generic last one, which is left with Quit, Back, Activate,
  // Backspace and Capture and prints the name alone.
  return std::visit(
      qartore::core::Overloaded{
          [&](const RoutedAction::Direction& d) { return DebugRepr::tuple(name, {qartore::core::debug_repr(d.direction)}); },
          [&](const RoutedAction::Text& t) { return DebugRepr::tuple(name, {qartore::core::debug_repr(t.text)}); },
          [&](const RoutedAction::Pointer& p) {
            // Wrapped in a packet again so that the input module's own printing can be used.
            return DebugRepr::tuple(name, {qartore::input::debug_repr(InputPacket{p.pointer})});
          },
          [&](const RoutedAction::Resize& r) {
            return DebugRepr::record(name, {qartore::core::debug_field("columns", r.columns),
                                            qartore::core::debug_field("rows", r.rows)});
          },
          [&](const RoutedAction::Focus& f) { return DebugRepr::tuple(name, {qartore::core::debug_repr(f.gained)}); },
          [&](const RoutedAction::Visibility& v) {
            return DebugRepr::record(name, {qartore::core::debug_field("visible", v.visible)});
          },
          [&](const RoutedAction::Tab& t) {
            return DebugRepr::record(name, {qartore::core::debug_field("shift", t.shift)});
          },
          [&](const auto&) { return DebugRepr::leaf(name); },
      },
      action.value);
}

}  // namespace qarto::input::routing
