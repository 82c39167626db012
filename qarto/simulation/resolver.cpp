// Proposals and the turn rule; the batch itself is in movement_batch.cpp.
#include "qarto/simulation/resolver.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/step_filters.hpp"
#include "qarto/simulation/world_readers.hpp"

namespace qarto::simulation {

using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// Not zero in every component; NaN counts as not zero.
bool moves_at_all(Vec3f v) { return !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f); }

// The snake's read state and its decisions for this step.
SnakeIntent snake_intent(const SceneNode& node, float dt, float cap) {
  SnakeIntent intent;
  intent.node = node.id();
  // Read for every snake at every step: through slots, not by text.
  thread_local const AttributeSlot speed_slot(attr_snake_speed()), accumulator_slot(attr_snake_step_accumulator()),
      length_slot(attr_snake_length());
  intent.speed = speed_slot.read_float(node, 8.0f);
  intent.accumulator = accumulator_slot.read_float(node, 0.0f);
  const std::int32_t length = length_slot.read_int(node, 6);
  intent.length = length < 2 ? 1 : length;
  float speed = cap > 0.0f ? std::fmin(intent.speed, cap) : intent.speed;
  if (speed < 0.0f) speed = 0.0f;
  intent.new_accumulator = std::fmax(dt, 0.0f) * speed + intent.accumulator;
  // A snake gathers credit for several steps between two of its moves, and
  // in those steps the batch writes back its credit and nothing else: its
  // body, its directions and its turn are read only when it moves.
  if (intent.new_accumulator < 1.0f) return intent;
  intent.current = node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  thread_local const AttributeSlot pending_slot(attr_snake_pending_direction());
  intent.pending = qartore::attributes::direction_or(pending_slot.find(node), intent.current);
  intent.width = snake_width(node);
  intent.trail = snake_trail(node);
  intent.segment_directions = snake_segment_directions(node, intent.trail.size());
  intent.chosen = choose_snake_direction(intent.current, intent.pending, intent.width, intent.segment_directions);
  intent.step = snake_step(intent.chosen);
  return intent;
}

}  // namespace

qartore::core::Vec2i snake_step(Direction2 direction) {
  const Vec2i unit = qartore::core::step(direction);
  return {unit.x * 2, unit.y};
}

Direction2 choose_snake_direction(Direction2 current, Direction2 pending, std::int32_t width,
                                  std::span<const Direction2> segment_directions) {
  if (pending == qartore::core::opposite(current)) return current;
  if (width < 2 || pending == current) return pending;
  std::size_t straight = 0;
  while (straight < segment_directions.size() && segment_directions[straight] == current) ++straight;
  const bool folds_back =
      straight < segment_directions.size() && segment_directions[straight] == qartore::core::opposite(pending);
  const std::int64_t needed = folds_back ? width : (static_cast<std::int64_t>(width) + 1) / 2;
  return static_cast<std::int64_t>(straight) < needed ? current : pending;
}

bool may_propose_movement(const SceneNode& node) {
  if (node.node_type() == snake_type()) return true;
  thread_local const AttributeSlot slot(attr_sim_velocity());
  const qartore::attributes::AttributeValue* velocity = slot.find(node);
  const Vec3f* moving = velocity ? velocity->get_if<Vec3f>() : nullptr;
  return moving && moves_at_all(*moving);
}

std::optional<WorldProposal> movement_proposal(const Scene& scene, NodeId node, float dt) {
  const SceneNode* n = scene.node(node);
  if (!n) return std::nullopt;
  if (n->node_type() == snake_type()) {
    if (!actor_is_alive(*n)) return std::nullopt;
    return WorldProposal{WorldProposal::Snake{node, dt}};
  }
  // Most nodes of a world stand still: their velocity, read first, settles
  // it without reading the rest of the body.
  thread_local const AttributeSlot velocity_slot(attr_sim_velocity());
  const qartore::attributes::AttributeValue* velocity = velocity_slot.find(*n);
  const Vec3f* moving = velocity ? velocity->get_if<Vec3f>() : nullptr;
  if (!moving || !moves_at_all(*moving)) return std::nullopt;
  const std::optional<BodySnapshot> body = BodySnapshot::read(scene, node);
  if (!body || !moves_at_all(body->velocity)) return std::nullopt;
  const Vec3f delta{body->velocity.x * dt, body->velocity.y * dt, body->velocity.z * dt};
  return WorldProposal{SceneCommand{SceneCommand::Move{node, delta}}};
}

std::vector<WorldProposal> movement_proposals(const Scene& scene, std::span<const NodeId> nodes, float dt) {
  // Gathered in a list the thread keeps, then moved once into one of their
  // number: a proposal holds a command, which is dear to move while a list grows.
  thread_local std::vector<WorldProposal> kept;
  std::vector<WorldProposal> found = std::move(kept);
  found.clear();
  for (const NodeId node : nodes) {
    if (std::optional<WorldProposal> p = movement_proposal(scene, node, dt)) found.push_back(std::move(*p));
  }
  std::vector<WorldProposal> out(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  found.clear();
  kept = std::move(found);
  return out;
}

MovementResolution resolve_world_proposals(const Scene& scene, NodeId world, const WorldIndex& index,
                                           std::span<const WorldProposal> proposals) {
  const SceneNode* world_node = scene.node(world);
  const std::optional<Box3i> world_box =
      world_node ? std::optional<Box3i>(world_node->effective_bounds()) : std::nullopt;
  const float batch_cap = world_snake_speed_cap(scene, world);
  // A snake standing right in the batch's world has that world for its own.
  const bool batch_is_world = world_node && world_node->node_type() == world_type();

  MovementBatch batch{{}, scene, index, {}, world_box, batch_cap};
  batch.intents.reserve(proposals.size());
  std::vector<SceneCommand> passed;
  // Without a cap of the batch's world each snake takes its own world's; the
  // snakes of a batch nearly always share one, read once.
  std::optional<std::pair<NodeId, float>> own_cap;
  for (const WorldProposal& proposal : proposals) {
    if (const auto* snake = std::get_if<WorldProposal::Snake>(&proposal.value)) {
      const SceneNode* node = scene.node(snake->node);
      if (!node || node->node_type() != snake_type()) continue;
      float cap = batch_cap;
      if (!(cap > 0.0f) && !(batch_is_world && node->parent() == world)) {
        const std::optional<NodeId> own = world_for_node(scene, snake->node);
        if (own && !(own_cap && own_cap->first == *own)) own_cap.emplace(*own, world_snake_speed_cap(scene, *own));
        cap = own ? own_cap->second : 0.0f;
      }
      SnakeIntent intent = snake_intent(*node, snake->dt, cap);
      if (!(intent.new_accumulator < 1.0f) && !intent.trail.empty()) {
        const Vec2i head = intent.trail.front();
        batch.previews[intent.node] = {intent.trail.back(), head, {head.x + intent.step.x, head.y + intent.step.y}};
      }
      batch.intents.emplace_back(std::move(intent));
      continue;
    }
    const SceneCommand& command = std::get<SceneCommand>(proposal.value);
    if (const auto* move = command.get_if<SceneCommand::Move>()) {
      const std::optional<BodySnapshot> body = BodySnapshot::read(scene, move->node);
      if (body && moves_at_all(move->delta)) {
        batch.intents.emplace_back(BodyIntent{body->node, body->position, body->velocity, move->delta,
                                              world_box.has_value(), world_box.value_or(Box3i{})});
      }
      continue;
    }
    passed.push_back(command);
  }
  MovementResolution resolution = std::move(batch).resolve();
  // A stepped snake that another proposal writes too is no longer as its
  // move left it.
  std::erase_if(resolution.stepped, [&](const SteppedSnake& s) {
    return std::ranges::any_of(passed, [&](const SceneCommand& c) { return writes_node(c, s.node); });
  });
  for (SceneCommand& c : passed) resolution.commands.push_back(std::move(c));
  return resolution;
}

}  // namespace qarto::simulation
