// A session's frames: the phase machine, reproducible computer games, the
// player's queued directions steering the snake, and the small answers the
// shell reads each frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using fixture::session_file;
using qartore::attributes::AttributeValue;
using qartore::core::Vec2f;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// Builds small documents in memory, turns them into sessions and drives these through advance with
// chosen time steps, then checks the events, phase, node attributes and camera or music answers
// that come out. The arena helper lays out the page and world, and the fixture builds the session
// and steps it with one shared registry. Several tests write the session's public fields directly,
// such as phase, page, score or an entrant's node, to reach a state without playing up to it.
// Frame-by-frame tests step by the constant below, while the countdown tests use larger steps to
// cross its end.
constexpr float frame = 1.0f / 60.0f;

// The fixture's document with a 40 x 20 world and a row of food.
SerializedNode arena(const std::vector<Marker>& markers, qartore::core::Size3i size = {40, 20, 1}) {
  // The food lies on row 15 at x = 6, 11, 16, 21, 26 and 31, below the rows where the markers in
  // these tests stand and inside the default width of 40.
  std::vector<SerializedNode> food;
  for (int i = 0; i < 6; ++i) {
    SerializedNode apple(sim::food_type());
    apple.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{6 + 5 * i, 15, 0}));
    food.push_back(std::move(apple));
  }
  SerializedNode document = fixture::document(markers, std::move(food));
  // The first child of the document is the page and its first child the world. The bounds are
  // written after the fixture has built the tree, so a test can pick a world size the fixture does
  // not offer.
  document.children[0].children[0].set(qartore::scene::attr_bounds(),
                                       AttributeValue(qartore::core::Box3i{{0, 0, 0}, size}));
  return document;
}

// GoogleTest makes a new fixture object for each test, so neither the registry nor the render
// resources carry anything from one test to the next.
class Tick : public ::testing::Test {
 protected:
  // The world's steps draw tongues as sprites.
  qartore::scene::TypeRegistry registry = [] {
    qartore::scene::TypeRegistry r = fixture::game_registry();
    // This has to be an EXPECT: a failing ASSERT returns without a value, which does not compile
    // in a lambda that returns the registry.
    EXPECT_TRUE(qartore::sprite_node::register_sprite_types(r).has_value());
    return r;
  }();
  qartore::resources::RenderResources resources{std::make_unique<qartore::assets::EmptyAssetStore>(),
                                                qartore::render::OutputColorMode::Truecolor};

  // The seed has a default, so two calls with equal documents and assets start from the same seed.
  // The asset is taken by value, which lets a caller reuse its own copy for a second session.
  GameSession build(const SerializedNode& document, GameSessionAsset asset, std::uint64_t seed = 11) {
    auto session = GameSession::from_asset_data(registry, document, std::move(asset), seed);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }
  // A failed advance is recorded as a test failure and answered with an empty result, so the
  // caller can still read events and outcome.
  ModeAdvance advance(GameSession& s, float dt) {
    auto advanced = s.advance(registry, resources, dt);
    EXPECT_TRUE(advanced.has_value()) << advanced.error().debug();
    return advanced ? std::move(*advanced) : ModeAdvance{};
  }
  // The entrant must be on the field: both its node id and the scene's answer are dereferenced.
  static const qartore::scene::SceneNode& actor(const GameSession& s, const EntrantState& e) {
    return *s.scene.node(*e.node);
  }
};

// Two computer snakes on one side of the arena, heading right.
std::vector<Marker> computer_pair() {
  return {Marker{Vec3i{8, 4, 0}, "right", 4, false}, Marker{Vec3i{8, 10, 0}, "right", 4, false}};
}

TEST_F(Tick, AComputerGameIsReproducibleForASeed) {
  const SerializedNode document = arena(computer_pair());
  const GameSessionAsset asset = session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers);
  GameSession a = build(document, asset);
  GameSession b = build(document, asset);
  ASSERT_EQ(a.phase, SessionPhase::Running);
  // Every character joins a computer-only cast; two of them have a slot.
  ASSERT_EQ(a.entrants.size(), 9u);
  ASSERT_TRUE(a.entrants[0].node && a.entrants[1].node && !a.entrants[2].node);
  // The trail is read through the entrant's current node on each call, so the same lambda serves
  // for the start and the end of the run.
  const auto trail = [](const GameSession& s, std::size_t i) { return sim::snake_trail(actor(s, s.entrants[i])); };
  const auto start = trail(a, 0);
  const std::uint64_t ai_start = a.ai_seed;

  // 240 frames of 1/60 second are four seconds of play. Comparing inside the loop names the first
  // frame where the two sessions part, which a check at the end could not do.
  for (int i = 0; i < 240; ++i) {
    const ModeAdvance from_a = advance(a, frame);
    const ModeAdvance from_b = advance(b, frame);
    ASSERT_EQ(from_a.events, from_b.events) << "frame " << i;
    ASSERT_EQ(from_a.outcome, from_b.outcome) << "frame " << i;
  }
  EXPECT_EQ(a.world.ticks(), b.world.ticks());
  // The bound is a loose one, since the test needs a long enough run and not an exact tick for
  // each frame.
  EXPECT_GT(a.world.ticks(), 200u);
  EXPECT_EQ(a.ai_seed, b.ai_seed);
  EXPECT_NE(a.ai_seed, ai_start) << "the computer snakes decided";
  // Comparing the whole serialized world also catches differences that raised no event, such as a
  // position or a pending turn.
  EXPECT_EQ(qartore::scene::serialize_subtree(a.scene, *a.world_node),
            qartore::scene::serialize_subtree(b.scene, *b.world_node));
  // Two sessions that stood still would also be equal, so the run must show movement for the
  // comparison to mean anything.
  EXPECT_NE(trail(a, 0), start) << "the snake moved";
}

TEST_F(Tick, AHumanGameCountsDownThenTheQueuedDirectionSteers) {
  GameSession s = build(arena({Marker{Vec3i{10, 8, 0}, "right", 4, true, "snake", 1.0f}}), session_file("food_demo"));
  // The marker's last value, 1.0, becomes the countdown in seconds; the tests that pass 0.0 there
  // start in Running.
  ASSERT_EQ(s.phase, SessionPhase::GetReady);
  ASSERT_EQ(s.entrants.size(), 1u);
  EntrantState& human = s.entrants[0];
  ASSERT_EQ(human.source, ControllerSource::Human);

  // Ignored before the game runs.
  s.queue_human_direction(Direction2::Up);
  EXPECT_FALSE(human.intent.has_value());

  // The first advance hands out the joins; a negative frame changes nothing.
  const ModeAdvance first = advance(s, 0.4f);
  ASSERT_EQ(first.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<event::EntrantJoined>(first.events[0]));
  EXPECT_TRUE(advance(s, -1.0f).events.empty());
  // The countdown goes from 1.0 to 0.6 in the first step, and the step of -1.0 neither lengthens
  // it nor raises an event.
  EXPECT_FLOAT_EQ(s.countdown, 0.6f);
  EXPECT_TRUE(advance(s, 0.4f).events.empty());
  EXPECT_TRUE(actor(s, human).attr_bool(sim::attr_actor_spotlight(), false));
  const ModeAdvance third = advance(s, 0.4f);
  // The second step left 0.2, so this one of 0.4 passes zero. The countdown stops at exactly 0 and
  // the surplus 0.2 is not spent on moving the world.
  EXPECT_EQ(third.events, std::vector<GameSessionEvent>{event::PhaseChanged{SessionPhase::Running}});
  EXPECT_EQ(s.phase, SessionPhase::Running);
  EXPECT_EQ(s.countdown, 0.0f);
  EXPECT_FALSE(actor(s, human).attr_bool(sim::attr_actor_spotlight(), false));
  EXPECT_EQ(s.world.ticks(), 0u) << "the world first moves in the next advance";

  // Facing right: left is its opposite; up then down leaves down.
  s.queue_human_direction(Direction2::Left);
  EXPECT_FALSE(human.intent.has_value());
  s.queue_human_direction(Direction2::Up);
  s.queue_human_direction(Direction2::Down);
  // Each direction is judged against the way the snake faces, not against the one queued before
  // it. Down is the opposite of the queued up but a valid turn from right, so it replaces it.
  EXPECT_EQ(human.intent, ControllerIntent{Direction2::Down});

  // One frame: the first step takes the intent as a pending direction.
  advance(s, frame);
  // The intent is used up once it is handed to the snake's node; there it waits as a pending
  // direction until the snake can turn.
  EXPECT_FALSE(human.intent.has_value());
  EXPECT_EQ(actor(s, human).attr_string(sim::attr_snake_pending_direction(), ""), "down");
  const auto head = sim::snake_trail(actor(s, human)).front();

  // Half a second later the snake heads down.
  for (int i = 0; i < 30; ++i) advance(s, frame);
  EXPECT_EQ(actor(s, human).attr_direction(qartore::scene::attr_node_direction(), Direction2::Right),
            Direction2::Down);
  // The y axis grows downwards, so a larger y means the head moved down.
  EXPECT_GT(sim::snake_trail(actor(s, human)).front().y, head.y);
  EXPECT_TRUE(s.humans_in_play());
  const auto now = sim::snake_trail(actor(s, human)).front();
  // The camera aims at the middle of the head's cell: a head at (12, 9) gives (12.5, 9.5).
  const Vec2f centre{static_cast<float>(now.x) + 0.5f, static_cast<float>(now.y) + 0.5f};
  EXPECT_EQ(s.camera_targets(), std::vector<Vec2f>{centre});
}

TEST_F(Tick, ACrossingChickenTakesAnyDirectionAndTurnsInTheNextStep) {
  GameSession s = build(arena({Marker{Vec3i{10, 8, 0}, "up", std::nullopt, true, "chicken", 0.0f}}),
                        session_file("crossing"));
  ASSERT_EQ(s.phase, SessionPhase::Running);
  ASSERT_EQ(s.entrants.size(), 1u);
  EntrantState& human = s.entrants[0];
  ASSERT_EQ(actor(s, human).node_type(), sim::chicken_type());

  // Whatever it faces, even straight back.
  human.intent.reset();
  // The chicken faces up, so down is its exact opposite, which a snake would have refused.
  s.queue_human_direction(Direction2::Down);
  EXPECT_EQ(human.intent, ControllerIntent{Direction2::Down});
  advance(s, frame);
  EXPECT_FALSE(human.intent.has_value());
  // One frame is enough, as the chicken turns in that step instead of keeping a pending direction.
  EXPECT_EQ(actor(s, human).attr_direction(qartore::scene::attr_node_direction(), Direction2::Up), Direction2::Down);

  // Nothing is taken once the game is over.
  s.phase = SessionPhase::Over;
  s.queue_human_direction(Direction2::Left);
  EXPECT_FALSE(human.intent.has_value());
}

TEST_F(Tick, AGameWithNobodyIsOverAndNeverMoves) {
  GameSession s = build(arena({}), session_file("food_demo"));
  EXPECT_TRUE(s.finished());
  // An event queued by hand shows that advance still hands out what is waiting when the game is
  // already over.
  s.pending_events.emplace_back(event::GameOver{});
  const ModeAdvance advanced = advance(s, 1.0f);
  EXPECT_EQ(advanced.events, std::vector<GameSessionEvent>{event::GameOver{}});
  EXPECT_EQ(advanced.outcome, qartore::scene::RuntimeOutcome{});
  EXPECT_EQ(s.world.ticks(), 0u);
  EXPECT_TRUE(s.camera_targets().empty());
  EXPECT_FALSE(s.humans_in_play());
}

TEST_F(Tick, TheCameraFollowsTheLeaderAndTiesGoToTheLowerSerial) {
  GameSession s = build(arena(computer_pair()), session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers));
  // The entrant needs a node here, because the focus point is dereferenced without a check.
  const auto focus = [&](std::size_t i) { return std::vector<Vec2f>{*s.entrant_focus_point(s.entrants[i])}; };
  // These are references into the session, so writing a score or serial below changes what the
  // next camera_targets call sees.
  ScorerState& first = s.scorers[s.entrants[0].scorer];
  ScorerState& second = s.scorers[s.entrants[1].scorer];
  ASSERT_LT(first.serial, second.serial);
  EXPECT_EQ(s.camera_targets(), focus(0));
  // The scores go from 0:0 to 0:5 and then 5:5. The leader changes with the lead, and the tie
  // returns the camera to the lower serial.
  second.score = 5;
  EXPECT_EQ(s.camera_targets(), focus(1));
  first.score = 5;
  EXPECT_EQ(s.camera_targets(), focus(0));
  second.serial = first.serial;
  EXPECT_EQ(s.camera_targets(), focus(1)) << "full ties go to the later entrant";
}

TEST_F(Tick, TheCameraHoldsWhileThePlayerWaitsToRespawn) {
  GameSession s = build(arena({Marker{Vec3i{10, 8, 0}, "right", 4, true, "snake", 0.0f},
                               Marker{Vec3i{10, 14, 0}, "right", 4, false}}),
                        session_file("food_demo"));
  ASSERT_EQ(s.entrants.size(), 2u);
  ASSERT_EQ(s.entrants[0].source, ControllerSource::Human);
  // The node is taken out of the scene and the entrant's id cleared as well, so that the entrant
  // does not name a removed node.
  ASSERT_TRUE(s.scene.remove_node_subtree(*s.entrants[0].node).has_value());
  s.entrants[0].node.reset();
  // An empty list means no target, although a computer snake is in play, because the player still
  // has lives.
  EXPECT_TRUE(s.camera_targets().empty());
  s.entrants[0].lives = 0;
  EXPECT_EQ(s.camera_targets(), std::vector<Vec2f>{*s.entrant_focus_point(s.entrants[1])})
      << "with no lives left it follows the leading computer snake";
}

TEST_F(Tick, SettersOfTheShell) {
  GameSession s = build(arena(computer_pair()), session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers));
  s.set_view_rows(3);
  // Eight rows is the lower limit, so a request for 3 is raised to it.
  EXPECT_EQ(s.view_rows, 8);
  s.set_view_rows(30);
  EXPECT_EQ(s.view_rows, 30);

  const auto world = [&] { return s.scene.node(*s.world_node); };
  struct Case {
    float scale, time_scale, catch_up;
  };
  // A scale of 12 is kept and comes with a longer catch-up of 0.4, while -3 is clamped to 0 and
  // gets the same 0.25 as a stopped world.
  for (const Case& c : {Case{0.0f, 0.0f, 0.25f}, Case{12.0f, 12.0f, 0.4f}, Case{-3.0f, 0.0f, 0.25f}}) {
    ASSERT_TRUE(s.set_time_scale(c.scale).has_value());
    // The default of -1 matches none of the expected values, so a missing attribute fails the
    // check instead of passing as 0.
    EXPECT_EQ(world()->attr_float(sim::attr_world_time_scale(), -1.0f), c.time_scale) << c.scale;
    EXPECT_EQ(world()->attr_float(sim::attr_world_max_catch_up(), -1.0f), c.catch_up) << c.scale;
  }
}

TEST_F(Tick, PageMusicAndBackgroundComeFromTheDocumentsPage) {
  struct Case {
    std::string name;
    AttributeValue music;
    AttributeValue background;
    std::optional<std::string> want_music;
    std::optional<std::string> want_background;
  };
  // Music is trimmed and must be a usable path, so one that climbs with ".." gives none. A
  // background name keeps its spaces, yet a blank one counts as none. A value of the wrong kind is
  // ignored, even a string where a node name is expected.
  const std::vector<Case> cases = {
      {"trimmed", AttributeValue::string(" music/garden.ogg "), AttributeValue::node_name(" hills "),
       "music/garden.ogg", " hills "},
      {"not a path", AttributeValue::string("../garden.ogg"), AttributeValue::node_name("  "), std::nullopt,
       std::nullopt},
      {"wrong kinds", AttributeValue(std::int32_t{3}), AttributeValue::string("hills"), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SerializedNode document = arena({});
    document.children[0].set(qarto::scene::attr_page_music(), c.music);
    document.children[0].set(qarto::scene::attr_page_background(), c.background);
    const GameSession s = build(document, session_file("food_demo"));
    EXPECT_EQ(s.page_music(), c.want_music) << c.name;
    EXPECT_EQ(s.page_background(), c.want_background) << c.name;
  }
}

TEST_F(Tick, PageMusicFollowsThePageAndTheDocument) {
  SerializedNode document = arena({});
  document.children[0].set(qarto::scene::attr_page_music(), AttributeValue::string("music/a.ogg"));
  // The second page is a full copy of the first, so only the name and the music set next tell them
  // apart.
  SerializedNode second = document.children[0];
  second.set(qartore::scene::attr_node_name(), AttributeValue::string("second"));
  second.set(qarto::scene::attr_page_music(), AttributeValue::string("music/b.ogg"));
  document.children.push_back(second);
  GameSession s = build(document, session_file("food_demo"));
  const std::string first = s.page;
  // If the first page were also called "second", the lookups below would not show which page
  // answered.
  ASSERT_NE(first, "second");
  // Asked every frame: each answer is the page's and the document's of the moment.
  for (int frame = 0; frame < 2; ++frame) {
    s.page = first;
    EXPECT_EQ(s.page_music(), "music/a.ogg") << frame;
    s.page = "second";
    EXPECT_EQ(s.page_music(), "music/b.ogg") << frame;
    s.page = "missing";
    EXPECT_EQ(s.page_music(), std::nullopt) << frame;
  }
  SerializedNode changed = document;
  changed.children[1].set(qarto::scene::attr_page_music(), AttributeValue::string("music/c.ogg"));
  // The document is replaced while the page name "second" has been asked for before, so an answer
  // remembered by name alone would still be b.ogg.
  s.document = std::make_shared<const SerializedNode>(std::move(changed));
  s.page = "second";
  EXPECT_EQ(s.page_music(), "music/c.ogg");
}

TEST_F(Tick, RenderDrawsTheWorldAtItsSize) {
  struct Case {
    std::string name;
    SerializedNode document;
    std::int32_t width, height;
  };
  // The size comes from the world's bounds, not its contents: the food on row 15 lies outside a
  // height of 5. Zero bounds are raised to one cell each way, and without a world the picture
  // falls back to 40 by 10.
  const std::vector<Case> cases = {
      {"the world's size", arena({}, {12, 5, 1}), 12, 5},
      {"an empty world at one cell", arena({}, {0, 0, 1}), 1, 1},
      {"no world", fixture::document({}, {}, false), 40, 10},
  };
  for (const Case& c : cases) {
    GameSession s = build(c.document, session_file("food_demo"));
    qartore::renderer::Renderer renderer;
    // Both callbacks are asked per node; these give a default context and no layer override,
    // leaving the drawing to the nodes themselves.
    const auto context = [](NodeId) { return qartore::renderer::RenderContext{}; };
    const auto no_overrides = [](NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };
    auto picture = s.render(renderer, registry, context, no_overrides);
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ((*picture)->width(), c.width) << c.name;
    EXPECT_EQ((*picture)->height(), c.height) << c.name;
  }
}

}  // namespace
}  // namespace qarto::game::session
