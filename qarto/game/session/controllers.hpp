// The human controllers: a player's direction key becomes a pending intent on
// the human entrants (`GameSession::queue_human_direction`), and the next
// controller pass turns it into scene commands. A human snake gets a pending
// direction, which the movement rules apply when it next moves; a human
// chicken in the crossing mode hops on its own, one hop per pause while it is
// on the ground, the way the player last pointed.
#pragma once

#include <cstdint>
#include <optional>

#include "qarto/game/session/ai.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::game::session {

// The pause between a crossing chicken's hops, and its hops' longest air time.
inline constexpr float human_hop_time = 0.11f;
inline constexpr float max_hop_air_time = 0.14f;
inline constexpr float min_hop_pause = 0.01f;

// A turn for a live snake to `d`, unless it faces `d` or its opposite (it
// may have turned since the key was queued): no command, or the one that sets
// `snake.pending_direction`.
simulation::SceneCommands human_snake_controller_commands(const qartore::scene::Scene& scene, NodeId snake,
                                                          Direction2 d);

// One step of a live human chicken in the crossing mode. `cooldown` (seconds
// before the next hop) runs down by `dt`; a new direction `d` turns the
// chicken at once. When the pause is spent the next pause starts (the
// overshoot carried), and a chicken on the ground hops the way it faces, 1
// row up or down or 2 columns sideways, unless the hop is closed or would
// land above `min_row`; then it only turns, and when only the row limit
// refused it, it tries again at the next step.
simulation::SceneCommands human_chicken_crossing_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                          NodeId chicken, std::optional<Direction2> d,
                                                          float& cooldown, float dt, float hop_time,
                                                          std::optional<std::int32_t> min_row);

// The first cell of the snake's trail; none for a missing node or an empty trail.
std::optional<qartore::core::Vec2i> snake_head_cell(const qartore::scene::Scene& scene, NodeId snake);

}  // namespace qarto::game::session
