// Terminal events as input packets. A module of its own, so that what uses
// input packets (the scene) does not pull in the terminal layer.
#pragma once

#include <vector>

#include "qartore/input/packet.hpp"
#include "qartore/terminal/event.hpp"

namespace qartore::input::terminal {

// One or two packets: a typed character without Ctrl or Alt that is not a
// release gives its `Key` and then a `Text` of that character.
std::vector<InputPacket> map_terminal_event(const qartore::terminal::TerminalEvent& event);
// The same, appended to `out` (a host's packet list, reused from frame to frame).
// A pasted text moves into its packet.
void append_terminal_event(qartore::terminal::TerminalEvent event, std::vector<InputPacket>& out);

}  // namespace qartore::input::terminal
