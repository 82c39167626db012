/*
 * Builds `DebugRepr` trees from input packets and their parts. The packet overload visits the
 * variant and gives a record, a tuple or a bare leaf, depending on the alternative. Nested values
 * such as the key code, the pointer kind and the input method event go through their own
 * `debug_repr` overloads, and key and pointer packets share one helper for their modifiers.
 */
#include "qartore/input/packet.hpp"

#include "qartore/core/overloaded.hpp"

namespace qartore::input {
namespace {

using core::DebugRepr;
using core::debug_field;

// Appends at the end of the list, so the place of the call sets the printed order: between `code`
// and `state` for a key, after `button` for a pointer.
void add_modifiers(std::vector<std::pair<std::string, DebugRepr>>& fields, const Modifiers& m) {
  fields.push_back(debug_field("ctrl", m.ctrl));
  fields.push_back(debug_field("shift", m.shift));
  fields.push_back(debug_field("alt", m.alt));
}

}  // namespace

DebugRepr debug_repr(PointerKind kind) {
  switch (kind) {
    case PointerKind::Down: return DebugRepr::leaf("Down");
    case PointerKind::Move: return DebugRepr::leaf("Move");
    case PointerKind::Up: return DebugRepr::leaf("Up");
    case PointerKind::Scroll: return DebugRepr::leaf("Scroll");
  }
  // Reached only by a value that has no enumerator, such as 7, which then shows as its number. The
  // `core::` is needed: the overloads in this namespace hide the integer one.
  return core::debug_repr(static_cast<std::uint8_t>(kind));
}

DebugRepr debug_repr(PointerButton button) {
  switch (button) {
    case PointerButton::Left: return DebugRepr::leaf("Left");
    case PointerButton::Right: return DebugRepr::leaf("Right");
    case PointerButton::Middle: return DebugRepr::leaf("Middle");
    case PointerButton::None: return DebugRepr::leaf("None");
  }
  return core::debug_repr(static_cast<std::uint8_t>(button));
}

DebugRepr debug_repr(const InputPacket& packet) {
  // `std::visit` needs a handler for each alternative, and all of them must return the same type.
  return std::visit(
      core::Overloaded{
          [](const InputPacket::Key& k) {
            std::vector<std::pair<std::string, DebugRepr>> fields{{"code", debug_repr(k.code)}};
            add_modifiers(fields, k.modifiers);
            fields.emplace_back("state", debug_repr(k.state));
            return DebugRepr::record("Key", std::move(fields));
          },
          [](const InputPacket::Text& t) { return DebugRepr::tuple("Text", {core::debug_repr(t.text)}); },
          [](const InputPacket::InputMethod& m) { return DebugRepr::tuple("InputMethod", {debug_repr(m.event)}); },
          [](const InputPacket::Pointer& p) {
            // The two scroll counts share one unnamed tuple: `scroll_x` 0 and `scroll_y` 1 show as
            // `scroll: (0, 1)`.
            std::vector<std::pair<std::string, DebugRepr>> fields{
                debug_field("column", p.column), debug_field("row", p.row),
                {"scroll", DebugRepr::tuple("", {core::debug_repr(p.scroll_x), core::debug_repr(p.scroll_y)})},
                {"kind", debug_repr(p.kind)}, {"button", debug_repr(p.button)}};
            add_modifiers(fields, p.modifiers);
            return DebugRepr::record("Pointer", std::move(fields));
          },
          [](const InputPacket::Resize& r) {
            return DebugRepr::record("Resize", {debug_field("columns", r.columns), debug_field("rows", r.rows)});
          },
          [](const InputPacket::Focus& f) { return DebugRepr::tuple("Focus", {core::debug_repr(f.gained)}); },
          [](const InputPacket::Visibility& v) {
            return DebugRepr::record("Visibility", {debug_field("visible", v.visible)});
          },
          [](const InputPacket::Gamepad& g) { return DebugRepr::tuple("Gamepad", {debug_repr(g.input)}); },
          [](const InputPacket::Back&) { return DebugRepr::leaf("Back"); },
          [](const InputPacket::Close&) { return DebugRepr::leaf("Close"); },
      },
      packet.value);
}

}  // namespace qartore::input
