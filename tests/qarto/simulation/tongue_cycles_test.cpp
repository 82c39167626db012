// Tongue cycles: the first hidden wait, a flick crossing a step, several
// flicks in one long step, phases written only when they change, snakes
// without tongues, living snakes only, and the own generator that leaves the
// world's alone.
#include "qarto/simulation/tongue_cycles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;

// The base class builds the world first, which the snake's initializer needs. The skin is set
// because a classic snake has no tongue and would get no cycle.
struct TongueWorld : ActorWorld {
  NodeId snake_id = snake(world, straight({20, 4}, 4));
  TongueCycles tongues{1234};
  TongueWorld() { set(snake_id, attr_snake_skin(), text("stripes")); }
  // Counts the lines that send a hiss, one for each time a tongue comes out.
  std::size_t hisses(const SceneCommands& out) const {
    std::size_t n = 0;
    for (const std::string& line : lines(out)) n += line.ends_with("<- Hiss");
    return n;
  }
};

TEST(TongueCycles, FirstSightStartsAHiddenWaitAndTheWorldSeedIsSalted) {
  TongueWorld w;
  // The salt keeps tongue draws from repeating those of a world generator given the same seed.
  EXPECT_EQ(w.tongues.random_state(), 1234u ^ tongue_seed_salt);
  // A step of no time creates the cycle without using any of it up, so the full first wait can be
  // read.
  const SceneCommands out = w.tongues.commands(w.scene, w.world, 0.0f);
  EXPECT_EQ(w.hisses(out), 0u);
  const auto& cycle = w.tongues.cycles().at(w.snake_id);
  EXPECT_FALSE(cycle.visible);
  EXPECT_GE(cycle.remaining, 0.4);
  EXPECT_LT(cycle.remaining, 3.4);
}

TEST(TongueCycles, AFlickComesOutGoesInAndThePhaseFollows) {
  TongueWorld w;
  w.apply(w.tongues.commands(w.scene, w.world, 0.0f));
  const double wait = w.tongues.cycles().at(w.snake_id).remaining;
  // Steps of 1/60 s until the tongue is out.
  std::size_t flicks = 0;
  double elapsed = 0.0;
  // The wait is below 3.4, so this takes about 204 steps at the most.
  while (flicks == 0) {
    const SceneCommands out = w.tongues.commands(w.scene, w.world, 1.0f / 60.0f);
    elapsed += 1.0f / 60.0f;
    flicks = w.hisses(out);
    w.apply(out);
  }
  // The tongue comes out in the step that crosses the wait, so the sum overshoots by at most that
  // one step; the small extra allows for rounding.
  EXPECT_NEAR(elapsed, wait, 1.0 / 60.0 + 1e-6);
  const float phase = w.node(w.snake_id).attr_float(attr_snake_tongue_phase(), -1.0f);
  EXPECT_GE(phase, 0.0f);
  // One step is 1/24 of a flick lasting 24 steps (0.4), and the tongue can't have been out for
  // longer than the step that brought it out.
  EXPECT_LT(phase, 1.0f / 24.0f + 1e-6f);
  for (int i = 0; i < 24; ++i) w.apply(w.tongues.commands(w.scene, w.world, 1.0f / 60.0f));
  // -1 marks a hidden tongue. The fallback of 0 makes a missing attribute fail too.
  EXPECT_EQ(w.node(w.snake_id).attr_float(attr_snake_tongue_phase(), 0.0f), -1.0f);
  EXPECT_FALSE(w.tongues.cycles().at(w.snake_id).visible);
}

TEST(TongueCycles, OneLongStepFlicksSeveralTimes) {
  TongueWorld w;
  // Time left over after a wait or a flick runs on into the next one, so a single call can hiss
  // repeatedly.
  EXPECT_GE(w.hisses(w.tongues.commands(w.scene, w.world, 10.0f)), 2u);
}

TEST(TongueCycles, AnUnchangedPhaseWritesNothingAndAClassicSnakeHasNoTongue) {
  TongueWorld w;
  w.apply(w.tongues.commands(w.scene, w.world, 0.0f));
  EXPECT_TRUE(w.tongues.commands(w.scene, w.world, 0.0f).empty());

  w.set(w.snake_id, attr_snake_skin(), text("classic"));
  // A phase left behind by the former skin: it is cleared by one write of -1, and once that is
  // applied the next call is silent.
  w.set(w.snake_id, attr_snake_tongue_phase(), AttributeValue(0.5f));
  const SceneCommands out = w.tongues.commands(w.scene, w.world, 1.0f);
  EXPECT_EQ(lines(out), std::vector<std::string>{std::to_string(w.snake_id.value) + " snake.tongue_phase = Float(-1.0)"});
  EXPECT_TRUE(w.tongues.cycles().empty());
  w.apply(out);
  EXPECT_TRUE(w.tongues.commands(w.scene, w.world, 1.0f).empty());
}

TEST(TongueCycles, DeadSnakesAndSnakesOutsideTheWorldLoseTheirCycles) {
  TongueWorld w;
  const NodeId outside = w.snake(w.scene.root(), straight({4, 4}, 3));
  // Given a skin with a tongue, so that its place outside the world is the one reason it gets no
  // cycle.
  w.set(outside, attr_snake_skin(), text("stripes"));
  w.tongues.commands(w.scene, w.world, 0.0f);
  EXPECT_EQ(w.tongues.cycles().size(), 1u);
  w.set(w.snake_id, attr_actor_state(), text("dying"));
  // The cycle is dropped by the next call, not by the change of state itself; the commands are
  // ignored here.
  w.tongues.commands(w.scene, w.world, 0.0f);
  EXPECT_TRUE(w.tongues.cycles().empty());
}

TEST(TongueCycles, OnlyALivingSnakeHasATongueWhateverItsAnimation) {
  struct Case {
    const char* state;
    const char* animation;
    bool tongue;
  };
  const Case cases[] = {{"alive", "die", true},   {"alive", "squash", true}, {"alive", "zap", true},
                        {"dying", "die", false},  {"dying", "squash", false}, {"dying", "zap", false},
                        {"dead", "die", false}};
  for (const Case& c : cases) {
    // A new world for each case, so no cycle carries over from the one before.
    TongueWorld w;
    const std::string where = std::string(c.state) + " " + c.animation;
    w.set(w.snake_id, attr_actor_state(), text(c.state));
    w.set(w.snake_id, qartore::animator::attr_actor_animation(), text(c.animation));
    // The phase of a tongue that is out, leaving the actor state to decide whether there is one.
    w.set(w.snake_id, attr_snake_tongue_phase(), AttributeValue(0.5f));
    EXPECT_EQ(tongue_phase(*w.scene.node(w.snake_id)).has_value(), c.tongue) << where;
    w.tongues.commands(w.scene, w.world, 0.0f);
    EXPECT_EQ(w.tongues.cycles().contains(w.snake_id), c.tongue) << where;
  }
}

}  // namespace
