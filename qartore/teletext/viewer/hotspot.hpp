// The event hook that hotspots, fastext links and regions share: while
// enabled, a primary click released inside the node, or the space or enter
// key, emits the GUI's action event with the node's `gui.action`. A primary
// press is consumed; everything else passes on.
#pragma once

#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::teletext::viewer {

scene::EventResponse handle_teletext_hotspot(const scene::SceneNode& node, const scene::SceneEvent& event);

}  // namespace qartore::teletext::viewer
