// Scoring: points and their reports, the popups with their colours, extra
// lives for points, and split-off snakes joining as competitors.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/scoring.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
using qartore::render::Color;
using qarto::scene::game_event::ScoreRequest;

// Used at the edges of the score range, where a plain signed addition would overflow, which is
// undefined in C++.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Each test starts with an empty world, adds actors under it with `add_snake`, and gives the
// scoring functions this scene together with scorer lines it made by hand. Lines and actors are
// tied only by node id, so a test can leave out either side.
class Scoring : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();
  // Built from `registry`, which must stay declared above it because members are initialised in
  // declaration order. Some tests assign a new page for each case.
  fixture::BuiltPage page = fixture::build(registry, fixture::document({}));

  // The default place, (10, 5, 0), is what popup positions are worked out from when a request
  // gives none. Passing another `type` adds a different actor, such as food, in the same way.
  NodeId add_snake(std::vector<std::pair<qartore::attributes::AttributeId, AttributeValue>> attributes,
                   Vec3i at = {10, 5, 0}, qartore::attributes::NodeTypeId type = sim::snake_type()) {
    SerializedNode snake(std::move(type));
    snake.set(qartore::scene::attr_local_position(), AttributeValue(at));
    for (auto& [id, value] : attributes) snake.set(id, std::move(value));
    auto added = qartore::scene::add_serialized_child(page.scene, registry, *page.world, snake);
    EXPECT_TRUE(added.has_value());
    return *added;
  }
  // Searches the whole scene, so popups left by an earlier case would be counted too.
  std::vector<NodeId> popups() const { return page.scene.nodes_of_type(score_popup_type()); }
};

// Id and name are the same for every node; split-off ids such as "mamba.split1" in the last test
// build on them.
ScorerState line_for(NodeId node, std::int32_t score = 0, std::string kind = "snake") {
  ScorerState line;
  line.node = node;
  line.id = "mamba";
  line.name = "Mamba";
  line.kind = std::move(kind);
  line.score = score;
  return line;
}

// Every applied request reports a Score and then a ScorerUpdated, even for zero points. Only a
// positive amount adds a popup.
TEST_F(Scoring, PointsAreAddedAndReportedAndOnlyPositiveOnesRise) {
  struct Case {
    std::string name;
    std::int32_t start;
    std::int32_t amount;
    std::int32_t score;
    bool popup;
  };
  const std::vector<Case> cases = {
      {"ten", 5, 10, 15, true},
      {"zero", 5, 0, 5, false},
      {"negative", 5, -7, -2, false},
      {"saturates at the top", int_max - 999, 1000, int_max, true},
      {"saturates at the bottom", std::numeric_limits<std::int32_t>::min() + 1, -5,
       std::numeric_limits<std::int32_t>::min(), false},
  };
  for (const Case& c : cases) {
    // A new page for each case keeps the popup count below to this case alone.
    page = fixture::build(registry, fixture::document({}));
    const NodeId snake = add_snake({});
    // The line for node 999 comes first, so a lookup that took the first line instead of matching
    // the node would fail.
    std::vector<ScorerState> scorers = {line_for(NodeId{999}), line_for(snake, c.start)};
    std::vector<GameSessionEvent> events;
    auto applied = apply_score_request(page.scene, registry, scorers, ScoreRequest{std::nullopt, snake, c.amount}, events);
    ASSERT_TRUE(applied.has_value()) << c.name;
    EXPECT_TRUE(*applied) << c.name;
    EXPECT_EQ(scorers[1].score, c.score) << c.name;
    EXPECT_EQ(scorers[0].score, 0) << c.name;
    EXPECT_EQ(events, (std::vector<GameSessionEvent>{event::Score{scorers[1].view(), c.amount},
                                                     event::ScorerUpdated{scorers[1].view()}}))
        << c.name;
    EXPECT_EQ(popups().size(), c.popup ? 1u : 0u) << c.name;
  }
}

// A request with no matching line succeeds with false and reports nothing. A line whose actor has
// left the scene still scores and reports both events, but gets no popup, even though this request
// gives a position.
TEST_F(Scoring, ARequestWithoutALineIsIgnoredAndAGoneActorScoresWithoutAPopup) {
  const NodeId snake = add_snake({});
  std::vector<ScorerState> scorers = {line_for(NodeId{999})};
  std::vector<GameSessionEvent> events;
  auto ignored = apply_score_request(page.scene, registry, scorers, ScoreRequest{std::nullopt, snake, 10}, events);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_FALSE(*ignored);
  EXPECT_TRUE(events.empty());

  auto gone = apply_score_request(page.scene, registry, scorers, ScoreRequest{Vec3i{1, 1, 0}, NodeId{999}, 10}, events);
  ASSERT_TRUE(gone.has_value());
  EXPECT_TRUE(*gone);
  EXPECT_EQ(scorers[0].score, 10);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(popups().empty());
}

// The text is centred by moving left half its width, rounded down. "+120" is 4 wide, so x goes
// from 20 to 18; "+10" is 3 wide, so at the actor's column 10 it starts at 9. Row and depth are
// kept.
TEST_F(Scoring, APopupIsCentredRisesAndEnds) {
  struct Case {
    std::string name;
    std::optional<Vec3i> position;
    std::int32_t amount;
    Vec3i at;
    std::int32_t width;
  };
  const std::vector<Case> cases = {
      {"+5 at the request", Vec3i{20, 7, 1}, 5, Vec3i{19, 7, 1}, 2},
      {"+120 at the request", Vec3i{20, 7, 1}, 120, Vec3i{18, 7, 1}, 4},
      {"+10 at the actor", std::nullopt, 10, Vec3i{9, 5, 0}, 3},
  };
  for (const Case& c : cases) {
    page = fixture::build(registry, fixture::document({}));
    const NodeId snake = add_snake({});
    auto popup = add_score_popup(page.scene, registry, snake, c.position, c.amount, line_for(snake));
    // The outer result tells whether the call failed, the inner optional whether a popup was made.
    // Both must hold before the node is read.
    ASSERT_TRUE(popup.has_value() && popup->has_value()) << c.name;
    const qartore::scene::SceneNode& node = *page.scene.node(**popup);
    EXPECT_EQ(node.parent(), page.world) << c.name;
    EXPECT_EQ(node.local_position(), c.at) << c.name;
    EXPECT_EQ(node.bounds(), (qartore::core::Box3i{{0, 0, 0}, {c.width, 1, 1}})) << c.name;
    EXPECT_EQ(node.layer(), 100) << c.name;
    EXPECT_EQ(node.attr_string(attr_score_popup_text(), ""), "+" + std::to_string(c.amount)) << c.name;
    // The popup ends through its own lifecycle: it runs for 0.7 and is then removed, so the
    // scoring code need not keep track of it.
    EXPECT_TRUE(node.attr_bool(sim::attr_lifecycle_enabled(), false)) << c.name;
    EXPECT_EQ(node.attr_float(sim::attr_lifecycle_duration(), 0.0f), 0.7f) << c.name;
    EXPECT_TRUE(node.attr_bool(sim::attr_lifecycle_remove_on_finished(), false)) << c.name;
    ASSERT_EQ(node.children().size(), 1u) << c.name;
    const qartore::scene::SceneNode& animator = *page.scene.node(node.children()[0]);
    EXPECT_EQ(animator.node_type(), qartore::animator::animator_node_type()) << c.name;
    // The animator child moves the popup three rows up over the same 0.7 as the lifecycle. If the
    // two durations differ, the popup vanishes in mid-rise or stands still at the top.
    EXPECT_EQ(animator.attr_vec3i(qartore::animator::attr_animator_translate_to(), {}), (Vec3i{0, -3, 0})) << c.name;
    EXPECT_EQ(animator.attr_float(qartore::animator::attr_animator_duration(), 0.0f), 0.7f) << c.name;
  }
}

// The scene was built with the full registry and only this call gets the empty one. The missing
// type must come back as an error, not as an empty optional.
TEST_F(Scoring, APopupNeedsItsTypeRegistered) {
  const NodeId snake = add_snake({});
  qartore::scene::TypeRegistry bare;
  auto popup = add_score_popup(page.scene, bare, snake, std::nullopt, 10, line_for(snake));
  ASSERT_FALSE(popup.has_value());
  EXPECT_TRUE(popup.error().is<qartore::scene::SceneError::MissingNodeType>());
}

// A skin the code knows beats the snake's own foreground: the second case sets green and still
// gets the colour of "flat". Variants 5 and 13, eight apart, give the same colour, and a negative
// variant is accepted. When the snake's skin is unknown or empty, the skin and variant of the
// scorer line are used instead.
TEST_F(Scoring, ThePopupColourCascade) {
  using A = std::vector<std::pair<qartore::attributes::AttributeId, AttributeValue>>;
  const Color green{0, 255, 0};
  struct Case {
    std::string name;
    A attributes;
    std::string line_kind;
    std::string line_skin;
    std::int32_t line_variant;
    Color colour;
  };
  const std::vector<Case> cases = {
      {"its own colour", {{sim::attr_snake_fg(), AttributeValue(Color{9, 8, 7})}}, "snake", "", 0, Color{9, 8, 7}},
      {"flat, variant 5",
       {{sim::attr_snake_fg(), AttributeValue(green)},
        {sim::attr_snake_skin(), fixture::text("flat")},
        {sim::attr_snake_variant(), AttributeValue(5)}},
       "snake", "", 0, Color{127, 75, 20}},
      {"flat, variant 13", {{sim::attr_snake_skin(), fixture::text("flat")}, {sim::attr_snake_variant(), AttributeValue(13)}},
       "snake", "", 0, Color{127, 75, 20}},
      {"negative variant", {{sim::attr_snake_skin(), fixture::text("solid")}, {sim::attr_snake_variant(), AttributeValue(-3)}},
       "snake", "", 0, Color{128, 0, 0}},
      {"classic", {{sim::attr_snake_skin(), fixture::text("classic")}}, "snake", "", 0, Color{28, 36, 28}},
      {"white variant", {{sim::attr_snake_skin(), fixture::text("stripes")}, {sim::attr_snake_variant(), AttributeValue(7)}},
       "snake", "", 0, Color{192, 192, 192}},
      {"a chicken line", {}, "chicken", "brown", 0, sim::chicken_colour_pair("brown").first},
      {"the line's skin", {{sim::attr_snake_skin(), fixture::text("no such skin")}}, "snake", "sausage", 0,
       Color{196, 105, 72}},
      {"the line's variant", {{sim::attr_snake_skin(), fixture::text("")}}, "snake", "blocks", 2, Color{0, 128, 0}},
  };
  for (const Case& c : cases) {
    // Snakes from earlier cases stay on the page here, which does no harm because every check goes
    // by the new snake's id.
    const NodeId snake = add_snake(c.attributes);
    ScorerState line = line_for(snake, 0, c.line_kind);
    line.skin = c.line_skin;
    line.variant = c.line_variant;
    EXPECT_EQ(score_popup_colour(*page.scene.node(snake), line), c.colour) << c.name;
    // The second half of the check makes sure the popup node stores the colour that
    // `score_popup_colour` works out.
    auto popup = add_score_popup(page.scene, registry, snake, std::nullopt, 1, line);
    ASSERT_TRUE(popup.has_value() && popup->has_value()) << c.name;
    EXPECT_EQ(page.scene.node(**popup)->attr_color(attr_score_popup_fg(), {}), c.colour) << c.name;
  }

  // Neither snake nor chicken: its own foreground, else white.
  const NodeId food = add_snake({{sim::attr_sim_fg(), AttributeValue(Color{1, 2, 3})}}, {}, sim::food_type());
  EXPECT_EQ(score_popup_colour(*page.scene.node(food), line_for(food)), (Color{1, 2, 3}));
  EXPECT_EQ(score_popup_colour(*page.scene.node(*page.world), line_for(food)), (Color{255, 255, 255}));

  // A chicken actor's own colour, whatever its line says.
  SerializedNode chicken(sim::chicken_type());
  chicken.set(sim::attr_chicken_color(), fixture::text("red"));
  auto hen = qartore::scene::add_serialized_child(page.scene, registry, *page.world, chicken);
  ASSERT_TRUE(hen.has_value());
  EXPECT_EQ(score_popup_colour(*page.scene.node(*hen), line_for(*hen, 0, "snake")),
            sim::chicken_colour_pair("red").first);
}

// The threshold is both input and output: each life moves it on by 10000. A score of 30010 passes
// 10000, 20000 and 30000, which gives three lives and leaves 40000.
TEST(ExtraLives, ThresholdsMoveOnByTenThousand) {
  struct Case {
    std::string name;
    std::int32_t score;
    std::int32_t threshold;
    std::uint8_t gained;
    std::int32_t next;
  };
  const std::vector<Case> cases = {
      {"below", 9999, 10000, 0, 10000},
      {"at the threshold", 10000, 10000, 1, 20000},
      {"three at once", 30010, 10000, 3, 40000},
      {"up to the top", int_max, int_max - 5000, 1, int_max},
      {"none past the top", int_max, int_max, 0, int_max},
      {"negative", -50, 10000, 0, 10000},
  };
  for (const Case& c : cases) {
    std::int32_t threshold = c.threshold;
    EXPECT_EQ(extra_lives_for_score(c.score, threshold), c.gained) << c.name;
    EXPECT_EQ(threshold, c.next) << c.name;
  }
  // From 10000 to the top: one life per step, capped at 255.
  std::int32_t threshold = 10000;
  // More than 200000 steps fit in this range, far more than a `std::uint8_t` can hold, so the
  // count stops at 255 instead of wrapping. The threshold still goes all the way to the top, so
  // the lives cut off are not paid out by a later call.
  EXPECT_EQ(extra_lives_for_score(int_max, threshold), 255);
  EXPECT_EQ(threshold, int_max);
}

// Six snakes, of which two may join. Each of the next three has one reason to stay out: a spawn
// source, a dead state, or a place in the controlled list. The last was never split off and is
// already an entrant.
TEST_F(Scoring, SplitOffSnakesJoinOnceAsOneLifeComputers) {
  const NodeId first = add_snake({{sim::attr_snake_split_from(), fixture::text("Mamba")},
                                  {sim::attr_snake_skin(), fixture::text("flat")},
                                  {sim::attr_snake_variant(), AttributeValue(-2)},
                                  {sim::attr_snake_length(), AttributeValue(5)}});
  const NodeId second = add_snake({{sim::attr_snake_split_from(), fixture::text("Mamba")},
                                   {sim::attr_snake_scheme(), fixture::text("inverted")},
                                   {sim::attr_snake_variant(), AttributeValue(3)}});
  const NodeId spawned = add_snake({{sim::attr_snake_split_from(), fixture::text("Mamba")},
                                    {sim::attr_spawn_source(), fixture::text("12")}});
  const NodeId dead = add_snake({{sim::attr_snake_split_from(), fixture::text("Mamba")},
                                 {sim::attr_actor_state(), fixture::text("dead")}});
  const NodeId steered = add_snake({{sim::attr_snake_split_from(), fixture::text("Mamba")}});
  const NodeId whole = add_snake({});

  ScorerState mamba = line_for(whole);
  // New serials go on from the highest in use, so the two that join get 8 and 9.
  mamba.serial = 7;
  std::vector<ScorerState> scorers = {mamba};
  std::vector<EntrantState> entrants(1);
  entrants[0].node = whole;
  const std::vector<ControlledActorState> controlled = {{steered, {}, ControllerSource::Ai}};
  std::vector<GameSessionEvent> events;

  ASSERT_TRUE(adopt_split_snakes(page.scene, *page.world, entrants, scorers, controlled, events).has_value());
  ASSERT_EQ(scorers.size(), 3u);
  ASSERT_EQ(entrants.size(), 3u);
  struct Expect {
    NodeId node;
    std::string id;
    std::string skin;
    std::string scheme;
    std::uint64_t serial;
    std::int32_t variant;
    std::int32_t length;
  };
  // These rows also show the defaults. A variant of -2 is stored as 0, a missing scheme becomes
  // "primary", a missing skin "blocks", and a missing length is reported as 0.
  const std::vector<Expect> expected = {{first, "mamba.split1", "flat", "primary", 8, 0, 5},
                                        {second, "mamba.split2", "blocks", "inverted", 9, 3, 0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expect& x = expected[i];
    const ScorerState& line = scorers[i + 1];
    const EntrantState& entrant = entrants[i + 1];
    EXPECT_EQ(line.node, x.node) << x.id;
    EXPECT_EQ(line.id, x.id);
    EXPECT_EQ(line.name, "Mamba") << x.id;
    EXPECT_EQ(line.kind, "snake") << x.id;
    EXPECT_EQ(line.skin, x.skin) << x.id;
    EXPECT_EQ(line.scheme, x.scheme) << x.id;
    EXPECT_EQ(line.serial, x.serial) << x.id;
    EXPECT_EQ(line.variant, x.variant) << x.id;
    EXPECT_EQ(line.score, 0) << x.id;
    EXPECT_EQ(entrant.node, x.node) << x.id;
    // An entrant finds its line by index. Line and entrant are added together, so here both sit at
    // i + 1.
    EXPECT_EQ(entrant.scorer, i + 1) << x.id;
    EXPECT_EQ(entrant.source, ControllerSource::Ai) << x.id;
    EXPECT_TRUE(entrant.ephemeral) << x.id;
    EXPECT_EQ(entrant.lives, 1) << x.id;
    EXPECT_FALSE(entrant.spawn_slot.has_value()) << x.id;
    EXPECT_EQ(entrant.template_node.node_type, sim::snake_type()) << x.id;
    // The fallback "?" differs from the expected value, so a missing attribute would fail here
    // instead of passing as a cleared one.
    EXPECT_EQ(page.scene.node(x.node)->attr_string(sim::attr_snake_split_from(), "?"), "") << x.id;
    // Asserted first because `std::get` throws when the event is of another kind.
    ASSERT_TRUE(std::holds_alternative<event::EntrantJoined>(events[i])) << x.id;
    EXPECT_EQ(std::get<event::EntrantJoined>(events[i]).entrant,
              (EntrantView{line.view(), x.length, ControllerSource::Ai, 1}))
        << x.id;
  }
  EXPECT_EQ(events.size(), 2u);
  // Spawned, dead and steered snakes stay as they are; a second pass adopts nobody.
  for (NodeId left : {spawned, dead, steered}) {
    EXPECT_EQ(page.scene.node(left)->attr_string(sim::attr_snake_split_from(), ""), "Mamba");
  }
  // Running adoption again with the same lists must change nothing, since the two snakes were
  // cleared of their split mark and the other three are still ruled out.
  ASSERT_TRUE(adopt_split_snakes(page.scene, *page.world, entrants, scorers, controlled, events).has_value());
  EXPECT_EQ(entrants.size(), 3u);
  // The id is the name in lower case with the first free number: 1 and 2 are taken, so this gives
  // 3. Without any lines, serials start at 1.
  EXPECT_EQ(split_scorer_id("Mamba", scorers), "mamba.split3");
  EXPECT_EQ(next_scorer_serial({}), 1u);
}

}  // namespace
}  // namespace qarto::game::session
