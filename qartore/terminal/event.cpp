/*
 * Turns decoded terminal events into short readable text for diagnostics and test tables. Visiting
 * the event variant picks one formatter per event type, and each builds a labelled tuple. Key
 * events take their name from the same function callers use for plain key names, while key and
 * mouse events share the modifier suffix. The name tables are indexed by enum value, so their
 * order must follow the enums in the header.
 */
#include "qartore/terminal/event.hpp"

#include <array>

#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::terminal {
namespace {

using core::DebugRepr;

// Indexed by TerminalKey::Kind, Backspace to Escape.
constexpr std::array<std::string_view, 15> named_keys{
    "Backspace", "Enter", "Left",     "Right", "Up",     "Down",   "Home",   "End",
    "PageUp",    "PageDown", "Tab", "BackTab", "Delete", "Insert", "Escape",
};

// Appends only the modifiers that are held, in the fixed order shift, ctrl, alt, so equal events
// print alike.
void add_modifiers(std::vector<DebugRepr>& items, const KeyModifiers& m) {
  if (m.shift) items.push_back(DebugRepr::leaf("shift"));
  if (m.ctrl) items.push_back(DebugRepr::leaf("ctrl"));
  if (m.alt) items.push_back(DebugRepr::leaf("alt"));
}

// A character is wrapped as Char("a"), which keeps it apart from named keys such as Up, printed
// bare.
DebugRepr key_repr(const TerminalKey& key) {
  if (key.kind == TerminalKey::Kind::Char) {
    std::string text;
    core::append_utf8(text, key.character);
    return DebugRepr::tuple("Char", {core::debug_repr(text)});
  }
  return DebugRepr::leaf(key_name(key));
}

// Indexed by MouseKind from 0, without the offset named_keys needs.
constexpr std::array<std::string_view, 8> mouse_kinds{"Down",  "Up",       "Drag",       "Moved",
                                                      "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight"};
constexpr std::array<std::string_view, 4> mouse_buttons{"Left", "Right", "Middle", "None"};

}  // namespace

std::string key_name(const TerminalKey& key) {
  switch (key.kind) {
    case TerminalKey::Kind::Char: {
      std::string text;
      core::append_utf8(text, key.character);
      return text;
    }
    case TerminalKey::Kind::Function: return "F" + std::to_string(key.number);
    case TerminalKey::Kind::Other: return std::string(key.name);
    // Char is 0 and has no entry, hence the minus one: Up is 5 and reads index 4. A kind added
    // before Function needs its name at the matching place.
    default: return std::string(named_keys[static_cast<std::size_t>(key.kind) - 1]);
  }
}

DebugRepr debug_repr(const TerminalEvent& event) {
  return std::visit(
      core::Overloaded{
          [](const KeyEvent& k) {
            std::vector<DebugRepr> items{key_repr(k.key)};
            add_modifiers(items, k.modifiers);
            // A press adds nothing, being the default kind.
            if (k.kind == KeyEventKind::Repeat) items.push_back(DebugRepr::leaf("Repeat"));
            if (k.kind == KeyEventKind::Release) items.push_back(DebugRepr::leaf("Release"));
            return DebugRepr::tuple("Key", std::move(items));
          },
          [](const MouseEvent& m) {
            std::vector<DebugRepr> items{DebugRepr::leaf(std::string(mouse_kinds[static_cast<std::size_t>(m.kind)]))};
            // Motion, or a release that names no button, goes straight from the kind to the
            // column.
            if (m.button != MouseButton::None)
              items.push_back(DebugRepr::leaf(std::string(mouse_buttons[static_cast<std::size_t>(m.button)])));
            items.push_back(core::debug_repr(m.column));
            items.push_back(core::debug_repr(m.row));
            add_modifiers(items, m.modifiers);
            return DebugRepr::tuple("Mouse", std::move(items));
          },
          [](const PasteEvent& p) { return DebugRepr::tuple("Paste", {core::debug_repr(p.text)}); },
          [](const FocusEvent& f) { return DebugRepr::tuple("Focus", {core::debug_repr(f.gained)}); },
          [](const ResizeEvent& r) {
            return DebugRepr::tuple("Resize", {core::debug_repr(r.columns), core::debug_repr(r.rows)});
          },
      },
      event);
}

}  // namespace qartore::terminal
