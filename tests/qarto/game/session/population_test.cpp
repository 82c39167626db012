// Populating a page: markers into slots, slots into actors and records, in
// each mode and for both cast policies; world scorers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qarto/game/session/cast.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using qartore::attributes::AttributeValue;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// Each test sets `player` if it needs to, calls `populate` with a mode name and a document, then
// reads the page and cast that come back. The page holds the scene and the cast refers to its
// nodes by id, so a check often goes from an entrant to its scorer line by index and to its snake
// by node. GoogleTest makes a new fixture object for each test, so changes to `player` never carry
// over.
class Population : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  PlayerSettings player;

  using Result = fixture::PopulatedPage;

  // Reads `player` at the time of the call, so a test must set the name and character first.
  // `ai_only` chooses the cast policy: true asks for computers only, even on markers that are
  // player slots.
  Result populate(std::string_view mode, const SerializedNode& doc, bool ai_only = false) {
    return fixture::populate(registry, player, mode, doc, ai_only);
  }

  // A missing id or node gives "-" instead of a null dereference, so a wrong cast shows up as a
  // readable mismatch in a list of names.
  static std::string name_of(const Scene& scene, std::optional<NodeId> node) {
    if (!node || scene.node(*node) == nullptr) return "-";
    return scene.node(*node)->attr_string(qartore::scene::attr_node_name(), "");
  }
  // Follows the order of the scorer lines, which need not match the entrants one for one: the
  // crossing page has one entrant and two lines.
  static std::vector<std::string> entrant_names(const Result& r) {
    std::vector<std::string> names;
    for (const ScorerState& line : r.cast.scorers) names.push_back(line.name);
    return names;
  }
};

// Heads stand four columns apart on row 10, so marker 2 is at x = 8. Length is left unset, so it
// takes the default. All markers share one `player_slot` value; tests change single markers
// afterwards.
std::vector<Marker> snake_markers(std::size_t count, bool player_slot) {
  std::vector<Marker> markers;
  for (std::size_t i = 0; i < count; ++i) {
    markers.push_back(Marker{Vec3i{static_cast<std::int32_t>(4 * i), 10, 0}, "up", std::nullopt, player_slot});
  }
  return markers;
}

// The last argument of `document` leaves the world out. Populating such a page must still succeed
// and give an empty cast.
TEST_F(Population, APageWithoutAWorldHasNoCast) {
  const auto r = populate("adventure", fixture::document({}, {}, false));
  EXPECT_FALSE(r.page.world.has_value());
  EXPECT_TRUE(r.cast.entrants.empty());
  EXPECT_TRUE(r.cast.scorers.empty());
  EXPECT_TRUE(r.cast.spawn_slots.empty());
}

// Nine entrants share four slots. The first four are placed, entrants 4 to 8 wait in
// `free_entrants` in that order, and the next serial, 9, follows the serials 0 to 8 already given
// out.
TEST_F(Population, ComputerOnlyCastFillsTheSlotsInTableOrder) {
  const auto r = populate("winner_stays_on", fixture::document(snake_markers(4, true)), true);
  ASSERT_EQ(r.cast.entrants.size(), 9u);
  EXPECT_EQ(r.cast.free_entrants, (std::deque<std::size_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(r.cast.spawn_slots.size(), 4u);
  EXPECT_EQ(r.cast.next_serial, 9u);
  EXPECT_EQ(r.cast.ready_delay, 0.0f);
  for (std::size_t i = 0; i < 9; ++i) {
    const EntrantState& e = r.cast.entrants[i];
    EXPECT_EQ(e.source, ControllerSource::Ai);
    EXPECT_EQ(e.node.has_value(), i < 4) << i;
    // A waiting entrant has neither a node nor a slot, while a placed one holds the slot with its
    // own index.
    EXPECT_EQ(e.spawn_slot, i < 4 ? std::optional<std::size_t>(i) : std::nullopt) << i;
    EXPECT_EQ(r.cast.scorers[e.scorer].scheme, "primary") << i;
    // The line is reached through `e.scorer`, an index into `scorers`, so reordering that vector
    // would break the link.
    EXPECT_EQ(r.cast.scorers[e.scorer].serial, i);
  }
  std::vector<std::string> placed;
  for (std::size_t i = 0; i < 4; ++i) placed.push_back(name_of(r.page.scene, r.cast.entrants[i].node));
  EXPECT_EQ(placed, (std::vector<std::string>{"Mamba", "Viper", "Rattler", "Tube"}));
  // The markers are gone; versus snakes are one cell wide and four long.
  EXPECT_TRUE(r.page.scene.nodes_of_type(snake_spawn_type()).empty());
  const auto* mamba = r.page.scene.node(*r.cast.entrants[0].node);
  EXPECT_EQ(mamba->attr_int(sim::attr_snake_length(), 0), 4);
  EXPECT_EQ(mamba->attr_int(sim::attr_snake_width(), 0), 1);
}

// Entrant 0 is the player and entrants 1 to 10 take the table from its start. The table has nine
// names, so entrant 9 is "3210" and entrant 10 wraps round to "Mamba".
TEST_F(Population, AuthoredCastPlacesOneHumanThenTheTableWrapping) {
  player.character = "viper";
  player.name = "Ann";
  auto markers = snake_markers(11, false);
  markers[0].player_slot = true;
  // A second player slot does not make a second human: entrant 1 is still a computer.
  markers[1].player_slot = true;
  markers[0].ready_delay = 1.5f;
  const auto r = populate("food_demo", fixture::document(markers));
  ASSERT_EQ(r.cast.entrants.size(), 11u);
  EXPECT_EQ(r.cast.entrants[0].source, ControllerSource::Human);
  EXPECT_EQ(r.cast.ready_delay, 1.5f);
  EXPECT_EQ(entrant_names(r), (std::vector<std::string>{"Ann", "Mamba", "Viper", "Rattler", "Tube", "Grassy",
                                                        "Wriggler", "Stringlet", "Maggot", "3210", "Mamba"}));
  for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(r.cast.entrants[i].source, ControllerSource::Ai);
  // Entrants remember their slot number although `spawn_slots` is empty under this policy, so the
  // number must not be used as an index into that list without a check.
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(r.cast.entrants[i].spawn_slot, i);
  // The computer viper wears the inverted scheme against a human viper.
  EXPECT_EQ(r.cast.scorers[2].scheme, "inverted");
  EXPECT_EQ(r.cast.scorers[0].scheme, "primary");
  EXPECT_TRUE(r.cast.spawn_slots.empty());
  EXPECT_TRUE(r.cast.free_entrants.empty());
}

// The mode sets the skin and holds the width to one cell, while the name still comes from the
// player. The scorer id is the name in lower case, "ann".
TEST_F(Population, NokiaGivesThePlayerTheClassicSnake) {
  player.name = "Ann";
  const auto r = populate("nokia", fixture::document(snake_markers(1, true)));
  ASSERT_EQ(r.cast.entrants.size(), 1u);
  const auto* snake = r.page.scene.node(*r.cast.entrants[0].node);
  EXPECT_EQ(snake->attr_string(qartore::scene::attr_node_name(), ""), "Ann");
  EXPECT_EQ(snake->attr_string(sim::attr_snake_skin(), ""), "classic");
  EXPECT_EQ(snake->attr_int(sim::attr_snake_max_width(), 0), 1);
  EXPECT_EQ(r.cast.scorers[0].id, "ann");
}

// Both markers are player slots, yet only one human entrant is made. The other line belongs to a
// controlled actor, which has a scorer but is not an entrant.
TEST_F(Population, CrossingGivesThePlayerHenrietta) {
  player.name = "Ann";
  const std::vector<Marker> markers = {
      {Vec3i{6, 8, 0}, "up", std::nullopt, true, "chicken", 0.5f},
      {Vec3i{10, 8, 0}, "up", std::nullopt, true, "chicken"},
  };
  const auto r = populate("crossing", fixture::document(markers));
  ASSERT_EQ(r.cast.entrants.size(), 1u);
  const EntrantState& human = r.cast.entrants[0];
  EXPECT_EQ(human.source, ControllerSource::Human);
  // The first intent is the marker's own direction.
  EXPECT_EQ(human.intent, ControllerIntent{Direction2::Up});
  EXPECT_FALSE(human.spawn_slot.has_value());
  EXPECT_EQ(human.lives, 3);
  // The actor keeps its character name while its scorer line carries the player's name, so the two
  // must not be compared to match an actor to a line.
  EXPECT_EQ(name_of(r.page.scene, human.node), "Henrietta");
  EXPECT_EQ(r.cast.ready_delay, 0.5f);
  ASSERT_EQ(r.cast.scorers.size(), 2u);
  EXPECT_EQ(r.cast.scorers[0].name, "Ann");
  EXPECT_EQ(r.cast.scorers[0].kind, "chicken");
  EXPECT_EQ(r.cast.scorers[0].skin, "brown");
  EXPECT_EQ(r.cast.scorers[1].name, "Henrietta");
  EXPECT_EQ(r.cast.scorers[1].serial, 1u);
  ASSERT_EQ(r.cast.controlled.size(), 1u);
  EXPECT_EQ(r.cast.controlled[0].node, r.cast.scorers[1].node);
  // Placed at the marker's offset inside the world.
  const auto* hen = r.page.scene.node(*human.node);
  EXPECT_EQ(hen->local_position(), (Vec3i{6, 8, 0}));
  // The box starts two rows above the node's position and is three rows tall. With the hen on row
  // 8 it covers rows 6 to 8.
  EXPECT_EQ(hen->bounds(), (qartore::core::Box3i{Vec3i{0, -2, 0}, {1, 3, 1}}));
}

// Only the player becomes an entrant with a scorer line. The second marker becomes a resident,
// made of a template, a spawner that names it, and a live snake among the controlled actors.
TEST_F(Population, AnAdventureResidentGetsATemplateAndASpawner) {
  auto markers = snake_markers(2, false);
  markers[0].player_slot = true;
  // Root 1, world 2, fillers 3 to 40, the player marker 41: the resident's marker is 42.
  const auto doc = fixture::document(markers, fixture::fillers(38));
  const auto r = populate("adventure", doc);
  ASSERT_EQ(r.cast.entrants.size(), 1u);
  EXPECT_EQ(r.cast.entrants[0].source, ControllerSource::Human);
  EXPECT_EQ(r.cast.entrants[0].template_node.serialized_int(sim::attr_snake_growth_limit(), 0), 1);
  EXPECT_EQ(r.cast.scorers.size(), 1u);

  const Scene& scene = r.page.scene;
  // Both names are built from the marker's node id, so a different number of fillers would change
  // the 42.
  const auto template_node = scene.find_by_name("population.42.template");
  const auto spawner = scene.find_by_name("population.42");
  ASSERT_TRUE(template_node.has_value());
  ASSERT_TRUE(spawner.has_value());
  // The template lies outside the world, while the spawner is a direct child of it and finds the
  // template by name.
  EXPECT_FALSE(scene.is_descendant_of(*template_node, *r.page.world));
  EXPECT_EQ(scene.node(*spawner)->parent(), r.page.world);
  const auto* s = scene.node(*spawner);
  EXPECT_EQ(s->attr_string_list(sim::attr_spawner_candidates()), (std::vector<std::string>{"population.42.template"}));
  EXPECT_EQ(s->attr_int(sim::attr_spawner_max_active(), 0), 1);
  // Equal shortest and longest periods make the wait a fixed 20.
  EXPECT_EQ(s->attr_float(sim::attr_spawner_min_period(), 0.0f), 20.0f);
  EXPECT_EQ(s->attr_float(sim::attr_spawner_max_period(), 0.0f), 20.0f);

  ASSERT_EQ(r.cast.controlled.size(), 1u);
  const auto* resident = scene.node(r.cast.controlled[0].node);
  EXPECT_EQ(resident->attr_string(qartore::scene::attr_node_name(), ""), "Mamba");
  // The resident points back to its spawner by node id written as decimal text, not by name.
  EXPECT_EQ(resident->attr_string(sim::attr_spawn_source(), ""), std::to_string(spawner->value));
  // The spawner frames the resident with two cells to spare.
  EXPECT_EQ(s->local_position().x, resident->local_position().x - 2);
  EXPECT_EQ(s->bounds().size.width, resident->bounds().size.width + 4);
}

// The "low" case raises length 0 to 1 and delay -1 to 0, and cuts width 12 to 8. The "huge length"
// case stops at `max_spawn_length` and raises width 0 to 1, while its delay of 0.25 is in range
// and stays. Values not given become length 4, width 8 and delay 2.
TEST_F(Population, SlotValuesAreClampedFromMarkerData) {
  struct Case {
    std::string name;
    Marker marker;
    std::int32_t length;
    std::int32_t max_width;
    float ready_delay;
  };
  const std::vector<Case> cases = {
      {"low", Marker{Vec3i{2, 2, 0}, "up", 0, true, "snake", -1.0f, 12}, 1, 8, 0.0f},
      {"defaults", Marker{Vec3i{2, 2, 0}}, 4, 8, 2.0f},
      {"huge length", Marker{Vec3i{2, 2, 0}, "left", 2'000'000'000, true, "snake", 0.25f, 0}, max_spawn_length, 1,
       0.25f},
  };
  for (const Case& c : cases) {
    const auto r = populate("chonk", fixture::document({c.marker}), true);
    ASSERT_EQ(r.cast.spawn_slots.size(), 1u) << c.name;
    const SpawnSlot& slot = r.cast.spawn_slots[0];
    EXPECT_EQ(slot.length, c.length) << c.name;
    EXPECT_EQ(slot.max_width, c.max_width) << c.name;
    EXPECT_EQ(slot.ready_delay, c.ready_delay) << c.name;
    const auto* snake = r.page.scene.node(*r.cast.entrants[0].node);
    // The clamped length must reach the placed snake as well as the slot.
    EXPECT_EQ(snake->attr_int(sim::attr_snake_length(), 0), c.length) << c.name;
  }
}

// A cell is two columns wide, so the odd x of 13 is brought down to 12. Facing right, the body
// runs left from there: 12, 10, 8 for three segments.
TEST(SpawnSlots, ASnakeLiesBehindItsHeadTwoColumnsACell) {
  SpawnSlot slot;
  slot.offset = Vec3i{13, 5, 2};
  slot.length = 3;
  slot.direction = Direction2::Right;
  SerializedNode snake = snake_template_from_cast(*cast_member("classic"), 1.0f, false);
  // Old per-segment widths are put on the template on purpose, to show below that placing the
  // snake drops them.
  snake.set(sim::attr_snake_segment_widths(), AttributeValue::list(qartore::attributes::KindIndex::Int));
  const SerializedNode placed = apply_snake_spawn_slot(snake, slot);
  EXPECT_EQ(*placed.stored_attribute(sim::attr_snake_trail()), sim::vec2i_list(std::vector<Vec2i>{{12, 5}, {10, 5}, {8, 5}}));
  EXPECT_EQ(*placed.stored_attribute(sim::attr_sim_position()), AttributeValue(qartore::core::Vec3f{12, 5, 2}));
  EXPECT_EQ(placed.serialized_string(sim::attr_snake_segment_directions(), ""), "right,right,right");
  EXPECT_EQ(placed.serialized_string(sim::attr_snake_pending_direction(), ""), "right");
  EXPECT_EQ(placed.serialized_int(sim::attr_snake_length(), 0), 3);
  EXPECT_EQ(placed.stored_attribute(sim::attr_snake_segment_widths()), nullptr);
  // "classic" is two wide within the slot's 8.
  EXPECT_EQ(placed.serialized_int(sim::attr_snake_width(), 0), 2);
  EXPECT_EQ(placed.serialized_int(sim::attr_snake_max_width(), 0), 8);

  // A narrower slot narrows the snake; a template without a width keeps none.
  slot.max_width = 1;
  EXPECT_EQ(apply_snake_spawn_slot(snake, slot).serialized_int(sim::attr_snake_width(), 0), 1);
  const SerializedNode mamba = apply_snake_spawn_slot(snake_template_from_cast(*cast_member("mamba"), 1.0f, false), slot);
  EXPECT_EQ(mamba.stored_attribute(sim::attr_snake_width()), nullptr);
}

// Only the actor that asks for a scorer gets a line; the barn is passed over. The line takes
// serial 5 and the caller's counter moves to 6.
TEST_F(Population, WorldScorersAreMadeThenRebound) {
  SerializedNode tractor(qartore::animator::actor_node_type());
  tractor.set(sim::attr_actor_scorer(), AttributeValue(true));
  tractor.set(sim::attr_actor_scorer_name(), AttributeValue::string("Tractor"));
  SerializedNode quiet(qartore::animator::actor_node_type());
  quiet.set(qartore::scene::attr_node_name(), AttributeValue::string("Barn"));
  const auto doc = fixture::document({}, {tractor, quiet});

  auto first = fixture::build(registry, doc);
  std::vector<ScorerState> scorers;
  std::uint64_t serial = 5;
  register_world_scorers(first.scene, first.world, scorers, serial);
  ASSERT_EQ(scorers.size(), 1u);
  EXPECT_EQ(scorers[0].id, "tractor");
  EXPECT_EQ(scorers[0].name, "Tractor");
  EXPECT_EQ(scorers[0].kind, "vehicle");
  EXPECT_EQ(scorers[0].serial, 5u);
  EXPECT_EQ(serial, 6u);
  // Registering again finds the actor known.
  register_world_scorers(first.scene, first.world, scorers, serial);
  EXPECT_EQ(scorers.size(), 1u);

  // A score that registration would not give by itself shows whether the old line is kept or a new
  // one made.
  scorers[0].score = 40;
  // The filler comes before the tractor to shift its node id, so a line still bound to the first
  // page would be noticed. Only the node changes; score, serial and counter stay.
  auto second = fixture::build(registry, fixture::document({}, {fixture::fillers(3)[0], tractor}));
  register_world_scorers(second.scene, second.world, scorers, serial);
  ASSERT_EQ(scorers.size(), 1u);
  EXPECT_EQ(scorers[0].score, 40);
  EXPECT_EQ(scorers[0].serial, 5u);
  EXPECT_EQ(second.scene.node(*scorers[0].node)->node_type(), qartore::animator::actor_node_type());
  EXPECT_NE(scorers[0].node, first.scene.nodes_of_type(qartore::animator::actor_node_type()).front());
  EXPECT_EQ(serial, 6u);
}

}  // namespace
}  // namespace qarto::game::session
