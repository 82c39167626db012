// Populating a page's cast: markers into spawn slots, slots into actors and
// the session's records. The tables and templates: cast.cpp.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::Vec3i;
using qartore::scene::SceneNode;
namespace core = qartore::core;
namespace sim = qarto::simulation;
using sim::text_value;

// Upper bound on the snakes computer_only_cast puts on the page. With 12 spawn slots, 9 are
// filled; with 5 slots, 5 are.
constexpr std::size_t computer_snake_count = 9;
// Serves both as the fallback for an absent width limit and as the hard ceiling on one, for slots
// and snake templates alike.
constexpr std::int32_t widest_snake = 8;

// Adds in 64 bits and then clamps to the 32-bit range, so a coordinate near the edge sticks there
// instead of wrapping: 2147483647 plus 4 stays 2147483647.
std::int32_t saturating_offset(std::int32_t value, std::int64_t delta) {
  return core::clamp_cast<std::int32_t>(static_cast<std::int64_t>(value) + delta);
}

// A marker's `spawn.length` within 1 ..= max_spawn_length. The longest is
// reported once per process: one page can hold many such markers.
std::int32_t slot_length(std::int32_t authored) {
  if (authored > max_spawn_length) {
    static std::atomic<bool> said{false};
    // exchange hands back the previous value, so exactly one caller sees false and reports, even
    // when several threads get here together.
    if (!said.exchange(true)) {
      core::report("qarto session: ", "spawn.length " + std::to_string(authored) + " is capped at " +
                                          std::to_string(max_spawn_length) + " cells");
    }
    return max_spawn_length;
  }
  // Zero and negative lengths become 1, so a slot has at least a head cell.
  return std::max(authored, 1);
}

// Turns a marker's attributes into a slot whose numbers are already in range. Absent attributes
// fall back to a length of 4, a delay of 2, the widest width, facing right, and open to a player.
// The slot holds its own copy of all this, which lets populate_cast delete the marker afterwards.
SpawnSlot read_spawn_slot(const SceneNode& marker, Vec3i offset) {
  SpawnSlot slot;
  slot.node = marker.id();
  slot.offset = offset;
  slot.length = slot_length(marker.attr_int(attr_spawn_length(), 4));
  const float delay = marker.attr_float(attr_spawn_ready_delay(), 2.0f);
  // NaN has to be tested by name because `delay < 0.0f` is false for it.
  slot.ready_delay = std::isnan(delay) || delay < 0.0f ? 0.0f : delay;
  slot.max_width = std::clamp(marker.attr_int(attr_spawn_max_width(), widest_snake), 1, widest_snake);
  slot.direction = marker.attr_direction(attr_spawn_direction(), Direction2::Right);
  slot.player_slot = marker.attr_bool(attr_spawn_player_slot(), true);
  // Any text other than "chicken", a misspelt one included, gives a snake.
  slot.species = marker.attr_string(attr_spawn_species(), "snake") == "chicken" ? SpawnSpecies::Chicken
                                                                                 : SpawnSpecies::Snake;
  return slot;
}

// The page's markers below the world node, in ascending id order.
SceneResult<std::vector<SpawnSlot>> read_spawn_slots(const Scene& scene, std::optional<NodeId> world) {
  std::vector<SpawnSlot> slots;
  // No world node is not an error: the page simply has no slots.
  if (!world) return slots;
  auto origin = scene.global_position(*world);
  if (!origin) return std::unexpected(std::move(origin.error()));
  for (NodeId id : scene.node_ids()) {
    const SceneNode* node = scene.node(id);
    // The ids come from the scene itself and nothing is removed during this loop, so `node` is
    // used without a null check.
    if (node->node_type() != snake_spawn_type() || !scene.is_descendant_of(id, *world)) continue;
    auto at = scene.global_position(id);
    if (!at) return std::unexpected(std::move(at.error()));
    // Slots are stored relative to the world node, since actors are later added as its children.
    // The origin is widened before it is negated because the lowest 32-bit value has no 32-bit
    // negative.
    const Vec3i offset{saturating_offset(at->x, -static_cast<std::int64_t>(origin->x)),
                       saturating_offset(at->y, -static_cast<std::int64_t>(origin->y)),
                       saturating_offset(at->z, -static_cast<std::int64_t>(origin->z))};
    slots.push_back(read_spawn_slot(*node, offset));
  }
  // Slot order decides who gets the human, which template each computer takes and how serials run,
  // so it is fixed by id rather than by the order in which the scene lists its nodes.
  std::ranges::stable_sort(slots, {}, [](const SpawnSlot& slot) { return slot.node; });
  return slots;
}

// Success has two shapes: the id of the new child, or an empty optional when the request has no
// world node. Callers then still build their records, just without a live actor.
SceneResult<std::optional<NodeId>> add_under_world(const CastRequest& request, const SerializedNode& placed) {
  if (!request.world_node) return std::optional<NodeId>{};
  auto added = qartore::scene::add_serialized_child(request.scene, request.registry, *request.world_node, placed);
  if (!added) return std::unexpected(std::move(added.error().error));
  return std::optional<NodeId>{*added};
}

// Looks the node up afresh by id on each call, so no pointer is held across scene changes. A
// missing node is a broken assumption of the caller and fatal, with `missing` as the message; a
// refused attribute value is an ordinary error to pass on.
SceneResult<void> set_on(Scene& scene, NodeId id, const qartore::attributes::AttributeId& attribute,
                         AttributeValue value, std::string_view missing) {
  SceneNode* node = scene.node_mut(id);
  if (node == nullptr) core::fatal(missing);
  if (auto set = node->set_attribute(attribute, std::move(value)); !set) {
    return std::unexpected(qartore::scene::SceneError::attribute(std::move(set.error())));
  }
  return {};
}

// An adventure page's authored computer snake: a template of it outside the
// world, and a spawner around it that makes a new one from that template
// whenever the resident is gone.
SceneResult<void> make_resident(const CastRequest& request, const SpawnSlot& slot, const SerializedNode& placed,
                                NodeId resident, std::vector<ControlledActorState>& controlled) {
  // Requires request.world_node to be set and `resident` to be in the scene already; populate_cast
  // checks that the snake was really placed before it calls.
  Scene& scene = request.scene;
  // The marker's id makes the names distinct per slot: for marker 42 the spawner is
  // "population.42" and its template "population.42.template".
  const std::string population = "population." + std::to_string(slot.node.value);
  const std::string template_name = population + ".template";

  SerializedNode copy = placed;
  // The spawner finds its candidate by this name, so it must be the same text as the entry in
  // `candidates` below.
  copy.set(qartore::scene::attr_node_name(), text_value(template_name));
  const SceneNode* world = scene.node(*request.world_node);
  // The template goes beside the world, under the world's parent, or under the scene's root when
  // the world has no parent. Inside the world it would be one more descendant of the world node.
  const NodeId outside = world != nullptr && world->parent() ? *world->parent() : scene.root();
  if (auto added = qartore::scene::add_serialized_child(scene, request.registry, outside, copy); !added) {
    return std::unexpected(std::move(added.error().error));
  }

  // Looked up after the template was added, and its position and bounds are copied out before the
  // spawner is added, so the pointer is not needed past that change.
  const SceneNode* snake = scene.node(resident);
  if (snake == nullptr) core::fatal("resident was just added");
  const Vec3i at = snake->effective_position();
  const Box3i box = snake->effective_bounds();

  const qartore::scene::NodeTypeRegistration* spawner_type = request.registry.node_type(sim::spawner_type());
  if (spawner_type == nullptr) core::fatal("spawner registered");
  // The spawner's box surrounds the resident with a margin of 2 cells on each side: the position
  // moves back by 2 and the size grows by 4. A resident of 8 by 1 at (10, 6) gets a box of 12 by 5
  // at (8, 4).
  auto spawner = scene.add_typed_node(
      *request.world_node, sim::spawner_type(), Vec3i{saturating_offset(at.x, -2), saturating_offset(at.y, -2), at.z},
      Box3i{Vec3i{box.origin.x, box.origin.y, 0},
            {saturating_offset(box.size.width, 4), saturating_offset(box.size.height, 4), 1}},
      spawner_type->specs);
  if (!spawner) return std::unexpected(std::move(spawner.error()));
  constexpr std::string_view spawner_missing = "spawner was just added";
  if (scene.node(*spawner) == nullptr) core::fatal(spawner_missing);

  const AttributeValue candidates = AttributeValue::list(KindIndex::String, {text_value(template_name)});
  // One active snake at most, and equal shortest and longest periods, which leave no spread
  // between them.
  const std::pair<qartore::attributes::AttributeId, AttributeValue> settings[] = {
      {qartore::scene::attr_node_name(), text_value(population)},
      {sim::attr_spawner_candidates(), candidates},
      {sim::attr_spawner_max_active(), AttributeValue(std::int32_t{1})},
      {sim::attr_spawner_min_period(), AttributeValue(20.0f)},
      {sim::attr_spawner_max_period(), AttributeValue(20.0f)},
  };
  for (const auto& [id, value] : settings) {
    if (auto set = set_on(scene, *spawner, id, value, spawner_missing); !set) return set;
  }
  // Marks the resident with its spawner's id, written as decimal text. This has to follow the
  // spawner's creation, as the id does not exist before.
  if (auto set = set_on(scene, resident, sim::attr_spawn_source(), text_value(std::to_string(spawner->value)),
                        "resident exists");
      !set) {
    return set;
  }
  // The resident is steered by the computer but is no entrant: it gets no scorer line, no lives
  // and no serial.
  controlled.push_back(ControlledActorState{resident, {}, ControllerSource::Ai});
  return {};
}

// The stand-in character of the nokia mode: the fixed classic snake.
constexpr CastMember nokia_member{"classic", "Classic", "classic", std::nullopt, 0, 0.0f, 0.0f, 1, std::nullopt};

// Every computer snake, in table order; the player's own character wears the
// inverted scheme when a human plays.
std::vector<SerializedNode> computer_templates(const CastRequest& request, const CastMember& player_member) {
  // Holds the character the human wears, so that the scheme chosen for a computer snake of the
  // same character can take it into account. With computers only, nobody has claimed one.
  std::set<std::string, std::less<>> taken;
  if (!request.ai_only) taken.emplace(player_member.id);
  std::vector<SerializedNode> templates;
  for (const CastMember& member : cast_members()) {
    templates.push_back(
        snake_template_from_cast(member, request.speed_factor, scheme_for_character(taken, member.id)));
    if (request.mode == "winner_stays_on") templates.back().set(sim::attr_snake_width(), AttributeValue(1));
  }
  return templates;
}

// Makes one entrant of every template, placed or not. The first ones get a slot each and the rest
// are listed in free_entrants. With 12 templates and 5 slots, entrants 0 to 4 are on the page and
// 5 to 11 are free.
SceneResult<PopulatedCast> computer_only_cast(const CastRequest& request, std::vector<SpawnSlot> snake_slots,
                                              const std::vector<SpawnSlot>& chicken_slots,
                                              const std::vector<SerializedNode>& snakes,
                                              const std::vector<SerializedNode>& chickens) {
  PopulatedCast cast;
  const std::size_t placed = std::min(computer_snake_count, snake_slots.size());
  std::uint64_t serial = 0;
  for (std::size_t i = 0; i < snakes.size(); ++i, ++serial) {
    SerializedNode used = snakes[i];
    std::optional<NodeId> node;
    std::optional<std::size_t> slot;
    if (i < placed && request.world_node) {
      used = apply_snake_spawn_slot(std::move(used), snake_slots[i]);
      auto added = add_under_world(request, used);
      if (!added) return std::unexpected(std::move(added.error()));
      node = *added;
      slot = i;
    } else {
      // Each pass appends exactly one entrant, so `i` is also the index this one will have in
      // cast.entrants.
      cast.free_entrants.push_back(i);
    }
    // The scorer index is the size of cast.scorers before the line is appended, so this call has
    // to come before the push_back below.
    auto [entrant, line] = entrant_from_template(request.scene, node, used, request.starting_lives,
                                                 ControllerSource::Ai, serial, cast.scorers.size());
    entrant.spawn_slot = slot;
    cast.scorers.push_back(std::move(line));
    cast.entrants.push_back(std::move(entrant));
  }
  // Chickens carry on the serial count where the snakes stopped, and the templates repeat in turn
  // when there are more slots than templates.
  for (std::size_t k = 0; k < chicken_slots.size(); ++k, ++serial) {
    auto spawned = spawn_chicken_actor(request, chickens[k % chickens.size()], chicken_slots[k]);
    if (!spawned) return std::unexpected(std::move(spawned.error()));
    cast.scorers.push_back(chicken_scorer_from_template(request.scene, spawned->second, spawned->first, serial));
    // Chickens get a scorer line but are not entrants; a placed one is steered through the
    // controlled list instead.
    if (spawned->second) cast.controlled.push_back(ControlledActorState{*spawned->second, {}, ControllerSource::Ai});
  }
  // Handed over only now because the loop above reads the slots. The list moves whole, so each
  // entrant's spawn_slot is a valid index into it.
  cast.spawn_slots = std::move(snake_slots);
  cast.next_serial = serial;
  return cast;
}

// Asked before each slot is filled, which is how populate_cast hands out at most one human per
// cast.
bool has_human(const std::vector<EntrantState>& entrants) {
  return std::ranges::any_of(entrants, [](const EntrantState& e) { return e.source == ControllerSource::Human; });
}

// Keeps the longest delay. populate_cast calls it just for the slot a human takes, so the delays
// of computer slots do not hold up the start.
void raise_ready_delay(PopulatedCast& cast, float delay) {
  if (!std::isnan(delay)) cast.ready_delay = std::max(cast.ready_delay, delay);
}

}  // namespace

// Works in a fixed order: build the templates, read the markers, remove them from the scene, then
// fill the slots by ascending marker id. Computer-only requests with at least one snake slot
// branch off to computer_only_cast; the rest run through the loop here, where a slot yields an
// entrant, a controlled chicken or an adventure resident.
SceneResult<PopulatedCast> populate_cast(const CastRequest& request) {
  // An unknown character plays as "grassy". The argument of value_or is evaluated even when the
  // lookup succeeds, so "grassy" must stay in the cast table.
  const CastMember player_member = cast_member(request.player.character).value_or(*cast_member("grassy"));
  const std::vector<SerializedNode> snakes = computer_templates(request, player_member);
  std::vector<SerializedNode> chickens;
  for (const ChickenCastMember& member : chicken_cast_members()) chickens.push_back(chicken_template_from_cast(member));

  auto read = read_spawn_slots(request.scene, request.world_node);
  if (!read) return std::unexpected(std::move(read.error()));
  std::vector<SpawnSlot> slots = std::move(*read);
  const bool versus = request.mode == "winner_stays_on";
  if (versus) {
    // Both sides of a versus round start equally long, whatever their markers say.
    for (SpawnSlot& slot : slots) slot.length = 4;
  }
  std::vector<SpawnSlot> snake_slots;
  std::vector<SpawnSlot> chicken_slots;
  for (const SpawnSlot& slot : slots) {
    // A marker nested below another one is already gone with that one's subtree, so its absence is
    // expected here.
    if (request.scene.node(slot.node) != nullptr) {
      if (auto removed = request.scene.remove_node_subtree(slot.node); !removed) {
        return std::unexpected(std::move(removed.error()));
      }
    }
    (slot.species == SpawnSpecies::Snake ? snake_slots : chicken_slots).push_back(slot);
  }

  // A computer-only page with nothing but chicken slots goes on below, where `takes_human` is then
  // false for every slot.
  if (request.ai_only && !snake_slots.empty()) {
    return computer_only_cast(request, std::move(snake_slots), chicken_slots, snakes, chickens);
  }

  PopulatedCast cast;
  // In these two modes each snake slot makes exactly one entrant and chickens make none, so the
  // entrant index stored as spawn_slot below matches the slot's index in this list.
  if (versus || request.mode == "chonk") cast.spawn_slots = snake_slots;
  std::uint64_t serial = 0;
  // Computers count apart from the human, so the human's slot uses up no template: if the first
  // slot is the human's, the second still takes snakes[0].
  std::size_t computer_snakes = 0;
  std::size_t computer_chickens = 0;
  const bool adventure = request.mode == "adventure";
  for (const SpawnSlot& slot : slots) {
    // The human gets the first slot in id order that is open to players; later open slots go to
    // computers.
    const bool takes_human = !request.ai_only && slot.player_slot && !has_human(cast.entrants);
    if (slot.species == SpawnSpecies::Snake) {
      SerializedNode chosen;
      ControllerSource source = ControllerSource::Ai;
      if (takes_human) {
        if (request.mode == "nokia") {
          // The fixed character and a speed factor of 1 replace the player's choice and the
          // request's factor, and the width limit of 1 keeps this snake thin whatever the slot
          // allows.
          chosen = player_snake_template(request.player, nokia_member, 1.0f);
          chosen.set(sim::attr_snake_max_width(), AttributeValue(1));
        } else {
          chosen = player_snake_template(request.player, player_member, request.speed_factor);
        }
        raise_ready_delay(cast, slot.ready_delay);
        if (adventure) chosen.set(sim::attr_snake_growth_limit(), AttributeValue(1));
        source = ControllerSource::Human;
      } else {
        chosen = snakes[computer_snakes++ % snakes.size()];
      }
      // Set before the slot is applied, because apply_snake_spawn_slot sizes the snake's bounds
      // from the stored width.
      if (versus) chosen.set(sim::attr_snake_width(), AttributeValue(1));
      SerializedNode placed = apply_snake_spawn_slot(std::move(chosen), slot);
      auto node = add_under_world(request, placed);
      if (!node) return std::unexpected(std::move(node.error()));
      // A slot closed to players holds an authored computer snake, which becomes a resident with
      // its own spawner. A computer snake in a slot open to players still joins as an entrant.
      // Without a placed node there is nothing to build a spawner around.
      if (adventure && source == ControllerSource::Ai && *node && !slot.player_slot) {
        if (auto made = make_resident(request, slot, placed, **node, cast.controlled); !made) {
          return std::unexpected(std::move(made.error()));
        }
        // Skips the entrant and scorer records, and leaves `serial` as it was, so the next
        // entrant's number follows on without a gap.
        continue;
      }
      auto [entrant, line] = entrant_from_template(request.scene, *node, placed, request.starting_lives, source,
                                                   serial++, cast.scorers.size());
      // Index of the entrant about to be appended, so it must be read before the push_back.
      entrant.spawn_slot = cast.entrants.size();
      cast.scorers.push_back(std::move(line));
      cast.entrants.push_back(std::move(entrant));
      continue;
    }

    // Only the crossing mode lets a human be a chicken. Elsewhere a chicken slot open to players
    // gets a computer, and the human is still to be placed in a later slot.
    const bool human_chicken = request.mode == "crossing" && takes_human;
    // The human takes the first template without advancing the counter, so the computers' rotation
    // also starts from the first.
    const SerializedNode& chosen = human_chicken ? chickens.front() : chickens[computer_chickens++ % chickens.size()];
    auto spawned = spawn_chicken_actor(request, chosen, slot);
    if (!spawned) return std::unexpected(std::move(spawned.error()));
    auto& [placed, node] = *spawned;
    if (human_chicken) {
      raise_ready_delay(cast, slot.ready_delay);
      ScorerState line;
      line.node = node;
      line.name = request.player.effective_name();
      line.id = name_slug(line.name);
      line.kind = "chicken";
      // The colour is read from the live node when there is one, and from the serialized template
      // when no world node took the actor.
      const SceneNode* live = node ? request.scene.node(*node) : nullptr;
      line.skin = live != nullptr ? live->attr_string(sim::attr_chicken_color(), "white")
                                  : placed.serialized_string(sim::attr_chicken_color(), "");
      line.scheme = "primary";
      line.serial = serial;
      EntrantState entrant;
      entrant.node = node;
      entrant.template_node = placed;
      entrant.intent = ControllerIntent{Direction2::Up};
      entrant.source = ControllerSource::Human;
      // Refers to the line appended just below, so the size is taken before that push_back.
      entrant.scorer = cast.scorers.size();
      entrant.lives = request.starting_lives;
      cast.scorers.push_back(std::move(line));
      cast.entrants.push_back(std::move(entrant));
    } else {
      cast.scorers.push_back(chicken_scorer_from_template(request.scene, node, placed, serial));
      if (node) cast.controlled.push_back(ControlledActorState{*node, {}, ControllerSource::Ai});
    }
    // One step for either kind of chicken; the human's line above used the value without advancing
    // it.
    ++serial;
  }
  cast.next_serial = serial;
  return cast;
}

// Lays a whole snake out from a slot: trail, widths, bounds, positions and directions are all
// rewritten together, since they must describe the same body. The order matters where the width is
// settled before the visual bounds are computed from it.
SerializedNode apply_snake_spawn_slot(SerializedNode template_node, const SpawnSlot& slot) {
  // Clamped again because callers may pass a slot that did not go through read_spawn_slot.
  const std::int32_t length = std::clamp(slot.length, 1, max_spawn_length);
  // Clearing the lowest bit moves the head to an even column, rounding down for negatives too: 7
  // becomes 6 and -3 becomes -4.
  const qartore::core::Vec2i head{slot.offset.x & ~std::int32_t{1}, slot.offset.y};
  const qartore::core::Vec2i away = qartore::core::step(qartore::core::opposite(slot.direction));
  std::vector<qartore::core::Vec2i> trail;
  trail.reserve(static_cast<std::size_t>(length));
  // Runs from the head backwards, against the direction of travel. A snake of length 4 with its
  // head at (6, 2) facing right covers (6, 2), (4, 2), (2, 2) and (0, 2).
  for (std::int64_t i = 0; i < length; ++i) {
    // Horizontal neighbours are two columns apart.
    trail.push_back({saturating_offset(head.x, i * away.x * 2), saturating_offset(head.y, i * away.y)});
  }
  const std::string_view word = qartore::core::direction_text(slot.direction);
  std::string directions;
  directions.reserve(static_cast<std::size_t>(length) * (word.size() + 1));
  // One word per trail cell, joined by commas, so this list and the trail have equally many
  // entries.
  for (std::int32_t i = 0; i < length; ++i) {
    if (i > 0) directions.push_back(',');
    directions.append(word);
  }
  // Widths stored per segment would belong to the template's former body, not to the trail laid
  // here.
  template_node.attributes.erase(sim::attr_snake_segment_widths());

  const std::int32_t template_max = std::max(template_node.serialized_int(sim::attr_snake_max_width(), widest_snake), 1);
  // The tightest of the three limits wins: a slot of 3 and a template of 8 give 3. Each term is at
  // least 1, so the result is too, which the clamp of `width` below relies on.
  const std::int32_t max_width = std::min({std::max(slot.max_width, 1), template_max, widest_snake});
  template_node.set(sim::attr_snake_max_width(), AttributeValue(max_width));
  // An absent width reads as 0 and is raised to 1, which is what the bounds are then computed for.
  const std::int32_t width = std::clamp(template_node.serialized_int(sim::attr_snake_width(), 0), 1, max_width);
  // A stored width is brought within the limit, say from 5 down to 3, while a template without one
  // stays without one.
  if (template_node.stored_attribute(sim::attr_snake_width()) != nullptr) {
    template_node.set(sim::attr_snake_width(), AttributeValue(width));
  }

  const qartore::core::Rect2i visual = sim::snake_visual_bounds_for_width(trail, slot.direction, width);
  // The node sits at the corner of the rectangle the whole body covers, so its bounds can start at
  // zero; the simulation position below is the head's cell instead.
  template_node.set(qartore::scene::attr_local_position(),
                    AttributeValue(Vec3i{visual.origin.x, visual.origin.y, slot.offset.z}));
  template_node.set(qartore::scene::attr_bounds(),
                    AttributeValue(Box3i{Vec3i{0, 0, 0}, {visual.size.width, visual.size.height, 1}}));
  template_node.set(sim::attr_sim_position(),
                    AttributeValue(qartore::core::Vec3f{static_cast<float>(head.x), static_cast<float>(head.y),
                                                        static_cast<float>(slot.offset.z)}));
  template_node.set(qartore::scene::attr_node_direction(), text_value(word));
  // Equal to the current direction, so the snake starts with no turn waiting.
  template_node.set(sim::attr_snake_pending_direction(), text_value(word));
  template_node.set(sim::attr_snake_length(), AttributeValue(length));
  template_node.set(sim::attr_snake_trail(), sim::vec2i_list(trail));
  template_node.set(sim::attr_snake_segment_directions(), AttributeValue::string(std::move(directions)));
  return template_node;
}

// Returns the template as placed, together with its node, because the scorer line and the entrant
// are made from both. The node is empty when the request has no world node.
SceneResult<std::pair<SerializedNode, std::optional<NodeId>>> spawn_chicken_actor(const CastRequest& request,
                                                                                  SerializedNode template_node,
                                                                                  const SpawnSlot& slot) {
  template_node.set(qartore::scene::attr_local_position(), AttributeValue(slot.offset));
  // One column wide and three rows high, reaching two rows back from the slot: a chicken at y 5
  // covers rows 3, 4 and 5. Unlike a snake's head, its column is not rounded to an even one.
  template_node.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{Vec3i{0, -2, 0}, {1, 3, 1}}));
  template_node.set(sim::attr_sim_position(),
                    AttributeValue(qartore::core::Vec3f{static_cast<float>(slot.offset.x),
                                                        static_cast<float>(slot.offset.y),
                                                        static_cast<float>(slot.offset.z)}));
  template_node.set(qartore::scene::attr_node_direction(), text_value(qartore::core::direction_text(slot.direction)));
  auto node = add_under_world(request, template_node);
  if (!node) return std::unexpected(std::move(node.error()));
  return std::pair{std::move(template_node), *node};
}

// Gives a scorer line to actors in the world that ask for one and have none yet. Nodes that
// already own a line are skipped, so calling it again adds no second line for them.
void register_world_scorers(const Scene& scene, std::optional<NodeId> world_node, std::vector<ScorerState>& scorers,
                            std::uint64_t& serial_counter) {
  if (!world_node) return;
  std::set<NodeId> known;
  for (const ScorerState& line : scorers) {
    if (line.node) known.insert(*line.node);
  }
  for (NodeId id : scene.node_ids()) {
    if (known.contains(id) || !scene.is_descendant_of(id, *world_node)) continue;
    const SceneNode* node = scene.node(id);
    if (node->node_type() != qartore::animator::actor_node_type()) continue;
    if (!node->attr_bool(sim::attr_actor_scorer(), false)) continue;
    std::string label = node->attr_string(sim::attr_actor_scorer_name(), "");
    // The scorer name comes first, then the node's own name; an actor with neither is passed over.
    if (label.empty()) label = node->attr_string(qartore::scene::attr_node_name(), "");
    if (label.empty()) continue;
    const std::string id_text = name_slug(label);
    const std::string kind = node->attr_string(sim::attr_actor_scorer_kind(), "vehicle");
    // Lines are matched by the slug of the label, so a new node under a known name takes over the
    // existing line. Only the name, kind and node are overwritten; the score and serial stay.
    auto existing = std::ranges::find(scorers, id_text, &ScorerState::id);
    if (existing != scorers.end()) {
      existing->name = std::move(label);
      existing->kind = kind;
      existing->node = id;
    } else {
      ScorerState line;
      line.node = id;
      line.id = id_text;
      line.name = std::move(label);
      line.kind = kind;
      line.scheme = "primary";
      // The caller's counter moves on for new lines only, not for lines that were taken over.
      line.serial = serial_counter++;
      scorers.push_back(std::move(line));
    }
    known.insert(id);
  }
}

}  // namespace qarto::game::session
