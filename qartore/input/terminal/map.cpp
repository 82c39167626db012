/*
 * Translates terminal events into input packets, appending them to a list the caller owns.
 * `append_terminal_event` visits the event: keys go through `append_key`, mouse events through
 * `pointer_of`, and paste, focus and resize events become their packets directly. A typed
 * character is the one case that gives two packets, the key first and its text second.
 * `map_terminal_event` is the same path with a fresh list.
 */
#include "qartore/input/terminal/map.hpp"

#include <algorithm>

#include "qartore/core/overloaded.hpp"

namespace qartore::input::terminal {
namespace {

namespace term = qartore::terminal;
using Kind = term::TerminalKey::Kind;

// The values are positional and all `bool`, so a changed order in `Modifiers` would still compile
// and swap keys silently.
Modifiers modifiers_of(const term::KeyModifiers& m) { return Modifiers{m.ctrl, m.shift, m.alt}; }

KeyCode code_of(const term::TerminalKey& key) {
  switch (key.kind) {
    case Kind::Char: return KeyCode::character(key.character);
    case Kind::Backspace: return KeyCode::named(KeyName::Code::Backspace);
    case Kind::Enter: return KeyCode::named(KeyName::Code::Enter);
    case Kind::Left: return KeyCode::named(KeyName::Code::Left);
    case Kind::Right: return KeyCode::named(KeyName::Code::Right);
    case Kind::Up: return KeyCode::named(KeyName::Code::Up);
    case Kind::Down: return KeyCode::named(KeyName::Code::Down);
    case Kind::Home: return KeyCode::named(KeyName::Code::Home);
    case Kind::End: return KeyCode::named(KeyName::Code::End);
    case Kind::PageUp: return KeyCode::named(KeyName::Code::PageUp);
    case Kind::PageDown: return KeyCode::named(KeyName::Code::PageDown);
    case Kind::Tab: return KeyCode::named(KeyName::Code::Tab);
    case Kind::BackTab: return KeyCode::named(KeyName::Code::BackTab);
    case Kind::Delete: return KeyCode::named(KeyName::Code::Delete);
    case Kind::Insert: return KeyCode::named(KeyName::Code::Insert);
    case Kind::Escape: return KeyCode::named(KeyName::Code::Escape);
    case Kind::Function: return KeyCode::named(KeyName::function(key.number));
    case Kind::Other: break;
  }
  // Keys without a code of their own keep their identity as text, through the terminal layer's
  // name for them.
  return KeyCode::named(KeyName::other(term::key_name(key)));
}

KeyState state_of(term::KeyEventKind kind) {
  switch (kind) {
    case term::KeyEventKind::Press: return KeyState::Press;
    case term::KeyEventKind::Repeat: return KeyState::Repeat;
    case term::KeyEventKind::Release: return KeyState::Release;
  }
  // A kind outside the three enumerators counts as a press.
  return KeyState::Press;
}

PointerButton button_of(term::MouseButton button) {
  switch (button) {
    case term::MouseButton::Left: return PointerButton::Left;
    case term::MouseButton::Right: return PointerButton::Right;
    case term::MouseButton::Middle: return PointerButton::Middle;
    case term::MouseButton::None: return PointerButton::None;
  }
  return PointerButton::None;
}

// Starts from the packet's defaults (`Move`, no button, scroll 0, 0), and each case sets only what
// differs. Plain motion and scroll steps therefore report the button `None`.
InputPacket::Pointer pointer_of(const term::MouseEvent& m) {
  InputPacket::Pointer p;
  p.column = m.column;
  p.row = m.row;
  p.modifiers = modifiers_of(m.modifiers);
  switch (m.kind) {
    case term::MouseKind::Down: p.kind = PointerKind::Down; p.button = button_of(m.button); break;
    case term::MouseKind::Up: p.kind = PointerKind::Up; p.button = button_of(m.button); break;
    // A drag has no kind of its own. It is a `Move` with the held button, which is how a receiver
    // tells it from `Moved`.
    case term::MouseKind::Drag: p.kind = PointerKind::Move; p.button = button_of(m.button); break;
    case term::MouseKind::Moved: p.kind = PointerKind::Move; break;
    // Down and right are positive, up and left negative; each event is one step on one axis.
    case term::MouseKind::ScrollDown: p.kind = PointerKind::Scroll; p.scroll_y = 1; break;
    case term::MouseKind::ScrollUp: p.kind = PointerKind::Scroll; p.scroll_y = -1; break;
    case term::MouseKind::ScrollLeft: p.kind = PointerKind::Scroll; p.scroll_x = -1; break;
    case term::MouseKind::ScrollRight: p.kind = PointerKind::Scroll; p.scroll_x = 1; break;
  }
  return p;
}

void append_key(const term::KeyEvent& k, std::vector<InputPacket>& out) {
  InputPacket::Key key{code_of(k.key), modifiers_of(k.modifiers), state_of(k.kind)};
  // Shift does not stop a character from being typed, while Ctrl or Alt does, so Ctrl+C gives a
  // key packet alone. A repeat counts as typing: holding "a" adds another text packet with each
  // repeat. Enter and Tab are not `Char` and give no text here.
  const bool typed = k.key.kind == Kind::Char && !k.modifiers.ctrl && !k.modifiers.alt &&
                     k.kind != term::KeyEventKind::Release;
  // The key goes in before its text, so a receiver sees the key press before the character it
  // typed.
  out.push_back(InputPacket{std::move(key)});
  if (typed) out.push_back(InputPacket{InputPacket::Text{utf8_text(k.key.character)}});
}

}  // namespace

// Takes the event by value so that the paste handler, which binds a non-const reference, can move
// the text out of this function's own copy. Existing entries in `out` stay.
void append_terminal_event(term::TerminalEvent event, std::vector<InputPacket>& out) {
  std::visit(core::Overloaded{
                 [&](const term::KeyEvent& k) { append_key(k, out); },
                 [&](const term::MouseEvent& m) { out.push_back(InputPacket{pointer_of(m)}); },
                 [&](term::PasteEvent& p) { out.push_back(InputPacket{InputPacket::Text{std::move(p.text)}}); },
                 [&](const term::FocusEvent& f) { out.push_back(InputPacket{InputPacket::Focus{f.gained}}); },
                 [&](const term::ResizeEvent& r) {
                   // Keeps the packet's rule that each count is at least 1: a report of 0 by 24
                   // becomes 1 by 24.
                   out.push_back(InputPacket{InputPacket::Resize{std::max<std::uint32_t>(r.columns, 1),
                                                                 std::max<std::uint32_t>(r.rows, 1)}});
                 },
             },
             event);
}

std::vector<InputPacket> map_terminal_event(const term::TerminalEvent& event) {
  std::vector<InputPacket> out;
  // Passing the const event copies it, so the caller's paste text stays intact.
  append_terminal_event(event, out);
  return out;
}

}  // namespace qartore::input::terminal
