// The shell's input: one `ShellInput` value for each key, pad button or
// pointer event the application routes to the shell, and the pieces of its
// routing that depend on the scene alone. `Director::handle_input` offers
// an input to the parts of the shell in a fixed order (input.cpp).
//
//   ShellInput                 Activate, Back, Direction, Text, Backspace, Pointer
//   click_steer_direction      a click far from the centre of the frame as a direction
//   focus_event_target         the widget of a menu row that takes Left and Right
//   row_at                     the menu row a pointer is over
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "qarto/input/routing.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

namespace shell_input {
// The routed actions the shell takes as the input routing gives them.
using Activate = qarto::input::routing::RoutedAction::Activate;
using Back = qarto::input::routing::RoutedAction::Back;
using Direction = qarto::input::routing::RoutedAction::Direction;
using Text = qarto::input::routing::RoutedAction::Text;
using Backspace = qarto::input::routing::RoutedAction::Backspace;
// Column and row are frame cells. The shell reads column, row, phase and
// button; the scroll delta and the modifiers travel along unused.
struct Pointer {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int32_t scroll_x = 0;
  std::int32_t scroll_y = 0;
  qartore::input::PointerKind phase = qartore::input::PointerKind::Down;
  qartore::input::PointerButton button = qartore::input::PointerButton::Left;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};
}  // namespace shell_input

using ShellInput = std::variant<shell_input::Activate, shell_input::Back, shell_input::Direction, shell_input::Text,
                                shell_input::Backspace, shell_input::Pointer>;

// The direction of a click at (x, y) on a frame of width × height cells,
// measured from the frame's centre: vertical only when it lies further up
// or down than sideways (in proportion to the frame), ties horizontal.
qartore::core::Direction2 click_steer_direction(std::int32_t x, std::int32_t y, std::int32_t width,
                                                std::int32_t height);

// The widget inside a row that takes Left and Right: for a teletext region
// its first child (a text field only while a name edit is active); else the
// row itself when it is a slider or a select, or its first such descendant.
std::optional<qartore::core::NodeId> focus_event_target(const qartore::scene::Scene& scene,
                                                        qartore::core::NodeId row, bool name_edit_active);

// The row under frame cell (x, y) of the page: the first row, in row order,
// that is the picked node or one of its ancestors. None otherwise.
std::optional<qartore::core::NodeId> row_at(const qartore::scene::Scene& scene, qartore::core::NodeId page,
                                            std::span<const qartore::core::NodeId> rows, std::int32_t x,
                                            std::int32_t y);

}  // namespace qarto::shell
