/*
 * Turns a hit by a damaging region into scene commands. Each builder reads the scene as it stands
 * and returns a list, so nothing changes until the caller applies it, and checks made while
 * building see the state from before the batch. `victim_region_damage_commands` looks up the
 * region's effect and chooses the chick, chicken or snake rule by node type. Dying runs over time:
 * state and animation are set and a lifecycle is armed, whose state text names the phase.
 * `chicken_lifecycle_finished_commands` takes up the "chicken.zap" phase when it ends.
 */
#include "qarto/simulation/damage.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/splashes.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
using qartore::scene::SerializedNode;
namespace event = qarto::scene::game_event;

namespace {

// Accepts a null node, so the result of a scene lookup can be passed straight in. A node of
// another type is refused even when its state reads as alive.
bool is_alive_snake(const SceneNode* node) {
  return node && node->node_type() == snake_type() && actor_is_alive(*node);
}

// The centre of the node's contact bounds placed at its cell, each half size
// rounded toward zero; none without bounds.
std::optional<Vec2i> contact_centre(const Scene& scene, NodeId id, const SceneNode& node) {
  const std::optional<Box3i> bounds = contact_local_bounds(scene, id);
  if (!bounds) return std::nullopt;
  const Vec2i cell = sim_cell(node);
  // A box with origin x -1 and width 3 on cell 10 gives -1 + 10 + 1 = 10; with origin 0 and width
  // 2 it gives 0 + 10 + 1 = 11.
  return Vec2i{bounds->origin.x + cell.x + bounds->size.width / 2, bounds->origin.y + cell.y + bounds->size.height / 2};
}

// The splash is built with the node's parent, so a node without one sheds no feathers.
SceneCommands feather_splash(const SceneNode& node, Vec2i at, std::string_view style) {
  if (!node.parent()) return {};
  return spawn_splash_commands(*node.parent(), at.x, at.y, style);
}

// The stage, not `actor.state`, marks a chick as already dead: a corpse gives no commands, and a
// missing stage reads as "egg" and is hurt. A zap leaves the stage alone and arms 0.9 s without
// removal; other damage makes a corpse at once, removed after 3 s.
SceneCommands chick_damage(NodeId victim, const SceneNode& chick, const std::optional<RegionEffect>& effect) {
  SceneCommands out;
  if (chick.attr_str(attr_chick_stage(), "egg") == "corpse") return out;
  const bool zap = effect && effect->damage == "zap";
  out.push_back(set_attribute(victim, attr_sim_velocity(), AttributeValue(Vec3f{})));
  if (zap) {
    out.push_back(set_attribute(victim, attr_actor_state(), text_value("dying")));
    out.push_back(set_attribute(victim, qartore::animator::attr_actor_animation(), text_value("zap")));
    append(out, arm_lifecycle_commands(victim, "chick.zap", 0.9f, false));
  } else {
    out.push_back(set_attribute(victim, attr_chick_stage(), text_value("corpse")));
    append(out, arm_lifecycle_commands(victim, "chick.corpse", 3.0f, true));
  }
  // With contact off, `whole_meal_commands` also refuses the chick, so once this is applied it can
  // no longer be eaten whole.
  out.push_back(set_attribute(victim, attr_contact_enabled(), AttributeValue(false)));
  if (effect) {
    // A zap has its own sound in place of the region's. Without an effect the chick dies silently.
    if (zap) out.push_back(zap_sound_command(victim));
    else if (!effect->sound.empty()) out.push_back(sound_request(victim, effect->sound));
  }
  append(out, feather_splash(chick, sim_cell(chick), "feathers_small"));
  return out;
}

// The alive check keeps a dying chicken from starting a second death. A missing effect reads as
// empty damage, which falls through to the plain "die" animation and the 4 s corpse.
SceneCommands chicken_damage(const Scene& scene, NodeId victim, const SceneNode& chicken,
                             const std::optional<RegionEffect>& effect) {
  SceneCommands out;
  if (!actor_is_alive(chicken)) return out;
  const std::string_view damage = effect ? std::string_view(effect->damage) : std::string_view();
  if (damage == "crash") return out;
  const bool zap = damage == "zap";
  out.push_back(set_attribute(victim, attr_actor_state(), text_value("dying")));
  out.push_back(set_attribute(victim, qartore::animator::attr_actor_animation(),
                              text_value(zap ? "zap" : damage == "crush" ? "squash" : "die")));
  append(out, chicken_stop_commands(scene, victim));
  if (zap) append(out, arm_lifecycle_commands(victim, "chicken.zap", 0.9f, false));
  else append(out, arm_lifecycle_commands(victim, "chicken.corpse", 4.0f, true));
  if (effect) {
    if (zap) out.push_back(zap_sound_command(victim));
    else if (!effect->sound.empty()) out.push_back(sound_request(victim, effect->sound));
  }
  // Feathers fly from the centre of the contact bounds only when the chicken has a foot region;
  // without one, or without bounds, they start at its cell.
  std::optional<Vec2i> feet;
  if (chicken_foot_region(scene, victim)) feet = contact_centre(scene, victim, chicken);
  append(out, feather_splash(chicken, feet.value_or(sim_cell(chicken)), "feathers"));
  return out;
}

SceneCommands snake_damage(const Scene& scene, NodeId victim, const SceneNode& snake, NodeId region,
                           const std::optional<RegionEffect>& effect) {
  // Damage that is not in force becomes an empty cause: the snake still dies plainly, but nobody
  // scores for it.
  const std::string cause = effect && effect->damage_in_force ? effect->damage : std::string();
  SceneCommands out;
  bool kill = false;
  if (cause == "zap") {
    // `snake_zap_commands` returns commands for a survivor too, so a non-empty list does not prove
    // a kill. The death is foreseen here with the same threshold and fallback as there, and the
    // two must change together. At length 6 the snake lives and nobody scores; at length 5 it
    // dies.
    kill = is_alive_snake(&snake) && snake.attr_int(attr_snake_length(), 6) < 6;
    out = snake_zap_commands(scene, victim);
  } else {
    out = snake_death_commands(scene, victim, cause);
    kill = !out.empty();
  }
  // A score needs a named cause and an actor found above the region. It is shown at the snake's
  // place but sent to that owner.
  if (kill && !cause.empty()) {
    if (const std::optional<NodeId> owner = region_owner_actor(scene, region)) {
      out.push_back(emit_game(*owner, event::ScoreRequest{sim_point(snake), *owner, kill_points}));
    }
  }
  // The zap commands already carry their sound. An empty list means the snake was not alive, so a
  // repeated hit stays silent.
  if (cause != "zap" && !out.empty() && effect && !effect->sound.empty()) {
    out.push_back(sound_request(victim, effect->sound));
  }
  return out;
}

// The cell is written both as the whole-number local position and as the float `sim.position`, so
// the two start out equal. Growth and score are set because `whole_meal_commands` would otherwise
// read 1 for each.
SerializedNode drumstick(Vec2i at) {
  SerializedNode food(food_type());
  food.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {2, 1, 1}}));
  food.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{at.x, at.y, 0}));
  food.set(attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f}));
  food.set(attr_sim_glyph(), text_value("🍗"));
  food.set(attr_edible_kind(), text_value("meal"));
  food.set(attr_sim_fg(), AttributeValue(qartore::render::Color{210, 150, 80}));
  food.set(attr_sim_score(), AttributeValue(std::int32_t{5}));
  food.set(attr_food_growth(), AttributeValue(std::int32_t{5}));
  food.set(attr_contact_sensor(), AttributeValue(true));
  food.set(attr_contact_category(), text_value("food"));
  food.set(attr_contact_filter(), text_value("snake"));
  food.set(attr_contact_shape(), text_value("bounds"));
  return food;
}

}  // namespace

// A node without a state counts as alive. Once a death's "dying" is applied, the guards built on
// this test give no further death commands.
bool actor_is_alive(const SceneNode& node) {
  thread_local const AttributeSlot state(attr_actor_state());
  return state.read_str(node, "alive") == "alive";
}

bool is_lightning_node(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  return node && node->node_type() == lightning_type();
}

// Other node types are refused before the mask is read, so no mask text can let them in.
bool damage_mask_matches_node(const Scene& scene, std::string_view mask, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (!node) return false;
  const NodeTypeId& type = node->node_type();
  std::string_view word;
  if (type == snake_type()) word = "snake";
  else if (type == chick_type()) word = "chick";
  else if (type == chicken_type()) word = "chicken";
  else return false;
  return string_mask_matches(mask, word);
}

// The walk may visit one node more than the scene holds, so the limit never cuts a proper chain
// short. An unnamed actor node is passed over and the search goes on to its parent; a missing node
// ends it with no owner.
std::optional<NodeId> region_owner_actor(const Scene& scene, NodeId region) {
  std::optional<NodeId> at = contact_owner(scene, region);
  // A parent chain is finite in a well-formed scene; the guard keeps a broken one from looping.
  for (std::size_t walked = 0; at && walked <= scene.nodes().size(); ++walked) {
    const SceneNode* node = scene.node(*at);
    if (!node) return std::nullopt;
    const NodeTypeId& type = node->node_type();
    if (type == snake_type() || type == chicken_type()) return at;
    if (type == qartore::animator::actor_node_type() && !node->attr_str(qartore::scene::attr_node_name(), "").empty()) {
      return at;
    }
    at = node->parent();
  }
  return std::nullopt;
}

std::optional<Vec3i> snake_score_origin(const Scene& scene, NodeId snake) {
  const SceneNode* node = scene.node(snake);
  if (!node) return std::nullopt;
  return sim_point(*node);
}

// All five attributes are written together, so arming fully replaces a lifecycle already running
// and restarts its age.
SceneCommands arm_lifecycle_commands(NodeId node, std::string_view state, float duration, bool remove_on_finished) {
  return {set_attribute(node, attr_lifecycle_enabled(), AttributeValue(true)),
          set_attribute(node, attr_lifecycle_age(), AttributeValue(0.0f)),
          set_attribute(node, attr_lifecycle_duration(), AttributeValue(duration)),
          set_attribute(node, attr_lifecycle_state(), text_value(state)),
          set_attribute(node, attr_lifecycle_remove_on_finished(), AttributeValue(remove_on_finished))};
}

// State, duration and removal flag keep their old values; that does no harm to a later arming,
// which rewrites them all.
SceneCommands disarm_lifecycle_commands(NodeId node) {
  return {set_attribute(node, attr_lifecycle_enabled(), AttributeValue(false)),
          set_attribute(node, attr_lifecycle_age(), AttributeValue(0.0f))};
}

SceneCommand zap_sound_command(NodeId node) { return sound_request(node, zap_sound); }

// A survivor's `actor.state` is left alone, so it stays alive while "snake.zap" runs. A missing
// length reads as 6, which survives.
SceneCommands snake_zap_commands(const Scene& scene, NodeId snake) {
  SceneCommands out;
  const SceneNode* node = scene.node(snake);
  if (!is_alive_snake(node)) return out;
  if (node->attr_int(attr_snake_length(), 6) >= 6) {
    out = snake_adjust_length_commands(scene, snake, -5);
    out.push_back(zap_sound_command(snake));
    out.push_back(set_attribute(snake, qartore::animator::attr_actor_animation(), text_value("zap")));
    append(out, arm_lifecycle_commands(snake, "snake.zap", 0.9f, false));
  } else {
    out.push_back(set_attribute(snake, attr_snake_length(), AttributeValue(std::int32_t{0})));
    // The zero length above is only a command so far. The death builder still sees the living
    // snake in the scene, so its alive check passes.
    append(out, snake_death_commands(scene, snake, "zap"));
    out.push_back(zap_sound_command(snake));
  }
  return out;
}

SceneCommands snake_death_commands(const Scene& scene, NodeId snake, std::string_view cause) {
  const SceneNode* node = scene.node(snake);
  if (!is_alive_snake(node)) return {};
  std::string_view animation = "die";
  float unwind_speed = 0.0f;
  float duration = 0.0f;
  if (cause == "zap") {
    animation = "zap";
    duration = 0.9f;
  } else if (cause == "crush") {
    animation = "squash";
    duration = 0.35f;
  } else {
    const auto length = static_cast<float>(snake_trail_len(*node));
    const float speed = node->attr_float(attr_snake_speed(), 8.0f);
    // Negative and not-a-number speeds count as 0.
    unwind_speed = std::max(length, speed > 0.0f ? speed : 0.0f);
    // The unwind speed is at least the trail length, so unwinding takes at most one second. At
    // speed 8, a trail of 4 gives 4 / 8 + 0.15 = 0.65 s, and a trail of 12 raises the speed to 12
    // and gives 1.15 s. The floor of 0.001 avoids dividing zero by zero, leaving 0.15 s.
    duration = length / std::max(unwind_speed, 0.001f) + 0.15f;
  }
  SceneCommands out{set_attribute(snake, attr_actor_state(), text_value("dying")),
                    set_attribute(snake, qartore::animator::attr_actor_animation(), text_value(animation))};
  append(out, arm_lifecycle_commands(snake, "death", duration, false));
  out.push_back(set_attribute(snake, attr_snake_step_accumulator(), AttributeValue(0.0f)));
  // Written for every cause, as 0 after a zap or crush, so no earlier speed remains.
  out.push_back(set_attribute(snake, attr_snake_unwind_speed(), AttributeValue(unwind_speed)));
  return out;
}

SceneCommands victim_region_damage_commands(const Scene& scene, NodeId victim, NodeId region) {
  const SceneNode* node = scene.node(victim);
  if (!node) return {};
  const std::optional<RegionEffect> effect = region_effect(scene, region);
  if (node->node_type() == chick_type()) return chick_damage(victim, *node, effect);
  if (node->node_type() == chicken_type()) return chicken_damage(scene, victim, *node, effect);
  // Any other node type lands here too, but the snake builders return nothing unless the node is a
  // living snake, so no sound or score follows either.
  return snake_damage(scene, victim, *node, region, effect);
}

// The second half of a zapped chicken's death; `chicken_damage` armed the first. Arming
// "chicken.corpse" replaces the finished state, so this step does not repeat.
SceneCommands chicken_lifecycle_finished_commands(const Scene& scene, NodeId chicken, std::string_view state) {
  const SceneNode* node = scene.node(chicken);
  if (state != "chicken.zap" || !node) return {};
  SceneCommands out{set_attribute(chicken, qartore::animator::attr_actor_animation(), text_value("die"))};
  append(out, arm_lifecycle_commands(chicken, "chicken.corpse", 4.0f, true));
  std::optional<Vec2i> at;
  if (contact_shape(*node) != "none") at = contact_centre(scene, chicken, *node);
  // Clearing the lowest bit rounds down below zero as well: column 7 becomes 6 and -3 becomes -4.
  Vec2i cell = at.value_or(sim_cell(*node));
  // The meal sits on the two-column lattice: an even column, rounded down.
  cell.x &= ~1;
  // The meal is added beside the chicken rather than under it, since the corpse is due for
  // removal; only a chicken without a parent takes it as its own child.
  out.push_back(SceneCommand::AddSerializedChild{node->parent().value_or(chicken), drumstick(cell)});
  return out;
}

}  // namespace qarto::simulation
