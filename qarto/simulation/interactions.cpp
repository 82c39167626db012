#include "qarto/simulation/interactions.hpp"

#include <memory>
#include <span>
#include <vector>

#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// ---- Meetings ----

// Only a stored false switches a contact off.
bool contact_switched_off(const SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(attr_contact_enabled());
  const bool* on = value ? value->get_if<bool>() : nullptr;
  return on && !*on;
}

bool alive(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  return node && actor_is_alive(*node);
}

std::int32_t rounded(float v) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(v));
}

// The snake's body previewed with its head moved by the displacement; none
// without a displacement or a snake shape with a trail.
std::shared_ptr<const PreparedSnakeMove> moved_shape(const WorldIndex& index, NodeId node,
                                                     const std::optional<Vec3f>& displacement) {
  if (!displacement) return nullptr;
  const auto shape = index.snake_shapes().find(node);
  if (shape == index.snake_shapes().end() || shape->second.trail.empty()) return nullptr;
  if (shape->second.widths.empty()) qartore::core::fatal("snake shape without widths");
  const Vec2i head = shape->second.trail[0];
  return index.prepared_snake_move(node, head.x + rounded(displacement->x), head.y + rounded(displacement->y),
                                   shape->second.widths[0]);
}

}  // namespace

bool bite_allowed(const Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey) {
  if (eater.segment && eater.segment->index != 0) return false;
  if (!regions_can_contact(eater, prey)) return false;
  const SceneNode* eater_node = scene.node(eater.owner);
  const SceneNode* prey_node = scene.node(prey.owner);
  if (!eater_node || !prey_node) return false;
  if (contact_switched_off(*eater_node) || contact_switched_off(*prey_node)) return false;
  const Eating eater_profile = Eating::read(*eater_node);
  const Eating prey_profile = Eating::read(*prey_node);
  const std::int32_t prey_width = prey.segment ? prey.segment->width : prey_profile.width;
  return Eating::can_eat(eater_profile, eater_profile.width, prey_profile, prey_width);
}

bool meal(const Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey) {
  return alive(scene, eater.owner) && alive(scene, prey.owner) && bite_allowed(scene, eater, prey);
}

MeetingOutcome snake_meeting_at(const Scene& scene, const WorldIndex& index, NodeId a, NodeId b,
                                std::optional<Vec3f> a_displacement, std::optional<Vec3f> b_displacement) {
  const SceneNode* a_node = scene.node(a);
  const SceneNode* b_node = scene.node(b);
  if (!a_node || !b_node) return MeetingOutcome::None;
  if (a_node->node_type() != snake_type()) return MeetingOutcome::None;
  const bool b_is_snake = b_node->node_type() == snake_type();
  if (!actor_is_alive(*a_node)) return b_is_snake ? MeetingOutcome::Yield : MeetingOutcome::None;

  const auto a_moved = moved_shape(index, a, a_displacement);
  const auto b_moved = moved_shape(index, b, b_displacement);

  const RegionSnapshot* head = nullptr;
  if (a_moved && !a_moved->regions.empty()) {
    head = &a_moved->regions.front();
  } else {
    for (const RegionSnapshot& r : index.owner_regions(a)) {
      if (r.segment && r.segment->index == 0) {
        head = &r;
        break;
      }
    }
  }
  if (!head) return MeetingOutcome::None;

  // B's regions are shared from its prepared move; only without one are they
  // copied to be displaced.
  std::vector<RegionSnapshot> displaced;
  std::span<const RegionSnapshot> b_regions;
  if (b_moved) {
    b_regions = b_moved->regions;
  } else {
    for (const RegionSnapshot& r : index.owner_regions(b)) {
      displaced.push_back(r);
      if (b_displacement) {
        displaced.back().position.x += b_displacement->x;
        displaced.back().position.y += b_displacement->y;
      }
    }
    b_regions = displaced;
  }

  std::vector<const RegionSnapshot*> touching;
  for (const RegionSnapshot& r : b_regions) {
    if (!a_displacement || (levels_meet(*head, r) && intersects(*head, r))) touching.push_back(&r);
  }

  for (const RegionSnapshot* r : touching) {
    if (bite_allowed(scene, *head, *r)) return actor_is_alive(*b_node) ? MeetingOutcome::Bite : MeetingOutcome::Yield;
  }
  if (!b_is_snake) return MeetingOutcome::None;
  for (const RegionSnapshot* r : touching) {
    if (meal(scene, *r, *head)) return MeetingOutcome::Yield;
  }
  return MeetingOutcome::Clash;
}

SceneCommand impact_event(NodeId mover, NodeId blocker, std::optional<NodeId> region, Vec3f displacement) {
  const Vec2f motion{displacement.x, displacement.y};
  return emit_game(mover, scene::game_event::ContactImpact{region, blocker, motion, displacement.z,
                                                           scene::direction_code(motion)});
}

}  // namespace qarto::simulation
