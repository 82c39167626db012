// Adventure pages and exits: taking an exit, entering a page (anew or
// resumed), readying its entrance, and the adventure's width cap.
#include "qarto/game/session/exits.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game/session/setup.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeValue;
using qartore::attributes::stored_int;
using qartore::scene::RuntimeError;
using qartore::scene::SceneError;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;

// Lets check_adventure_exits, which returns a RuntimeResult, pass on the errors of calls that fail
// with a plain SceneError.
std::unexpected<RuntimeError> runtime_failure(SceneError error) {
  return std::unexpected(RuntimeError{RuntimeError::Scene{std::move(error)}});
}

// An absent id or a node that is gone counts as not alive, but a node without a stored actor state
// counts as alive, since "alive" is also the default. A true result thus proves that the id leads
// to a node, which check_adventure_exits relies on when it dereferences both.
bool is_alive(const qartore::scene::Scene& scene, std::optional<NodeId> id) {
  static const qartore::attributes::AttributeKey state{simulation::attr_actor_state()};
  const SceneNode* node = id ? scene.node(*id) : nullptr;
  return node != nullptr && node->attr_str(state, "alive") == "alive";
}

// The human snake an entrance carries to the next page.
struct CarriedSnake {
  std::int32_t length = 4;
  std::int32_t width = 1;
  std::int32_t max_width = 8;
  // Bounds the width on arrival together with `max_width`. set_adventure_max_width raises the
  // stored limit while an adventure runs.
  std::int32_t growth_limit = 8;
};

// Reads the first human entrant only. The result is empty when there is no human or its node is
// not in the scene; enter_page then leaves the new page's snakes at their own size.
std::optional<CarriedSnake> carried_snake(const qartore::scene::Scene& scene, std::span<const EntrantState> entrants) {
  const auto human = std::ranges::find(entrants, ControllerSource::Human, &EntrantState::source);
  if (human == entrants.end() || !human->node) return std::nullopt;
  const SceneNode* node = scene.node(*human->node);
  if (node == nullptr) return std::nullopt;
  // A stored length below 1 becomes 1. Attributes that are not stored fall back to length 4 and to
  // 8 for both caps.
  return CarriedSnake{std::max(stored_int(*node, simulation::attr_snake_length(), 4), 1), simulation::snake_width(*node),
                      stored_int(*node, simulation::attr_snake_max_width(), 8),
                      stored_int(*node, simulation::attr_snake_growth_limit(), 8)};
}

// Gives a human snake of the new page the carried size, within its own cap.
SceneResult<void> apply_carried(qartore::scene::Scene& scene, EntrantState& entrant, const CarriedSnake& carried) {
  // The entrant must have a node that exists in `scene`, as neither is tested here; enter_page
  // checks both before the call.
  SceneNode* node = scene.node_mut(*entrant.node);
  // The narrower of the page's cap and the carried cap wins, while the growth limit is taken over
  // unchanged. With a page cap of 6, a carried cap of 8, a growth limit of 5 and a width of 7,
  // max_width becomes 6, the limit below is min(5, 6) = 5, and the snake enters 5 wide.
  const std::int32_t max_width = std::min(stored_int(*node, simulation::attr_snake_max_width(), 8), carried.max_width);
  for (const auto& [id, value] : {std::pair{simulation::attr_snake_max_width(), max_width},
                                  std::pair{simulation::attr_snake_growth_limit(), carried.growth_limit}}) {
    if (auto set = set_node_attribute(*node, id, AttributeValue(value)); !set) return set;
    // The template gets the same caps because handle_entrant_death builds the respawned actor from
    // it. The carried length and width go to the live node only, so a respawn starts from the size
    // the template holds.
    entrant.template_node.set(id, AttributeValue(value));
  }
  // A limit below 1 leaves no width to take; the snake keeps width 1.
  const std::int32_t limit = std::max(std::min(carried.growth_limit, max_width), 1);
  const std::int32_t width = carried.width < 1 ? 1 : std::clamp(carried.width, 1, limit);
  if (auto set = set_node_attribute(*node, simulation::attr_snake_length(), AttributeValue(carried.length)); !set) return set;
  if (auto set = set_node_attribute(*node, simulation::attr_snake_width(), AttributeValue(width)); !set) return set;

  const Direction2 facing = node->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  // The cells the node reports are written back as an explicit list, and the visual rectangle
  // below is computed from the same cells, so trail, position and bounds agree.
  const std::vector<qartore::core::Vec2i> trail = simulation::snake_trail(*node);
  std::vector<AttributeValue> cells;
  cells.reserve(trail.size());
  for (const qartore::core::Vec2i c : trail) cells.emplace_back(c);
  if (auto set = set_node_attribute(*node, simulation::attr_snake_trail(),
                        AttributeValue::list(qartore::attributes::KindIndex::Vec2i, std::move(cells)));
      !set) {
    return set;
  }
  if (auto set = set_node_attribute(*node, simulation::attr_snake_segment_directions(),
                        AttributeValue::string(std::string(qartore::core::direction_text(facing))));
      !set) {
    return set;
  }
  // Depends on the clamped width, so it has to follow the clamp. Position and bounds kept from the
  // page's own width would no longer match the snake.
  const qartore::core::Rect2i visual = simulation::snake_visual_bounds_for_width(trail, facing, width);
  if (auto set = set_node_attribute(*node, qartore::scene::attr_local_position(),
                        AttributeValue(qartore::core::Vec3i{visual.origin.x, visual.origin.y, 0}));
      !set) {
    return set;
  }
  // The local position already holds the rectangle's corner, so the bounds start at zero and carry
  // only its size, one layer deep.
  node->set_bounds({{0, 0, 0}, {visual.size.width, visual.size.height, 1}});
  return {};
}

// Serials and scores carried from the page left: a new line keeps the serial
// of the old line with its id; lines the new page lacks stay, without a node.
void merge_scorers(std::span<const ScorerState> old_scorers, std::vector<ScorerState>& scorers, std::uint64_t& next) {
  // Without earlier lines the serials are the indices: three lines get 0, 1 and 2, and `next`
  // becomes 3.
  if (old_scorers.empty()) {
    for (std::size_t i = 0; i < scorers.size(); ++i) scorers[i].serial = i;
    next = scorers.size();
    return;
  }
  next = 0;
  for (const ScorerState& old : old_scorers) next = std::max(next, old.serial);
  // New serials start above the highest old one: old serials 0, 1 and 4 give 5, and the gap at 2
  // and 3 is not filled. The addition saturates, so the counter stays at its maximum instead of
  // wrapping to 0.
  next = qartore::core::saturating_add<std::uint64_t>(next, 1);
  for (ScorerState& line : scorers) {
    const auto old = std::ranges::find(old_scorers, line.id, &ScorerState::id);
    if (old != old_scorers.end()) {
      line.serial = old->serial;
    } else {
      line.serial = next;
      next = qartore::core::saturating_add<std::uint64_t>(next, 1);
    }
  }
  // Marks the end of the new page's own lines. The search below stops there, so old lines appended
  // by this loop are not compared with each other.
  const std::size_t fresh = scorers.size();
  for (const ScorerState& old : old_scorers) {
    // Taken again on each pass, because push_back may reallocate the vector and invalidate earlier
    // iterators.
    const auto first = scorers.begin(), last = scorers.begin() + static_cast<std::ptrdiff_t>(fresh);
    if (std::find_if(first, last, [&](const ScorerState& l) { return l.id == old.id; }) != last) continue;
    ScorerState kept = old;
    // A node id has meaning only in its own scene, and this line comes from the page left.
    // Appending at the end also keeps the indices in `EntrantState::scorer` valid.
    kept.node.reset();
    scorers.push_back(std::move(kept));
  }
}

}  // namespace

SceneError invalid_exit(std::string_view message) {
  return SceneError{SceneError::InvalidContent{"exit: " + std::string(message)}};
}

// Keeps one player spawn and removes the other candidates. enter_page calls it between
// populate_level and populate_cast, so the cast is made on a scene already reduced to the chosen
// entrance. Having no candidate is an error even when `entrance` is empty, and so is a missing
// world node.
SceneResult<void> prepare_entrance(qartore::scene::Scene& scene, std::optional<NodeId> world_node,
                                   std::string_view entrance) {
  std::vector<NodeId> candidates;
  if (world_node) {
    std::vector<NodeId> below = scene.descendants(*world_node);
    // Sorting by id makes the choice repeatable: an empty entrance takes the candidate with the
    // lowest id, and so does a name that several spawns share.
    std::ranges::sort(below);
    for (const NodeId id : below) {
      const SceneNode* node = scene.node(id);
      if (node == nullptr || node->node_type() != snake_spawn_type()) continue;
      // Only a stored `false` rules a spawn out; one without the attribute counts as a player
      // spawn. Spawns ruled out here are not candidates for the removal below either.
      const AttributeValue* slot = node->stored_attribute(attr_spawn_player_slot());
      if (slot == nullptr || *slot != AttributeValue(false)) candidates.push_back(id);
    }
  }
  const auto chosen = std::ranges::find_if(candidates, [&](NodeId id) {
    if (entrance.empty()) return true;
    const AttributeValue* name = scene.node(id)->stored_attribute(qartore::scene::attr_node_name());
    const std::string* text = name != nullptr ? name->get_if<std::string>() : nullptr;
    return text != nullptr && *text == entrance;
  });
  if (chosen == candidates.end()) {
    return qartore::scene::scene_fail(invalid_exit("missing player entrance " + qartore::core::debug_quote(entrance)));
  }
  for (const NodeId id : candidates) {
    if (id == *chosen) continue;
    if (auto removed = scene.remove_node_subtree(id); !removed) return removed;
  }
  return {};
}

// Caches on two levels: the list of area nodes is rebuilt only when the scene, its structure, its
// lookup counter or the world changes, and an area's attributes are read again only when its node
// version changes. The span returned points into `exits_`, which the next call refills.
std::span<const ExitWatch::Exit> ExitWatch::exits(const qartore::scene::Scene& scene, NodeId world) {
  // Nodes join, leave or change type only with the structure or the lookup counter.
  if (scene_ != scene.identity() || structure_ != scene.structure_revision() || lookup_ != scene.lookup_version() ||
      world_ != world) {
    std::vector<NodeId> below = scene.descendants(world);
    // The order decides between overlapping exits: check_adventure_exits takes the first match,
    // which is the one with the lowest id.
    std::ranges::sort(below);
    areas_.clear();
    for (const NodeId id : below) {
      const SceneNode* node = scene.node(id);
      if (node != nullptr && node->node_type() == simulation::area_type()) areas_.push_back({id, 0, std::nullopt});
    }
    scene_ = scene.identity();
    structure_ = scene.structure_revision();
    lookup_ = scene.lookup_version();
    world_ = world;
  }
  exits_.clear();
  for (Area& area : areas_) {
    const SceneNode& node = *scene.node(area.id);
    // The version is stored plus one, so that the 0 written by a rebuild means "not read yet": a
    // node at version 0 is stored as 1 and still gets its first read.
    if (area.version != node.version() + 1) {
      area.version = node.version() + 1;
      area.facing.reset();
      const AttributeValue* enabled = node.stored_attribute(simulation::attr_contact_enabled());
      const AttributeValue* sensor = node.stored_attribute(simulation::attr_contact_sensor());
      // An exit needs a page to lead to, contact not switched off and the sensor switched on. A
      // missing enabled flag counts as on, a missing sensor flag as off. An area that fails stays
      // in `areas_` without a facing and is tested again when its version changes.
      if (node.node_type() == simulation::area_type() &&
          !node.attr_str(simulation::attr_exit_page(), "").empty() &&
          (enabled == nullptr || *enabled != AttributeValue(false)) && sensor != nullptr &&
          *sensor == AttributeValue(true)) {
        area.facing = node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
      }
    }
    if (area.facing) exits_.push_back({area.id, *area.facing});
  }
  return exits_;
}

RuntimeResult GameSession::check_adventure_exits(const TypeRegistry& registry,
                                                 const qartore::resources::RenderResources& resources,
                                                 std::vector<GameSessionEvent>& events) {
  if (mode != "adventure" || phase != SessionPhase::Running || entrants.empty() || !world_node) return {};
  for (const EntrantState& entrant : entrants) {
    if (entrant.source != ControllerSource::Human || !is_alive(scene, entrant.node)) continue;
    const SceneNode& snake = *scene.node(*entrant.node);
    // A trail with a cell has a head; counting spares making the trail.
    if (simulation::snake_trail_len(snake) == 0) continue;
    const qartore::core::Vec2i head = *simulation::snake_head(snake);
    const Direction2 facing = snake.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
    const auto origin = scene.global_position(*world_node);
    if (!origin) return runtime_failure(origin.error());
    // Trail cells are relative to the world node, so its global position is added before the
    // comparison with the exit's global position. The sums are made in 64 bits, where two 32-bit
    // values cannot overflow.
    const std::int64_t hx = std::int64_t{origin->x} + head.x, hy = std::int64_t{origin->y} + head.y;

    for (const ExitWatch::Exit& found : exit_watch.exits(scene, *world_node)) {
      // Lying inside the area is not enough: the snake must also face the exit's own direction, so
      // crossing it sideways or backwards does not leave the page.
      if (found.facing != facing) continue;
      const NodeId id = found.id;
      const SceneNode* exit = scene.node(id);
      const auto at = scene.global_position(id);
      if (!at) return runtime_failure(at.error());
      const qartore::core::Box3i box = exit->effective_bounds();
      if (box.size.width <= 0 || box.size.height <= 0 || box.size.depth <= 0) continue;
      // The head is a 2D cell, so the world node's z stands in for the snake's depth.
      const std::int64_t rx = hx - at->x, ry = hy - at->y, rz = std::int64_t{origin->z} - at->z;
      const auto within = [](std::int64_t v, std::int32_t from, std::int32_t size) {
        // The range is half-open: for origin 0 and size 3, the offsets 0, 1 and 2 are inside and 3
        // is outside.
        return from <= v && v < std::int64_t{from} + size;
      };
      if (!within(rx, box.origin.x, box.size.width) || !within(ry, box.origin.y, box.size.height) ||
          !within(rz, box.origin.z, box.size.depth)) {
        continue;
      }

      // Both texts are copied because enter_page moves the scene that holds this exit away before
      // it is done with them.
      const std::string page_name(exit->attr_str(simulation::attr_exit_page(), ""));
      const std::string entrance(exit->attr_str(simulation::attr_exit_entrance(), ""));
      // The human walks out as the last one standing.
      if (human_is_only_alive_non_ephemeral_entrant()) events.emplace_back(event::SurvivorExit{});
      if (auto entered = enter_page(registry, resources, page_name, std::string_view(entrance), events); !entered) {
        return runtime_failure(std::move(entered.error()));
      }
      // Returning at once is required. enter_page has replaced `entrants` and `scene`, so the
      // iterators of both loops and the references `entrant` and `snake` must not be used again.
      return {};
    }
  }
  return {};
}

// Builds the new scene and cast apart, matches lives, scores and serials to the old ones by scorer
// id, swaps the whole state, then restarts the phase and announces it. Without an `entrance` no
// size is carried and no spawn is picked; an empty one does both, using the first player spawn.
SceneResult<void> GameSession::enter_page(const TypeRegistry& registry,
                                          const qartore::resources::RenderResources& resources,
                                          std::string_view target, std::optional<std::string_view> entrance,
                                          std::vector<GameSessionEvent>& events) {
  const std::string next_page(target);
  // 1 and 2. What the page left hands on.
  const std::optional<CarriedSnake> carried = entrance ? carried_snake(scene, entrants) : std::nullopt;
  const std::vector<EntrantState> old_entrants = entrants;
  const std::vector<ScorerState> old_scorers = scorers;

  // 3 to 10. The new page, built apart: a failure leaves the session as it was.
  qartore::scene::Scene fresh;
  auto built_world = populate_level(fresh, registry, *document, next_page);
  if (!built_world) return qartore::scene::scene_fail(std::move(built_world.error()));
  const std::optional<NodeId> fresh_world = *built_world;
  if (entrance) {
    if (auto ready = prepare_entrance(fresh, fresh_world, *entrance); !ready) {
      return qartore::scene::scene_fail(std::move(ready.error()));
    }
  }
  auto cast = populate_cast(CastRequest{mode, fresh_world, fresh, registry, player, mode == "chonk" ? 1.5f : 1.0f,
                                        starting_lives, false});
  if (!cast) return qartore::scene::scene_fail(std::move(cast.error()));
  std::uint64_t next_serial = 0;
  // Runs before the loop below and only appends, so the scorer indices of the new entrants still
  // hold. Old lines kept by it bring their own score along.
  merge_scorers(old_scorers, cast->scorers, next_serial);

  for (EntrantState& entrant : cast->entrants) {
    ScorerState& line = cast->scorers[entrant.scorer];
    const auto old_line = std::ranges::find(old_scorers, line.id, &ScorerState::id);
    if (old_line != old_scorers.end()) line.score = old_line->score;
    // Entrants are paired through the id of their score line, since positions in the old and new
    // lists need not agree. An old entrant whose scorer index is out of range is passed over.
    const auto old_entrant = std::ranges::find_if(old_entrants, [&](const EntrantState& e) {
      return e.scorer < old_scorers.size() && old_scorers[e.scorer].id == line.id;
    });
    if (old_entrant == old_entrants.end()) continue;
    entrant.lives = old_entrant->lives;
    // An entrant that arrives without lives must not stand on the new page. Clearing both
    // references makes the carried size and the respawn event below skip it.
    if (entrant.lives == 0 && entrant.node) {
      if (fresh.node(*entrant.node) != nullptr) {
        if (auto removed = fresh.remove_node_subtree(*entrant.node); !removed) {
          return qartore::scene::scene_fail(std::move(removed.error()));
        }
      }
      entrant.node.reset();
      line.node.reset();
    }
  }
  if (carried) {
    // Each human that still has an actor here gets the same size, the one read from the first
    // human of the page left.
    for (EntrantState& entrant : cast->entrants) {
      if (entrant.source != ControllerSource::Human || !entrant.node || fresh.node(*entrant.node) == nullptr) continue;
      if (auto applied = apply_carried(fresh, entrant, *carried); !applied) {
        return qartore::scene::scene_fail(std::move(applied.error()));
      }
    }
  }
  // Goes on from the serials merge_scorers handed out, so it needs the counter that call left
  // behind.
  register_world_scorers(fresh, fresh_world, cast->scorers, next_serial);
  if (fresh_world) {
    // Comes after the actors without lives are removed and the carried size is set, so the masks
    // are synced with the nodes the page starts with.
    if (auto synced = simulation::sync_masks(fresh, *fresh_world, resources.assets(), true); !synced) {
      return qartore::scene::scene_fail(std::move(synced.error()));
    }
  }
  if (auto posed = initialize_animators(fresh, fresh_world); !posed) {
    return qartore::scene::scene_fail(scene_error_of(posed.error()));
  }

  // 11 and 12. Visits and random streams; a resumed page does not count again.
  auto visits = page_visits.find(next_page);
  // The number of counted visits before this one, which goes into the seeds of both random
  // streams: the first entry uses 0 and stores 1, and the next fresh entry uses 1. For a resumed
  // page the streams made from it are replaced by the stored ones in resume_area.
  const std::uint64_t v = visits == page_visits.end() ? 0 : visits->second;
  if (!dormant_areas.contains(next_page)) page_visits[next_page] = v + 1;

  // 13. The swap.
  DormantArea left{std::exchange(world, simulation::WorldRuntime::with_seed(stream_seed(seed, next_page, v, "world"))),
                   std::exchange(scene, std::move(fresh)),
                   std::exchange(entrants, std::move(cast->entrants)),
                   std::exchange(scorers, std::move(cast->scorers)),
                   std::exchange(controlled, std::move(cast->controlled)),
                   std::exchange(world_node, fresh_world),
                   std::exchange(ai_seed, stream_seed(seed, next_page, v, "ai"))};

  // 14. The adventure keeps the page left and resumes the one entered.
  if (mode == "adventure") {
    // Storing comes before the lookup: when the target is the page being left, its own state is
    // found and resumed at once. In other modes `left` is dropped on return.
    dormant_areas.insert_or_assign(page, std::move(left));
    if (auto found = dormant_areas.find(next_page); found != dormant_areas.end()) {
      DormantArea area = std::move(found->second);
      dormant_areas.erase(found);
      if (auto resumed = resume_area(registry, std::move(area)); !resumed) {
        return qartore::scene::scene_fail(std::move(resumed.error()));
      }
    }
  }

  // 15 to 17.
  if (world_node) {
    // Has to follow the resume, which may have replaced `scene`, `world` and `world_node` once
    // more.
    if (auto traffic = world.initialize_traffic(scene, registry, *world_node); !traffic) {
      return qartore::scene::scene_fail(scene_error_of(traffic.error()));
    }
  }
  // Changed only now, because the state left behind had to be stored under the old name.
  page = next_page;
  spawn_slots = std::move(cast->spawn_slots);
  free_slots.clear();
  free_entrants = std::move(cast->free_entrants);
  round_resolved = false;
  if (auto configured = configure_mode_world(); !configured) return qartore::scene::scene_fail(std::move(configured.error()));
  register_uncontrolled_snakes();

  // 18 to 20. The phase starts again.
  const bool human_with_lives = std::ranges::any_of(
      entrants, [](const EntrantState& e) { return e.source == ControllerSource::Human && e.lives > 0; });
  // The page runs at once when the cast asks for no delay, in winner_stays_on, or when no human
  // has a life left to get ready with.
  if (cast->ready_delay > 0.0f && mode != "winner_stays_on" && human_with_lives) {
    phase = SessionPhase::GetReady;
    countdown = cast->ready_delay;
  } else {
    phase = SessionPhase::Running;
    countdown = 0.0f;
  }
  if (mode == "crossing") {
    if (auto crossing = configure_crossing_runtime(registry); !crossing) {
      return qartore::scene::scene_fail(std::move(crossing.error()));
    }
  } else {
    clear_crossing_state();
  }
  set_human_spotlight(phase == SessionPhase::GetReady);

  // 21.
  events.emplace_back(event::PageEntered{page});
  events.emplace_back(event::PhaseChanged{phase});
  // Announced last, when entrants and score lines are final, so the views show the carried lives
  // and scores. Entrants without an actor or lives are left out.
  for (const EntrantState& entrant : entrants) {
    if (entrant.node && entrant.lives > 0) {
      events.emplace_back(event::EntrantRespawned{entrant.view(scorers[entrant.scorer])});
    }
  }
  return {};
}

// Called after the swap, so the members hold the freshly built page and `area` the stored one. The
// fresh page serves as a carrier: its human actors move into the stored scene, which then replaces
// it, so the stored page goes on as it was left, with the player at the chosen entrance.
SceneResult<void> GameSession::resume_area(const TypeRegistry& registry, DormantArea area) {
  for (const EntrantState& human : entrants) {
    if (human.source != ControllerSource::Human) continue;
    ScorerState line = scorers[human.scorer];

    // 1. The actor the player left there goes.
    const auto before = std::ranges::find_if(area.entrants, [&](const EntrantState& e) {
      return e.source == ControllerSource::Human && e.scorer < area.scorers.size() &&
             area.scorers[e.scorer].id == line.id;
    });
    // Also done when the human has no actor on the fresh page, so a player out of lives does not
    // leave an old snake behind.
    if (before != area.entrants.end() && before->node && area.scene.node(*before->node) != nullptr) {
      if (auto removed = area.scene.remove_node_subtree(*before->node); !removed) return removed;
    }

    // 2. The actor of the fresh page moves in.
    std::optional<NodeId> moved;
    if (human.node && area.world_node) {
      // Ids are not shared between scenes, so the actor travels as a serialized subtree and gets a
      // new id, which its score line and entrant take over below.
      auto subtree = qartore::scene::serialize_subtree(scene, *human.node);
      if (!subtree) return qartore::scene::scene_fail(std::move(subtree.error()));
      auto added = qartore::scene::add_serialized_child(area.scene, registry, *area.world_node, *subtree);
      if (!added) return qartore::scene::scene_fail(std::move(added.error().error));
      moved = *added;
    }

    // 3 and 4. Its line and its entrant take their place.
    line.node = moved;
    auto slot = std::ranges::find(area.scorers, line.id, &ScorerState::id);
    std::size_t k = 0;
    if (slot != area.scorers.end()) {
      *slot = line;
      // The human's own scorer index counts in the fresh page's list, so the arriving entrant is
      // given the line's position in the stored list instead.
      k = static_cast<std::size_t>(slot - area.scorers.begin());
    } else {
      area.scorers.push_back(line);
      k = area.scorers.size() - 1;
    }
    EntrantState arriving = human;
    arriving.node = moved;
    arriving.scorer = k;
    if (before != area.entrants.end()) {
      *before = std::move(arriving);
    } else {
      area.entrants.push_back(std::move(arriving));
    }
  }

  // Every current score line stays: scores changed meanwhile are kept, and
  // lines made meanwhile stay, without a node on this page.
  for (const ScorerState& current : scorers) {
    const auto kept = std::ranges::find(area.scorers, current.id, &ScorerState::id);
    if (kept != area.scorers.end()) {
      // Scores belong to the session, not to the page: a line stored with 10 points that has since
      // reached 25 comes back with 25.
      kept->score = current.score;
      kept->serial = current.serial;
    } else {
      ScorerState line = current;
      line.node.reset();
      area.scorers.push_back(std::move(line));
    }
  }

  // Ids in `world_node`, `entrants` and `scorers` refer to this scene, so they all have to be
  // replaced together with it.
  scene = std::move(area.scene);
  world_node = area.world_node;
  world = std::move(area.world);
  entrants = std::move(area.entrants);
  scorers = std::move(area.scorers);
  controlled = std::move(area.controlled);
  ai_seed = area.ai_seed;
  return {};
}

void GameSession::set_adventure_max_width(std::uint32_t width) {
  if (mode != "adventure") return;
  const SceneStamp now = scene_stamp(scene);
  // An equal width alone is not enough to stop here: entering a page brings in another scene,
  // whose snakes may still hold a lower limit.
  if (width == adventure_max_width && max_width_stamp == now) return;
  adventure_max_width = width;
  // Clamped to 1 to 8, so 0 gives 1 and 20 gives 8, and the cast cannot overflow. The width is
  // remembered unclamped, so a repeated 20 is still recognised above.
  const std::int32_t g = static_cast<std::int32_t>(std::clamp<std::uint32_t>(width, 1, 8));
  for (EntrantState& entrant : entrants) {
    if (entrant.source != ControllerSource::Human) continue;
    // The limit only rises: a limit stored at `g` or above is left as it is
    // (most calls find it so), without writing it again.
    const auto raised = [g](const AttributeValue* stored) {
      const std::int32_t* limit = stored ? stored->get_if<std::int32_t>() : nullptr;
      return limit != nullptr && *limit >= g;
    };
    if (!raised(entrant.template_node.stored_attribute(simulation::attr_snake_growth_limit()))) {
      // A limit that is not stored reads as 1, so `g` wins: with `g` 5, a missing limit and a
      // stored 3 both become 5.
      const std::int32_t held = entrant.template_node.serialized_int(simulation::attr_snake_growth_limit(), 1);
      entrant.template_node.set(simulation::attr_snake_growth_limit(), AttributeValue(std::max(held, g)));
    }
    // The template above is raised even when there is no actor, so that a later respawn has the
    // limit. A live actor keeps its own value and needs the same raise.
    SceneNode* node = entrant.node ? scene.node_mut(*entrant.node) : nullptr;
    if (node == nullptr || node->node_type() != simulation::snake_type()) continue;
    if (raised(node->stored_attribute(simulation::attr_snake_growth_limit()))) continue;
    const std::int32_t current = stored_int(*node, simulation::attr_snake_growth_limit(), 1);
    if (!set_node_attribute(*node, simulation::attr_snake_growth_limit(), AttributeValue(std::max(current, g)))) {
      qartore::core::fatal("snake growth limit attribute");
    }
  }
  // Taken after the raise, so that its own writes do not count as a change.
  max_width_stamp = scene_stamp(scene);
}

}  // namespace qarto::game::session
