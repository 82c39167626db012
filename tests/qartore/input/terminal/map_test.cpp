// Terminal events as input packets: typed characters bring their text along,
// modified keys and releases do not; mouse kinds, scrolls, resizes, focus and
// pastes keep their data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/input/terminal/map.hpp"

namespace {

using namespace qartore::terminal;
using qartore::input::terminal::map_terminal_event;

// Comparing the whole list of debug texts checks the number and order of packets along with every
// field they print.
std::vector<std::string> mapped(const TerminalEvent& event) {
  std::vector<std::string> out;
  for (const auto& p : map_terminal_event(event)) out.push_back(qartore::core::debug(p));
  return out;
}

// Without further arguments this is a plain press with no modifiers.
KeyEvent key(TerminalKey k, KeyModifiers m = {}, KeyEventKind kind = KeyEventKind::Press) { return {k, m, kind}; }

// The modifiers are given as shift, control, alt, while the packets print control first: {true,
// false, false} appears as shift: true.
TEST(MapTerminalEvent, KeysAndTypedText) {
  const std::string a_press = "Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Press }";
  // The key packet comes first and its text second.
  EXPECT_EQ(mapped(key(TerminalKey::of_char('a'))), (std::vector<std::string>{a_press, "Text(\"a\")"}));
  // Shift does not suppress the text, since it is part of typing a capital. Control and alt,
  // further down, each leave the key packet alone.
  EXPECT_EQ(mapped(key(TerminalKey::of_char('A'), {true, false, false})),
            (std::vector<std::string>{
                "Key { code: Char(\"A\"), ctrl: false, shift: true, alt: false, state: Press }", "Text(\"A\")"}));
  // A repeat brings its text again, so a key held down goes on typing.
  EXPECT_EQ(mapped(key(TerminalKey::of_char(U'é'), {}, KeyEventKind::Repeat)),
            (std::vector<std::string>{
                "Key { code: Char(\"é\"), ctrl: false, shift: false, alt: false, state: Repeat }", "Text(\"é\")"}));
  EXPECT_EQ(mapped(key(TerminalKey::of_char('a'), {false, true, false})),
            std::vector<std::string>{"Key { code: Char(\"a\"), ctrl: true, shift: false, alt: false, state: Press }"});
  EXPECT_EQ(mapped(key(TerminalKey::of_char('a'), {false, false, true})),
            std::vector<std::string>{"Key { code: Char(\"a\"), ctrl: false, shift: false, alt: true, state: Press }"});
  // If a release brought text too, each letter would be typed twice.
  EXPECT_EQ(mapped(key(TerminalKey::of_char('a'), {}, KeyEventKind::Release)),
            std::vector<std::string>{"Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Release }"});

  const struct {
    TerminalKey key;
    const char* code;
  } named[] = {
      {TerminalKey::of(TerminalKey::Kind::Backspace), "Named(Backspace)"},
      {TerminalKey::of(TerminalKey::Kind::Enter), "Named(Enter)"},
      {TerminalKey::of(TerminalKey::Kind::PageDown), "Named(PageDown)"},
      {TerminalKey::of(TerminalKey::Kind::BackTab), "Named(BackTab)"},
      {TerminalKey::of(TerminalKey::Kind::Escape), "Named(Escape)"},
      {TerminalKey::function(10), "Named(F(10))"},
      {TerminalKey::other("CapsLock"), "Named(Other(\"CapsLock\"))"},
      {TerminalKey::other("KeypadBegin"), "Named(Other(\"KeypadBegin\"))"},
  };
  // Control is held for every named key and must show up in the packet. Names the map has no code
  // for, such as CapsLock, are passed on inside Other.
  for (const auto& n : named) {
    const auto packets = map_terminal_event(key(n.key, {false, true, false}));
    // The assertion on the size guards the access to the first packet below.
    ASSERT_EQ(packets.size(), 1u) << n.code;
    EXPECT_EQ(qartore::core::debug(packets[0]),
              std::string("Key { code: ") + n.code + ", ctrl: true, shift: false, alt: false, state: Press }");
  }
}

// Drag and Moved both become Move, and the button alone tells them apart: Middle for the drag,
// None for the plain move. The scroll pair is horizontal then vertical, positive to the right and
// down, so ScrollUp gives (0, -1).
TEST(MapTerminalEvent, PointerResizeFocusAndPaste) {
  const struct {
    MouseEvent event;
    const char* packet;
  } cases[] = {
      {{MouseKind::Down, MouseButton::Left, 3, 1, {}},
       "Pointer { column: 3, row: 1, scroll: (0, 0), kind: Down, button: Left, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::Up, MouseButton::Right, 3, 1, {true, true, true}},
       "Pointer { column: 3, row: 1, scroll: (0, 0), kind: Up, button: Right, ctrl: true, shift: true, alt: true }"},
      {{MouseKind::Drag, MouseButton::Middle, 7, 2, {}},
       "Pointer { column: 7, row: 2, scroll: (0, 0), kind: Move, button: Middle, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::Moved, MouseButton::None, 7, 2, {}},
       "Pointer { column: 7, row: 2, scroll: (0, 0), kind: Move, button: None, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::ScrollDown, MouseButton::None, 0, 0, {}},
       "Pointer { column: 0, row: 0, scroll: (0, 1), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::ScrollUp, MouseButton::None, 0, 0, {}},
       "Pointer { column: 0, row: 0, scroll: (0, -1), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::ScrollLeft, MouseButton::None, 0, 0, {}},
       "Pointer { column: 0, row: 0, scroll: (-1, 0), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }"},
      {{MouseKind::ScrollRight, MouseButton::None, 0, 0, {}},
       "Pointer { column: 0, row: 0, scroll: (1, 0), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }"},
  };
  // The expected list has one entry, so a mouse event that gave a second packet would fail here.
  for (const auto& c : cases) EXPECT_EQ(mapped(c.event), std::vector<std::string>{c.packet});

  // Each side is raised to at least 1 on its own: 0 by 24 becomes 1 by 24 and the other side keeps
  // its value.
  EXPECT_EQ(mapped(ResizeEvent{0, 24}), std::vector<std::string>{"Resize { columns: 1, rows: 24 }"});
  EXPECT_EQ(mapped(ResizeEvent{80, 0}), std::vector<std::string>{"Resize { columns: 80, rows: 1 }"});
  EXPECT_EQ(mapped(FocusEvent{true}), std::vector<std::string>{"Focus(true)"});
  EXPECT_EQ(mapped(FocusEvent{false}), std::vector<std::string>{"Focus(false)"});
  // A paste arrives as one text packet however many lines it has. The carriage return is kept and
  // not turned into a newline; the debug form merely shows it escaped.
  EXPECT_EQ(mapped(PasteEvent{"two\rlines"}), std::vector<std::string>{"Text(\"two\\rlines\")"});
}

}  // namespace
