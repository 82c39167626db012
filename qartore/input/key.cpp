/*
 * Gives keys their scene names, debug forms and UTF-8 text. Plain named keys take both spellings
 * from one table indexed by their code, while function keys and unnamed keys build theirs from the
 * number or string they carry.
 */
#include "qartore/input/key.hpp"

#include <array>
#include <string_view>

#include "qartore/core/utf8.hpp"

namespace qartore::input {
namespace {

// One row holds both spellings of a key; a new plain code needs its row at the same position,
// ahead of F.
struct NameTexts {
  std::string_view scene;
  std::string_view variant;
};

// Indexed by KeyName::Code, up to PageDown.
constexpr std::array<NameTexts, 15> named_keys{{
    {"escape", "Escape"},
    {"enter", "Enter"},
    {"tab", "Tab"},
    {"backtab", "BackTab"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"home", "Home"},
    {"end", "End"},
    {"page_up", "PageUp"},
    {"page_down", "PageDown"},
}};

}  // namespace

std::string utf8_text(char32_t c) {
  // A surrogate such as 0xD800 is replaced before encoding, so it comes out as the three bytes of
  // U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::string out;
  core::append_utf8(out, c);
  return out;
}

std::string KeyName::as_scene_name() const {
  switch (code_) {
    case Code::F: return "f" + std::to_string(number_);
    case Code::Other: return other_;
    // F and Other are numbered 15 and 16, past the table's end, so the cases above must catch
    // them.
    default: return std::string(named_keys[static_cast<std::size_t>(code_)].scene);
  }
}

core::DebugRepr debug_repr(const KeyName& name) {
  switch (name.code()) {
    case KeyName::Code::F: return core::DebugRepr::tuple("F", {core::debug_repr(name.number())});
    case KeyName::Code::Other: return core::DebugRepr::tuple("Other", {core::debug_repr(name.other_name())});
    default: return core::DebugRepr::leaf(std::string(named_keys[static_cast<std::size_t>(name.code())].variant));
  }
}

core::DebugRepr debug_repr(const KeyCode& code) {
  if (const auto* c = std::get_if<char32_t>(&code.value)) {
    return core::DebugRepr::tuple("Char", {core::debug_repr(utf8_text(*c))});
  }
  return core::DebugRepr::tuple("Named", {debug_repr(std::get<KeyName>(code.value))});
}

core::DebugRepr debug_repr(KeyState state) {
  switch (state) {
    case KeyState::Press: return core::DebugRepr::leaf("Press");
    case KeyState::Release: return core::DebugRepr::leaf("Release");
    case KeyState::Repeat: return core::DebugRepr::leaf("Repeat");
  }
  // Reached only by a value cast from outside 0 to 2.
  return core::debug_repr(static_cast<std::uint8_t>(state));
}

}  // namespace qartore::input
