/*
 * Applies focus changes: any outgoing widget is recorded and the session renewed before the old
 * focus is overwritten.
 */
#include "qartore/gui/state.hpp"

namespace qartore::gui {

void GuiState::set_focused(std::optional<core::NodeId> focus) {
  if (focused && focus != focused) {
    focus_history.push_back(*focused);
    session = input::method::SessionId::fresh();
  } else if (!focused && focus) {
    session = input::method::SessionId::fresh();
  }
  focused = focus;
}

}  // namespace qartore::gui
