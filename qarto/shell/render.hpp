// The shell's frame: the scene laid out to the display, the in-game HUD, the
// hosted games drawn into their viewports, the high-score boards and the wipe
// between a frozen game picture and the live one, composed into one buffer.
// `Director::render_frame` (render.cpp) runs the steps in order; everything it
// writes into the scene is derived state, recomputed every frame.
//
//   configure_shell_scene    the root and its pages sized to the display
//   game_render_size         a node's effective size, each side at least 1
//   lives_text               the HUD's lives: "🐍🐍🐍", "🐍x7", "🐍x0", "🐔🐔🐔"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

// 0 gives "🐍x0"; 1 to 5 the snake once per life; 6 and more "🐍x" and the number.
// A player of another kind counts its lives in its own face: a chicken
// crossing the road is not a snake ("🐔🐔🐔").
std::string lives_text(std::uint8_t lives, std::string_view kind = "snake");

namespace render {

// The root sized to width × height, and every page directly below it placed
// at (0, 0), keeping its depth, and sized the same. Other children stay.
void configure_shell_scene(qartore::scene::Scene& scene, std::int32_t width, std::int32_t height);

// The node's effective size, each side at least 1; (40, 10) for a missing node.
qartore::core::Size2i game_render_size(const qartore::scene::Scene& scene, qartore::core::NodeId node);

}  // namespace render
}  // namespace qarto::shell
