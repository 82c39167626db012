// Putting a session together from a populated page: the starting phase, the
// spotlight, snakes nobody steers, animators at their start, entrant views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/setup.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

class Setup : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  PlayerSettings player;
  fixture::BuiltPage page;
  PopulatedCast cast;

  // Replaces page and cast together, because the node ids in the cast's entrants refer to that
  // page's scene. Ids or references kept from an earlier call must not be used after another one.
  void populate(const std::vector<Marker>& markers, bool ai_only, std::vector<SerializedNode> extra = {}) {
    auto made = fixture::populate(registry, player, "food_demo", fixture::document(markers, std::move(extra)), ai_only);
    page = std::move(made.page);
    cast = std::move(made.cast);
  }
  // Reads the live node in the page's scene, so it shows what set_human_spotlight wrote there and
  // not a value stored in the entrant.
  bool spotlit(const EntrantState& e) const {
    return e.node && page.scene.node(*e.node)->attr_bool(sim::attr_actor_spotlight(), false);
  }
};

TEST_F(Setup, TheThreePhasesAndTheSpotlight) {
  struct Case {
    std::string name;
    std::vector<Marker> markers;
    bool ai_only;
    StartingPhase phase;
  };
  const std::vector<Case> cases = {
      {"nobody", {}, false, {SessionPhase::Over, 0.0f}},
      {"computers only", {Marker{Vec3i{2, 4, 0}}, Marker{Vec3i{8, 4, 0}}}, true, {SessionPhase::Running, 0.0f}},
      {"a human with no pause", {Marker{Vec3i{2, 4, 0}, "up", std::nullopt, true, "snake", 0.0f}}, false,
       {SessionPhase::Running, 0.0f}},
      {"a human with a pause", {Marker{Vec3i{2, 4, 0}, "up", std::nullopt, true, "snake", 1.5f}}, false,
       {SessionPhase::GetReady, 1.5f}},
  };
  for (const Case& c : cases) {
    populate(c.markers, c.ai_only);
    // The phase is worked out from the entrants and the delay alone; the scene is not touched
    // until the spotlight call below.
    const StartingPhase phase = starting_phase(cast.entrants, cast.ready_delay);
    EXPECT_EQ(phase, c.phase) << c.name;
    // Called in every phase with the condition as its last argument, so one function both lights
    // and darkens the human's actor.
    set_human_spotlight(page.scene, cast.entrants, phase.phase == SessionPhase::GetReady);
    for (const EntrantState& e : cast.entrants) {
      EXPECT_EQ(spotlit(e), phase.phase == SessionPhase::GetReady && e.source == ControllerSource::Human) << c.name;
    }
  }
  // Off again, and a gone actor is passed over.
  ASSERT_EQ(cast.entrants.size(), 1u);
  // The page and cast are still those of the last case, a lone human in GetReady whose spotlight
  // is on, so switching it off is a visible change.
  set_human_spotlight(page.scene, cast.entrants, false);
  EXPECT_FALSE(spotlit(cast.entrants[0]));
  // Only the scene loses the node; the entrant still holds its old id. The call that follows has
  // to cope with an id that no longer resolves.
  ASSERT_TRUE(page.scene.remove_node_subtree(*cast.entrants[0].node).has_value());
  set_human_spotlight(page.scene, cast.entrants, true);
}

TEST_F(Setup, SnakesNobodySteersGoToTheComputer) {
  SerializedNode stray(sim::snake_type());
  stray.set(qartore::scene::attr_node_name(), AttributeValue::string("Stray"));
  populate({Marker{Vec3i{2, 4, 0}}}, false, {stray});
  ASSERT_EQ(cast.entrants.size(), 1u);
  const NodeId stray_id = *page.scene.find_by_name("Stray");

  // Starts with an entry for node 999, which is not on the page. After the call the list has one
  // entry, the stray, so the stale one was dropped and the entrant's own snake was not added.
  std::vector<ControlledActorState> controlled = {ControlledActorState{NodeId{999}, {}, ControllerSource::Ai}};
  register_uncontrolled_snakes(page.scene, page.world, cast.entrants, controlled);
  ASSERT_EQ(controlled.size(), 1u);
  EXPECT_EQ(controlled[0].node, stray_id);
  // A second call must find the stray already listed and not add it again.
  register_uncontrolled_snakes(page.scene, page.world, cast.entrants, controlled);
  EXPECT_EQ(controlled.size(), 1u);
}

TEST_F(Setup, EntrantViewsReadTheTemplateOrTheLiveActor) {
  // The marker gives a length of 5, which is what the entrant's template reports from here on.
  populate({Marker{Vec3i{2, 4, 0}, "up", 5}}, false);
  const EntrantState& e = cast.entrants[0];
  const ScorerState& line = cast.scorers[e.scorer];
  EXPECT_EQ(e.view(line), (EntrantView{line.view(), 5, ControllerSource::Human, 3}));
  // Changes the live actor only. From now on entrant_view, which looks in the scene, reads 9,
  // while the entrant's own view still reads 5 from the template.
  ASSERT_TRUE(page.scene.node_mut(*e.node)->set_attribute(sim::attr_snake_length(), AttributeValue(9)).has_value());
  EXPECT_EQ(entrant_view(page.scene, e, line).length, 9);
  EXPECT_EQ(e.view(line).length, 5);
  ASSERT_TRUE(page.scene.remove_node_subtree(*e.node).has_value());
  // With the actor gone the length is 0; entrant_view does not fall back to the template's 5.
  EXPECT_EQ(entrant_view(page.scene, e, line).length, 0);
}

TEST_F(Setup, AnimatorsStartAtTimeZero) {
  SerializedNode mover(qartore::scene::default_node_type());
  mover.set(qartore::scene::attr_node_name(), AttributeValue::string("mover"));
  // A base away from the origin, so a position that was reset to zero would be noticed.
  mover.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{10, 3, 0}));
  SerializedNode animator(qartore::animator::animator_node_type());
  animator.set(qartore::animator::attr_animator_translate_to(), AttributeValue(Vec3i{6, 0, 0}));
  animator.set(qartore::animator::attr_animator_duration(), AttributeValue(2.0f));
  // The animator is a child of the node it moves. It is copied in here, so its attributes must be
  // set before this line.
  mover.children.push_back(animator);
  populate({}, false, {mover});
  const NodeId id = *page.scene.find_by_name("mover");
  // The animator's target is 6 cells along x over 2 seconds. Initialising must apply its start and
  // not its end, so the node has to remain at x = 10.
  ASSERT_TRUE(initialize_animators(page.scene, page.world).has_value());
  // At time 0 the animated node stands at its base, which is now saved.
  EXPECT_EQ(page.scene.node(id)->local_position(), (Vec3i{10, 3, 0}));
  EXPECT_TRUE(page.scene.node(id)->attr_bool(qartore::scene::attr_animator_base_valid(), false));
}

}  // namespace
}  // namespace qarto::game::session
