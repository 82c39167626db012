// The router's tables, one per mode: keys, other packets and gamepad buttons
// with the text capture off, and the few keys that route while it is on.
#include <gtest/gtest.h>

#include "qarto/input/routing.hpp"

namespace {

using namespace qartore::input;
using qarto::input::routing::InputRouter;

// The base helper for ch and named: a packet is a plain press without modifiers unless a row says
// otherwise, so each row shows just what sets it apart.
InputPacket key(KeyCode code, KeyState state = KeyState::Press, Modifiers m = {}) {
  return InputPacket{InputPacket::Key{std::move(code), m, state}};
}
// Builds the key packet alone, without the text that may come with a typed character; text has its
// own row in OtherPacketsAndGamepad.
InputPacket ch(char32_t c, KeyState state = KeyState::Press, Modifiers m = {}) {
  return key(KeyCode::character(c), state, m);
}
InputPacket named(KeyName name, KeyState state = KeyState::Press, Modifiers m = {}) {
  return key(KeyCode::named(std::move(name)), state, m);
}
// The helper takes the button first, while the packet's own braces start with the released flag.
InputPacket pad(GamepadButton b, bool released = false) { return InputPacket{InputPacket::Gamepad{{released, b}}}; }

// The flags are positional: ctrl first, then shift.
constexpr Modifiers ctrl{true, false, false};
constexpr Modifiers ctrl_shift{true, true, false};
constexpr Modifiers shift{false, true, false};

// Folds both outcomes into one string: a missing action becomes "none", and a present one its
// debug text. As that text includes the payload, "Direction(Up)" checks the direction as well as
// the kind of action.
std::string routed(const InputRouter& router, const InputPacket& packet) {
  const auto action = router.route_action(packet);
  return action ? qartore::core::debug(*action) : "none";
}

struct Row {
  InputPacket packet;
  const char* action;
};

// The failing packet is printed because all rows share one check and so one source position.
// EXPECT lets the remaining rows run after a mismatch.
void expect_table(const InputRouter& router, const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(routed(router, row.packet), row.action) << qartore::core::debug(row.packet);
}

// A default router has capture off. Activate, Capture, Quit and Back need a fresh press, while
// directions and Backspace also follow repeats; a release gives nothing. Case does not matter for
// the direction letters, nor does Ctrl stop 'w', but Quit wants a lowercase 'c' with Ctrl and no
// Shift: 'C' with both gives nothing. A key named "Space" is not the character ' ' and has no
// route.
TEST(InputRouter, KeysWithoutTextCapture) {
  expect_table(InputRouter{}, {
      {ch(' '), "Activate"}, {ch(' ', KeyState::Repeat), "none"}, {ch(' ', KeyState::Release), "none"},
      {ch('`'), "Capture"}, {ch('`', KeyState::Repeat), "none"},
      {ch('c', KeyState::Press, ctrl), "Quit"}, {ch('c', KeyState::Repeat, ctrl), "none"},
      {ch('C', KeyState::Press, ctrl_shift), "none"}, {ch('c'), "none"},
      {ch('w'), "Direction(Up)"}, {ch('W', KeyState::Repeat, shift), "Direction(Up)"},
      {ch('w', KeyState::Press, ctrl), "Direction(Up)"}, {ch('w', KeyState::Release), "none"},
      {ch('a'), "Direction(Left)"}, {ch('S'), "Direction(Down)"}, {ch('d', KeyState::Repeat), "Direction(Right)"},
      {ch('x'), "none"}, {ch('q', KeyState::Press, ctrl), "none"},
      {named(KeyName::Code::Escape), "Back"}, {named(KeyName::Code::Escape, KeyState::Repeat), "none"},
      {named(KeyName::Code::Enter), "Activate"}, {named(KeyName::Code::Enter, KeyState::Repeat), "none"},
      {named(KeyName::Code::Backspace), "Backspace"}, {named(KeyName::Code::Backspace, KeyState::Repeat), "Backspace"},
      {named(KeyName::Code::Backspace, KeyState::Release), "none"},
      {named(KeyName::Code::Up), "Direction(Up)"}, {named(KeyName::Code::Down, KeyState::Repeat), "Direction(Down)"},
      {named(KeyName::Code::Left), "Direction(Left)"}, {named(KeyName::Code::Right), "Direction(Right)"},
      {named(KeyName::Code::Right, KeyState::Release), "none"},
      {named(KeyName::Code::Tab), "none"}, {named(KeyName::Code::BackTab), "none"},
      {named(KeyName::Code::PageUp), "none"}, {named(KeyName::function(5)), "none"},
      {named(KeyName::other("Space")), "none"},
  });
}

// Three face buttons share Activate, and East shares Back with Start. The last row repeats South
// as a release, which must not activate a second time.
TEST(InputRouter, OtherPacketsAndGamepad) {
  // Positional fields: column 3, row 4, then a scroll of (0, 1), as the expected text spells out.
  InputPacket::Pointer pointer{3, 4, 0, 1, PointerKind::Scroll, PointerButton::None, {}};
  expect_table(InputRouter{}, {
      {InputPacket{InputPacket::Text{"héllo"}}, "Text(\"héllo\")"},
      {InputPacket{InputPacket::InputMethod{}}, "none"},
      {InputPacket{pointer}, "Pointer(Pointer { column: 3, row: 4, scroll: (0, 1), kind: Scroll, button: None, "
                             "ctrl: false, shift: false, alt: false })"},
      {InputPacket{InputPacket::Resize{80, 24}}, "Resize { columns: 80, rows: 24 }"},
      {InputPacket{InputPacket::Focus{true}}, "Focus(true)"},
      {InputPacket{InputPacket::Visibility{false}}, "Visibility { visible: false }"},
      {InputPacket{InputPacket::Back{}}, "Back"},
      {InputPacket{InputPacket::Close{}}, "Quit"},
      {pad(GamepadButton::South), "Activate"}, {pad(GamepadButton::West), "Activate"},
      {pad(GamepadButton::North), "Activate"}, {pad(GamepadButton::East), "Back"},
      {pad(GamepadButton::Start), "Back"}, {pad(GamepadButton::DPadUp), "Direction(Up)"},
      {pad(GamepadButton::DPadDown), "Direction(Down)"}, {pad(GamepadButton::DPadLeft), "Direction(Left)"},
      {pad(GamepadButton::DPadRight), "Direction(Right)"}, {pad(GamepadButton::Select), "none"},
      {pad(GamepadButton::LeftTrigger), "none"}, {pad(GamepadButton::RightTrigger), "none"},
      {pad(GamepadButton::South, true), "none"},
  });
}

// Capture swaps the quit key: Ctrl+Q quits and Ctrl+C gives nothing, the reverse of the first
// table. BackTab counts as Shift+Tab even with no modifier set, so both spellings give the same
// action. Typed text, pointer and gamepad packets are held back, while resize, focus, visibility,
// back and close still pass.
TEST(InputRouter, WithTextCapture) {
  InputRouter router;
  router.text_capture = true;
  expect_table(router, {
      {ch('q', KeyState::Press, ctrl), "Quit"}, {ch('q', KeyState::Repeat, ctrl), "none"},
      {ch('c', KeyState::Press, ctrl), "none"}, {ch('w'), "none"}, {ch(' '), "none"},
      {named(KeyName::Code::Escape), "Back"}, {named(KeyName::Code::Escape, KeyState::Release), "none"},
      {named(KeyName::Code::Tab), "Tab { shift: false }"},
      {named(KeyName::Code::Tab, KeyState::Press, shift), "Tab { shift: true }"},
      {named(KeyName::Code::BackTab), "Tab { shift: true }"},
      {named(KeyName::Code::Enter), "none"}, {named(KeyName::Code::Up), "none"},
      {named(KeyName::Code::Backspace), "none"},
      {InputPacket{InputPacket::Text{"a"}}, "none"},
      {InputPacket{InputPacket::Pointer{}}, "none"},
      {pad(GamepadButton::South), "none"},
      {InputPacket{InputPacket::Resize{1, 1}}, "Resize { columns: 1, rows: 1 }"},
      {InputPacket{InputPacket::Focus{false}}, "Focus(false)"},
      {InputPacket{InputPacket::Visibility{true}}, "Visibility { visible: true }"},
      {InputPacket{InputPacket::Back{}}, "Back"},
      {InputPacket{InputPacket::Close{}}, "Quit"},
  });
}

// Here capture is an argument of the call and the router's own text_capture stays off. This form
// is narrower than the field: it holds back typed characters, yet Ctrl+C still quits and the Up
// key still moves, both of which give nothing in WithTextCapture.
TEST(InputRouter, OpenTextFieldTakesTypedCharacters) {
  const InputRouter router;
  EXPECT_EQ(router.route_action_with_text_capture(ch('w'), true), std::nullopt);
  EXPECT_EQ(router.route_action_with_text_capture(ch(' ', KeyState::Repeat), true), std::nullopt);
  EXPECT_EQ(qartore::core::debug(*router.route_action_with_text_capture(ch('c', KeyState::Press, ctrl), true)), "Quit");
  EXPECT_EQ(router.route_action_with_text_capture(ch('w', KeyState::Release), true), std::nullopt);
  EXPECT_EQ(qartore::core::debug(*router.route_action_with_text_capture(named(KeyName::Code::Up), true)),
            "Direction(Up)");
  // With the argument false, the same 'w' that gave nothing above moves up again.
  EXPECT_EQ(qartore::core::debug(*router.route_action_with_text_capture(ch('w'), false)), "Direction(Up)");
}

}  // namespace
