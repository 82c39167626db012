// How a snake looks and which death it is dying, read from its node alone, so
// that the renderer, the tongue cycles, unwinding, splashes and the body
// coverage all agree on what the player sees. None of these keeps state.
#pragma once

#include <cstdint>
#include <optional>

#include "qarto/skins/skin.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// Skin from `snake.skin` (blocks when missing or unknown), variant from
// `snake.variant` (below 1 gives 0, else its low three bits), inverted when
// `snake.scheme` is exactly "inverted".
skins::SnakeAppearance snake_appearance(const qartore::scene::SceneNode& node);
// The appearance's variant alone (a squashing death keeps it).
std::uint64_t snake_variant(const qartore::scene::SceneNode& node);
// The same, drawn as a noodle while the snake is dying a squashing death.
skins::SnakeAppearance snake_render_appearance(const qartore::scene::SceneNode& node);

// `actor.state` "dying" and `actor.animation` (default "die") "squash".
bool is_squash_dying(const qartore::scene::SceneNode& node);
// `actor.animation` (default "die") "zap", whatever the state.
bool is_zap_animated(const qartore::scene::SceneNode& node);
// `actor.state` "dying" and a stored `actor.animation` exactly "die".
bool is_unwind_dying(const qartore::scene::SceneNode& node);

// The stored `snake.tongue_phase` while it lies in [0, 1) and the snake has a
// tongue: alive, not unwinding, and neither classic nor sausage.
std::optional<float> tongue_phase(const qartore::scene::SceneNode& node);

}  // namespace qarto::simulation
