// The crossing mode: the line and the chicken's death behind it, the tiers,
// names and nodes of dealt strips, shifting the world down, scoring climbed
// rows, the camera band, respawns below the line, and a long game whose scene
// stays bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qarto/game/session/crossing.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using crossing::CrossingSegment;
using crossing::SegmentKind;
using fixture::Marker;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// The type is taken by value and moved into the node, so a call that names no type gets a node of
// the default type. Only the name and the local position are set here; whatever else a test relies
// on has to be added by the caller.
SerializedNode named(const std::string& name, Vec3i at,
                     qartore::attributes::NodeTypeId type = qartore::scene::default_node_type()) {
  SerializedNode node(std::move(type));
  node.set(qartore::scene::attr_node_name(), fixture::text(name));
  node.set(qartore::scene::attr_local_position(), AttributeValue(at));
  return node;
}

// A crossing page: the player's chicken on `row`, the grass and a library
// template (both pinned), and a hand-made stone 20 rows above the chicken.
SerializedNode crossing_page(std::int32_t row) {
  // Rows count downwards, so a smaller y is further up: on row 300 the grass stands at 290 and the
  // stone at 280. The names decide what may move: the first two match the pinned names checked in
  // StripNamesAndNodes, while the stone matches neither and has to travel with the world.
  std::vector<SerializedNode> nodes{named("crossing.grass", {0, row - 10, 0}), named("lib.vehicle.car-red", {0, 0, 0}, qartore::animator::actor_node_type()),
                                    named("stone", {30, row - 20, 0})};
  SerializedNode doc = fixture::document({Marker{Vec3i{20, row, 0}, "up", std::nullopt, true, "chicken", 0.0f}},
                                         std::move(nodes));
  // With the world node at the origin, a local row below it equals the simulated row. The respawn
  // test compares the two directly and would fail under an offset world.
  doc.children[0].children[0].set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, 0}));
  return doc;
}

// The tests drive the crossing by hand: build makes a running session, move_to places the chicken,
// and tick runs the crossing's own step and nothing else of the session. A chicken therefore stays
// on its row unless a test moves it, the world is shifted or it respawns.
class Crossing : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();

  GameSession build(std::int32_t row = 300) {
    auto session = GameSession::from_asset_data(registry, crossing_page(row), fixture::session_file("crossing"), 3);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }
  // Looked up at each use instead of being kept by the tests, since a respawn may give the entrant
  // another node.
  static NodeId chicken(const GameSession& s) { return *s.entrants[0].node; }
  // Reads the simulated cell, the same state that move_to writes, and not the node's local
  // position.
  static std::int32_t row(const GameSession& s, NodeId id) { return sim::sim_cell(*s.scene.node(id)).y; }
  // Changes only the row of the simulated position and keeps the column and depth; a node without
  // a position yet gets column 20, where the marker stands. The local position is not touched, so
  // after this call the two can differ.
  static void move_to(GameSession& s, std::int32_t y) {
    qartore::scene::SceneNode& node = *s.scene.node_mut(chicken(s));
    const auto at = sim::sim_position(node).value_or(qartore::core::Vec3f{20.0f, 0.0f, 0.0f});
    ASSERT_TRUE(node.set_attribute(sim::attr_sim_position(),
                                   AttributeValue(qartore::core::Vec3f{at.x, static_cast<float>(y), at.z}))
                    .has_value());
  }
  // Returns the events of this one step only, as each call starts with an empty list.
  std::vector<GameSessionEvent> tick(GameSession& s, float dt) {
    std::vector<GameSessionEvent> events;
    auto ran = s.advance_crossing_runtime(registry, dt, events);
    EXPECT_TRUE(ran.has_value()) << ran.error().message();
    return events;
  }
  // The name must exist in the scene, because the result of the search is dereferenced without a
  // check.
  static std::int32_t local_y(const GameSession& s, std::string_view name) {
    return s.scene.node(*s.scene.find_by_name(name))->local_position().y;
  }
};

TEST_F(Crossing, TheLineStartsThirtyRowsUpAndCatchesAStillChicken) {
  GameSession s = build(300);
  ASSERT_EQ(s.phase, SessionPhase::Running);
  EXPECT_EQ(s.crossing_best_row, 300);
  // The line starts at 300 - 30 = 270.
  EXPECT_EQ(s.crossing_progress, 270.0f);
  ASSERT_TRUE(s.crossing_dealt_row.has_value());
  // Dealing goes upwards, so the dealt row has to be 174 or less to cover the 96 rows above the
  // line.
  EXPECT_LE(*s.crossing_dealt_row, 270 - 96) << "dealt 96 rows above the line";
  EXPECT_EQ(s.crossing_segment_count > 0, true);
  // Before 80 climbed rows the draws tested in Tiers give only verges and roads, so the first
  // strip must carry one of these two names, whichever was drawn.
  EXPECT_NE(s.scene.find_by_name("crossing.generated.0000.verge").has_value() ||
                s.scene.find_by_name("crossing.generated.0000.road").has_value(),
            false);

  const std::uint8_t lives = s.entrants[0].lives;
  float elapsed = 0.0f;
  // The time limit ends the loop even if the chicken is not caught; the checks below then fail
  // instead of the test hanging.
  while (s.entrants[0].lives == lives && elapsed < 10.0f) {
    tick(s, 0.05f);
    elapsed += 0.05f;
  }
  EXPECT_EQ(s.entrants[0].lives, lives - 1);
  // The line climbs 1.6 rows a second at the start, as the shift test shows with 161 going to
  // 159.4. In 6.25 seconds it covers 10 rows, from 270 to 260, which leaves the still chicken 40
  // rows below it. The upper bound of 6.4 allows for steps of 0.05 and for rounding.
  EXPECT_GT(elapsed, 6.25f);
  EXPECT_LT(elapsed, 6.4f);
}

TEST_F(Crossing, Tiers) {
  // Writes the ten draws as text, one letter for the kind and then the height, so a tier's whole
  // mix is compared in one line. Draws 0 to 9 on one climb show the shares: five verges and five
  // roads at 79, but two verges, one reservation and seven roads at 180.
  const auto kinds = [](std::int32_t climbed) {
    std::string out;
    for (std::uint32_t draw = 0; draw < 10; ++draw) {
      const CrossingSegment s = crossing::crossing_segment_for(climbed, draw);
      // Road and reservation both shorten to "r", so in the expected texts only the height tells
      // them apart: r4 is the reservation, while r16, r24 and r36 are roads.
      out += std::string(crossing::segment_kind_text(s.kind)).substr(0, 1) + std::to_string(s.height) + " ";
    }
    return out;
  };
  EXPECT_EQ(kinds(79), "v10 v10 v10 v10 v10 r16 r16 r16 r16 r16 ");
  EXPECT_EQ(kinds(80), "v8 v8 v8 r4 r24 r24 r24 r24 r24 r24 ");
  EXPECT_EQ(kinds(180), "v7 v7 r4 r36 r36 r36 r36 r36 r36 r36 ");
  // Settles by kind what the letter leaves open for the fourth draw.
  EXPECT_EQ(crossing::crossing_segment_for(80, 3).kind, SegmentKind::Reservation);
  EXPECT_EQ(crossing::crossing_segment_for(180, 0).food, 2);

  // Draw 9 is a road in all three tiers, with 16, 24 and 36 rows, so the node always has vehicles
  // to count. A missing list would count as 0 and fail the check.
  const auto vehicles = [](std::int32_t climbed) {
    const SerializedNode road = crossing::crossing_segment_node("r", 0, crossing::crossing_segment_for(climbed, 9));
    return qartore::attributes::string_list_or_empty(road.stored_attribute(sim::attr_band_vehicles())).size();
  };
  EXPECT_EQ(vehicles(79), 3u);
  EXPECT_EQ(vehicles(80), 3u) << "8 rows a lane takes no van";
  EXPECT_EQ(vehicles(180), 4u) << "the delivery van";
}

TEST_F(Crossing, StripNamesAndNodes) {
  EXPECT_EQ(crossing::crossing_segment_name(0, SegmentKind::Verge), "crossing.generated.0000.verge");
  EXPECT_EQ(crossing::crossing_segment_name(7, SegmentKind::Road), "crossing.generated.0007.road");
  // Four digits are a minimum width: 7 is padded to 0007, while 10000 keeps its five digits.
  EXPECT_EQ(crossing::crossing_segment_name(10000, SegmentKind::Reservation), "crossing.generated.10000.reservation");
  EXPECT_TRUE(crossing::crossing_pinned("crossing.grass"));
  EXPECT_TRUE(crossing::crossing_pinned("lib.vehicle.car-red"));
  EXPECT_FALSE(crossing::crossing_pinned("crossing.generated.0001.road"));

  // At 100 climbed rows, draw 0 is a verge 8 rows high. Its feed lies on local row 8 / 2 = 4, and
  // the strip's own row 50 is added for the simulated position, giving 54.
  const SerializedNode verge = crossing::crossing_segment_node("v", 50, crossing::crossing_segment_for(100, 0));
  ASSERT_EQ(verge.children.size(), 1u);
  const SerializedNode& seed = verge.children[0];
  EXPECT_EQ(seed.serialized_string(qartore::scene::attr_node_name(), ""), "v.feed");
  EXPECT_EQ(qartore::attributes::vec3i_or(seed.stored_attribute(qartore::scene::attr_local_position()), {}),
            (Vec3i{34, 4, 0}))
      << "column 35 goes down to the even 34";
  EXPECT_EQ(*seed.stored_attribute(sim::attr_sim_position()), AttributeValue(qartore::core::Vec3f{34.0f, 54.0f, 0.0f}));
  EXPECT_EQ(seed.serialized_int(sim::attr_sim_score(), 0), 10);

  // At 200 climbed rows, draw 1 is a verge 7 rows high that carries two things to eat. The first
  // lies on row 3, which is 7 / 2 rounded down; the second is told by its glyph and its higher
  // score.
  const SerializedNode hard = crossing::crossing_segment_node("h", 0, crossing::crossing_segment_for(200, 1));
  ASSERT_EQ(hard.children.size(), 2u);
  EXPECT_EQ(qartore::attributes::vec3i_or(hard.children[0].stored_attribute(qartore::scene::attr_local_position()), {}),
            (Vec3i{52, 3, 0}));
  EXPECT_EQ(hard.children[1].serialized_string(sim::attr_sim_glyph(), ""), "🎲");
  EXPECT_EQ(hard.children[1].serialized_int(sim::attr_sim_score(), 0), 50);
}

TEST_F(Crossing, TheWorldShiftsDownNearTheTop) {
  GameSession s = build(190);
  // Put just under the point where the shift is due, so that one step of a second crosses it.
  s.crossing_progress = 161.0f;
  s.crossing_camera_row = 180.0f;
  // The old values are copied before the step, because the shift changes them all in place.
  const std::int32_t best = *s.crossing_best_row, dealt = *s.crossing_dealt_row;
  const std::int32_t grass = local_y(s, "crossing.grass"), library = local_y(s, "lib.vehicle.car-red");
  const std::int32_t stone = local_y(s, "stone"), chicken_row = row(s, chicken(s));
  tick(s, 1.0f);
  // The line first climbs from 161 to 159.4 and is then moved down with the world by 96 rows, to
  // 255.4.
  EXPECT_NEAR(*s.crossing_progress, 159.4f + 96.0f, 1e-3f);
  EXPECT_EQ(s.crossing_best_row, best + 96);
  // Dealing may go on after the shift and take the row up again. The slack of 36 is the height of
  // the tallest strip in the tiers.
  EXPECT_EQ(s.crossing_dealt_row.value_or(0) >= dealt + 96 - 36, true) << "shifted, then dealt on";
  // A shift alone would give 276; the 6 rows of slack leave room for the camera to follow the
  // chicken in the same step.
  EXPECT_GT(*s.crossing_camera_row, 180.0f + 90.0f);
  EXPECT_EQ(local_y(s, "stone"), stone + 96);
  EXPECT_EQ(row(s, chicken(s)), chicken_row + 96);
  EXPECT_EQ(local_y(s, "crossing.grass"), grass) << "pinned";
  EXPECT_EQ(local_y(s, "lib.vehicle.car-red"), library) << "pinned";
  // Chicken and line move by the same 96 rows, so the distance between them, about 30 rows, does
  // not change and the shift costs no life.
  EXPECT_EQ(s.entrants[0].lives, 3) << "still in the band";
}

TEST_F(Crossing, EveryRowClimbedScoresOnce) {
  GameSession s = build(300);
  std::vector<GameSessionEvent> events;
  // Three rows up from 300 are worth 3 points, announced by one score event for all three and then
  // the scorer's new line.
  move_to(s, 297);
  s.update_crossing_progress(events);
  ASSERT_EQ(events.size(), 2u);
  const auto* scored = std::get_if<event::Score>(&events[0]);
  ASSERT_NE(scored, nullptr);
  EXPECT_EQ(scored->amount, 3);
  EXPECT_TRUE(std::holds_alternative<event::ScorerUpdated>(events[1]));
  EXPECT_EQ(s.scorers[s.entrants[0].scorer].score, 3);
  EXPECT_EQ(s.crossing_rows_climbed, 3);

  events.clear();
  // Stepping back to 299 and up again to 297 gives nothing: rows are counted from the best row
  // reached, not from the last position.
  move_to(s, 299);
  s.update_crossing_progress(events);
  move_to(s, 297);
  s.update_crossing_progress(events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(s.scorers[s.entrants[0].scorer].score, 3);
}

TEST_F(Crossing, TheCameraBand) {
  GameSession s = build(300);
  // Both bands below are centred on row 120, which is 20 rows under this line; the number of
  // visible rows only changes their limits. With 60 rows the limits cross, and the camera takes
  // the middle wherever the chicken stands.
  s.crossing_progress = 100.0f;
  s.set_view_rows(60);
  move_to(s, 150);
  // An infinite time step makes the camera arrive at its target at once, so the target itself can
  // be checked without any easing.
  s.update_crossing_camera(chicken(s), std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.crossing_camera_row, 120.0f) << "lo 127 above hi 113: the middle";

  s.view_rows.reset();
  move_to(s, 130);
  s.update_crossing_camera(chicken(s), 0.0f);
  EXPECT_EQ(s.crossing_camera_row, 120.0f) << "dt 0 leaves it";
  s.update_crossing_camera(chicken(s), std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.crossing_camera_row, 120.5f) << "130 - 38 / 4, within 116 .. 124";
  move_to(s, 300);
  // The target would be 300 - 9.5 = 290.5, far below the band, and is held at the lower end.
  s.update_crossing_camera(chicken(s), std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.crossing_camera_row, 124.0f);
}

TEST_F(Crossing, ADeadChickenComesBackBelowTheLine) {
  GameSession s = build(300);
  ASSERT_TRUE(s.scene.node_mut(chicken(s))->set_attribute(sim::attr_actor_state(), fixture::text("dead")).has_value());
  std::vector<GameSessionEvent> events;
  float elapsed = 0.0f;
  // Stops at the first step that reports anything, so elapsed is the wait before the respawn; the
  // tolerance of 0.11 covers one step of 0.1 and rounding.
  while (events.empty() && elapsed < 3.0f) {
    events = tick(s, 0.1f);
    elapsed += 0.1f;
  }
  EXPECT_NEAR(elapsed, 1.5f, 0.11f);
  const auto respawned = std::ranges::find_if(
      events, [](const GameSessionEvent& e) { return std::holds_alternative<event::EntrantRespawned>(e); });
  ASSERT_NE(respawned, events.end());
  EXPECT_EQ(s.entrants[0].lives, 2);
  // The respawn row is taken from the line as it stands after this step, with the fraction cut
  // off, and not from the row where the chicken died.
  EXPECT_EQ(row(s, chicken(s)), static_cast<std::int32_t>(*s.crossing_progress + 30.0f));
  EXPECT_EQ(s.scene.node(chicken(s))->local_position().y, row(s, chicken(s)));
  EXPECT_TRUE(s.crossing_camera_row.has_value());
}

TEST_F(Crossing, AHalfHourClimbKeepsTheSceneBounded) {
  GameSession s = build(300);
  constexpr float dt = 0.25f;
  std::size_t early_most = 0, late_most = 0;
  // 30 * 60 * 4 steps of a quarter second make 1800 seconds. The first 240 steps, one minute, give
  // the early maximum and the others the late one.
  for (int i = 0; i < 30 * 60 * 4; ++i) {
    // The chicken keeps just ahead of the line.
    move_to(s, static_cast<std::int32_t>(*s.crossing_progress) + 10);
    std::vector<GameSessionEvent> events;
    // Has to run before the step, so that the row just reached counts towards the climb that
    // decides the tiers.
    s.update_crossing_progress(events);
    tick(s, dt);
    const std::size_t nodes = s.scene.descendants(*s.world_node).size();
    (i < 60 * 4 ? early_most : late_most) = std::max(i < 60 * 4 ? early_most : late_most, nodes);
  }
  // A death would break the climb, so the full lives show that the node counts come from one
  // unbroken run.
  EXPECT_EQ(s.entrants[0].lives, 3);
  // Proves that strips kept being dealt; without it, a scene in which nothing happens would pass
  // the bounds below.
  EXPECT_GT(s.crossing_segment_count, 100u);
  EXPECT_GE(s.crossing_rows_climbed, 180) << "the hard tier was reached";
  EXPECT_LT(late_most, 3 * early_most + 50) << "early " << early_most << ", late " << late_most;
  EXPECT_LT(late_most, 200u);
}

}  // namespace
}  // namespace qarto::game::session
