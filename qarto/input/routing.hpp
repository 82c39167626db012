// Input routing: the one place that fixes which keys and gamepad buttons
// steer, activate, go back, quit or take a screen capture. One packet gives
// at most one action; keyboard and gamepad reach the same actions.
//
//   keys      arrows and W A S D steer (repeats too), Enter and Space
//             activate, Escape goes back, ` captures, Ctrl+C quits
//   gamepad   South, West, North activate; East, Start go back; the d-pad steers
//   others    text, pointer, resize, focus and visibility pass through;
//             Back is Back and Close is Quit
// While `text_capture` is on, the keyboard belongs to a text field: only
// Ctrl+Q, Escape, Tab and Shift+Tab route, and text, pointer and gamepad
// input route to nothing.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "qartore/core/debug.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/input/packet.hpp"

namespace qarto::input::routing {

struct RoutedAction {
  struct Quit {
    friend bool operator==(const Quit&, const Quit&) = default;
  };
  struct Back {
    friend bool operator==(const Back&, const Back&) = default;
  };
  struct Activate {
    friend bool operator==(const Activate&, const Activate&) = default;
  };
  struct Direction {
    qartore::core::Direction2 direction = qartore::core::Direction2::Up;
    friend bool operator==(const Direction&, const Direction&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Backspace {
    friend bool operator==(const Backspace&, const Backspace&) = default;
  };
  struct Pointer {
    qartore::input::InputPacket::Pointer pointer;
    friend bool operator==(const Pointer&, const Pointer&) = default;
  };
  // Take a screen capture of the next frame.
  struct Capture {
    friend bool operator==(const Capture&, const Capture&) = default;
  };
  // Resizes, focus and visibility pass through with the packet's data.
  using Resize = qartore::input::InputPacket::Resize;
  using Focus = qartore::input::InputPacket::Focus;
  using Visibility = qartore::input::InputPacket::Visibility;
  struct Tab {
    bool shift = false;  // back-tab
    friend bool operator==(const Tab&, const Tab&) = default;
  };

  std::variant<Quit, Back, Activate, Direction, Text, Backspace, Pointer, Capture, Resize, Focus, Visibility, Tab>
      value;
  friend bool operator==(const RoutedAction&, const RoutedAction&) = default;
};

class InputRouter {
 public:
  // Reserves the keyboard for a text field (the game never sets it).
  bool text_capture = false;

  // Pure: the router is only read.
  std::optional<RoutedAction> route_action(const qartore::input::InputPacket& packet) const;
  // None for a typed character (a non-release character key without Ctrl or
  // Alt) while a text field is open; otherwise `route_action`.
  std::optional<RoutedAction> route_action_with_text_capture(const qartore::input::InputPacket& packet,
                                                             bool text_field_open) const;
};

// Quit, Direction(Up), Text("a"), Tab { shift: true }, ...
qartore::core::DebugRepr debug_repr(const RoutedAction& action);

}  // namespace qarto::input::routing
