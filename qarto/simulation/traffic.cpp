/*
 * Drives road traffic by returning scene commands that spawn, move, sound and remove vehicles. A
 * pass reads the road bands, gathers the cells of snakes, chickens and chicks still alive, then
 * turns each band's vehicles and those cells into band coordinates, `along` the road and `across`
 * it. Spawning and driving decide from that one reading, so the commands must be applied before
 * the next pass. What lasts between passes is stored in node attributes; the thread-local lists
 * only save memory. Setup runs the same steps on a new band, applying them at once without events,
 * so that it starts with traffic.
 */
#include "qarto/simulation/traffic.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qarto/simulation/world_config.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::core::max_f;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// The least change worth writing: a lane accumulator or horn cooldown that moved by no more than
// this keeps its stored value, and a cooldown this small counts as run out.
constexpr float tolerance = 1.1920929e-7f;
// How far ahead a vehicle keeps a lane clear before it changes lanes into it,
// and the least room a lane must offer at the entry.
constexpr std::int32_t lane_gap = 8;
// Sideways cells a second while changing lanes.
constexpr float lane_change_rate = 7.0f;

bool visible(const SceneNode& node) { return !node.hidden() && !node.deck_hidden(); }

// A number at least `lower`, NaN becoming `lower`.

// The extent of a node or template as (x, y), each at least 1.
Vec2i node_extent(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (!node) return {1, 1};
  const qartore::core::Box3i own = node->effective_bounds();
  const qartore::core::Box3i box = contact_local_bounds(scene, id).value_or(own);
  // The contact box is measured from the node's own origin to its far edge, so a box starting at x
  // 2 and 5 wide reaches 7; the node's own size wins if it is larger. The sums are in 64 bits so
  // that a far origin cannot overflow before the clamp.
  const std::int64_t x = std::max<std::int64_t>(std::int64_t{box.origin.x} + box.size.width, own.size.width);
  const std::int64_t y = std::max<std::int64_t>(std::int64_t{box.origin.y} + box.size.height, own.size.height);
  return {qartore::core::clamp_cast<std::int32_t>(std::max<std::int64_t>(x, 1)),
          qartore::core::clamp_cast<std::int32_t>(std::max<std::int64_t>(y, 1))};
}

std::int32_t extent_along(const Band& band, Vec2i extent) { return band.vertical() ? extent.y : extent.x; }

// Cells left over by the division fall to the last lane: a band 11 across with 3 lanes has lanes
// of 3 cells, and cell 10 gives 10 / 3 = 3, clamped to lane 2. Cells before the band count as lane
// 0. `lane_size` must be at least 1, which `road_bands_into` sees to.
std::int32_t lane_of(const Band& band, std::int64_t across) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(across / band.lane_size, 0, band.lanes - 1));
}

// The lane under the vehicle's last cell across. With lanes of 4 cells, a vehicle at 2 with
// breadth 3 ends on cell 4 and so reaches into lane 1.
std::int32_t far_lane(const Band& band, const Vehicle& v) {
  return lane_of(band, std::int64_t{v.across} + v.breadth - 1);
}

// A vehicle holds the lanes of its two edges and the lane it is heading for, so a lane is reserved
// once the target is stored, before the vehicle has moved a cell towards it.
bool occupies(const Band& band, const Vehicle& v, std::int32_t lane) {
  return v.lane == lane || far_lane(band, v) == lane || v.lane_target == lane;
}

Vec3i band_point(const Band& band, std::int32_t along, std::int32_t across, std::int32_t z) {
  return band.vertical() ? Vec3i{across, along, z} : Vec3i{along, across, z};
}

// Only the far end is tested, where the whole vehicle must be past the margin. A vehicle just
// spawned lies beyond the entry by the same margin and does not count as gone.
bool gone(const Band& band, std::int64_t along, std::int64_t length) {
  return band.forward() ? along >= std::int64_t{band.length} + traffic_margin : along + length <= -traffic_margin;
}

// The distance from `v` forward to a point `along` of the band.
std::int64_t ahead_of(const Band& band, const Vehicle& v, std::int64_t along) {
  return band.forward() ? along - v.along : std::int64_t{v.along} - along;
}

// The gap from `v`'s front to `other`'s back, in the direction of travel.
std::int64_t gap_to(const Band& band, const Vehicle& v, const Vehicle& other) {
  // `along` is a vehicle's lower edge, which is its back when travelling forward and its front
  // otherwise. Forward, a vehicle at 10 of length 4 has a gap of 20 - 14 = 6 to one at 20;
  // backward, one at 20 has 20 - 14 = 6 to one at 10 of length 4. Overlapping vehicles give a
  // negative gap.
  return band.forward() ? std::int64_t{other.along} - (std::int64_t{v.along} + v.length)
                        : std::int64_t{v.along} - (std::int64_t{other.along} + other.length);
}

// `occupies` with each vehicle's far lane worked out once (`far`, beside
// the vehicles): every vehicle asks it of every other, every step.
bool occupies_with(const Vehicle& v, std::int32_t far, std::int32_t lane) {
  return v.lane == lane || far == lane || v.lane_target == lane;
}

// Looks both ahead and behind, since a vehicle coming up in the new lane matters as much as one in
// front. For a vehicle covering cells 10 to 13, another at 21 leaves 7 cells and blocks the lane,
// while one at 22 leaves 8 and does not. Overlaps come out negative and block too.
bool lane_free(std::span<const Vehicle> vehicles, std::span<const std::int32_t> far, std::size_t self,
               std::int32_t lane) {
  const Vehicle& v = vehicles[self];
  for (std::size_t k = 0; k < vehicles.size(); ++k) {
    const Vehicle& other = vehicles[k];
    if (k == self || !occupies_with(other, far[k], lane)) continue;
    const bool near = other.along >= v.along ? std::int64_t{other.along} - (std::int64_t{v.along} + v.length) < lane_gap
                                             : std::int64_t{v.along} - (std::int64_t{other.along} + other.length) < lane_gap;
    if (near) return false;
  }
  return true;
}

std::int32_t floor_int(float value) { return qartore::core::saturating_cast<std::int32_t>(std::floor(value)); }

}  // namespace

bool Band::vertical() const { return direction == Direction2::Up || direction == Direction2::Down; }
// Forward means that `along` grows as the vehicle drives. The signs in the gap, spawn and exit
// rules all follow from this.
bool Band::forward() const { return direction == Direction2::Down || direction == Direction2::Right; }

namespace {

// The readers below fill lists they are given, cleared first, so that a step
// can keep them with their capacity.
void road_bands_into(const Scene& scene, std::span<const NodeId> ids, std::vector<Band>& bands) {
  bands.clear();
  for (const NodeId id : ids) {
    const SceneNode* node = scene.node(id);
    if (!node || node->node_type() != road_band_type() || !visible(*node)) continue;
    Band band;
    band.node = id;
    band.direction = node->attr_direction(attr_band_direction(), Direction2::Right);
    const qartore::core::Box3i bounds = node->effective_bounds();
    band.length = band.vertical() ? bounds.size.height : bounds.size.width;
    band.breadth = band.vertical() ? bounds.size.width : bounds.size.height;
    // A band without depth, length or breadth is left out, so later code may count on at least one
    // cell each way.
    if (bounds.size.depth < 1 || band.length < 1 || band.breadth < 1) continue;
    band.lanes = std::max(node->attr_int(attr_band_lanes(), 2), 1);
    // More lanes than cells would give a size of 0, and `lane_of` divides by it: 2 cells in 4
    // lanes make lanes of 1 cell, and `lane_y` keeps the surplus lanes inside the band.
    band.lane_size = std::max(band.breadth / band.lanes, 1);
    const Vec3i local = node->effective_position();
    band.position = {local.x, local.y};
    // The position must be in the same coordinates as the pedestrian cells, from which it is
    // subtracted, so it is taken relative to the world node even when the band hangs deeper in the
    // tree. The local position stands if no world or no global position is found.
    if (const auto world = world_for_node(scene, id)) {
      const auto at = scene.global_position(id);
      const auto origin = scene.global_position(*world);
      if (at && origin) {
        band.position = {qartore::core::wrapping_sub(at->x, origin->x), qartore::core::wrapping_sub(at->y, origin->y)};
      }
    }
    bands.push_back(band);
  }
}

// The vehicle attributes, read from every vehicle at every step.
struct VehicleSlots {
  AttributeSlot cruise{attr_vehicle_cruise()};
  AttributeSlot accumulator{attr_vehicle_accumulator()};
  AttributeSlot lane_accumulator{attr_vehicle_lane_accumulator()};
  AttributeSlot horn_cooldown{attr_vehicle_horn_cooldown()};
  AttributeSlot horn_speed{attr_vehicle_horn_speed()};
  AttributeSlot lane_target{attr_vehicle_lane_target()};
};

// Vehicles are the band's direct children that are visible actors with a cruise speed above 0;
// they come in child order. An actor without that attribute reads as 0 and is passed over, so
// other actors may sit under a band without being driven.
void band_vehicles_into(const Scene& scene, const Band& band, std::vector<Vehicle>& vehicles) {
  thread_local const VehicleSlots slots;
  vehicles.clear();
  const SceneNode* band_node = scene.node(band.node);
  if (!band_node) return;
  vehicles.reserve(band_node->children().size());
  for (const NodeId id : band_node->children()) {
    const SceneNode* node = scene.node(id);
    if (!node || !visible(*node) || node->node_type() != qartore::animator::actor_node_type()) continue;
    Vehicle v;
    v.cruise = slots.cruise.read_float(*node, 0.0f);
    if (v.cruise <= 0.0f) continue;  // NaN passes
    v.node = id;
    const Vec2i extent = node_extent(scene, id);
    v.length = extent_along(band, extent);
    v.breadth = band.vertical() ? extent.x : extent.y;
    const Vec3i at = node->effective_position();
    v.along = band.vertical() ? at.y : at.x;
    v.across = band.vertical() ? at.x : at.y;
    v.z = at.z;
    v.accumulator = at_least(slots.accumulator.read_float(*node, 0.0f), 0.0f);
    v.lane_accumulator = at_least(slots.lane_accumulator.read_float(*node, 0.0f), 0.0f);
    v.horn_cooldown = at_least(slots.horn_cooldown.read_float(*node, 0.0f), 0.0f);
    v.horn_speed = at_least(slots.horn_speed.read_float(*node, 1.0f), 0.01f);
    // The lane follows from the position and is not stored. During a change it therefore switches
    // when the near edge crosses into the next lane, while `lane_target` keeps the goal.
    v.lane = lane_of(band, v.across);
    // Only a target the vehicle holds counts; one never set keeps its lane.
    const AttributeValue* target = slots.lane_target.find(*node);
    const std::int32_t* target_int = target ? target->get_if<std::int32_t>() : nullptr;
    // A target beyond the band's lanes is pulled in, so 3 on a band of 2 lanes becomes 1. Reading
    // an unset target as 0 instead would send every such vehicle drifting to lane 0.
    v.lane_target = target_int ? std::clamp(*target_int, 0, band.lanes - 1) : v.lane;
    vehicles.push_back(v);
  }
}

}  // namespace

std::vector<Band> road_bands(const Scene& scene, std::span<const NodeId> ids) {
  std::vector<Band> bands;
  road_bands_into(scene, ids, bands);
  return bands;
}

// `band` must have at least one lane and a lane size of at least 1, as `road_bands` gives it,
// because each vehicle's lane is found by dividing by that size.
std::vector<Vehicle> band_vehicles(const Scene& scene, const Band& band) {
  std::vector<Vehicle> vehicles;
  band_vehicles_into(scene, band, vehicles);
  return vehicles;
}

namespace {

// Whether some cell of x0..x1, y0..y1 (ends exclusive) may be a pedestrian
// of the band (`band_pedestrians_into` keeps it). Offsets beyond 32 bits
// wrap there, so such a rectangle may be.
bool may_be_on(const Band& band, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
  if (x0 >= x1 || y0 >= y1) return false;
  // From here on both ends are inclusive, hence the 1 taken off the exclusive ends.
  const std::int64_t left = x0 - band.position.x, right = x1 - 1 - band.position.x;
  const std::int64_t top = y0 - band.position.y, bottom = y1 - 1 - band.position.y;
  const auto narrow = [](std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
  };
  if (!narrow(left) || !narrow(right) || !narrow(top) || !narrow(bottom)) return true;
  const bool vertical = band.vertical();
  const std::int64_t along0 = vertical ? top : left, along1 = vertical ? bottom : right;
  const std::int64_t across0 = vertical ? left : top, across1 = vertical ? right : bottom;
  // These limits must be no tighter than those in `band_pedestrians_into`, or a snake's cells
  // would be dropped before that function could keep them. On a band of length 20, a stretch is
  // kept if it touches -2 to 22 along and the band's breadth across.
  return along1 >= -2 && along0 <= std::int64_t{band.length} + 2 && across1 >= 0 && across0 < band.breadth;
}

// `order` and `repeat` are scratch. Without `once_each`, a snake's cells
// come as its coverage gives them, repeats and all, and only from the
// stretches of coverage that may lie on one of `bands`: enough for whoever
// only asks whether some pedestrian stands on a band, and far cheaper than
// sorting every snake's cells.
void pedestrian_cells_into(const Scene& scene, std::span<const NodeId> ids, std::vector<Vec2i>& cells,
                           std::vector<std::uint32_t>& order, std::vector<bool>& repeat, bool once_each = true,
                           std::span<const Band> bands = {}) {
  cells.clear();
  for (const NodeId id : ids) {
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    const auto& type = node->node_type();
    if (type == snake_type()) {
      // A snake without a stored state counts as alive.
      if (node->attr_str(attr_actor_state(), "alive") != "alive") continue;
      // Segments overlap where a body bends; each cell counts once, in the
      // order first met. The cells go straight into the list and repeats
      // are dropped after, so no set is built per snake.
      const std::size_t first = cells.size();
      for (const Coverage& coverage : *snapshots::snake_shape(scene, *node).coverage()) {
        for (const BodyBounds& run : coverage.runs) {
          if (!once_each) {
            const std::int64_t x0 = floor_to_cell(run.left), x1 = ceil_to_cell(run.right);
            const std::int64_t y0 = floor_to_cell(run.top), y1 = ceil_to_cell(run.bottom);
            // Whole runs that miss each band are skipped before their cells are listed. With
            // `once_each` off, an empty `bands` therefore yields no snake cells at all.
            if (std::ranges::none_of(bands, [&](const Band& band) { return may_be_on(band, x0, x1, y0, y1); })) continue;
          }
          for_each_cell_of(run, [&](Vec2i cell) { cells.push_back(cell); });
        }
      }
      if (!once_each) continue;
      // Only the cells added for this snake are compared, from `first` on. Two snakes on the same
      // cell, or a snake and a chicken, each leave their own entry.
      order.resize(cells.size() - first);
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(first + k);
      // Ties broken by position give the stable order without the buffer a
      // stable sort takes.
      std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
        if (cells[a].y != cells[b].y) return cells[a].y < cells[b].y;
        return cells[a].x != cells[b].x ? cells[a].x < cells[b].x : a < b;
      });
      repeat.assign(order.size(), false);
      for (std::size_t k = 1; k < order.size(); ++k) {
        // Equal cells are neighbours in `order` with the earliest first, so each one after it is a
        // repeat. For cells A, B, A the two As sort as positions 0 and 2, position 2 is marked,
        // and the list becomes A, B.
        if (cells[order[k]] == cells[order[k - 1]]) repeat[order[k] - first] = true;
      }
      // The list is closed up in place. `kept` does not overtake `k`, so no cell is overwritten
      // before it has been read.
      std::size_t kept = first;
      for (std::size_t k = first; k < cells.size(); ++k) {
        if (!repeat[k - first]) cells[kept++] = cells[k];
      }
      cells.resize(kept);
    } else if (type == chicken_type()) {
      if (node->attr_str(attr_actor_state(), "alive") == "alive") cells.push_back(sim_cell(*node));
    } else if (type == chick_type()) {
      // Chicks are judged by their stage rather than the actor state, and one without a stage
      // counts as walking about.
      if (node->attr_str(attr_chick_stage(), "") != "corpse") cells.push_back(sim_cell(*node));
    }
  }
}

void band_pedestrians_into(const Band& band, std::span<const Vec2i> cells, std::vector<Pedestrian>& out) {
  out.clear();
  for (const Vec2i cell : cells) {
    const std::int32_t x = qartore::core::wrapping_sub(cell.x, band.position.x);
    const std::int32_t y = qartore::core::wrapping_sub(cell.y, band.position.y);
    // The axes swap on a vertical band. With the band at (10, 5), the cell (14, 6) lies 4 along
    // and 1 across if the road runs sideways, but 1 along and 4 across if it runs up or down.
    const Pedestrian p = band.vertical() ? Pedestrian{y, x} : Pedestrian{x, y};
    // Two cells past either end still count, so vehicles near the ends can react to someone about
    // to step on. The end is summed in 64 bits because the length may be close to the largest
    // 32-bit value.
    if (p.across >= 0 && p.across < band.breadth && p.along >= -2 && std::int64_t{p.along} <= std::int64_t{band.length} + 2) {
      out.push_back(p);
    }
  }
}

// The traffic pass's lists; the pass only reads the scene, so one set per
// thread serves and a steady step reuses their capacity.
struct TrafficScratch {
  // `bands` and `cells` are filled once a pass and must stay as they are until the last band is
  // done; `vehicles` and `pedestrians` are refilled for each band.
  std::vector<Band> bands;
  std::vector<Vec2i> cells;
  std::vector<std::uint32_t> order;
  std::vector<bool> repeat;
  std::vector<Vehicle> vehicles;
  std::vector<Pedestrian> pedestrians;
  SceneCommands commands;
};

}  // namespace

std::vector<Vec2i> pedestrian_cells(const Scene& scene, std::span<const NodeId> ids) {
  std::vector<Vec2i> cells;
  std::vector<std::uint32_t> order;
  std::vector<bool> repeat;
  pedestrian_cells_into(scene, ids, cells, order, repeat);
  return cells;
}

std::vector<Pedestrian> band_pedestrians(const Band& band, std::span<const Vec2i> cells) {
  std::vector<Pedestrian> out;
  band_pedestrians_into(band, cells, out);
  return out;
}

// The first cell of a lane across the band, which is an x on a vertical band despite the name.
// With 4 lanes on 2 cells, lane 3 starts at 3 and is clamped to cell 1.
std::int32_t lane_y(const Band& band, std::int32_t lane) {
  const std::int64_t offset = std::int64_t{std::clamp(lane, 0, band.lanes - 1)} * band.lane_size;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, band.breadth - 1));
}

std::optional<std::int32_t> emptiest_spawn_lane(const Band& band, std::span<const Vehicle> vehicles,
                                                std::int32_t vehicle_length) {
  std::optional<std::int32_t> best;
  std::int64_t best_score = 0;
  for (std::int32_t lane = 0; lane < band.lanes; ++lane) {
    std::int64_t clearance = std::numeric_limits<std::int32_t>::max();
    for (const Vehicle& v : vehicles) {
      if (!occupies(band, v, lane)) continue;
      // The room between the front of a vehicle placed at the entry and the back of this one.
      // Forward, the newcomer's front is at `-traffic_margin`, so the room is `along +
      // traffic_margin`; backward, its front is at `length + traffic_margin`.
      const std::int64_t room = band.forward()
                                    ? std::int64_t{v.along} + traffic_margin
                                    : std::int64_t{band.length} - (std::int64_t{v.along} + v.length) + traffic_margin;
      clearance = std::min(clearance, room);
    }
    // Room beyond the vehicle's length plus `lane_gap` earns nothing more. For a vehicle of length
    // 10 the cap is 18, so a lane with 30 cells clear and an empty one score alike.
    const std::int64_t score = std::min(std::int64_t{vehicle_length} + lane_gap, clearance);
    // Among equal scores the later lane wins, because of `>=`. A lane with fewer than `lane_gap`
    // cells clear is refused, and if all are, nothing is spawned.
    if (score >= lane_gap && (!best || score >= best_score)) {
      best = lane;
      best_score = score;
    }
  }
  return best;
}

float vehicle_speed(const SceneNode& band, SimpleRng& rng) {
  return attr_range_f32(band, attr_band_speed_min(), attr_band_speed_max(), 4.0f, rng);
}

float next_traffic_spawn_period(const SceneNode& band, SimpleRng& rng) {
  return attr_range_f32(band, attr_band_spawn_min_period(), attr_band_spawn_max_period(), 1.5f, rng);
}

namespace {

// `spawn_commands` appended to `out`.
void append_spawn_commands(SceneCommands& out, const Scene& scene, const Band& band, std::span<const Vehicle> vehicles,
                           float dt, SimpleRng& rng) {
  const SceneNode* band_node = scene.node(band.node);
  if (!band_node) return;
  // While the countdown runs, its update is the only command the band gets here. An empty result
  // means it is time to spawn.
  if (auto countdown = tick_countdown(*band_node, band.node, attr_band_countdown(), dt)) {
    out.push_back(std::move(*countdown));
    return;
  }

  const std::vector<std::string> names = band_node->attr_string_list(attr_band_vehicles());
  if (names.empty()) return;
  // The random draws come in a fixed order: template, then speed, then next period. Reordering
  // them, or drawing more, changes all later traffic for the same seed. The template draw is spent
  // even if its name matches no node or no lane is clear.
  auto pick = static_cast<std::size_t>(rng.next() >> 32);
  if (pick >= names.size()) pick %= names.size();
  const auto template_id = scene.find_by_name(names[pick]);
  if (!template_id) return;
  const std::int32_t length = extent_along(band, node_extent(scene, *template_id));
  const auto lane = emptiest_spawn_lane(band, vehicles, length);
  // Leaving here writes no new countdown, so a band with a full entry does not start another
  // waiting period for a vehicle that never came.
  if (!lane) return;
  auto copy = qartore::scene::serialize_subtree(scene, *template_id);
  if (!copy) return;

  // The vehicle starts wholly outside the band, its front `traffic_margin` cells short of the
  // entry. Forward, its length must come off as well because `along` is its back; backward,
  // `along` is already the front.
  const std::int32_t along = band.forward() ? -length - traffic_margin : band.length + traffic_margin;
  const std::int32_t z = scene.node(*template_id)->local_position().z;
  const AttributeValue direction = text_value(qartore::core::direction_text(band.direction));
  copy->set(qartore::scene::attr_local_position(), AttributeValue(band_point(band, along, lane_y(band, *lane), z)));
  copy->set(qartore::scene::attr_node_direction(), direction);
  // The direction goes to the copy's root and its direct sprite children; nodes deeper down keep
  // what the template gave them.
  for (qartore::scene::SerializedNode& child : copy->children) {
    if (child.node_type == qartore::sprite_node::sprite_node_type()) {
      child.set(qartore::scene::attr_node_direction(), direction);
    }
  }
  // The cruise speed is what makes the copy a vehicle: without a value above 0,
  // `band_vehicles_into` would pass it over and it would stay at the entry.
  copy->set(attr_vehicle_cruise(), AttributeValue(vehicle_speed(*band_node, rng)));
  copy->set(attr_vehicle_accumulator(), AttributeValue(0.0f));
  copy->set(attr_vehicle_lane_accumulator(), AttributeValue(0.0f));
  copy->set(attr_vehicle_horn_cooldown(), AttributeValue(0.0f));
  copy->set(attr_vehicle_lane_target(), AttributeValue(*lane));

  // The new vehicle is not in `vehicles`, so it gets no movement until the pass after this command
  // has been applied.
  out.push_back(SceneCommand::AddSerializedChild{band.node, std::move(*copy)});
  out.push_back(set_attribute(band.node, attr_band_countdown(), AttributeValue(next_traffic_spawn_period(*band_node, rng))));
}

// `vehicle_commands` appended to `out`.
void append_vehicle_commands(SceneCommands& out, const Band& band, std::span<const Vehicle> vehicles,
                             std::span<const Pedestrian> pedestrians, float dt) {
  const float step = max_f(dt, 0.0f);
  thread_local std::vector<std::int32_t> far;
  far.resize(vehicles.size());
  for (std::size_t k = 0; k < vehicles.size(); ++k) far[k] = far_lane(band, vehicles[k]);
  const auto share_lane_with = [&](std::size_t self, std::size_t k) {
    const Vehicle& v = vehicles[self];
    const Vehicle& other = vehicles[k];
    return occupies_with(other, far[k], v.lane) || occupies_with(other, far[k], far[self]) ||
           occupies_with(other, far[k], v.lane_target);
  };
  // Each vehicle decides from the positions at the start of the step, not from moves already
  // queued, so the order of the list does not change where any of them goes.
  for (std::size_t self = 0; self < vehicles.size(); ++self) {
    const Vehicle& v = vehicles[self];
    if (gone(band, v.along, v.length)) {
      out.push_back(SceneCommand::RemoveSubtree{v.node});
      continue;
    }
    // The sight grows with the cruise speed: at 4 cells a second, 0.6 * 4 = 2.4 rounds up to 3,
    // and 3 more make 6 cells. The sum is in 64 bits since the rounded part may already be at the
    // 32-bit limit.
    const std::int64_t look = std::int64_t{qartore::core::saturating_cast<std::int32_t>(std::ceil(0.6f * v.cruise))} + 3;

    // A pedestrian ahead only sounds the horn; neither speed nor lane responds to it. This is also
    // why repeated or unordered cells do no harm.
    bool horn = std::ranges::any_of(pedestrians, [&](const Pedestrian& p) {
      const std::int64_t d = ahead_of(band, v, p.along);
      return lane_of(band, p.across) == v.lane && d > 0 && d <= look;
    });

    const Vehicle* ahead = nullptr;
    std::int64_t ahead_gap = 0;
    for (std::size_t k = 0; k < vehicles.size(); ++k) {
      if (k == self || !share_lane_with(self, k)) continue;
      const std::int64_t gap = gap_to(band, v, vehicles[k]);
      if (gap > 0 && (!ahead || gap < ahead_gap)) {
        ahead = &vehicles[k];
        ahead_gap = gap;
      }
    }

    float speed = v.cruise;
    std::int32_t target = v.lane_target;
    if (ahead && ahead_gap <= look) {
      std::optional<std::int32_t> free;
      // A vehicle already changing lanes does not choose again until its near edge is in the
      // target lane, so it cannot waver between lanes. The lane before its own is tried first,
      // then the one after.
      if (v.lane_target == v.lane) {
        for (const std::int32_t lane : {v.lane - 1, v.lane + 1}) {
          if (lane >= 0 && lane < band.lanes && lane_free(vehicles, far, self, lane)) {
            free = lane;
            break;
          }
        }
      }
      if (free) {
        target = *free;
      } else {
        horn = true;
        // Held up with no lane to take, it drives no faster than the cruise speed of the vehicle
        // ahead. Its own cruise attribute is not written, so it picks up speed again once the way
        // clears.
        if (!std::isnan(ahead->cruise)) speed = std::min(v.cruise, ahead->cruise);
      }
    }

    // Positions are whole cells, so the fraction is carried over. With 0.75 stored, a speed of 6
    // and a step of 0.125 s, it has travelled 1.5: it moves 1 cell and stores 0.5. Dropping the
    // rest would stop slow vehicles altogether.
    const float travelled = v.accumulator + max_f(speed, 0.0f) * step;
    const std::int32_t cells = floor_int(travelled);
    const std::int32_t along = band.forward() ? qartore::core::saturating_add(v.along, cells)
                                              : qartore::core::saturating_sub(v.along, cells);
    const float accumulator = travelled - static_cast<float>(cells);

    std::int32_t across = v.across;
    float lane_accumulator = 0.0f;
    const std::int32_t target_y = lane_y(band, target);
    if (across != target_y) {
      // Sideways movement is at most one cell a step. With steps of 0.125 s the accumulator gains
      // 0.875: no move at first, then at 1.75 one cell, leaving 0.75. Once the vehicle is in place
      // it goes back to 0, so the next change starts afresh.
      lane_accumulator = v.lane_accumulator + lane_change_rate * step;
      if (lane_accumulator >= 1.0f) {
        across += across < target_y ? 1 : -1;
        lane_accumulator -= 1.0f;
      }
    }

    out.push_back(set_attribute(v.node, qartore::scene::attr_local_position(), AttributeValue(band_point(band, along, across, v.z))));
    out.push_back(set_attribute(v.node, attr_vehicle_accumulator(), AttributeValue(accumulator)));
    if (std::fabs(lane_accumulator - v.lane_accumulator) > tolerance) {
      out.push_back(set_attribute(v.node, attr_vehicle_lane_accumulator(), AttributeValue(lane_accumulator)));
    }
    if (target != v.lane_target) out.push_back(set_attribute(v.node, attr_vehicle_lane_target(), AttributeValue(target)));
    const float cooldown = max_f(v.horn_cooldown - step, 0.0f);
    // The horn sounds again only after its cooldown, however long the obstacle stays. The
    // tolerance accepts the tiny rest that repeated subtraction can leave in place of 0.
    if (horn && cooldown <= tolerance) {
      out.push_back(emit_game(v.node, scene::game_event::SoundRequest{std::string(horn_sound), 1.0f, v.horn_speed}));
      out.push_back(set_attribute(v.node, attr_vehicle_horn_cooldown(), AttributeValue(horn_cooldown_seconds)));
    } else if (std::fabs(cooldown - v.horn_cooldown) > tolerance) {
      out.push_back(set_attribute(v.node, attr_vehicle_horn_cooldown(), AttributeValue(cooldown)));
    }
    // Removal has to come last, because the commands above still address the node. A vehicle
    // already gone at the start of the step left the loop earlier, so it is not removed twice.
    if (gone(band, along, v.length)) out.push_back(SceneCommand::RemoveSubtree{v.node});
  }
}

}  // namespace

SceneCommands spawn_commands(const Scene& scene, const Band& band, std::span<const Vehicle> vehicles, float dt,
                             SimpleRng& rng) {
  SceneCommands out;
  append_spawn_commands(out, scene, band, vehicles, dt, rng);
  return out;
}

SceneCommands vehicle_commands(const Band& band, std::span<const Vehicle> vehicles,
                               std::span<const Pedestrian> pedestrians, float dt) {
  SceneCommands out;
  out.reserve(vehicles.size() * 3);
  append_vehicle_commands(out, band, vehicles, pedestrians, dt);
  return out;
}

// Bands are served in the order of `ids`, and they share `rng`, so that order decides which band
// gets which random numbers.
SceneCommands traffic_commands_in(const Scene& scene, std::span<const NodeId> ids, float dt, SimpleRng& rng) {
  thread_local TrafficScratch scratch;
  road_bands_into(scene, ids, scratch.bands);
  // Without a band there is nothing to ask about pedestrians, so the costly walk over the snakes'
  // bodies is skipped.
  if (scratch.bands.empty()) return {};
  // A vehicle only asks whether any pedestrian stands ahead in its lane, so
  // neither the order of the cells nor their repeats change its commands.
  pedestrian_cells_into(scene, ids, scratch.cells, scratch.order, scratch.repeat, false, scratch.bands);
  // Every band's commands gather in the kept list, which grows once; the
  // step gets them in one list of their own size.
  SceneCommands& gathered = scratch.commands;
  gathered.clear();
  for (const Band& band : scratch.bands) {
    band_vehicles_into(scene, band, scratch.vehicles);
    band_pedestrians_into(band, scratch.cells, scratch.pedestrians);
    // Both calls use the vehicles read above, so spawning first neither blocks nor moves the
    // others in this pass.
    append_spawn_commands(gathered, scene, band, scratch.vehicles, dt, rng);
    append_vehicle_commands(gathered, band, scratch.vehicles, scratch.pedestrians, dt);
  }
  SceneCommands out(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
  gathered.clear();
  return out;
}

namespace {

// A number the node holds (Int converted), else `fallback`.
float number_or(const SceneNode& node, const qartore::attributes::AttributeId& id, float fallback) {
  return node.attr_float(id, fallback);
}

// How many fixed steps a new band runs alone so that traffic already covers it.
std::uint64_t prefill_passes(const Scene& scene, const Band& band, const SceneNode& node, float step) {
  const float min_speed = at_least(number_or(node, attr_band_speed_min(), 4.0f), 0.0f);
  const float max_speed = number_or(node, attr_band_speed_max(), min_speed);
  const float max_period = number_or(node, attr_band_spawn_max_period(), 4.0f);
  const float min_period = number_or(node, attr_band_spawn_min_period(), 1.5f);

  std::optional<std::int32_t> template_length;
  for (const std::string& name : node.attr_string_list(attr_band_vehicles())) {
    const auto id = scene.find_by_name(name);
    if (!id) continue;
    const std::int32_t length = extent_along(band, node_extent(scene, *id));
    // The longest template counts, as it takes the most time to clear the road. Names that match
    // no node are ignored, and if none matches there is nothing to prefill with.
    template_length = std::max(template_length.value_or(length), length);
  }
  if (!template_length) return 0;
  const float period = max_f(max_f(max_period, min_period), 0.0f);
  const float speed = max_f(max_speed, min_speed);
  // A slowest speed of 0 would make the crossing endless, and an infinite or NaN setting gives no
  // usable count, so such bands start empty.
  if (!std::isfinite(period) || !std::isfinite(speed) || !(min_speed > 0.0f)) return 0;
  // Reckoned for the slowest vehicle and the longest wait. A template of 4 on a band of 60 has 4 +
  // 32 + 60 = 96 cells to cover, 24 s at speed 4; with a period of 4 s and steps of 0.125 s that
  // makes 28 / 0.125 = 224 passes. The cap below bounds the work for very long or slow bands.
  const float crossing = static_cast<float>(std::int64_t{*template_length} + 32 + band.length) / min_speed;
  const float passes = std::ceil((period + crossing) / step);
  return std::min<std::uint64_t>(qartore::core::saturating_cast<std::uint64_t>(passes), 10000);
}

}  // namespace

std::expected<void, qartore::scene::RuntimeError> initialize_traffic(Scene& scene,
                                                                     const qartore::scene::TypeRegistry& registry,
                                                                     NodeId world, SimpleRng& rng) {
  using qartore::scene::RuntimeError;
  const auto config = WorldConfig::read(scene, world);
  if (!config) return std::unexpected(config.error());
  const float step = config->fixed_step;

  for (const Band& band : road_bands(scene, world_nodes(scene, world))) {
    const SceneNode* node = scene.node(band.node);
    if (!node) qartore::core::fatal("road band");
    if (node->attr_bool(attr_band_initialized(), false)) continue;
    // Prefilling is on unless the band turns it off, and a band that already holds vehicles is
    // left as it is.
    if (node->attr_bool(attr_band_prefill(), true) && band_vehicles(scene, band).empty()) {
      const std::uint64_t passes = prefill_passes(scene, band, *node, step);
      qartore::scene::SceneRuntime quiet;
      for (std::uint64_t pass = 0; pass < passes; ++pass) {
        // The vehicles are read anew in each pass, because the commands of the pass before have
        // moved, added or removed some.
        const std::vector<Vehicle> vehicles = band_vehicles(scene, band);
        SceneCommands commands = spawn_commands(scene, band, vehicles, step, rng);
        append(commands, vehicle_commands(band, vehicles, {}, step));
        // Events are dropped so that horns from before the start are not heard; the attribute
        // changes beside them, such as horn cooldowns, are still applied.
        std::erase_if(commands, [](const SceneCommand& c) { return c.get_if<SceneCommand::EmitEvent>() != nullptr; });
        auto applied = qartore::scene::apply_commands(scene, &registry, std::move(commands), quiet);
        if (!applied) {
          // Setup stops at the first failure. The band stays unmarked, and what earlier passes
          // applied remains in the scene.
          return std::unexpected(RuntimeError{RuntimeError::Command{applied.error().error, applied.error().index}});
        }
      }
    }
    // The mark is set even when no prefill ran, so a later call skips the band and does not fill a
    // road that has since emptied.
    SceneNode* marked = scene.node_mut(band.node);
    if (!marked) qartore::core::fatal("road band");
    auto written = marked->set_attribute(attr_band_initialized(), AttributeValue(true));
    if (!written) {
      return std::unexpected(RuntimeError{RuntimeError::Scene{qartore::scene::SceneError::attribute(written.error())}});
    }
  }
  return {};
}

}  // namespace qarto::simulation
