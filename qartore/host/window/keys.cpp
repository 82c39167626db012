/*
 * Translates SDL's key codes, modifier bits and typed text into the key values the input code
 * works with. `window_key` settles a key by trying sources in a fixed order, from named keys to
 * SDL's own name for it, and the first match wins. The other functions answer separate questions
 * about a key event and keep no state.
 */
#include "qartore/host/window/keys.hpp"

#include <string>

#include "qartore/core/utf8.hpp"

namespace qartore::host::window {

using input::window::WindowKey;
using input::window::WindowNamedKey;

namespace {

// The keypad's 5 and its operators have no navigation meaning and give nothing, so the caller goes
// on to its later steps.
std::optional<WindowNamedKey> keypad_navigation(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_8: return WindowNamedKey::ArrowUp;
    case SDLK_KP_2: return WindowNamedKey::ArrowDown;
    case SDLK_KP_4: return WindowNamedKey::ArrowLeft;
    case SDLK_KP_6: return WindowNamedKey::ArrowRight;
    case SDLK_KP_7: return WindowNamedKey::Home;
    case SDLK_KP_1: return WindowNamedKey::End;
    case SDLK_KP_9: return WindowNamedKey::PageUp;
    case SDLK_KP_3: return WindowNamedKey::PageDown;
    case SDLK_KP_0: return WindowNamedKey::Insert;
    case SDLK_KP_PERIOD: return WindowNamedKey::Delete;
    default: return std::nullopt;
  }
}

}  // namespace

// Named keys come before the text, so Enter or Tab stays a named key even when text arrives with
// it.
WindowKey window_key(const SDL_Keysym& key, std::string_view text) {
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return WindowKey::of(WindowNamedKey::Enter);
    case SDLK_DOWN: return WindowKey::of(WindowNamedKey::ArrowDown);
    case SDLK_LEFT: return WindowKey::of(WindowNamedKey::ArrowLeft);
    case SDLK_RIGHT: return WindowKey::of(WindowNamedKey::ArrowRight);
    case SDLK_UP: return WindowKey::of(WindowNamedKey::ArrowUp);
    case SDLK_END: return WindowKey::of(WindowNamedKey::End);
    case SDLK_HOME: return WindowKey::of(WindowNamedKey::Home);
    case SDLK_PAGEDOWN: return WindowKey::of(WindowNamedKey::PageDown);
    case SDLK_PAGEUP: return WindowKey::of(WindowNamedKey::PageUp);
    case SDLK_BACKSPACE: return WindowKey::of(WindowNamedKey::Backspace);
    case SDLK_DELETE: return WindowKey::of(WindowNamedKey::Delete);
    case SDLK_INSERT: return WindowKey::of(WindowNamedKey::Insert);
    case SDLK_ESCAPE: return WindowKey::of(WindowNamedKey::Escape);
    case SDLK_TAB: return WindowKey::of(WindowNamedKey::Tab);
    case SDLK_AC_BACK: return WindowKey::of(WindowNamedKey::BrowserBack);
    // Without a key code the typed text is the only clue left.
    case SDLK_UNKNOWN: return text.empty() ? WindowKey::unidentified() : WindowKey::character(std::string(text));
    default: break;
  }
  // With NumLock off the keypad is a second set of arrows and page keys,
  // though SDL still names its keys by their digits.
  if ((key.mod & KMOD_NUM) == 0) {
    if (auto named = keypad_navigation(key.sym)) return WindowKey::of(*named);
  }
  // SDL's codes for F1 to F12 and F13 to F24 are two separate runs, so each is counted from its
  // own start: F5 gives 5, F13 gives 13.
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) return WindowKey::function(static_cast<std::uint8_t>(key.sym - SDLK_F1 + 1));
  if (key.sym >= SDLK_F13 && key.sym <= SDLK_F24) {
    return WindowKey::function(static_cast<std::uint8_t>(key.sym - SDLK_F13 + 13));
  }
  // Text goes before the key code because it reflects Shift and the layout: Shift with A types
  // "A", while the code stays that of "a".
  if (!text.empty()) return WindowKey::character(std::string(text));
  // Printable keys have their character as their code; the others carry
  // SDL's scancode mark.
  if ((key.sym & SDLK_SCANCODE_MASK) == 0 && key.sym >= 0x20 && key.sym != SDLK_DELETE) {
    // The code is a Unicode code point and may need several bytes: é (0xE9) becomes C3 A9.
    std::string typed;
    core::append_utf8(typed, static_cast<char32_t>(key.sym));
    return WindowKey::character(std::move(typed));
  }
  return WindowKey::other(SDL_GetKeyName(key.sym));
}

// Each mask covers the left and right key, so either one sets the flag; the lock keys and the GUI
// keys are not passed on.
input::Modifiers modifiers_of(Uint16 mod) {
  return input::Modifiers{.ctrl = (mod & KMOD_CTRL) != 0, .shift = (mod & KMOD_SHIFT) != 0, .alt = (mod & KMOD_ALT) != 0};
}

// Caps Lock and Num Lock do not count as modifiers here.
bool is_modifier_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE: return true;
    default: return false;
  }
}

// Gives 1 to zoom in, -1 to zoom out, and nothing for other keys. When there is text, it alone
// decides: Shift and minus typing "_" does not zoom, though the key code is that of minus. The
// code serves only when no text came.
std::optional<int> zoom_step_of(SDL_Keycode key, std::string_view text) {
  if (!text.empty()) {
    if (text == "=" || text == "+") return 1;
    if (text == "-") return -1;
    return std::nullopt;
  }
  switch (key) {
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
    case SDLK_KP_EQUALS: return 1;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return -1;
    default: return std::nullopt;
  }
}

}  // namespace qartore::host::window
