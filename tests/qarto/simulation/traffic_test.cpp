// Road traffic: band geometry and lanes, the emptiest entry lane, driving,
// lane changes and horns, removal beyond the band, and the one-off prefill.
#include "qarto/simulation/traffic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec3i;
using qartore::scene::SceneCommand;

// Builds a band without a scene, for the functions that work on the band alone. The lane count
// must be at least 1, since the breadth is divided by it; a lane is at least one row even if there
// are more lanes than rows.
Band band_of(Direction2 direction, std::int32_t length, std::int32_t breadth, std::int32_t lanes) {
  Band band;
  band.node = NodeId{50};
  band.direction = direction;
  band.length = length;
  band.breadth = breadth;
  band.lanes = lanes;
  band.lane_size = std::max(breadth / lanes, 1);
  return band;
}

Vehicle vehicle(std::uint64_t id, std::int32_t along, std::int32_t length, float cruise, std::int32_t lane = 0) {
  Vehicle v;
  v.node = NodeId{id};
  v.along = along;
  v.length = length;
  v.cruise = cruise;
  v.lane = lane;
  // The target equals the lane, so the vehicle starts out with no lane change under way.
  v.lane_target = lane;
  v.across = lane * 2;  // the lanes of the tests' two-lane bands are 2 wide
  return v;
}

// One band in the world and one template 8 cells long. The template hangs under the scene root,
// not the band, and its node name is the "car" that the band's vehicle list asks for.
struct RoadWorld : ActorWorld {
  NodeId band = add(world, road_band_type());
  NodeId templ;

  explicit RoadWorld(Box3i bounds = {{0, 0, 0}, {40, 4, 1}}) {
    scene.node_mut(band)->set_bounds(bounds);
    const auto* actor = registry.node_type(qartore::animator::actor_node_type());
    templ = scene.add_typed_node(scene.root(), qartore::animator::actor_node_type(), {}, {{0, 0, 0}, {8, 2, 1}},
                                 actor->specs)
                .value();
    set(templ, qartore::scene::attr_node_name(), text("car"));
    set(band, attr_band_vehicles(),
        AttributeValue::list(qartore::attributes::KindIndex::String, {text("car")}));
  }
  // A snapshot: later changes to the node do not reach the returned band. It throws if the band is
  // flat, since road_bands then returns nothing.
  Band read() const {
    const NodeId ids[] = {band};
    return road_bands(scene, ids).at(0);
  }
};

TEST(Traffic, BandsLanesAndOffsets) {
  RoadWorld w({{0, 0, 0}, {40, 5, 1}});
  w.set(w.band, attr_band_lanes(), AttributeValue(std::int32_t{2}));
  const Band band = w.read();
  EXPECT_EQ(band.length, 40);
  EXPECT_EQ(band.breadth, 5);
  // 5 rows over 2 lanes leave 2 each and one row over; lane 1 starts at row 2. Lane 7 doesn't
  // exist and is taken as the last one.
  EXPECT_EQ(band.lane_size, 2);
  EXPECT_EQ(lane_y(band, 0), 0);
  EXPECT_EQ(lane_y(band, 1), 2);
  EXPECT_EQ(lane_y(band, 7), 2);
  for (const std::int32_t lanes : {0, 1}) {
    w.set(w.band, attr_band_lanes(), AttributeValue(lanes));
    EXPECT_EQ(w.read().lanes, 1);
  }
  // A band with no depth, no length or no breadth is left out altogether, so the lane sums don't
  // meet a zero size.
  for (const Box3i flat : {Box3i{{0, 0, 0}, {40, 5, 0}}, Box3i{{0, 0, 0}, {0, 5, 1}}, Box3i{{0, 0, 0}, {40, 0, 1}}}) {
    w.scene.node_mut(w.band)->set_bounds(flat);
    const NodeId ids[] = {w.band};
    EXPECT_TRUE(road_bands(w.scene, ids).empty());
  }
}

TEST(Traffic, NewVehiclesEnterTheHighestEmptyLaneAndNotTooCloseBehindAnother) {
  const Band band = band_of(Direction2::Right, 40, 4, 2);
  // Both lanes are equally empty, and the tie goes to the higher index.
  EXPECT_EQ(emptiest_spawn_lane(band, {}, 8), 1);
  // Forward traffic enters at -length - 16: a vehicle at along -9 leaves 7.
  const Vehicle crowded[] = {vehicle(1, -9, 8, 4.0f, 1), vehicle(2, -9, 8, 4.0f, 0)};
  // A vehicle 8 long enters at -24 and reaches up to -16, so the gap to -9 is 7. That is too small
  // in both lanes, and the result is no lane rather than the better of two bad ones.
  EXPECT_EQ(emptiest_spawn_lane(band, crowded, 8), std::nullopt);
  const Vehicle one[] = {vehicle(1, -9, 8, 4.0f, 1)};
  EXPECT_EQ(emptiest_spawn_lane(band, one, 8), 0);
}

TEST(Traffic, CountdownFirstThenASpawnWithANewPeriod) {
  RoadWorld w;
  w.set(w.band, attr_band_countdown(), AttributeValue(0.5f));
  SimpleRng rng{7};
  const Band band = w.read();
  // 0.5 less one step of 1/60. While the countdown runs, it is the one thing written and the
  // generator is left alone.
  EXPECT_EQ(lines(spawn_commands(w.scene, band, {}, 1.0f / 60.0f, rng)),
            std::vector<std::string>{std::to_string(w.band.value) + " band.countdown = Float(0.48333332)"});
  EXPECT_EQ(rng.state, 7u);
  // The band read earlier is used again below, so the countdown must come from the scene and not
  // from the band.
  w.set(w.band, attr_band_countdown(), AttributeValue(0.0f));
  const SceneCommands spawned = spawn_commands(w.scene, band, {}, 1.0f / 60.0f, rng);
  // The new vehicle comes first, then the write of the next countdown.
  ASSERT_EQ(spawned.size(), 2u);
  const auto* add = spawned[0].get_if<SceneCommand::AddSerializedChild>();
  ASSERT_TRUE(add);
  // Its own length of 8 and 16 cells more, so it appears well before the band's start and drives
  // in.
  EXPECT_EQ(add->node.stored_attribute(qartore::scene::attr_local_position())->get_if<Vec3i>()->x, -8 - 16);
  const float period = *spawned[1].get_if<SceneCommand::SetAttribute>()->value.get_if<float>();
  EXPECT_GE(period, 1.5f);
  EXPECT_LT(period, 4.0f);
}

TEST(Traffic, BlockedWithoutAFreeLaneItHonksAndFollowsTheSlowerCruise) {
  const Band band = band_of(Direction2::Right, 100, 2, 1);
  // Car 1 reaches up to 8 and car 2 starts at 14, so the gap is 6 cells, which counts as blocked.
  // With a single lane there is nowhere to turn off to.
  const Vehicle cars[] = {vehicle(1, 0, 8, 4.0f), vehicle(2, 14, 8, 2.0f)};
  const std::vector<std::string> out = lines(vehicle_commands(band, cars, {}, 0.5f));
  // Car 1 moves 2 × 0.5 = 1 cell at the slower cruise and honks.
  EXPECT_EQ(out[0], "1 node.local_position = Vec3i(Vec3i { x: 1, y: 0, z: 0 })");
  EXPECT_EQ(out[2], "1 <- SoundRequest { path: \"audio/sfx/horn.ogg\", volume: 1.0, speed: 1.0 }");
  // A honk sets the wait before the next one to the full 3.5, not reduced by the step just taken.
  EXPECT_EQ(out[3], "1 vehicle.horn_cooldown = Float(3.5)");
}

TEST(Traffic, AFreeLaneIsTakenInsteadOfHonking) {
  const Band band = band_of(Direction2::Right, 100, 4, 2);
  // Both cars share lane 1, so the one behind can turn off into lane 0.
  Vehicle cars[] = {vehicle(1, 0, 8, 4.0f, 1), vehicle(2, 14, 8, 2.0f, 1)};
  const std::vector<std::string> out = lines(vehicle_commands(band, cars, {}, 1.0f / 60.0f));
  // 7 × 1/60: the sideways movement starts building up in the same step that chooses the new lane.
  EXPECT_EQ(out[2], "1 vehicle.lane_accumulator = Float(0.116666675)");
  EXPECT_EQ(out[3], "1 vehicle.lane_target = Int(0)");
  // Looks through all the lines, since a horn could stand at a place other than the one indexed
  // above.
  for (const std::string& line : out) EXPECT_EQ(line.find("horn.ogg"), std::string::npos) << line;
}

TEST(Traffic, PedestriansAheadInTheLaneAreHonkedAtOnceInTheCooldown) {
  const Band band = band_of(Direction2::Right, 100, 2, 1);
  Vehicle car = vehicle(1, 10, 8, 4.0f);
  const Pedestrian ahead[] = {{15, 0}};
  const Vehicle cars[] = {car};
  EXPECT_EQ(lines(vehicle_commands(band, cars, ahead, 1.0f / 60.0f))[2].find("horn.ogg") != std::string::npos, true);
  // 2.0 less one step is 1.9833; a new honk would have put 3.5 there instead.
  car.horn_cooldown = 2.0f;
  const Vehicle cooling[] = {car};
  const std::vector<std::string> out = lines(vehicle_commands(band, cooling, ahead, 1.0f / 60.0f));
  EXPECT_EQ(out.back(), "1 vehicle.horn_cooldown = Float(1.9833333)");
  // Less than the step of about 0.0167, so the cooldown runs out within this step and the horn
  // sounds at once instead of one step later.
  car.horn_cooldown = 0.01f;
  const Vehicle due[] = {car};
  EXPECT_NE(lines(vehicle_commands(band, due, ahead, 1.0f / 60.0f))[2].find("horn.ogg"), std::string::npos);
}

TEST(Traffic, BackwardVehiclesAreRemovedOnceSixteenCellsPast) {
  const Band band = band_of(Direction2::Left, 40, 2, 1);
  // Backward traffic drives towards lower cells: 3 - 10 × 0.5 is -2, already past the band's start
  // but still kept.
  const Vehicle near[] = {vehicle(1, 3, 4, 10.0f)};
  const std::vector<std::string> stays = lines(vehicle_commands(band, near, {}, 0.5f));
  EXPECT_EQ(stays[0], "1 node.local_position = Vec3i(Vec3i { x: -2, y: 0, z: 0 })");
  EXPECT_NE(stays.back(), "remove 1");
  // -15 - 5 is -20, and with its length of 4 the rear is at -16, the 16 cells that end its drive.
  // The move is still written before the removal.
  const Vehicle leaving[] = {vehicle(1, -15, 4, 10.0f)};
  const std::vector<std::string> removed = lines(vehicle_commands(band, leaving, {}, 0.5f));
  EXPECT_EQ(removed[0], "1 node.local_position = Vec3i(Vec3i { x: -20, y: 0, z: 0 })");
  EXPECT_EQ(removed.back(), "remove 1");
  // Its rear is at -17 before it moves, so it is removed without a position being written.
  const Vehicle gone[] = {vehicle(1, -21, 4, 10.0f)};
  EXPECT_EQ(lines(vehicle_commands(band, gone, {}, 0.5f)), std::vector<std::string>{"remove 1"});
}

TEST(Traffic, PedestrianCellsOfChickensAndChicks) {
  RoadWorld w;
  // Places are rounded to the nearest cell: 10.5 becomes 11 and 3.2 becomes 3.
  const NodeId chicken = w.actor(chicken_type(), {10.5f, 3.2f, 0.0f});
  const NodeId corpse = w.actor(chick_type(), {4.0f, 1.0f, 0.0f});
  // A corpse is passed in with the others but is no pedestrian, so traffic doesn't honk at it.
  w.set(corpse, attr_chick_stage(), text("corpse"));
  const NodeId ids[] = {chicken, corpse};
  EXPECT_EQ(pedestrian_cells(w.scene, ids), (std::vector<qartore::core::Vec2i>{{11, 3}}));
}

// A wide snake's segments overlap where it bends: each covered cell is one
// pedestrian, in the order the coverage first reaches it.
TEST(Traffic, PedestrianCellsOfABentWideSnakeAreEachCellOnce) {
  RoadWorld w;
  const NodeId snake = w.snake(w.world, {{10, 2}, {8, 2}, {6, 2}, {6, 3}, {6, 4}, {8, 4}, {10, 4}});
  w.set(snake, attr_snake_width(), AttributeValue(std::int32_t{2}));
  std::vector<qartore::core::Vec2i> expected;
  std::size_t covered = 0;
  for (const Coverage& coverage : *SnakeShapeState::read(*w.scene.node(snake)).coverage()) {
    for (const BodyBounds& run : coverage.runs) {
      for (const qartore::core::Vec2i cell : cells_for_bounds(run)) {
        // Counts repeated cells as well, while the list takes a cell once, at the place where it
        // is first reached.
        ++covered;
        if (std::ranges::find(expected, cell) == expected.end()) expected.push_back(cell);
      }
    }
  }
  ASSERT_GT(covered, expected.size());  // the fixture must overlap to show anything
  const NodeId ids[] = {snake};
  EXPECT_EQ(pedestrian_cells(w.scene, ids), expected);
  // The body still lies on the same cells; being dead is enough to take them out.
  w.set(snake, attr_actor_state(), text("dead"));
  EXPECT_TRUE(pedestrian_cells(w.scene, ids).empty());
}

// The traffic pass's commands as its readers give them one by one, as text.
std::vector<std::string> commands_by_the_readers(const qartore::scene::Scene& scene, std::span<const NodeId> ids, float dt,
                                                 SimpleRng& rng) {
  SceneCommands expected;
  // Worked out once for all the bands, as no command is applied before the pass is over.
  const std::vector<qartore::core::Vec2i> cells = pedestrian_cells(scene, ids);
  for (const Band& band : road_bands(scene, ids)) {
    // Read before the spawn, so a vehicle that enters in this pass isn't driven until the next.
    const std::vector<Vehicle> vehicles = band_vehicles(scene, band);
    // Spawns come before the driving of the same band, and the bands follow in turn. The lists are
    // compared line by line and the generator is shared, so another order would show up as a
    // difference.
    append(expected, spawn_commands(scene, band, vehicles, dt, rng));
    append(expected, vehicle_commands(band, vehicles, band_pedestrians(band, cells), dt));
  }
  return lines(expected);
}

std::size_t horns(const std::vector<std::string>& commands) {
  return static_cast<std::size_t>(std::ranges::count_if(
      commands, [](const std::string& line) { return line.find("horn.ogg") != std::string::npos; }));
}

// The whole pass against its readers put together by hand: a bent wide
// snake (whose cells repeat) and a chicken stand at places along the band,
// in front of the prefilled traffic or not.
TEST(Traffic, ThePassHonksAsItsReadersSay) {
  std::size_t honked = 0;
  // Ten places: the snake goes from column 0 to 36 while the chicken comes the other way, from 38
  // down to 2.
  for (std::int32_t x = 0; x <= 36; x += 4) {
    RoadWorld w;
    // The same seed each time gives the same prefilled traffic, so the places of the animals are
    // what changes between rounds.
    SimpleRng rng{5};
    ASSERT_TRUE(initialize_traffic(w.scene, w.registry, w.world, rng));
    const NodeId snake = w.snake(w.world, {{x + 4, 1}, {x + 2, 1}, {x, 1}, {x, 2}, {x, 3}, {x + 2, 3}});
    w.set(snake, attr_snake_width(), AttributeValue(std::int32_t{2}));
    const NodeId chicken = w.actor(chicken_type(), {static_cast<float>(38 - x), 0.0f, 0.0f});
    const NodeId ids[] = {w.band, snake, chicken};
    constexpr float dt = 1.0f / 60.0f;

    // Copied after the prefill, so that both sides start from the same state; equal generators at
    // the end show equal numbers of draws.
    SimpleRng by_hand = rng;
    const std::vector<std::string> want = commands_by_the_readers(w.scene, ids, dt, by_hand);
    EXPECT_EQ(lines(traffic_commands_in(w.scene, ids, dt, rng)), want) << "snake at x " << x;
    EXPECT_EQ(rng, by_hand);
    honked += horns(want);
  }
  EXPECT_GT(honked, 0u);  // the fixture must put someone in the traffic's way
}

// At the band's edges: a thin snake whose head stands just past the band's
// end (pedestrians count up to 2 cells beyond it), beside it, or before it.
TEST(Traffic, ThePassSeesPedestriansAtTheBandsEdgesAsItsReadersDo) {
  std::size_t honked = 0;
  // The band covers columns 0 to 39 and rows 0 to 3. The heads stand from 0 to 4 cells beyond its
  // far end, just above and below that corner, up to 3 cells before its start, and inside it.
  const qartore::core::Vec2i heads[] = {{40, 1}, {41, 2}, {42, 1}, {43, 0}, {44, 1}, {40, 4},
                                        {40, -1}, {1, 0}, {-1, 1}, {-2, 2}, {-3, 3}, {20, 3}};
  // Six seeds with twelve heads make 72 worlds; the traffic differs with the seed, which gives
  // vehicles a chance to be near an edge.
  for (int seed = 1; seed <= 6; ++seed) {
    for (const qartore::core::Vec2i head : heads) {
      RoadWorld w;
      SimpleRng rng{static_cast<std::uint64_t>(seed)};
      ASSERT_TRUE(initialize_traffic(w.scene, w.registry, w.world, rng));
      // The body runs to the right of the head, so past the far end it leads away from the band,
      // and before the start it leads towards it.
      const NodeId snake = w.snake(w.world, {head, {head.x + 2, head.y}});
      const NodeId ids[] = {w.band, snake};
      constexpr float dt = 1.0f / 60.0f;
      SimpleRng by_hand = rng;
      const std::vector<std::string> want = commands_by_the_readers(w.scene, ids, dt, by_hand);
      EXPECT_EQ(lines(traffic_commands_in(w.scene, ids, dt, rng)), want) << "seed " << seed << " head " << head.x << ", " << head.y;
      honked += horns(want);
    }
  }
  EXPECT_GT(honked, 0u);  // some snake at an edge must stand in the traffic's way
}

TEST(Traffic, PrefillRunsOnceWithoutHornsAndMarksTheBand) {
  RoadWorld w;
  SimpleRng rng{42};
  // Changes the scene directly instead of returning commands, so the band can be checked straight
  // away.
  ASSERT_TRUE(initialize_traffic(w.scene, w.registry, w.world, rng));
  EXPECT_TRUE(w.node(w.band).attr_bool(attr_band_initialized(), false));
  const std::size_t filled = band_vehicles(w.scene, w.read()).size();
  EXPECT_GT(filled, 0u);
  // The second call must leave both result and generator as they are: once the band is marked, the
  // prefill takes no draws.
  const SimpleRng after = rng;
  ASSERT_TRUE(initialize_traffic(w.scene, w.registry, w.world, rng));
  EXPECT_EQ(rng, after);

  RoadWorld off;
  // With the prefill turned off the band stays empty but is marked all the same, so the mark says
  // that the setup has run, not that there is traffic.
  off.set(off.band, attr_band_prefill(), AttributeValue(false));
  ASSERT_TRUE(initialize_traffic(off.scene, off.registry, off.world, rng));
  EXPECT_TRUE(band_vehicles(off.scene, off.read()).empty());
  EXPECT_TRUE(off.node(off.band).attr_bool(attr_band_initialized(), false));
}

}  // namespace
