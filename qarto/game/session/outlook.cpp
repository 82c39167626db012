// The session's outlook: how long its world goes on without showing a change.
#include <algorithm>
#include <limits>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/outlook.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_config.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

std::optional<double> GameSession::seconds_until_change() const {
  if (phase == SessionPhase::Over) return std::nullopt;
  // Reports still to hand out and the crossing's road rules act at every
  // advance.
  if (!pending_events.empty() || mode == "crossing" || !world_node) return 0.0;
  // The world stands through the get-ready countdown: what the snakes'
  // pictures do meanwhile goes by the clock's ticks, which the picture's own
  // outlook foresees, and the countdown runs on the frames' own time, not
  // the world's.
  if (phase == SessionPhase::GetReady) return std::max(static_cast<double>(countdown), 0.0);
  const auto config = simulation::WorldConfig::read(scene, *world_node);
  if (!config) return 0.0;
  if (!(config->time_scale > 0.0f)) return std::nullopt;
  const double fixed = config->fixed_step;
  const double held = world.accumulator();
  // A longer wait would have the catch-up drop steps that the full rate
  // runs; a step's slack is left for a late wake.
  const double cap = std::max(config->max_catch_up, config->fixed_step);
  double world_seconds = cap - fixed - held;
  std::uint64_t steps = outlook_memo.steps_until_change(scene, *world_node, world, config->fixed_step);
  // A computer chicken decides (and may hop) once its cooldown is spent.
  for (const ControlledActorState& entry : controlled) {
    const qartore::scene::SceneNode* actor = scene.node(entry.node);
    if (entry.source != ControllerSource::Ai || !actor || actor->node_type() != simulation::chicken_type()) continue;
    float cooldown = entry.chicken_memory.cooldown;
    const std::uint64_t decides = simulation::first_step_where(
        [&] {
          if (cooldown > 0.0f) cooldown -= config->fixed_step;
          return !(cooldown > std::numeric_limits<float>::epsilon());
        },
        steps - 1);
    steps = std::min(steps, decides);
  }
  if (steps != simulation::no_foreseen_change) {
    world_seconds = std::min(world_seconds, static_cast<double>(steps) * fixed - held);
  }
  return std::max(world_seconds, 0.0) / static_cast<double>(config->time_scale);
}

std::optional<GameSession::OwnMove> GameSession::own_move() const {
  if (phase != SessionPhase::Running || !world_node) return std::nullopt;
  const auto config = simulation::WorldConfig::read(scene, *world_node);
  if (!config || !(config->time_scale > 0.0f)) return std::nullopt;
  const float cap = simulation::world_snake_speed_cap(scene, *world_node);
  std::uint64_t steps = simulation::no_foreseen_change;
  for (const EntrantState& entrant : entrants) {
    if (!is_human(entrant) || !entrant.node) continue;
    const qartore::scene::SceneNode* actor = scene.node(*entrant.node);
    if (!actor || actor->node_type() != simulation::snake_type() || !simulation::actor_is_alive(*actor)) continue;
    steps = std::min(steps, simulation::snake_steps_until_move(*actor, config->fixed_step, cap));
  }
  if (steps == simulation::no_foreseen_change) return std::nullopt;
  const double scale = config->time_scale;
  const double seconds = static_cast<double>(steps) * config->fixed_step - world.accumulator();
  return OwnMove{.seconds = std::max(seconds, 0.0) / scale, .step_seconds = config->fixed_step / scale};
}

}  // namespace qarto::game::session
