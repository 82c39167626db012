/*
 * Maps a window host's keys in two independent ways. `map_window_key_code` gives the key code, or
 * none when the key yields no usable character, and `map_window_semantic_key_packet` gives a
 * `Back` packet for the browser-back key. That key has an answer from both, a named code and the
 * packet. Neither function keeps state, so the caller supplies the modifiers and the repeat flag.
 */
#include "qartore/input/window/map.hpp"

#include "qartore/core/utf8.hpp"

namespace qartore::input::window {

std::optional<KeyCode> map_window_key_code(const WindowKey& key, const Modifiers& modifiers) {
  switch (key.kind) {
    case WindowKey::Kind::Unidentified:
    case WindowKey::Kind::Dead: return std::nullopt;
    case WindowKey::Kind::Character: {
      // Only the first code point counts: a key whose text is "ab" maps to "a". Empty text gives
      // none.
      std::size_t pos = 0;
      const auto c = core::next_code_point(key.text, pos);
      if (!c) return std::nullopt;
      return KeyCode::character(*c);
    }
    case WindowKey::Kind::Named: break;
  }
  using Code = KeyName::Code;
  switch (key.named) {
    case WindowNamedKey::Enter: return KeyCode::named(Code::Enter);
    case WindowNamedKey::ArrowDown: return KeyCode::named(Code::Down);
    case WindowNamedKey::ArrowLeft: return KeyCode::named(Code::Left);
    case WindowNamedKey::ArrowRight: return KeyCode::named(Code::Right);
    case WindowNamedKey::ArrowUp: return KeyCode::named(Code::Up);
    case WindowNamedKey::End: return KeyCode::named(Code::End);
    case WindowNamedKey::Home: return KeyCode::named(Code::Home);
    case WindowNamedKey::PageDown: return KeyCode::named(Code::PageDown);
    case WindowNamedKey::PageUp: return KeyCode::named(Code::PageUp);
    case WindowNamedKey::Backspace: return KeyCode::named(Code::Backspace);
    case WindowNamedKey::Delete: return KeyCode::named(Code::Delete);
    case WindowNamedKey::Insert: return KeyCode::named(Code::Insert);
    case WindowNamedKey::Escape: return KeyCode::named(Code::Escape);
    // Shift+Tab becomes a code of its own, as the terminal mapping also has it. This is the only
    // key whose code depends on the modifiers.
    case WindowNamedKey::Tab: return KeyCode::named(modifiers.shift ? Code::BackTab : Code::Tab);
    case WindowNamedKey::F:
      // 1 to 12 become function keys; 13 becomes the other key "F13", the same result as
      // `WindowKey::other("F13")`.
      if (key.number >= 1 && key.number <= 12) return KeyCode::named(KeyName::function(key.number));
      return KeyCode::named(KeyName::other("F" + std::to_string(key.number)));
    case WindowNamedKey::BrowserBack: return KeyCode::named(KeyName::other("BrowserBack"));
    case WindowNamedKey::Other: break;
  }
  return KeyCode::named(KeyName::other(key.text));
}

std::optional<InputPacket> map_window_semantic_key_packet(const WindowKey& key, bool repeat) {
  // Holding the key down gives no further `Back`, since repeats are dropped. Press and release
  // look alike here, so the caller has to tell them apart.
  if (key.kind == WindowKey::Kind::Named && key.named == WindowNamedKey::BrowserBack && !repeat)
    return InputPacket{InputPacket::Back{}};
  return std::nullopt;
}

}  // namespace qartore::input::window
