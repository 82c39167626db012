// Which widget has focus, for the shell that owns the widgets: the focused
// node, every node that lost focus (oldest first), and the input-method
// session of the current focus. Each focus change takes a session id never
// used before, so text typed for an old focus cannot reach a new one.
#pragma once

#include <optional>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/input/method.hpp"

namespace qartore::gui {

struct GuiState {
  std::optional<core::NodeId> focused;
  // Grows with every focus change; never trimmed here.
  std::vector<core::NodeId> focus_history;
  input::method::SessionId session;

  // Moving the focus away from a widget (to another or to none) records it
  // in the history and starts a fresh session; focusing with nothing focused
  // starts a fresh session only. Re-focusing the focused widget, or clearing
  // an absent focus, changes nothing.
  void set_focused(std::optional<core::NodeId> focus);
};

}  // namespace qartore::gui
