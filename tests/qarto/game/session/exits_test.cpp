// Adventure pages and exits: which exits a snake takes, what it carries to
// the next page, a failed entry that changes nothing, leaving a page and
// coming back to it as it was, and the adventure's width cap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using fixture::text;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// The marker is taken by copy, so clearing its delay does not reach the caller. Without a delay
// the session can be running straight after the build, as the tests expect. The name is what an
// exit or enter_page uses to find the entrance.
SerializedNode named_marker(Marker m, const std::string& name) {
  m.ready_delay = 0.0f;
  SerializedNode node = fixture::marker_node(m);
  node.set(qartore::scene::attr_node_name(), text(name));
  return node;
}

// The defaults describe an exit that can be taken by a snake facing right. The tests fill the
// fields by position, so a case that changes a later field has to spell out the ones before it,
// and reordering the fields would change the cases.
struct ExitSpec {
  Vec3i at;
  std::string page;
  std::string entrance;
  std::string direction = "right";
  bool sensor = true;
  bool enabled = true;
};

SerializedNode exit_node(const ExitSpec& e) {
  SerializedNode node(sim::area_type());
  node.set(qartore::scene::attr_local_position(), AttributeValue(e.at));
  // The box is relative to the exit: at (10, 3) it covers columns 10 to 13 and rows 3 to 5.
  node.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {4, 3, 1}}));
  node.set(sim::attr_exit_page(), text(e.page));
  node.set(sim::attr_exit_entrance(), text(e.entrance));
  node.set(qartore::scene::attr_node_direction(), text(e.direction));
  // The two switches are written only when they differ from what a missing attribute means: an
  // area is no sensor until told so, but is enabled until told otherwise. The ordinary exit
  // therefore also tests the missing enabled attribute.
  if (e.sensor) node.set(sim::attr_contact_sensor(), AttributeValue(true));
  if (!e.enabled) node.set(sim::attr_contact_enabled(), AttributeValue(false));
  return node;
}

// One page named `name` of a 60 x 20 world holding `nodes`.
SerializedNode page(const std::string& name, std::vector<SerializedNode> nodes) {
  // Builds a whole document only to take its single page out of it; the rest is dropped, so two
  // pages can be put under one root.
  SerializedNode doc = fixture::document({}, std::move(nodes), true, name);
  doc.children[0].children[0].set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {60, 20, 1}}));
  return std::move(doc.children[0]);
}

// Page "a": the player's entrance "east", a computer snake, and an exit to
// "b" over the player's head (facing right). Page "b": entrances "west" and
// "north", a computer snake, and an exit back to "a" at "east".
SerializedNode two_pages(ExitSpec out = {{10, 3, 0}, "b", "west"}) {
  // The player's head starts at (12, 4), inside the exit's box of columns 10 to 13 and rows 3 to
  // 5, so a check can take the exit without any movement.
  std::vector<SerializedNode> a{named_marker(Marker{Vec3i{12, 4, 0}, "right", 4}, "east"),
                                named_marker(Marker{Vec3i{20, 14, 0}, "left", 5, false}, "rock"), exit_node(out)};
  // The entrance "west" at (30, 10) lies inside the box of this page's own exit, columns 28 to 31
  // and rows 9 to 11, and the snake arrives facing the exit's way. A check that went on after one
  // page change would lead straight back to "a".
  std::vector<SerializedNode> b{named_marker(Marker{Vec3i{30, 10, 0}, "right", 4}, "west"),
                                named_marker(Marker{Vec3i{40, 16, 0}, "up", 4}, "north"),
                                named_marker(Marker{Vec3i{20, 2, 0}, "right", 6, false}, "tree"),
                                exit_node({{28, 9, 0}, "a", "east"})};
  SerializedNode root(qartore::scene::root_node_type());
  root.children.push_back(page("a", std::move(a)));
  root.children.push_back(page("b", std::move(b)));
  return root;
}

// Sessions start on page "a" of a small two-page document. The tests leave it in one of two ways:
// check looks at where the player's head is and which way it faces, while enter names the page and
// entrance directly and needs no exit. The small finders below look the player and its actor up
// again at each use, because a page change gives them new state.
class Exits : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  qartore::resources::RenderResources resources{std::make_unique<qartore::assets::EmptyAssetStore>(),
                                                qartore::render::OutputColorMode::Truecolor};

  GameSession build(const SerializedNode& document, std::string mode = "adventure") {
    GameSessionAsset asset = fixture::session_file(std::move(mode));
    // Both pages hold entrances, so the start is named instead of being left to the order of the
    // pages.
    asset.start_page = "a";
    auto session = GameSession::from_asset_data(registry, document, std::move(asset), 9);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }
  // Found by its source and not by a fixed index, as the computer snakes may be entrants too.
  // There must be a human entrant, since the result is dereferenced unchecked.
  static EntrantState& human(GameSession& s) {
    return *std::ranges::find(s.entrants, ControllerSource::Human, &EntrantState::source);
  }
  // Only valid while the player has an actor; an entrant that arrived without lives has none.
  static qartore::scene::SceneNode& actor(GameSession& s) { return *s.scene.node_mut(*human(s).node); }
  static void set(GameSession& s, const qartore::attributes::AttributeId& id, AttributeValue value) {
    ASSERT_TRUE(actor(s).set_attribute(id, std::move(value)).has_value());
  }
  // Any error fails the test here, so the callers only look at the page and the events.
  std::vector<GameSessionEvent> check(GameSession& s) {
    std::vector<GameSessionEvent> events;
    auto done = s.check_adventure_exits(registry, resources, events);
    EXPECT_TRUE(done.has_value()) << done.error().debug();
    return events;
  }
  std::vector<GameSessionEvent> enter(GameSession& s, std::string_view page, std::optional<std::string_view> at) {
    std::vector<GameSessionEvent> events;
    auto done = s.enter_page(registry, resources, page, at, events);
    EXPECT_TRUE(done.has_value()) << done.error().debug();
    return events;
  }
  // The page's computer snake, an entrant or a resident.
  static NodeId computer_snake(const GameSession& s) {
    // Depending on the mode, the computer snake is an entrant or only a controlled resident.
    // Entrants are searched first, then the controlled actors of the snake type.
    for (const EntrantState& e : s.entrants) {
      if (e.source == ControllerSource::Ai && e.node) return *e.node;
    }
    for (const ControlledActorState& c : s.controlled) {
      if (s.scene.node(c.node)->node_type() == sim::snake_type()) return c.node;
    }
    ADD_FAILURE() << "no computer snake";
    return NodeId{};
  }
  static std::vector<std::string> scorer_ids(const GameSession& s) {
    std::vector<std::string> ids;
    for (const ScorerState& line : s.scorers) ids.push_back(line.id);
    // Sorted so that the result does not depend on the order in which a page adds its scorers.
    std::ranges::sort(ids);
    return ids;
  }
};

// Each row after the first changes one thing about an exit that works, so a failing row names the
// condition that is broken. In the last row the box starts at column 16, while the head is at
// column 12.
TEST_F(Exits, WhichExitsAreTaken) {
  struct Case {
    const char* name;
    ExitSpec exit;
    std::string page_after;
  };
  const Case cases[] = {
      {"facing the exit's way", {{10, 3, 0}, "b", "west"}, "b"},
      {"facing another way", {{10, 3, 0}, "b", "west", "left"}, "a"},
      {"disabled", {{10, 3, 0}, "b", "west", "right", true, false}, "a"},
      {"no sensor", {{10, 3, 0}, "b", "west", "right", false}, "a"},
      {"no target page", {{10, 3, 0}, "", "west"}, "a"},
      {"the head outside its box", {{16, 3, 0}, "b", "west"}, "a"},
  };
  for (const Case& c : cases) {
    GameSession s = build(two_pages(c.exit));
    ASSERT_EQ(s.phase, SessionPhase::Running) << c.name;
    check(s);
    EXPECT_EQ(s.page, c.page_after) << c.name;
  }
}

// The four values are all different, so a value carried into the wrong attribute shows up. They
// are set on the actor, not on the template, which proves that the state at the moment of leaving
// is what travels.
TEST_F(Exits, TheSnakeArrivesAsItLeft) {
  GameSession s = build(two_pages());
  set(s, sim::attr_snake_length(), AttributeValue(23));
  set(s, sim::attr_snake_max_width(), AttributeValue(6));
  set(s, sim::attr_snake_width(), AttributeValue(3));
  set(s, sim::attr_snake_growth_limit(), AttributeValue(4));
  check(s);
  ASSERT_EQ(s.page, "b");
  const auto& arrived = actor(s);
  EXPECT_EQ(arrived.attr_int(sim::attr_snake_length(), 0), 23);
  EXPECT_EQ(arrived.attr_int(sim::attr_snake_width(), 0), 3);
  EXPECT_EQ(arrived.attr_int(sim::attr_snake_max_width(), 0), 6);
  EXPECT_EQ(arrived.attr_int(sim::attr_snake_growth_limit(), 0), 4);
  // The template is updated too, and not just the actor that arrives.
  EXPECT_EQ(human(s).template_node.serialized_int(sim::attr_snake_max_width(), 0), 6);
  EXPECT_EQ(sim::snake_trail(arrived).front(), (qartore::core::Vec2i{30, 10})) << "at the entrance \"west\"";
  // Only the entrance used becomes a snake; the page's other player entrance is taken out of the
  // scene.
  EXPECT_EQ(s.scene.find_by_name("north"), std::nullopt) << "the other entrance is gone";
}

TEST_F(Exits, AGrowthLimitBelowOneCarriesWidthOne) {
  GameSession s = build(two_pages());
  set(s, sim::attr_snake_growth_limit(), AttributeValue(0));
  check(s);
  ASSERT_EQ(s.page, "b");
  // The width has a floor of one: a growth limit of 0 must not produce a snake without width.
  EXPECT_EQ(actor(s).attr_int(sim::attr_snake_width(), 0), 1);
}

TEST_F(Exits, AMissingEntranceLeavesTheSessionOnItsPage) {
  GameSession s = build(two_pages());
  // The stamp and the scorer lines are taken first, so that even a change made and then abandoned
  // would show.
  const SceneStamp before = scene_stamp(s.scene);
  const auto lines = s.scorer_views();
  std::vector<GameSessionEvent> events;
  // Two ways to fail: a page that exists without such an entrance, and a page that does not exist
  // although the entrance name is a real one elsewhere.
  auto entered = s.enter_page(registry, resources, "b", "cellar", events);
  ASSERT_FALSE(entered.has_value());
  EXPECT_EQ(entered.error().message(), "exit: missing player entrance \"cellar\"");
  auto missing = s.enter_page(registry, resources, "attic", "west", events);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "exit: missing destination page \"attic\"");
  EXPECT_EQ(s.page, "a");
  EXPECT_EQ(scene_stamp(s.scene), before);
  EXPECT_EQ(s.scorer_views(), lines);
  // The page must not have been put aside before the destination was found to be usable.
  EXPECT_TRUE(s.dormant_areas.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(Exits, ThereAndBackAgain) {
  GameSession s = build(two_pages());
  const NodeId rock = computer_snake(s);
  const auto rock_trail = sim::snake_trail(*s.scene.node(rock));
  // A number other than the usual three, so that carried lives can be told from fresh ones.
  human(s).lives = 2;
  const auto to_b = check(s);
  ASSERT_EQ(s.page, "b");
  ASSERT_GE(to_b.size(), 2u);
  // The new page is announced before the phase, so a listener knows where it is when play starts.
  EXPECT_EQ(to_b[0], GameSessionEvent(event::PageEntered{"b"}));
  EXPECT_EQ(to_b[1], GameSessionEvent(event::PhaseChanged{SessionPhase::Running}));
  EXPECT_EQ(human(s).lives, 2) << "lives are carried";
  EXPECT_TRUE(s.dormant_areas.contains("a"));
  const auto ids_on_b = scorer_ids(s);

  // Someone scored on b meanwhile.
  s.scorers[human(s).scorer].score = 40;
  enter(s, "a", "east");
  EXPECT_EQ(s.page, "a");
  // The counter goes up when a page is built, and coming back to a dormant page does not build it.
  EXPECT_EQ(s.page_visits["a"], 1u) << "a resumed page does not count again";
  EXPECT_EQ(s.page_visits["b"], 1u);
  EXPECT_FALSE(s.dormant_areas.contains("a"));
  EXPECT_TRUE(s.dormant_areas.contains("b"));
  // The id taken before leaving still finds the same snake, so the page returns with its own nodes
  // and is not made again.
  EXPECT_EQ(sim::snake_trail(*s.scene.node(rock)), rock_trail) << "the computer snake is where it was";
  EXPECT_EQ(sim::snake_trail(actor(s)).front(), (qartore::core::Vec2i{12, 4})) << "at a's entrance";
  EXPECT_EQ(s.scorers[human(s).scorer].score, 40);
  const auto ids_back = scorer_ids(s);
  // Scorers met on "b" keep their lines after the return, even though their page is now the
  // dormant one.
  for (const std::string& id : ids_on_b) EXPECT_NE(std::ranges::find(ids_back, id), ids_back.end()) << id;
  std::size_t humans = 0;
  for (const EntrantState& e : s.entrants) humans += e.source == ControllerSource::Human ? 1 : 0;
  // The page was stored while the player was on it; coming back must not add a second player
  // beside the one who arrives.
  EXPECT_EQ(humans, 1u);
}

TEST_F(Exits, AnEntrantWithoutLivesArrivesWithoutAnActor) {
  GameSession s = build(two_pages());
  human(s).lives = 0;
  const auto events = enter(s, "b", "west");
  EXPECT_FALSE(human(s).node.has_value());
  // The scorer's copy of the actor id has to be empty as well, or the line would point at an actor
  // left behind.
  EXPECT_FALSE(s.scorers[human(s).scorer].node.has_value());
  for (const GameSessionEvent& e : events) {
    // Respawns of computer snakes are allowed here; only the human must not be announced.
    if (const auto* respawned = std::get_if<event::EntrantRespawned>(&e)) {
      EXPECT_NE(respawned->entrant.source, ControllerSource::Human);
    }
  }
}

// The page's computer snake made a competitor of its own.
void compete(GameSession& s, NodeId snake) {
  EntrantState rival;
  rival.node = snake;
  // Shares the first scorer, which is enough for a valid index without adding a line of its own.
  rival.scorer = 0;
  rival.lives = 1;
  s.entrants.push_back(rival);
}

TEST_F(Exits, TheLastOneStandingWalksOut) {
  GameSession s = build(two_pages());
  const NodeId rival = computer_snake(s);
  compete(s, rival);
  // The rival keeps its one life and is only marked dead on its actor, so it is the actor's state
  // that decides whether it still stands.
  ASSERT_TRUE(s.scene.node_mut(rival)->set_attribute(sim::attr_actor_state(), text("dead")).has_value());
  const auto events = check(s);
  ASSERT_GE(events.size(), 2u);
  // Being the last survivor is reported before the page change, while the old page is still the
  // current one.
  EXPECT_EQ(events[0], GameSessionEvent(event::SurvivorExit{}));
  EXPECT_EQ(events[1], GameSessionEvent(event::PageEntered{"b"}));

  // The same set-up with a living rival: the exit is still taken, only without the survivor's
  // event.
  GameSession crowded = build(two_pages());
  compete(crowded, computer_snake(crowded));
  const auto plain = check(crowded);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[0], GameSessionEvent(event::PageEntered{"b"})) << "others still alive";
}

TEST_F(Exits, OtherModesDropThePageLeft) {
  // In this mode no page is kept for a return, so the list of dormant pages stays empty after
  // leaving "a".
  GameSession s = build(two_pages(), "winner_stays_on");
  enter(s, "b", std::nullopt);
  EXPECT_EQ(s.page, "b");
  EXPECT_TRUE(s.dormant_areas.empty());
  EXPECT_EQ(s.phase, SessionPhase::Running);
  // Entering the page one is already on is allowed and builds it a second time, which the visit
  // count shows.
  enter(s, "b", std::nullopt);
  EXPECT_EQ(s.page_visits["b"], 2u) << "built afresh each time";
}

TEST_F(Exits, TheWidthCapRaisesGrowthLimits) {
  GameSession s = build(two_pages());
  set(s, sim::attr_snake_growth_limit(), AttributeValue(1));
  // The actor and the template hold separate limits, so both are put down to 1 before the cap is
  // set.
  human(s).template_node.set(sim::attr_snake_growth_limit(), AttributeValue(1));
  s.set_adventure_max_width(12);
  // A cap of 12 raises both limits from 1 to 8; the cap itself is not used as the limit.
  EXPECT_EQ(actor(s).attr_int(sim::attr_snake_growth_limit(), 0), 8);
  EXPECT_EQ(human(s).template_node.serialized_int(sim::attr_snake_growth_limit(), 0), 8);
  const SceneStamp after = scene_stamp(s.scene);
  // The same cap on an unchanged scene must write nothing. The equal stamp proves it, and the
  // session has remembered that stamp as the state it last dealt with.
  s.set_adventure_max_width(12);
  EXPECT_EQ(scene_stamp(s.scene), after);
  EXPECT_EQ(s.max_width_stamp, after);

  set(s, sim::attr_snake_growth_limit(), AttributeValue(6));
  // A smaller cap leaves the limit of 6 alone, since the cap can only raise it.
  s.set_adventure_max_width(3);
  EXPECT_EQ(actor(s).attr_int(sim::attr_snake_growth_limit(), 0), 6) << "never lowered";
}

// The exits as the session once read them at every step: every area below
// the world, in id order, read afresh.
std::vector<ExitWatch::Exit> exits_read_afresh(const qartore::scene::Scene& scene, NodeId world) {
  std::vector<NodeId> below = scene.descendants(world);
  // The lists are compared element by element, so this has to give the same order as the watch,
  // whatever order the tree is walked in.
  std::ranges::sort(below);
  std::vector<ExitWatch::Exit> found;
  for (const NodeId id : below) {
    const qartore::scene::SceneNode* exit = scene.node(id);
    if (exit == nullptr || exit->node_type() != sim::area_type()) continue;
    if (exit->attr_str(sim::attr_exit_page(), "").empty()) continue;
    // A missing value counts as enabled, and only a stored false rules the exit out. The sensor
    // below works the other way round: it must be stored and true.
    const AttributeValue* enabled = exit->stored_attribute(sim::attr_contact_enabled());
    if (enabled != nullptr && *enabled == AttributeValue(false)) continue;
    const AttributeValue* sensor = exit->stored_attribute(sim::attr_contact_sensor());
    if (sensor == nullptr || *sensor != AttributeValue(true)) continue;
    found.push_back({id, exit->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right)});
  }
  return found;
}

// The kept exits follow every change that can make or unmake one, each made
// after the watch has read the scene as it was.
TEST_F(Exits, TheKeptExitsFollowEveryChangeThatMatters) {
  GameSession s = build(two_pages());
  const NodeId world = *s.world_node;
  // The area type's attribute specs are needed whenever a node is made or turned into an area, so
  // that the exit attributes can be set on it.
  const auto area_specs = registry.node_type(sim::area_type())->specs;
  const auto first_area = [&] { return exits_read_afresh(s.scene, world).at(0).id; };
  const auto set_on = [&](NodeId id, const qartore::attributes::AttributeId& attr, AttributeValue value) {
    ASSERT_TRUE(s.scene.node_mut(id)->set_attribute(attr, std::move(value)).has_value());
  };
  const NodeId exit = first_area();
  // Filled in by one row of the table and used by later ones, which is why the lambdas capture by
  // reference.
  NodeId added{}, group{};
  struct Change {
    const char* name;
    std::function<void()> make;
  };
  // The rows run in order on one scene and build on each other: switching off is undone by the
  // next row, and the later rows need the nodes that an earlier one added. Moving or dropping a
  // row can change what the others test.
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"no target page", [&] { set_on(exit, sim::attr_exit_page(), text("")); }},
      {"a target page again", [&] { set_on(exit, sim::attr_exit_page(), text("b")); }},
      {"switched off", [&] { set_on(exit, sim::attr_contact_enabled(), AttributeValue(false)); }},
      {"switched on", [&] { set_on(exit, sim::attr_contact_enabled(), AttributeValue(true)); }},
      {"no sensor", [&] { set_on(exit, sim::attr_contact_sensor(), AttributeValue(false)); }},
      {"a sensor again", [&] { set_on(exit, sim::attr_contact_sensor(), AttributeValue(true)); }},
      {"turned", [&] { set_on(exit, qartore::scene::attr_node_direction(), text("up")); }},
      {"renamed", [&] { set_on(exit, qartore::scene::attr_node_name(), text("door")); }},
      {"an exit added deep below the world",
       [&] {
         // The new exit is put under a plain node, two levels below the world, so a watch that
         // only looked at direct children would miss it.
         group = s.scene.add_node(world, {1, 1, 0}, {{0, 0, 0}, {1, 1, 1}}).value();
         added = s.scene.add_typed_node(group, sim::area_type(), {2, 2, 0}, {{0, 0, 0}, {2, 2, 1}}, area_specs).value();
         // The fresh area becomes an exit only through these two attributes; adding the node is
         // not enough.
         set_on(added, sim::attr_exit_page(), text("b"));
         set_on(added, sim::attr_contact_sensor(), AttributeValue(true));
       }},
      {"an area retyped", [&] { s.scene.node_mut(exit)->set_node_type(sim::snake_type(), {}); }},
      {"retyped back", [&] { s.scene.node_mut(exit)->set_node_type(sim::area_type(), area_specs); }},
      {"made an exit again",
       [&] {
         // Sets page and sensor again, so that the node is a full exit whatever the two changes of
         // type left on it.
         set_on(exit, sim::attr_exit_page(), text("b"));
         set_on(exit, sim::attr_contact_sensor(), AttributeValue(true));
       }},
      {"a plain node retyped into an exit",
       [&] {
         // The node that becomes an exit here already has one below it, so for this row an exit
         // lies inside another.
         s.scene.node_mut(group)->set_node_type(sim::area_type(), area_specs);
         set_on(group, sim::attr_exit_page(), text("b"));
         set_on(group, sim::attr_contact_sensor(), AttributeValue(true));
       }},
      {"moved out of the world",
       [&] { ASSERT_TRUE(s.scene.reparent_node(added, s.scene.root(), 0).has_value()); }},
      {"removed", [&] { ASSERT_TRUE(s.scene.remove_node_subtree(exit).has_value()); }},
      {"the scene replaced by a copy with a change",
       [&] {
         // The changed copy is moved into the same scene object. A watch that knew its scene only
         // by address would take it for the old one and miss the exit that came back under the
         // world.
         qartore::scene::Scene copy = s.scene;
         ASSERT_TRUE(copy.reparent_node(added, world, 0).has_value());
         s.scene = std::move(copy);
       }},
  };
  for (const Change& change : changes) {
    // Brings the watch up to date before the change. Without this call the next one might read
    // everything for the first time and could hide a change that went unnoticed.
    s.exit_watch.exits(s.scene, world);
    change.make();
    const auto kept = s.exit_watch.exits(s.scene, world);
    // Copied into a vector so that the kept exits can be compared with the fresh list in ids,
    // directions and order.
    EXPECT_EQ(std::vector<ExitWatch::Exit>(kept.begin(), kept.end()), exits_read_afresh(s.scene, world))
        << change.name;
  }
  // Guards the last comparison: two empty lists would be equal and would prove nothing.
  EXPECT_FALSE(exits_read_afresh(s.scene, world).empty()) << "the table ends with an exit to find";
}

}  // namespace
}  // namespace qarto::game::session
