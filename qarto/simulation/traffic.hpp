// Road traffic. A `road.band` is a rectangle of road on which vehicles (copies
// of the template nodes the band names) drive in one direction, in one or
// more lanes: they enter at the emptiest lane, drive forward whole cells at
// their own cruise speed, change lanes or slow down behind slower vehicles,
// honk at what blocks their lane, and are removed 16 cells past the band's
// end. The traffic never stops for other actors: what a vehicle does to them
// it does through its own contact regions.
//
//   Band, Vehicle, Pedestrian            a band, a vehicle, a cell on a band
//   road_bands, band_vehicles,
//   band_pedestrians, pedestrian_cells   the readers
//   lane_y, emptiest_spawn_lane          lanes
//   spawn_commands, vehicle_commands     one band for one step
//   traffic_commands_in                  every band for one step
//   initialize_traffic                   the one-off prefill of new bands
//
// Along is the axis of travel (y for "up"/"down", x for "left"/"right"),
// across the other; traffic is forward for "down" and "right".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::simulation {

// Vehicles are removed this many cells beyond the band, and enter this far before it.
inline constexpr std::int32_t traffic_margin = 16;
// The horn's sound, and the seconds before a vehicle may honk again.
inline constexpr std::string_view horn_sound = "audio/sfx/horn.ogg";
inline constexpr float horn_cooldown_seconds = 3.5f;

struct Band {
  qartore::core::NodeId node;
  std::int32_t length = 1;   // along, at least 1
  std::int32_t breadth = 1;  // across, at least 1
  qartore::core::Vec2i position;  // relative to its world
  std::int32_t lanes = 1;
  std::int32_t lane_size = 1;
  qartore::core::Direction2 direction = qartore::core::Direction2::Right;

  bool vertical() const;
  bool forward() const;
  friend constexpr bool operator==(const Band&, const Band&) = default;
};

struct Vehicle {
  qartore::core::NodeId node;
  std::int32_t length = 1;
  std::int32_t breadth = 1;
  std::int32_t along = 0;
  std::int32_t across = 0;
  std::int32_t z = 0;
  float cruise = 0.0f;  // cells a second
  float accumulator = 0.0f;
  float lane_accumulator = 0.0f;
  float horn_cooldown = 0.0f;
  float horn_speed = 1.0f;
  std::int32_t lane = 0;
  std::int32_t lane_target = 0;
  friend constexpr bool operator==(const Vehicle&, const Vehicle&) = default;
};

// A cell on a band, in band axes.
struct Pedestrian {
  std::int32_t along = 0;
  std::int32_t across = 0;
  friend constexpr bool operator==(const Pedestrian&, const Pedestrian&) = default;
};

// The visible bands among `ids`, in order; bands without depth, length or
// breadth are none.
std::vector<Band> road_bands(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids);
// The band's visible `actor.node` children with a cruise above 0, in child order.
std::vector<Vehicle> band_vehicles(const qartore::scene::Scene& scene, const Band& band);
// The world cells where living snakes, living chickens and chicks that are
// not corpses stand, in order (a snake's cells once each).
std::vector<qartore::core::Vec2i> pedestrian_cells(const qartore::scene::Scene& scene,
                                                   std::span<const qartore::core::NodeId> ids);
// The cells on the band, from 2 cells before it to 2 after it along.
std::vector<Pedestrian> band_pedestrians(const Band& band, std::span<const qartore::core::Vec2i> cells);

// The across offset of a lane (clamped to the band's lanes and breadth).
std::int32_t lane_y(const Band& band, std::int32_t lane);
// The lane a new vehicle of length `vehicle_length` enters; none when every
// lane is too full near the entry.
std::optional<std::int32_t> emptiest_spawn_lane(const Band& band, std::span<const Vehicle> vehicles,
                                                std::int32_t vehicle_length);

float vehicle_speed(const qartore::scene::SceneNode& band, SimpleRng& rng);
float next_traffic_spawn_period(const qartore::scene::SceneNode& band, SimpleRng& rng);

// The band's countdown, and when due a new vehicle with the next period.
// Draws the template, the cruise and the period, in that order.
SceneCommands spawn_commands(const qartore::scene::Scene& scene, const Band& band, std::span<const Vehicle> vehicles,
                             float dt, SimpleRng& rng);
// Every vehicle's move, lane change, horn and removal, judged on the
// positions read at the start of the step.
SceneCommands vehicle_commands(const Band& band, std::span<const Vehicle> vehicles,
                               std::span<const Pedestrian> pedestrians, float dt);

// Every band among `ids`: its spawn and then its vehicles.
SceneCommands traffic_commands_in(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids,
                                  float dt, SimpleRng& rng);

// Fills each band of the world not yet "band.initialized" with traffic (by
// running it alone, without horns, for as many fixed steps as a vehicle needs
// to cross it) unless "band.prefill" is false or it has vehicles, then marks
// it. Changes the scene directly. Fails with the world configuration's error
// or the first error of applying or marking.
std::expected<void, qartore::scene::RuntimeError> initialize_traffic(qartore::scene::Scene& scene,
                                                                     const qartore::scene::TypeRegistry& registry,
                                                                     qartore::core::NodeId world, SimpleRng& rng);

}  // namespace qarto::simulation
