// The snakes' tongue timers. Each living snake with a tongue flicks it at
// random moments: hidden for 3u + 0.4 s at first, out for 0.4 s (announced by
// a `Hiss` event to the snake), then hidden for 2u + 2.1 s, and so on, u a
// fresh fraction each time. Every step keeps the snake's `snake.tongue_phase`
// current for the renderer: 0 rising to 1 while out, -1 while in. The timers
// draw from a generator of their own, so tongues never disturb the world's
// random sequence.
#pragma once

#include <cstdint>
#include <map>

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// Whether the snake's skin has a tongue at all (the classic and sausage
// skins have none), alive or not.
bool skin_has_tongue(const qartore::scene::SceneNode& snake);

// The seed of the tongues' generator is the world seed XOR this.
inline constexpr std::uint64_t tongue_seed_salt = 0x544f4e4755450001ull;

class TongueCycles {
 public:
  struct Cycle {
    bool visible = false;
    double remaining = 0.0;  // seconds until the tongue comes out or goes in
    friend constexpr bool operator==(const Cycle&, const Cycle&) = default;
  };

  // No cycles; the generator starts at `world_seed ^ tongue_seed_salt`.
  explicit TongueCycles(std::uint64_t world_seed);

  // Advances the timer of every snake inside `world` by `dt` (negative counts
  // as 0), in ascending id order: its `Hiss` events, then its phase when it
  // changed. Cycles of snakes that lost their tongue or left are dropped.
  SceneCommands commands(const qartore::scene::Scene& scene, qartore::core::NodeId world, float dt);

  // Ascending by snake.
  const std::map<qartore::core::NodeId, Cycle>& cycles() const { return cycles_; }
  std::uint64_t random_state() const { return state_; }

 private:
  float fraction();

  std::map<qartore::core::NodeId, Cycle> cycles_;
  std::uint64_t state_ = 0;
};

}  // namespace qarto::simulation
