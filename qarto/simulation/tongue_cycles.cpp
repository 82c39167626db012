#include "qarto/simulation/tongue_cycles.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneNode;

namespace {

constexpr double out_seconds = 0.4;
constexpr int max_flips_per_step = 1 << 16;

// A snake that unwinds is dying, so a living one never does: its animation
// need not be read.
bool has_tongue(const SceneNode& node) { return actor_is_alive(node) && skin_has_tongue(node); }

// The stored phase: an Int as its value, a Float as itself, else -1. Read
// in place for every snake at every step, rather than copied out.
float stored_phase(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_snake_tongue_phase());
  const AttributeValue* value = slot.find(node);
  if (!value) return -1.0f;
  if (const auto* f = value->get_if<float>()) return *f;
  if (const auto* i = value->get_if<std::int32_t>()) return static_cast<float>(*i);
  return -1.0f;
}

}  // namespace

bool skin_has_tongue(const SceneNode& snake) {
  // The skin alone, as `snake_appearance` reads it: its variant and scheme
  // have no say, and each step and each foresight ask every snake.
  thread_local const AttributeSlot slot(attr_snake_skin());
  const skins::SnakeSkin skin =
      skins::snake_skin_from_name(slot.read_str(snake, "blocks")).value_or(skins::SnakeSkin::Blocks);
  return skin != skins::SnakeSkin::Classic && skin != skins::SnakeSkin::Sausage;
}

TongueCycles::TongueCycles(std::uint64_t world_seed) : state_(world_seed ^ tongue_seed_salt) {}

float TongueCycles::fraction() {
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<float>(state_ >> 40) * 5.9604645e-8f;
}

SceneCommands TongueCycles::commands(const qartore::scene::Scene& scene, NodeId world, float dt) {
  const double step = dt > 0.0f ? static_cast<double>(dt) : 0.0;
  // A list kept per thread rather than a set built each step: nothing here
  // re-enters the timers, and a steady step then allocates nothing for it.
  thread_local std::vector<NodeId> seen;
  seen.clear();
  SceneCommands out;
  for (const NodeId id : scene.nodes_of_type(snake_type())) {
    if (!scene.is_descendant_of(id, world)) continue;
    const SceneNode& node = *scene.node(id);
    float phase = -1.0f;
    if (has_tongue(node)) {
      seen.push_back(id);
      auto [it, fresh] = cycles_.try_emplace(id);
      Cycle& cycle = it->second;
      if (fresh) cycle = {false, 3.0 * fraction() + 0.4};
      double t = step;
      // A step of absurd length cannot spin forever: the tongue settles where it is.
      for (int flips = 0; t >= cycle.remaining && flips < max_flips_per_step; ++flips) {
        t -= cycle.remaining;
        cycle.visible = !cycle.visible;
        if (cycle.visible) {
          cycle.remaining = out_seconds;
          out.push_back(emit_game(id, scene::game_event::Hiss{}));
        } else {
          cycle.remaining = 2.0 * fraction() + 2.1;
        }
      }
      cycle.remaining = std::max(cycle.remaining - t, 0.0);
      if (cycle.visible) phase = static_cast<float>(1.0 - cycle.remaining / out_seconds);
    }
    const float stored = stored_phase(node);
    if (phase != stored || std::isnan(phase) || std::isnan(stored)) {
      out.push_back(set_attribute(id, attr_snake_tongue_phase(), AttributeValue(phase)));
    }
  }
  std::ranges::sort(seen);
  std::erase_if(cycles_, [&](const auto& entry) { return !std::ranges::binary_search(seen, entry.first); });
  return out;
}

}  // namespace qarto::simulation
