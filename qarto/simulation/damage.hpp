// Damage rules: what a damaging contact region does to a snake, a chicken or
// a chick (a zap, a squash or a plain death, with their lifecycles, sounds,
// scores and feathers), and the builders every other rule uses to zap a
// snake, start its death and arm or disarm a node's lifecycle.
//
//   actors and owners   actor_is_alive, is_lightning_node, damage_mask_matches_node,
//                       region_owner_actor, snake_score_origin
//   lifecycles          arm_lifecycle_commands, disarm_lifecycle_commands
//   snakes              zap_sound_command, snake_zap_commands, snake_death_commands
//   victims             victim_region_damage_commands, chicken_lifecycle_finished_commands
//
// Damage kinds (`contact.damage`): "zap", "crush", "crash" (chickens shrug it
// off); any other text is a plain death. Lifecycle states armed here:
// "snake.zap" 0.9 s, "death" (0.9 s after a zap, 0.35 s after a crush, else
// the unwinding time plus 0.15 s), "chicken.zap" 0.9 s, "chicken.corpse" 4 s
// (removed), "chick.zap" 0.9 s, "chick.corpse" 3 s (removed).
#pragma once

#include <optional>
#include <string_view>

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// The sound of every zap.
inline constexpr std::string_view zap_sound = "audio/sfx/frazzle.ogg";
// What a kill through an owned damaging region, or a crush, is worth to the owner.
inline constexpr std::int32_t kill_points = 5;

// `actor.state` (fallback "alive") is exactly "alive".
bool actor_is_alive(const qartore::scene::SceneNode& node);
// The node exists and is a `lightning.node`.
bool is_lightning_node(const qartore::scene::Scene& scene, qartore::core::NodeId node);

// Whether the mask accepts the node: a `snake.node` is the word "snake", a
// `chick.node` "chick", a `chicken.node` "chicken"; any other node, or a
// missing one, is not accepted.
bool damage_mask_matches_node(const qartore::scene::Scene& scene, std::string_view mask, qartore::core::NodeId node);

// The actor a region belongs to: from the region's contact owner upwards, the
// first snake or chicken, or named `actor.node`.
std::optional<qartore::core::NodeId> region_owner_actor(const qartore::scene::Scene& scene,
                                                        qartore::core::NodeId region);
// Where a snake's score shows: its rounded `sim.position`, else its local position.
std::optional<qartore::core::Vec3i> snake_score_origin(const qartore::scene::Scene& scene,
                                                       qartore::core::NodeId snake);

// Enabled, age 0, the duration as given, the state and the removal flag.
SceneCommands arm_lifecycle_commands(qartore::core::NodeId node, std::string_view state, float duration,
                                     bool remove_on_finished);
// Disabled, age 0.
SceneCommands disarm_lifecycle_commands(qartore::core::NodeId node);

// The frazzle sound request to the node.
qartore::scene::SceneCommand zap_sound_command(qartore::core::NodeId node);
// A living snake of length 6 or more loses 5 cells and plays the zap; a
// shorter one dies of it.
SceneCommands snake_zap_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake);
// A living snake starts dying of the cause: "zap", "crush" (squash) or any
// other text (its body unwinds from the head).
SceneCommands snake_death_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                   std::string_view cause);

// What the damaging region does to the victim: chicks and chickens die (a
// zap first shows, then leaves a corpse), snakes are zapped or killed, and a
// kill scores for the region's owner.
SceneCommands victim_region_damage_commands(const qartore::scene::Scene& scene, qartore::core::NodeId victim,
                                            qartore::core::NodeId region);
// At the end of "chicken.zap" the chicken becomes a corpse and leaves a
// drumstick on the two-column lattice; any other state gives nothing.
SceneCommands chicken_lifecycle_finished_commands(const qartore::scene::Scene& scene, qartore::core::NodeId node,
                                                  std::string_view state);

}  // namespace qarto::simulation
