// The crossing mode: the strips of the endless field and the session's rules
// that deal, prune and shift them, move the line and the camera, and score
// the rows climbed.
#include "qarto/game/session/crossing.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <type_traits>
#include <utility>

#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/scoring.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/table/grid_board.hpp"

namespace qarto::game::session {

namespace crossing {

namespace {

using qartore::attributes::AttributeValue;
using qartore::render::Color;
using qartore::scene::SerializedNode;

// Marks the strips dealt at run time. The names of their children begin with it too, and
// authored_crossing_min_y skips whatever carries it.
constexpr std::string_view generated_prefix = "crossing.generated.";

void set_box(SerializedNode& node, std::int32_t height) {
  node.set(qartore::scene::attr_bounds(), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {strip_width, height, 1}}));
}

}  // namespace

std::string_view segment_kind_text(SegmentKind kind) {
  switch (kind) {
    case SegmentKind::Verge: return "verge";
    case SegmentKind::Road: return "road";
    case SegmentKind::Reservation: return "reservation";
  }
  return "verge";
}

// Three stages by rows climbed, with draw expected in 0 to 9. Below 80 rows, draws 0 to 4 give a
// verge and the rest a road. From 80 to 179, 0 to 2 give a verge, 3 a reservation and the other
// six a road. From 180 on, 0 and 1 give a verge, 2 a reservation and the other seven a road, now
// with more lanes, faster traffic and shorter spawn periods.
CrossingSegment crossing_segment_for(std::int32_t rows_climbed, std::uint32_t draw) {
  const auto road = [](std::int32_t height, std::int32_t lanes, float speed_min, float speed_max, float period_min,
                       float period_max) {
    // Leftward starts false for every road; deal_crossing_ahead tosses for the side afterwards,
    // which keeps this choice a pure function of its two arguments.
    return CrossingSegment{SegmentKind::Road, height, lanes, speed_min, speed_max, period_min, period_max, false, 0};
  };
  const auto verge = [](std::int32_t height, std::int32_t food) {
    CrossingSegment s;
    s.height = height;
    s.food = food;
    return s;
  };
  const CrossingSegment reservation{SegmentKind::Reservation, 4};
  if (rows_climbed < 80) return draw <= 4 ? verge(10, 0) : road(16, 2, 9.0f, 14.0f, 1.4f, 2.6f);
  if (rows_climbed < 180) {
    if (draw <= 2) return verge(8, 1);
    if (draw == 3) return reservation;
    return road(24, 3, 12.0f, 18.0f, 1.1f, 2.0f);
  }
  if (draw <= 1) return verge(7, 2);
  if (draw == 2) return reservation;
  return road(36, 4, 15.0f, 24.0f, 0.8f, 1.6f);
}

// Takes one step of the generator held in state and writes the new state back, so equal seeds deal
// equal fields. The digit comes from the upper 32 bits of the draw, modulo 10.
std::uint32_t crossing_ten_way(std::uint64_t& state) {
  simulation::SimpleRng rng{state};
  const std::uint64_t drawn = rng.next();
  state = rng.state;
  return static_cast<std::uint32_t>(drawn >> 32) % 10u;
}

bool crossing_coin(std::uint64_t& state) {
  simulation::SimpleRng rng{state};
  const float roll = rng.unit_float();
  state = rng.state;
  return roll < 0.5f;
}

// Number 7 with a road gives "crossing.generated.0007.road". Four digits are the least width, not
// a limit, so 12345 is written in full and names stay distinct.
std::string crossing_segment_name(std::uint32_t number, SegmentKind kind) {
  return fmt::format("{}{:04}.{}", generated_prefix, number, segment_kind_text(kind));
}

// Pinned nodes stand outside the scrolling field: they are not pruned, not moved by a rebase and
// not counted when looking for the authored top.
bool crossing_pinned(std::string_view name) { return name == "crossing.grass" || name.starts_with("lib."); }

bool crossing_generated(std::string_view name) { return name.starts_with(generated_prefix); }

SerializedNode board_node(std::string name, qartore::core::Vec3i position, std::int32_t layer, std::int32_t height,
                          Color light, Color dark) {
  SerializedNode node(qartore::table::grid_board::grid_board_type());
  node.set(qartore::scene::attr_node_name(), AttributeValue::string(std::move(name)));
  node.set(qartore::scene::attr_local_position(), AttributeValue(position));
  node.set(qartore::scene::attr_layer(), AttributeValue(layer));
  set_box(node, height);
  node.set(qartore::table::grid_board::attr_grid_board_light(), AttributeValue(light));
  node.set(qartore::table::grid_board::attr_grid_board_dark(), AttributeValue(dark));
  node.set(qartore::table::grid_board::attr_grid_board_markings(), AttributeValue::string("none"));
  node.set(qartore::table::grid_board::attr_grid_board_rows(), AttributeValue(10));
  node.set(qartore::table::grid_board::attr_grid_board_columns(), AttributeValue(10));
  return node;
}

// The position is relative to the strip, while strip_row is the strip's own row in the world. The
// column is rounded down to an even one, negatives included: 35 becomes 34 and -3 becomes -4. The
// same x goes into the local and the simulation position, so the two agree.
SerializedNode crossing_food_node(std::string name, qartore::core::Vec3i position, std::int32_t strip_row,
                                  std::string glyph, std::int32_t points, Color colour) {
  // Food sits on the two-column lattice.
  const std::int32_t x = position.x - (position.x % 2 + 2) % 2;
  SerializedNode node(simulation::food_type());
  node.set(qartore::scene::attr_node_name(), AttributeValue::string(std::move(name)));
  node.set(qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{x, position.y, position.z}));
  node.set(qartore::scene::attr_layer(), AttributeValue(20));
  node.set(qartore::scene::attr_bounds(), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {1, 1, 1}}));
  // The simulation works in world rows, so the strip's row is added here and only here: a strip at
  // -40 with food at local row 4 gives -36.
  node.set(simulation::attr_sim_position(),
           AttributeValue(qartore::core::Vec3f{static_cast<float>(x),
                                               static_cast<float>(qartore::core::saturating_add(strip_row, position.y)),
                                               0.0f}));
  node.set(simulation::attr_sim_glyph(), AttributeValue::string(std::move(glyph)));
  node.set(simulation::attr_sim_fg(), AttributeValue(colour));
  node.set(simulation::attr_sim_score(), AttributeValue(points));
  node.set(simulation::attr_food_growth(), AttributeValue(0));
  node.set(simulation::attr_contact_sensor(), AttributeValue(true));
  node.set(simulation::attr_contact_category(), AttributeValue::string("food"));
  node.set(simulation::attr_contact_filter(), AttributeValue::string("body"));
  node.set(simulation::attr_contact_shape(), AttributeValue::string("bounds"));
  return node;
}

// Every strip hangs at column 0 with its top row as local y and covers the rows from there
// downwards. The name is reused as the stem for the children's names, so they stay distinct
// between strips.
SerializedNode crossing_segment_node(const std::string& name, std::int32_t top_row, const CrossingSegment& segment) {
  const qartore::core::Vec3i at{0, top_row, 0};
  switch (segment.kind) {
    case SegmentKind::Verge: {
      SerializedNode verge = board_node(name, at, -30, segment.height, {49, 122, 55}, {39, 103, 48});
      const std::int32_t middle = std::max(segment.height / 2, 0);
      // A food of 1 puts the feed at column 35, rounded to 34, and a food of 2 puts it at 52 and
      // adds the dice at column 92. Both sit on the middle row of the verge.
      if (segment.food >= 1) {
        verge.children.push_back(crossing_food_node(name + ".feed", {segment.food * 17 + 18, middle, 0}, top_row,
                                                    "·", 10, {238, 210, 115}));
      }
      if (segment.food == 2) {
        verge.children.push_back(
            crossing_food_node(name + ".dice", {92, middle, 0}, top_row, "🎲", 50, {230, 230, 255}));
      }
      return verge;
    }
    case SegmentKind::Reservation:
      return board_node(name, at, -25, segment.height, {78, 95, 58}, {58, 76, 48});
    // A road leaves the switch and is built below, since it is a band node with settings of its
    // own rather than a plain board.
    case SegmentKind::Road: break;
  }
  SerializedNode road(simulation::road_band_type());
  road.set(qartore::scene::attr_node_name(), AttributeValue::string(name));
  road.set(qartore::scene::attr_local_position(), AttributeValue(at));
  set_box(road, segment.height);
  road.set(simulation::attr_band_direction(), AttributeValue::string(segment.leftward ? "left" : "right"));
  // At least one lane, which also keeps the division below from dividing by zero. With the heights
  // dealt here the lanes are 16 / 2 = 8, 24 / 3 = 8 and 36 / 4 = 9 rows, so only the last stage's
  // roads get the van.
  const std::int32_t lanes = std::max(segment.lanes, 1);
  road.set(simulation::attr_band_lanes(), AttributeValue(lanes));
  std::vector<AttributeValue> vehicles{AttributeValue::string("lib.vehicle.car-red"),
                                       AttributeValue::string("lib.vehicle.car-white"),
                                       AttributeValue::string("lib.vehicle.car-beetle")};
  // Only lanes wide enough take the van.
  if (segment.height / lanes > 8) vehicles.push_back(AttributeValue::string("lib.vehicle.delivery-van"));
  road.set(simulation::attr_band_vehicles(),
           AttributeValue::list(qartore::attributes::KindIndex::String, std::move(vehicles)));
  road.set(simulation::attr_band_countdown(), AttributeValue(0.5f));
  road.set(simulation::attr_band_speed_min(), AttributeValue(segment.speed_min));
  road.set(simulation::attr_band_speed_max(), AttributeValue(segment.speed_max));
  road.set(simulation::attr_band_spawn_min_period(), AttributeValue(segment.spawn_min_period));
  road.set(simulation::attr_band_spawn_max_period(), AttributeValue(segment.spawn_max_period));
  // The band itself has no colours, so its surface is a child board at local (0, 0, 0); it moves
  // and is removed together with the road.
  road.children.push_back(board_node(name + ".surface", {0, 0, 0}, -20, segment.height, {42, 45, 48}, {29, 31, 34}));
  return road;
}

}  // namespace crossing

namespace {

using qartore::attributes::AttributeValue;
using qartore::scene::SceneError;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;

// A chicken's row: its rounded simulation y, else its local y.
std::int32_t actor_row(const SceneNode& node) { return simulation::sim_cell(node).y; }

// The saturating cast matters because a plain conversion of a float outside the integer range is
// undefined behaviour.
std::int32_t row_of(float row) { return qartore::core::saturating_cast<std::int32_t>(row); }

// Moves the node's simulation position and its animators' base down by `rows`.
SceneResult<void> shift_running_state(SceneNode& node, std::int32_t rows) {
  // Simulation positions are held in world rows, so this must run for every moved node,
  // descendants included. A node without one, or without a valid animator base, keeps what it has;
  // the first failed write ends the shift.
  if (const auto position = simulation::sim_position(node)) {
    const qartore::core::Vec3f moved{position->x, position->y + static_cast<float>(rows), position->z};
    if (auto set = set_node_attribute(node, simulation::attr_sim_position(), AttributeValue(moved)); !set) return set;
  }
  if (node.attr_bool(qartore::scene::attr_animator_base_valid(), false)) {
    const qartore::core::Vec3i base = node.attr_vec3i(qartore::scene::attr_animator_base(), node.local_position());
    const qartore::core::Vec3i moved{base.x, qartore::core::saturating_add(base.y, rows), base.z};
    if (auto set = set_node_attribute(node, qartore::scene::attr_animator_base(), AttributeValue(moved)); !set) return set;
  }
  return {};
}

// An empty row stays empty, so a rebase cannot bring a cleared value to life. Floats are added
// plainly, while integers saturate instead of overflowing.
template <typename T>
void shift(std::optional<T>& row, std::int32_t rows) {
  if (!row) return;
  if constexpr (std::is_floating_point_v<T>) {
    *row += static_cast<T>(rows);
  } else {
    *row = qartore::core::saturating_add(*row, rows);
  }
}

}  // namespace

// Finds the first human entrant whose chicken is in the scene and alive, and gives its place in
// entrants with its node id. Callers dereference scene.node on that id without a check, which
// holds only while the node has not been removed since.
std::optional<std::pair<std::size_t, NodeId>> GameSession::crossing_human_entrant_index() const {
  for (std::size_t i = 0; i < entrants.size(); ++i) {
    const EntrantState& e = entrants[i];
    if (e.source != ControllerSource::Human || !e.node) continue;
    const SceneNode* node = scene.node(*e.node);
    if (node == nullptr || node->node_type() != simulation::chicken_type()) continue;
    if (node->attr_str(simulation::attr_actor_state(), "alive") != "alive") continue;
    return std::pair{i, *e.node};
  }
  return std::nullopt;
}

// Up is the smaller y, so the least local y among the world's direct children is the top of the
// authored field. Generated and pinned children are skipped; all others count, whatever their
// type. The result is empty when none is left.
std::optional<std::int32_t> GameSession::authored_crossing_min_y() const {
  if (!world_node || scene.node(*world_node) == nullptr) return std::nullopt;
  std::optional<std::int32_t> top;
  for (const NodeId id : scene.node(*world_node)->children()) {
    const SceneNode* child = scene.node(id);
    if (child == nullptr) continue;
    const std::string_view name = child->attr_str(qartore::scene::attr_node_name(), "");
    if (crossing::crossing_generated(name) || crossing::crossing_pinned(name)) continue;
    const std::int32_t y = child->local_position().y;
    if (!top || y < *top) top = y;
  }
  return top;
}

// Starts a run from where the human chicken stands; without a living one or a world it only clears
// the respawn timer. The order matters: the line, the dealt row and the counters must be set
// before dealing, which reads them all, and the camera needs the line.
SceneResult<void> GameSession::configure_crossing_runtime(const TypeRegistry& registry) {
  crossing_respawn_timer.reset();
  const auto human = crossing_human_entrant_index();
  if (!human || !world_node) return {};
  const std::int32_t y = actor_row(*scene.node(human->second));

  SceneNode* world_actor = scene.node_mut(*world_node);
  if (world_actor == nullptr) return qartore::scene::scene_fail(SceneError::missing_node(*world_node));
  const qartore::core::Size3i size = world_actor->bounds().size;
  // The world box only grows: each side keeps its size if that is already larger than the minimum.
  if (auto set = set_node_attribute(*world_actor, qartore::scene::attr_bounds(),
                        AttributeValue(qartore::core::Box3i{{0, 0, 0},
                                                            {std::max(size.width, crossing::strip_width),
                                                             std::max(size.height, 320), std::max(size.depth, 1)}}));
      !set) {
    return set;
  }

  crossing_best_row = y;
  // The line starts above the chicken, at a smaller y, and from then on climbs by itself; the
  // chicken is lost once it lies too far below it.
  crossing_progress = static_cast<float>(qartore::core::saturating_sub(y, crossing::line_start_rows));
  crossing_camera_row.reset();
  crossing_dealt_row = authored_crossing_min_y().value_or(y);
  crossing_segment_count = 0;
  crossing_rows_climbed = 0;
  if (auto dealt = deal_crossing_ahead(registry); !dealt) return dealt;
  update_crossing_camera(human->second, std::numeric_limits<float>::infinity());
  return {};
}

// Adds strips upwards until the field reaches deal_ahead_rows above the line or the chicken,
// whichever is higher. Does nothing when the field already reaches that far, so it can run at
// every step.
SceneResult<void> GameSession::deal_crossing_ahead(const TypeRegistry& registry) {
  const auto human = crossing_human_entrant_index();
  if (!human || !world_node) return {};
  const std::int32_t y = actor_row(*scene.node(human->second));
  const std::int32_t reference =
      crossing_progress ? row_of(std::floor(std::min(*crossing_progress, static_cast<float>(y)))) : y;
  const std::int32_t limit = qartore::core::saturating_sub(reference, crossing::deal_ahead_rows);
  // With neither a dealt row nor authored rows, top starts at the limit and the loop deals
  // nothing.
  std::int32_t top = crossing_dealt_row ? *crossing_dealt_row : authored_crossing_min_y().value_or(limit);
  while (top > limit) {
    // Kind first, then a coin for roads alone: both draws come from ai_seed, so changing their
    // order or number changes every later strip of the same seed. The stage follows the rows
    // climbed so far, not the row where the strip will lie.
    crossing::CrossingSegment segment =
        crossing::crossing_segment_for(crossing_rows_climbed, crossing::crossing_ten_way(ai_seed));
    if (segment.kind == crossing::SegmentKind::Road) segment.leftward = crossing::crossing_coin(ai_seed);
    const std::string name = crossing::crossing_segment_name(crossing_segment_count, segment.kind);
    crossing_segment_count = qartore::core::saturating_add<std::uint32_t>(crossing_segment_count, 1);
    // Top moves up by the height before the strip is placed, so strips touch without overlapping:
    // from 100, a road of 16 rows lies at 84 and covers 84 to 99, and the next one ends at 83.
    top = qartore::core::saturating_sub(top, segment.height);
    auto added = qartore::scene::add_serialized_child(scene, registry, *world_node,
                                                      crossing::crossing_segment_node(name, top, segment));
    if (!added) return qartore::scene::scene_fail(std::move(added.error().error));
  }
  crossing_dealt_row = top;
  return {};
}

// Removes what lies more than prune_behind_rows below the line, or below the human chicken while
// there is no line. With neither there is nothing to measure from and nothing is removed.
SceneResult<void> GameSession::prune_crossing_behind() {
  if (!world_node) return {};
  const auto human = crossing_human_entrant_index();
  float reference = 0.0f;
  if (crossing_progress) {
    reference = *crossing_progress;
  } else if (human) {
    reference = static_cast<float>(actor_row(*scene.node(human->second)));
  } else {
    return {};
  }
  // A NaN has no row to convert, so the limit is then counted from row 0.
  const std::int32_t limit = std::isnan(reference)
                                 ? crossing::prune_behind_rows
                                 : qartore::core::saturating_add(row_of(std::ceil(reference)), crossing::prune_behind_rows);

  std::vector<NodeId> below = scene.descendants(*world_node);
  // Sorting by id makes the order of removal independent of the order in which the descendants are
  // listed.
  std::ranges::sort(below);
  std::vector<NodeId> behind;
  for (const NodeId id : below) {
    const SceneNode* node = scene.node(id);
    // Only direct children of the world are judged, as removing one takes its subtree along. The
    // living human chicken is kept wherever it is.
    if (node == nullptr || node->parent() != world_node || (human && id == human->second)) continue;
    if (crossing::crossing_pinned(node->attr_str(qartore::scene::attr_node_name(), ""))) continue;
    // Chicks and dead chickens are measured by their simulation row, other nodes by local y. For a
    // strip that is its top row, so it goes only when the whole of it is past the limit.
    const bool settles = node->node_type() == simulation::chick_type() ||
                         (node->node_type() == simulation::chicken_type() && !simulation::actor_is_alive(*node));
    const std::int32_t row = settles ? actor_row(*node) : node->local_position().y;
    if (row > limit) behind.push_back(id);
  }
  // Removal waits until the scan is over, so the scan reads a scene that does not change under it.
  for (const NodeId id : behind) {
    if (auto removed = scene.remove_node_subtree(id); !removed) return removed;
  }
  return {};
}

// Moves the field, its actors and the stored rows down by the same amount, so distances between
// them stay as they were while the row numbers return from far below zero. The line, best row,
// camera and dealt row must move with the nodes; leaving one out would show as a jump of
// rebase_rows.
SceneResult<void> GameSession::rebase_crossing_world() {
  if (!world_node || scene.node(*world_node) == nullptr) return {};
  constexpr std::int32_t rows = crossing::rebase_rows;
  // A copy of the list, since the loop changes nodes of the scene as it goes.
  const std::vector<NodeId> children = scene.node(*world_node)->children();
  for (const NodeId id : children) {
    SceneNode* child = scene.node_mut(id);
    if (child == nullptr || crossing::crossing_pinned(child->attr_str(qartore::scene::attr_node_name(), ""))) continue;
    const qartore::core::Vec3i at = child->local_position();
    if (auto set = set_node_attribute(*child, qartore::scene::attr_local_position(),
                          AttributeValue(qartore::core::Vec3i{at.x, qartore::core::saturating_add(at.y, rows), at.z}));
        !set) {
      return set;
    }
    if (auto shifted = shift_running_state(*child, rows); !shifted) return shifted;
    // Local positions below are relative and stay.
    for (const NodeId below : scene.descendants(id)) {
      if (SceneNode* node = scene.node_mut(below)) {
        if (auto shifted = shift_running_state(*node, rows); !shifted) return shifted;
      }
    }
  }
  shift(crossing_progress, rows);
  shift(crossing_camera_row, rows);
  shift(crossing_best_row, rows);
  shift(crossing_dealt_row, rows);
  return {};
}

// Follows the chicken within limits set by the line. The target puts the chicken a quarter of the
// view below the middle, then keeps the view from reaching more than 3 rows above the line or 3
// rows below the row where the chicken is lost. When the view is too tall for both limits, it
// settles halfway between those rows.
void GameSession::update_crossing_camera(NodeId chicken, float dt) {
  const SceneNode* node = scene.node(chicken);
  if (!crossing_progress || node == nullptr) return;
  const float b = *crossing_progress;
  const auto c = static_cast<float>(actor_row(*node));
  // The view is taken as at least 8 rows, and as 38 when unknown: lo is then b + 19 - 3 = b + 16,
  // and the chicken sits 9.5 rows below the middle.
  const float e = view_rows ? static_cast<float>(std::max(*view_rows, 8)) : 38.0f;
  const float lo = b + e / 2.0f - 3.0f;
  const float hi = b + static_cast<float>(crossing::fall_behind_rows) - e / 2.0f + 3.0f;
  const float target = lo >= hi ? b + static_cast<float>(crossing::fall_behind_rows) / 2.0f
                                : qartore::core::clamp_f(c - e / 4.0f, lo, hi);
  // An infinite dt asks for a jump, as at the start of a run and after a respawn. Otherwise the
  // camera closes a share of the gap that depends on the time passed: about 33% in 0.1 seconds.
  if (!crossing_camera_row || std::isinf(dt)) {
    crossing_camera_row = target;
    return;
  }
  *crossing_camera_row += (target - *crossing_camera_row) * (1.0f - std::exp(-4.0f * std::max(dt, 0.0f)));
}

void GameSession::update_crossing_progress(std::vector<GameSessionEvent>& events) {
  if (mode != "crossing" || phase != SessionPhase::Running) return;
  const auto human = crossing_human_entrant_index();
  if (!human) return;
  const std::int32_t y = actor_row(*scene.node(human->second));
  // The first look only records the row; there is nothing yet to measure a gain against.
  if (!crossing_best_row) {
    crossing_best_row = y;
    return;
  }
  // Only a new best row scores, one point a row. From a best of 50, reaching 47 gives 3 points;
  // falling back to 49 and climbing to 47 again gives none.
  if (y >= *crossing_best_row) return;
  const std::int32_t gain = qartore::core::saturating_sub(*crossing_best_row, y);
  crossing_best_row = y;
  crossing_rows_climbed = qartore::core::saturating_add(crossing_rows_climbed, gain);
  ScorerState& line = scorers[entrants[human->first].scorer];
  add_points(line, gain);
  report_score(line, gain, events);
}

SceneResult<void> GameSession::advance_crossing_runtime(const TypeRegistry& registry, float dt,
                                                        std::vector<GameSessionEvent>& events) {
  if (mode != "crossing" || phase != SessionPhase::Running) return {};
  // Looks for the human entrant whether or not its chicken lives, unlike
  // crossing_human_entrant_index, because a dead or missing chicken must still reach the respawn
  // countdown below.
  const auto human = std::ranges::find(entrants, ControllerSource::Human, &EntrantState::source);
  if (human == entrants.end()) return {};
  const std::size_t index = static_cast<std::size_t>(human - entrants.begin());
  const float a = std::max(dt, 0.0f);

  const SceneNode* chicken = human->node ? scene.node(*human->node) : nullptr;
  if (chicken != nullptr && chicken->attr_str(simulation::attr_actor_state(), "alive") == "alive") {
    const NodeId id = *human->node;
    crossing_respawn_timer.reset();
    std::int32_t c = actor_row(*chicken);
    float progress = crossing_progress.value_or(static_cast<float>(c)) - crossing::line_rows_per_second * a;
    // Stored before the rebase, which shifts the member; the local copies c and progress are then
    // shifted by hand. Dealing and pruning read the member, the final check reads the copies, so
    // the two must agree.
    crossing_progress = progress;
    if (progress < crossing::rebase_below) {
      if (auto rebased = rebase_crossing_world(); !rebased) return rebased;
      c = qartore::core::saturating_add(c, crossing::rebase_rows);
      progress += static_cast<float>(crossing::rebase_rows);
    }
    if (auto dealt = deal_crossing_ahead(registry); !dealt) return dealt;
    if (auto pruned = prune_crossing_behind(); !pruned) return pruned;
    update_crossing_camera(id, dt);
    // Exactly fall_behind_rows below the line is still in play; one row more counts as a death,
    // with no countdown before it.
    if (static_cast<float>(c) > progress + static_cast<float>(crossing::fall_behind_rows)) {
      return handle_entrant_death(registry, index, events);
    }
    return {};
  }

  // The countdown starts on the first step without a living chicken and that step already counts
  // towards it. It is cleared before the death is handled, so the next death starts from the full
  // time.
  if (!crossing_respawn_timer) crossing_respawn_timer = crossing::respawn_seconds;
  *crossing_respawn_timer -= a;
  if (*crossing_respawn_timer > 0.0f) return {};
  crossing_respawn_timer.reset();
  return handle_entrant_death(registry, index, events);
}

// Puts a respawned chicken a fixed number of rows below the line, keeping its column. The actor
// must already be in the scene, otherwise the program stops. Without a line, or in another mode,
// it stays where it is.
SceneResult<void> GameSession::place_crossing_respawn(NodeId actor) {
  if (mode != "crossing" || !crossing_progress) return {};
  SceneNode* node = scene.node_mut(actor);
  if (node == nullptr) qartore::core::fatal("respawned actor exists");
  const std::int32_t row =
      row_of(*crossing_progress + static_cast<float>(crossing::respawn_below_rows));
  const qartore::core::Vec3i at = node->local_position();
  if (auto set = set_node_attribute(*node, qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{at.x, row, at.z}));
      !set) {
    return set;
  }
  // The simulation position has to follow the local one, since the chicken's row is read from it
  // and the check against the line would otherwise use the old row.
  if (auto set = set_node_attribute(*node, simulation::attr_sim_position(),
                        AttributeValue(qartore::core::Vec3f{static_cast<float>(at.x), static_cast<float>(row),
                                                            static_cast<float>(at.z)}));
      !set) {
    return set;
  }
  // The chicken may have moved far, so the camera jumps to it instead of gliding.
  update_crossing_camera(actor, std::numeric_limits<float>::infinity());
  return {};
}

// With the line empty, the camera update and the respawn placement do nothing until the next
// configure_crossing_runtime. The counters return to zero, so names and stages start afresh.
void GameSession::clear_crossing_state() {
  crossing_best_row.reset();
  crossing_progress.reset();
  crossing_dealt_row.reset();
  crossing_respawn_timer.reset();
  crossing_camera_row.reset();
  crossing_segment_count = 0;
  crossing_rows_climbed = 0;
}

RuntimeResult GameSession::crossing_pre_step(const TypeRegistry& registry, float seconds,
                                             std::vector<GameSessionEvent>& events) {
  if (auto ran = advance_crossing_runtime(registry, seconds, events); !ran) {
    return std::unexpected(qartore::scene::RuntimeError{qartore::scene::RuntimeError::Scene{std::move(ran.error())}});
  }
  return {};
}

// The same pass as before the step, so the line and the respawn countdown advance by seconds here
// as well.
RuntimeResult GameSession::crossing_post_step(const TypeRegistry& registry, float seconds,
                                              std::vector<GameSessionEvent>& events) {
  return crossing_pre_step(registry, seconds, events);
}

}  // namespace qarto::game::session
