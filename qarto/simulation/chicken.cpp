/*
 * Turns the state of the listed chickens into scene commands: finishing hops, stopping the dead
 * and letting hens lay eggs. The per-step pass reads the scene and the step's index and queues its
 * changes, so later chickens in the same pass don't see what earlier ones queued. A hop starts
 * through its own command list, which puts the simulated position at the landing cell and adds
 * animators for the way there; the per-step pass then runs down the remaining air time and settles
 * the chicken. Laying is driven by one countdown attribute whose sign selects the phase, and its
 * random draws come from the shared generator in chicken order.
 */
#include "qarto/simulation/chicken.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/chick.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/node_walk.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeList;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
using qartore::scene::SerializedNode;

namespace {

// Settling finds a hop's animators by this name prefix alone, so hop_animator and is_hop_animator
// must keep using the same one.
constexpr std::string_view hop_prefix = "__chicken_hop.";
// Hens keep their eggs away from snake heads closer than this.
constexpr std::int64_t safe_head_distance = 6;
// Compared with a strict "more than": five still allow another egg, six hold it. Eggs count too,
// as the caller leaves out only corpses.
constexpr std::size_t most_chicks = 5;

bool is_hop_animator(const SceneNode& child) {
  if (child.node_type() != qartore::animator::animator_node_type()) return false;
  const std::string_view name = child.attr_str(qartore::scene::attr_node_name(), "");
  // The name has to go on past the prefix, so a node named just the prefix is kept, as are the
  // chicken's other animators.
  return name.size() > hop_prefix.size() && name.starts_with(hop_prefix);
}

SerializedNode hop_animator(std::string_view part, float delay, float duration, Vec3i to) {
  namespace anim = qartore::animator;
  SerializedNode node(anim::animator_node_type());
  node.set(qartore::scene::attr_node_name(), AttributeValue::string(std::string(hop_prefix) + std::string(part)));
  node.set(anim::attr_animator_kind(), AttributeValue::string("translate"));
  node.set(anim::attr_animator_delay(), AttributeValue(delay));
  // Keeps the duration above zero, even for a hop whose air time is zero or negative.
  node.set(anim::attr_animator_duration(), AttributeValue(std::max(duration, 0.001f)));
  node.set(anim::attr_animator_loop(), AttributeValue::string("once"));
  node.set(anim::attr_animator_translate_from(), AttributeValue(Vec3i{0, 0, 0}));
  node.set(anim::attr_animator_translate_to(), AttributeValue(to));
  return node;
}

Vec3f as_floats(Vec3i p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

SerializedNode egg_node(Vec2i cell) {
  SerializedNode egg(chick_type());
  egg.set(attr_chick_stage(), AttributeValue::string("egg"));
  // Two columns wide and one row high, which is why EggPlaces tests a pair of cells for each
  // candidate.
  egg.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {2, 1, 1}}));
  egg.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{cell.x, cell.y, 0}));
  // The same cell as the local position above, in floats: both are set so that the two positions
  // agree from the start.
  egg.set(attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(cell.x), static_cast<float>(cell.y), 0.0f}));
  egg.set(attr_lifecycle_enabled(), AttributeValue(true));
  egg.set(attr_lifecycle_state(), AttributeValue::string("chick.egg"));
  egg.set(attr_lifecycle_duration(), AttributeValue(4.0f));
  egg.set(attr_contact_sensor(), AttributeValue(true));
  egg.set(attr_contact_category(), AttributeValue::string("chick"));
  egg.set(attr_contact_filter(), AttributeValue::string("snake"));
  egg.set(attr_contact_shape(), AttributeValue::string("bounds"));
  return egg;
}

// Between 20 and 40: a draw of 0.5 gives 30. Each call uses up one draw of the generator.
float lay_delay(SimpleRng& rng) { return 20.0f + 20.0f * rng.unit_float(); }

// Where a hen may lay: cells no region of the step covers, asked of the
// index cell by cell (a hen looks at five cells at most), within the world.
class EggPlaces {
 public:
  // Keeps a reference to the index, which must outlive this object. If the world node is missing
  // or has no bounds, only the index limits where an egg may go.
  EggPlaces(const Scene& scene, NodeId world, const WorldIndex& index) : index_(index) {
    if (const SceneNode* node = scene.node(world)) bounds_ = node->effective_bounds();
  }
  // Both columns of the cell free and, with a world, inside it.
  bool fits(Vec2i cell) const { return free(cell) && free({cell.x + 1, cell.y}); }

 private:
  bool free(Vec2i c) const {
    if (bounds_ && !cell_in_box(*bounds_, c)) return false;
    const auto x = static_cast<float>(c.x), y = static_cast<float>(c.y);
    return index_.footprint_free({x, y, x + 1.0f, y + 1.0f});
  }

  const WorldIndex& index_;
  std::optional<Box3i> bounds_;
};

// The egg cell for a hen at (x, y): below her, else one of the four cells
// around her in a shuffled order; none when none fits.
std::optional<Vec2i> egg_cell(Vec2i hen, const EggPlaces& places, SimpleRng& rng) {
  // The cell below is tried before any draw, so a hen with room there leaves the generator
  // untouched; otherwise the shuffle takes four draws, even when no candidate fits.
  if (places.fits({hen.x, hen.y + 1})) return Vec2i{hen.x, hen.y + 1};
  // The sideways candidates lie two columns off because an egg covers two: for a hen at x = 10 the
  // left egg takes columns 8 and 9, the right one 12 and 13.
  std::array<Vec2i, 4> candidates{Vec2i{hen.x, hen.y - 1}, Vec2i{hen.x, hen.y + 1}, Vec2i{hen.x - 2, hen.y},
                                  Vec2i{hen.x + 2, hen.y}};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::swap(candidates[i], candidates[(rng.next() >> 32) % 4]);
  }
  for (const Vec2i c : candidates) {
    if (places.fits(c)) return c;
  }
  return std::nullopt;
}

}  // namespace

// Two columns count as much as one row, with an odd column rounded up: 3 columns and 1 row apart
// give 1 + (3 + 1) / 2 = 3. The differences are taken in 64 bits so that far-apart coordinates
// cannot overflow.
std::int64_t head_distance(Vec2i cell, Vec2i head) {
  const std::int64_t dx = std::llabs(std::int64_t{cell.x} - head.x);
  const std::int64_t dy = std::llabs(std::int64_t{cell.y} - head.y);
  return dy + (dx + 1) / 2;
}

// Either reason is enough. With a hen at (10, 5), a head at (20, 5) is 5 away and holds the egg,
// while one at (21, 5) is 6 away and does not.
bool hen_holds_her_egg(Vec2i hen, std::span<const Vec2i> heads, std::size_t chicks) {
  return std::ranges::any_of(heads, [&](Vec2i head) { return head_distance(hen, head) < safe_head_distance; }) ||
         chicks > most_chicks;
}

namespace {

// The head cell of one snake, as `snake_head_cells` reads it.
void push_head_cell(const SceneNode& node, std::vector<Vec2i>& heads) {
  const AttributeValue* stored = node.stored_attribute(attr_snake_trail());
  if (const AttributeList* trail = stored ? stored->get_if<AttributeList>() : nullptr) {
    // The first item that holds a cell is the head; items of other types before it are skipped. A
    // trail list without any cell adds no head at all, and the position is not used in its place.
    const auto first = std::ranges::find_if(trail->items, [](const AttributeValue& v) { return v.get_if<Vec2i>(); });
    if (first != trail->items.end()) heads.push_back(*first->get_if<Vec2i>());
    return;
  }
  if (sim_position(node)) {
    const Vec2i cell = sim_cell(node);
    // Clearing the lowest bit rounds the column down to an even one, for negative columns too: 7
    // becomes 6 and -3 becomes -4. The local position below is taken without rounding.
    heads.push_back({cell.x & ~1, cell.y});
  } else {
    const Vec3i at = node.local_position();
    heads.push_back({at.x, at.y});
  }
}

}  // namespace

// The result can be shorter than the number of snakes, since a snake whose trail list has no cell
// gives no entry; don't pair the two by position.
std::vector<Vec2i> snake_head_cells(const Scene& scene, std::span<const NodeId> nodes) {
  std::vector<Vec2i> heads;
  heads.reserve(nodes.size());
  const NodeTypeId snake = snake_type();
  for_each_listed_node(scene, nodes, [&](NodeId, const SceneNode& node) {
    if (node.node_type() == snake) push_head_cell(node, heads);
  });
  return heads;
}

namespace {

// Read from every chicken (and chick) at every step: each slot remembers
// where its id sits in nodes of one type, instead of searching the map.
struct ChickenSlots {
  AttributeSlot stage{attr_chick_stage()};
  AttributeSlot hop_remaining{attr_chicken_hop_remaining()};
  AttributeSlot sex{attr_chicken_sex()};
  AttributeSlot lay_countdown{attr_chicken_lay_countdown()};
};

}  // namespace

SceneCommands chicken_commands(const Scene& scene, NodeId world, const StepView& step, float dt, SimpleRng& rng) {
  // One set per thread, so what the slots remember is not shared between threads.
  thread_local const ChickenSlots slots;
  SceneCommands out;
  const std::shared_ptr<const WorldActors> actors = world_actors(scene, step.ids);
  // Returning here spares a world without chickens the counting below, and also means that the
  // step's index is needed only once a chicken is listed.
  if (actors->chickens.empty()) return out;
  // Counted once for all hens: an egg queued in this pass does not raise the count for the hens
  // after it.
  std::size_t chicks = 0;
  for (const NodeId id : actors->chicks) {
    if (slots.stage.read_str(*scene.node(id), "egg") != "corpse") ++chicks;
  }
  out.reserve(actors->chickens.size());
  std::vector<Vec2i> heads;
  heads.reserve(actors->snakes.size());
  for (const NodeId id : actors->snakes) push_head_cell(*scene.node(id), heads);
  const EggPlaces places(scene, world, *step.index);
  // A negative time step counts as zero, so it cannot lengthen a hop or a countdown.
  const float elapsed = qartore::core::max_f(dt, 0.0f);

  for (const NodeId id : actors->chickens) {
    const SceneNode* node = scene.node(id);
    // Tested before the hop, so a chicken that dies in the air is stopped at once and its contact
    // stays off instead of coming back on at landing.
    if (!actor_is_alive(*node)) {
      append(out, chicken_stop_commands(scene, id));
      continue;
    }
    const float hop = slots.hop_remaining.read_float(*node, 0.0f);
    if (hop > 0.0f) {
      const float remaining = std::max(hop - elapsed, 0.0f);
      out.push_back(set_attribute(id, attr_chicken_hop_remaining(), AttributeValue(remaining)));
      if (remaining <= chicken_settled_hop) append(out, chicken_settle_commands(scene, id, true));
      // A chicken in the air does nothing else, so a hen's laying countdown stands still during
      // her hop.
      continue;
    }
    if (slots.sex.read_str(*node, "f") != "f") continue;

    // Below zero, which is also the reading when the attribute is missing, means no delay has been
    // drawn yet; above zero is waiting, and exactly zero is ready to lay.
    const float countdown = slots.lay_countdown.read_float(*node, -1.0f);
    if (countdown < 0.0f) {
      out.push_back(set_attribute(id, attr_chicken_lay_countdown(), AttributeValue(lay_delay(rng))));
      continue;
    }
    if (countdown > 0.0f) {
      // Stopping at zero matters: a value below it would draw a new delay instead of laying. With
      // 0.1 left and a step of 0.25 the countdown becomes 0, and the hen tries to lay on the next
      // step.
      out.push_back(set_attribute(id, attr_chicken_lay_countdown(), AttributeValue(std::max(countdown - elapsed, 0.0f))));
      continue;
    }
    const Vec2i hen = sim_cell(*node);
    // The countdown is left at zero here and when no cell fits, so the hen tries again at every
    // step until she can lay.
    if (hen_holds_her_egg(hen, heads, chicks)) continue;
    const std::optional<Vec2i> cell = egg_cell(hen, places, rng);
    if (!cell) continue;
    out.push_back(SceneCommand::AddSerializedChild{world, egg_node(*cell)});
    out.push_back(set_attribute(id, attr_chicken_lay_countdown(), AttributeValue(lay_delay(rng))));
  }
  return out;
}

// Starts a hop from (x, y). A distance below one still hops one cell, matching the clamp in
// chicken_hop_air_duration.
SceneCommands chicken_hop_commands(const Scene& scene, NodeId chicken, float x, float y, Direction2 direction,
                                   std::int32_t distance, float air_time) {
  const std::int32_t cells = std::max(distance, 1);
  const Vec2i unit = qartore::core::step(direction);
  const Vec3i offset{cells * unit.x, cells * unit.y, 0};
  SceneCommands out;
  // The simulated position is already the landing cell while the local position is left alone;
  // settling later writes it, once the animators have shown the way.
  out.push_back(set_attribute(
      chicken, attr_sim_position(),
      AttributeValue(Vec3f{x + static_cast<float>(offset.x), y + static_cast<float>(offset.y), 0.0f})));
  out.push_back(set_attribute(chicken, attr_sim_velocity(), AttributeValue(Vec3f{})));
  out.push_back(set_attribute(chicken, qartore::scene::attr_node_direction(),
                              text_value(qartore::core::direction_text(direction))));
  out.push_back(set_attribute(chicken, attr_chicken_hop_remaining(), AttributeValue(air_time)));
  // Contact is off during the hop and comes back when the per-step pass settles the chicken with
  // contact enabled.
  if (chicken_foot_region(scene, chicken)) {
    out.push_back(set_attribute(chicken, attr_contact_enabled(), AttributeValue(false)));
  }
  const auto add = [&](std::string_view part, float delay, float duration, Vec3i to) {
    out.push_back(SceneCommand::AddSerializedChild{chicken, hop_animator(part, delay, duration, to)});
  };
  // Travel fills the middle of the hop: with an air time of 0.5 it runs from 0.05 to 0.45, just
  // when the drop starts. Lift and drop move one up and one down, so their heights cancel out.
  add("travel", 0.1f * air_time, 0.8f * air_time, offset);
  add("lift", 0.0f, 0.001f, {0, 0, 1});
  add("drop", 0.9f * air_time, 0.001f, {0, 0, -1});
  if (scene.node(chicken)) {
    out.push_back(set_attribute(chicken, qartore::scene::attr_animator_base_valid(), AttributeValue(false)));
  }
  return out;
}

float chicken_hop_air_duration(std::int32_t distance) {
  return static_cast<float>(std::max(distance, 1)) * 0.14f;
}

// Ends any hop and leaves contact disabled, unlike a normal landing. The per-step pass repeats
// this for a listed chicken at every step while it is not alive.
SceneCommands chicken_stop_commands(const Scene& scene, NodeId chicken) {
  SceneCommands out;
  out.push_back(set_attribute(chicken, attr_sim_velocity(), AttributeValue(Vec3f{})));
  out.push_back(set_attribute(chicken, attr_chicken_hop_remaining(), AttributeValue(0.0f)));
  append(out, chicken_settle_commands(scene, chicken, false));
  return out;
}

SceneCommands chicken_settle_commands(const Scene& scene, NodeId chicken, bool contact_enabled) {
  SceneCommands out;
  if (chicken_foot_region(scene, chicken)) {
    out.push_back(set_attribute(chicken, attr_contact_enabled(), AttributeValue(contact_enabled)));
  }
  if (const SceneNode* node = scene.node(chicken)) {
    for (const NodeId child : node->children()) {
      const SceneNode* c = scene.node(child);
      // The removals are only queued, so the child list being walked does not change under the
      // loop.
      if (c && is_hop_animator(*c)) out.push_back(SceneCommand::RemoveSubtree{child});
    }
    // Read from the scene as it stands, so the hop's new position must have been applied before.
    // Writing the same cell to both positions brings them together again as the animators go.
    const Vec3i cell = sim_point(*node);
    out.push_back(set_attribute(chicken, attr_sim_position(), AttributeValue(as_floats(cell))));
    out.push_back(set_attribute(chicken, qartore::scene::attr_local_position(), AttributeValue(cell)));
  }
  out.push_back(set_attribute(chicken, qartore::scene::attr_animator_base_valid(), AttributeValue(false)));
  return out;
}

// The region is the chicken node itself, so the id returned is the one passed in. A missing node
// or a contact shape of "none" gives nothing, and callers then leave the contact switch alone.
std::optional<NodeId> chicken_foot_region(const Scene& scene, NodeId node) {
  const SceneNode* chicken = scene.node(node);
  if (!chicken || contact_shape(*chicken) == "none") return std::nullopt;
  return node;
}

std::optional<Box3i> chicken_foot_bounds(const Scene& scene, NodeId node) {
  if (!chicken_foot_region(scene, node)) return std::nullopt;
  return contact_local_bounds(scene, node);
}

}  // namespace qarto::simulation
