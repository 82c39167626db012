/*
 * Answers each scene event with the commands that follow from it and rewrites the commands that
 * came along with it. WorldResolver::resolve first asks event_reaction_commands, which sends
 * lifecycle signals to lifecycle_signal_commands and game events to game_reaction. It then gathers
 * moves by world for one collision-resolved batch each and turns length changes into snake edits.
 * Everything is computed from the same const scene, so no command sees the effect of another from
 * the same call. The resolver's random generator is handed down to the reactions, so the order of
 * draws is part of the outcome.
 */
#include "qarto/simulation/world_resolver.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/mouth.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/scene/document.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/splashes.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::CommandResult;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using qartore::scene::SceneNode;
namespace ge = scene::game_event;

namespace {

// A total weight no larger than this counts as nothing to choose from.
constexpr float weight_epsilon = 1.1920929e-7f;
constexpr float chick_hatching_seconds = 2.5f;
constexpr float chick_corpse_seconds = 3.0f;

// A lightning bolt as long as the snake that caused it, 6 without one.
std::int32_t lightning_length(const Scene& scene, NodeId source) {
  const SceneNode* node = scene.node(source);
  if (!node) return 6;
  const auto value = node->get_attribute(attr_snake_length());
  const std::int32_t* length = value ? value->get_if<std::int32_t>() : nullptr;
  return length ? *length : 6;
}

// A missing template is a data problem: said once, and the effect does not show.
SceneCommands mouth_effect(const Scene& scene, NodeId snake) {
  auto effect = effect_commands(scene, snake);
  if (effect) return std::move(*effect);
  // The atomic exchange lets one caller through even when several threads fail at once; later
  // failures are silent and simply give no commands.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) qartore::core::report("qarto world: ", effect.error().message());
  return {};
}

// The snake copy's body moved along so that its head lands on the cell.
void move_spawned_snake(const SceneNode& candidate, qartore::scene::SerializedNode& copy, qartore::core::Vec2i cell) {
  // The serialized copy still carries the template's body cells, so placing the node alone would
  // leave the body behind. A head at (2, 3) sent to (10, 3) shifts each cell by (8, 0). The
  // wrapping arithmetic avoids signed overflow on extreme coordinates.
  std::vector<qartore::core::Vec2i> trail = snake_trail(candidate);
  if (!trail.empty()) {
    const qartore::core::Vec2i shift{qartore::core::wrapping_sub(cell.x, trail.front().x),
                                     qartore::core::wrapping_sub(cell.y, trail.front().y)};
    for (qartore::core::Vec2i& c : trail) {
      c = {qartore::core::wrapping_add(c.x, shift.x), qartore::core::wrapping_add(c.y, shift.y)};
    }
  }
  const auto direction = candidate.attr_direction(qartore::scene::attr_node_direction(), qartore::core::Direction2::Right);
  const std::vector<std::int32_t> widths = snake_segment_widths(candidate);
  // The bounds are made for the widest segment so that they cover the whole body; a snake without
  // widths counts as 1 wide.
  const std::int32_t width = widths.empty() ? 1 : *std::ranges::max_element(widths);
  const qartore::core::Rect2i bounds = snake_visual_bounds_for_width(trail, direction, width);
  copy.set(attr_snake_trail(), vec2i_list(trail));
  for (auto& [id, value] : snake_state_attrs(cell.x, cell.y, bounds.origin.x, bounds.origin.y, bounds.size.width,
                                             bounds.size.height, 0, true)) {
    copy.set(id, std::move(value));
  }
}

// Maps one game event to its commands. An error cannot be told from an empty list in the return
// value, so it is put into `failure`, which the caller must check before using the result.
SceneCommands game_reaction(const Scene& scene, const qartore::scene::TypeRegistry& registry, const SceneEvent& event,
                            const scene::GameEvent& game, SimpleRng& rng, CommandResult<SceneCommands>& failure) {
  const NodeId target = event.target;
  if (std::holds_alternative<ge::MouthEffect>(game)) return mouth_effect(scene, target);
  if (std::holds_alternative<ge::SpawnRequest>(game)) {
    auto spawned = spawn_request_commands(scene, registry, target, rng);
    if (!spawned) {
      failure = std::unexpected(std::move(spawned.error()));
      return {};
    }
    return std::move(*spawned);
  }
  if (std::holds_alternative<ge::MovementBlocked>(game)) {
    // A blocked lightning bolt just disappears. This has to be asked first, since whatever gets
    // past it is handled as a snake death.
    if (is_lightning_node(scene, target)) return {SceneCommand::RemoveSubtree{target}};
    return snake_death_commands(scene, target, "");
  }
  if (const auto* lightning = std::get_if<ge::LightningRequest>(&game)) {
    const SceneNode* node = scene.node(target);
    // The bolt becomes a sibling of the event's target, so a target that is gone or has no parent
    // gives none.
    if (!node || !node->parent()) return {};
    return spawn_lightning_commands(scene, *node->parent(), lightning->position.x, lightning->position.y,
                                    lightning_length(scene, lightning->eater), rng);
  }
  if (const auto* destroy = std::get_if<ge::DestroyRequest>(&game)) {
    // The node may have been removed since the request was made; then there is nothing left to do.
    if (!scene.node(destroy->node)) return {};
    return {SceneCommand::RemoveSubtree{destroy->node}};
  }
  // The effect is not built here: the eater is sent a MouthEffect event, which comes back through
  // the branch at the top of this function.
  if (const auto* eaten = std::get_if<ge::ActorEaten>(&game)) return {emit_game(eaten->eater, ge::MouthEffect{})};
  return {};
}

// The hook's moves of one world (or of none), in the order they came.
struct MoveGroup {
  std::optional<NodeId> world;
  std::vector<SceneCommand::Move> moves;
};

// One batch against a fresh index of the group's world. Refused moves reach
// no physical contact handling: they are dropped.
SceneCommands resolve_move_group(const Scene& scene, const MoveGroup& group) {
  // The index is built once for the group, so all its moves are judged against the same starting
  // positions.
  const WorldIndex index = WorldIndex::build(scene, group.world);
  std::optional<qartore::core::Box3i> world_box;
  if (group.world) {
    if (const SceneNode* world = scene.node(*group.world)) world_box = world->effective_bounds();
  }
  // Moves outside any world get no bounds and a speed cap of 0.
  MovementBatch batch{{}, scene, index, {}, world_box, group.world ? world_snake_speed_cap(scene, *group.world) : 0.0f};
  for (const SceneCommand::Move& move : group.moves) {
    const std::optional<BodySnapshot> body = BodySnapshot::read(scene, move.node);
    // Nodes that cannot be read as a body and moves with a zero delta add no intent. NaN compares
    // unequal to 0 and so is not filtered out.
    if (!body || (move.delta.x == 0.0f && move.delta.y == 0.0f && move.delta.z == 0.0f)) continue;
    batch.intents.emplace_back(BodyIntent{body->node, body->position, body->velocity, move.delta,
                                          world_box.has_value(), world_box.value_or(qartore::core::Box3i{})});
  }
  // resolve consumes the batch, hence the move; only its commands are kept.
  return std::move(batch).resolve().commands;
}

}  // namespace

// Advances an actor whose timed lifecycle state has ended. A chick goes from egg to hatching to
// chick, arming a 2.5 second timer for the middle stage and disarming at the end; a zapped chick
// becomes a corpse with a 3 second timer. States not named for the node's type give no commands.
SceneCommands lifecycle_signal_commands(const Scene& scene, NodeId target, std::string_view state) {
  const SceneNode* node = scene.node(target);
  if (!node) return {};
  const auto& type = node->node_type();
  SceneCommands out;
  if (type == snake_type()) {
    // The signal counts only while the snake is alive, still stores this same state and has its
    // lifecycle switched off. A signal that no longer matches the snake must not clear its
    // animation.
    if (state != "snake.zap" || !actor_is_alive(*node) || node->attr_str(attr_lifecycle_state(), "") != state ||
        node->attr_bool(attr_lifecycle_enabled(), false)) {
      return {};
    }
    out.push_back(set_attribute(target, qartore::animator::attr_actor_animation(), text_value("")));
    append(out, disarm_lifecycle_commands(target));
  } else if (type == chicken_type()) {
    return chicken_lifecycle_finished_commands(scene, target, state);
  } else if (type == chick_type()) {
    if (state == "chick.egg") {
      out.push_back(set_attribute(target, attr_chick_stage(), text_value("hatching")));
      append(out, arm_lifecycle_commands(target, "chick.hatching", chick_hatching_seconds, false));
    } else if (state == "chick.hatching") {
      out.push_back(set_attribute(target, attr_chick_stage(), text_value("chick")));
      append(out, disarm_lifecycle_commands(target));
    } else if (state == "chick.zap") {
      // The actor state returns to "alive" while the stage says "corpse", so code that looks for
      // living chicks has to check the stage as well.
      out.push_back(set_attribute(target, attr_chick_stage(), text_value("corpse")));
      out.push_back(set_attribute(target, attr_actor_state(), text_value("alive")));
      out.push_back(set_attribute(target, qartore::animator::attr_actor_animation(), text_value("")));
      append(out, arm_lifecycle_commands(target, "chick.corpse", chick_corpse_seconds, true));
    }
  }
  return out;
}

// Draws one candidate with a chance in proportion to its weight. Names that match no node are
// skipped, and a name listed twice is entered twice and so has twice the share. Without a usable
// candidate it returns none and does not touch the random generator.
std::optional<NodeId> weighted_spawn_candidate(const Scene& scene, NodeId spawner, SimpleRng& rng) {
  const SceneNode* node = scene.node(spawner);
  if (!node) return std::nullopt;
  std::vector<std::pair<NodeId, float>> candidates;
  float sum = 0.0f;
  for (const std::string& name : node->attr_string_list(attr_spawner_candidates())) {
    const auto id = scene.find_by_name(name);
    if (!id) continue;
    const float weight = scene.node(*id)->attr_float(attr_spawn_weight(), 1.0f);
    if (!(weight > 0.0f)) continue;  // NaN, 0 and below
    candidates.emplace_back(*id, weight);
    sum += weight;
  }
  if (!(sum > weight_epsilon)) return std::nullopt;
  // Walks the weights until the drawn point falls inside one. With weights 1 and 3 and a draw of
  // 0.5, x is 2: the first does not exceed it and leaves 1, the second does and is chosen.
  float x = sum * rng.unit_float();
  for (const auto& [id, weight] : candidates) {
    if (weight > x) return id;
    x -= weight;
  }
  // Rounding in the subtractions can carry x past the last weight. The list is not empty here,
  // because the sum was above the epsilon.
  return candidates.back().first;
}

// Builds the command that adds a placed copy of a drawn template beside the spawner. A disabled
// spawner, a reached limit or no free cell is a normal outcome with an empty list; only a failed
// serialization is an error.
CommandResult<SceneCommands> spawn_request_commands(const Scene& scene, const qartore::scene::TypeRegistry& registry,
                                                    NodeId spawner, SimpleRng& rng) {
  const SceneNode* node = scene.node(spawner);
  if (!node || node->node_type() != spawner_type() || !node->attr_bool(attr_spawner_enabled(), true)) {
    return SceneCommands{};
  }
  // The draw comes before the limit check, so a spawner at its limit still advances the random
  // sequence. Swapping the two would change later random results.
  const auto candidate = weighted_spawn_candidate(scene, spawner, rng);
  if (!candidate || !node->parent()) return SceneCommands{};
  const NodeId parent = *node->parent();
  // A limit of 0 or less means no limit, and testing that first also makes the cast to unsigned
  // harmless for negative values.
  const std::int32_t limit = node->attr_int(attr_spawner_max_active(), 0);
  if (limit > 0 && active_spawn_count(scene, spawner) >= static_cast<std::uint32_t>(limit)) return SceneCommands{};
  auto copy = qartore::scene::serialize_subtree(scene, *candidate);
  if (!copy) return std::unexpected(qartore::scene::CommandError::from(std::move(copy.error())));
  const auto cell = random_free_spawn_cell(scene, registry, spawner, parent, *candidate, rng);
  if (!cell) return SceneCommands{};
  place_spawned_node_at(*copy, *cell, has_sim_position(scene, *candidate));
  const SceneNode& source = *scene.node(*candidate);
  // Has to follow the general placement: a snake also needs its trail, bounds and state attributes
  // rewritten for the new cell.
  if (source.node_type() == snake_type()) move_spawned_snake(source, *copy, *cell);
  copy->set(attr_spawn_source(), text_value(std::to_string(spawner.value)));
  SceneCommands out;
  out.push_back(SceneCommand::AddSerializedChild{parent, std::move(*copy)});
  return out;
}

CommandResult<SceneCommands> event_reaction_commands(const Scene& scene, const qartore::scene::TypeRegistry& registry,
                                                     const SceneEvent& event, SimpleRng& rng) {
  if (const auto* signal = event.kind.get_if<SceneEventKind::LifecycleState>()) {
    return lifecycle_signal_commands(scene, event.target, signal->state);
  }
  const scene::GameEvent* game = scene::game_event_of(event.kind);
  if (!game) return SceneCommands{};
  // Starts out as success, so it holds an error only if game_reaction put one there.
  CommandResult<SceneCommands> failure = SceneCommands{};
  SceneCommands out = game_reaction(scene, registry, event, *game, rng, failure);
  if (!failure) return failure;
  return out;
}

// Returns the reaction first, then the resolved moves world by world, then the remaining commands
// in their given order. A move is therefore applied before the other commands even if it was
// listed after them. If the reaction fails, the given commands are dropped with it.
CommandResult<std::vector<SceneCommand>> WorldResolver::resolve(const Scene& scene,
                                                                const qartore::scene::TypeRegistry& registry,
                                                                SceneEvent event, std::vector<SceneCommand> commands) {
  auto reaction = event_reaction_commands(scene, registry, event, rng_);
  if (!reaction) return std::unexpected(std::move(reaction.error()));
  SceneCommands out = std::move(*reaction);

  SceneCommands rewritten;
  rewritten.reserve(commands.size());
  std::vector<MoveGroup> groups;
  for (SceneCommand& command : commands) {
    const auto* add = command.get_if<SceneCommand::AddInt>();
    // A bare change of the length number would leave the trail as it was, so it is replaced by the
    // commands that adjust the snake itself.
    if (add && add->id == attr_snake_length()) {
      append(rewritten, snake_adjust_length_commands(scene, add->node, add->delta));
    } else if (const auto* move = command.get_if<SceneCommand::Move>()) {
      const std::optional<NodeId> world = world_for_node(scene, move->node);
      // Groups keep the order in which their worlds first appear, and nodes outside any world
      // share the group without one.
      auto group = std::ranges::find(groups, world, &MoveGroup::world);
      if (group == groups.end()) group = groups.insert(groups.end(), MoveGroup{world, {}});
      group->moves.push_back(*move);
    } else {
      rewritten.push_back(std::move(command));
    }
  }
  for (const MoveGroup& group : groups) append(out, resolve_move_group(scene, group));
  append(out, std::move(rewritten));
  return out;
}

}  // namespace qarto::simulation
