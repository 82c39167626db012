// A game's outlook against what its steps really do: over whole sessions of
// the built-in games, every step that changes the game's picture or makes a
// sound comes no earlier than the outlook of the last frame drawn said it
// might, and a game run in the long steps that outlook allows ends where the
// same game run one step at a time does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/outlook.hpp"
#include "qarto/simulation/world_config.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game::session {
namespace {

using qartore::core::NodeId;

constexpr float frame_seconds = 1.0f / 60.0f;

struct Recorded {
  const char* session;
  std::uint64_t seed;
  int steps;
};

// Games of every kind the shell hosts without a player's input: the attract
// loop's winner-stays-on, the player's garden (chicks, a gate, lives), the
// demo adventure, chonk and the nokia game.
constexpr Recorded recorded[] = {
    {"game/attract_session.json", 11, 2400},     {"game/play_session.json", 5, 2400},
    {"game/demo_adventure_session.json", 7, 1800}, {"game/chonk_session.json", 3, 1800},
    {"game/nokia_session.json", 9, 1800},
};

class GameOutlook : public ::testing::TestWithParam<Recorded> {
 protected:
  static void SetUpTestSuite() { qarto::game_resources::install(); }

  GameSession start() const {
    auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(GetParam().session),
                                        GetParam().seed);
    if (!made) ADD_FAILURE() << made.error().debug();
    return std::move(*made);
  }

  // The game's picture with the clock held, so that only its steps move it.
  qartore::renderer::SharedBuffer picture(GameSession& s) {
    const auto context = [&](NodeId) { return registry->render_context(); };
    const auto none = [](NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };
    auto drawn = s.render(renderer, *registry, context, none);
    if (!drawn) ADD_FAILURE() << drawn.error().message();
    return drawn ? *drawn : nullptr;
  }

  // Whether an advance made a sound or told the shell something.
  static bool heard(const ModeAdvance& advance) {
    if (!advance.events.empty()) return true;
    for (const auto& event : advance.outcome.events) {
      const auto* game_event = qarto::scene::game_event_of(event.kind);
      if (game_event && std::holds_alternative<qarto::scene::game_event::SoundRequest>(*game_event)) return true;
    }
    return false;
  }

  // The scene, the world's own state but for the float left over between
  // steps, the computer's random state and the competitors.
  static std::string digest(const GameSession& s) {
    std::string text;
    for (const auto& [id, node] : s.scene.nodes()) {
      text += std::to_string(id.value) + ' ' + std::string(node.node_type().as_str()) + ' ' +
              qartore::core::debug_repr(node.local_position()).compact() + (node.hidden() ? "h" : "-");
      for (const auto& [attribute, value] : node.attributes()) {
        text += ' ' + std::string(attribute.as_str()) + '=' + qartore::attributes::debug_repr(value).compact();
      }
      text += '\n';
    }
    text += std::to_string(s.world.rng().state) + ' ' + std::to_string(s.world.tongues().random_state()) + ' ' +
            std::to_string(s.world.ticks()) + ' ' + std::to_string(s.ai_seed) + ' ' +
            std::to_string(static_cast<int>(s.phase)) + '\n';
    for (const ScorerView& scorer : s.scorer_views()) text += scorer.id + '=' + std::to_string(scorer.score) + ' ';
    return text;
  }

  const qartore::scene::SceneResult<qartore::scene::TypeRegistry> registry_made = qarto::registry::full_registry();
  const qartore::scene::TypeRegistry* registry = registry_made ? &*registry_made : nullptr;
  const qartore::assets::OverlayAssetStore store = qarto::assets::development_asset_store();
  qartore::renderer::Renderer renderer;
};

// Steps at the full rate; a frame is drawn when the outlook of the last one
// falls due, and at every change (which must be one of those).
TEST_P(GameOutlook, EveryStepThatShowsOrSoundsWasForeseen) {
  ASSERT_NE(registry, nullptr);
  GameSession s = start();
  auto shown = picture(s);
  std::optional<double> wait = s.seconds_until_change();
  double since = 0.0;
  int drawn = 0, changed = 0;
  for (int step = 1; step <= GetParam().steps && !s.finished(); ++step) {
    auto advanced = s.advance(*registry, *registry->resources(), frame_seconds);
    ASSERT_TRUE(advanced) << step;
    since += frame_seconds;
    auto now = picture(s);
    ASSERT_TRUE(now) << step;
    const bool changes = *now != *shown || heard(*advanced);
    const bool due = wait && since + 1e-6 >= *wait;
    if (changes) {
      ++changed;
      ASSERT_TRUE(due) << "step " << step << " changed " << since << " s after a frame whose outlook said "
                       << (wait ? std::to_string(*wait) : std::string("never"));
    }
    if (!due) continue;
    ++drawn;
    shown = std::move(now);
    wait = s.seconds_until_change();
    since = 0.0;
  }
  // What the outlook saves, for the record.
  std::cout << GetParam().session << ": " << drawn << " frames drawn for " << changed << " that changed\n";
}

// The same game, once at the full rate and once woken only at its outlook,
// with every step in between run in the one advance.
TEST_P(GameOutlook, AGameRunInTheOutlooksLongStepsEndsAsTheFullRatesDoes) {
  ASSERT_NE(registry, nullptr);
  GameSession full = start();
  GameSession paced = start();
  int steps = 0, frames = 0;
  while (steps < GetParam().steps && !full.finished()) {
    // The get-ready countdown runs on the frames' own time, which no two
    // runs share, so both games count it down a frame at a time: which
    // frame it ends in depends on the float sum of the frames' times.
    if (paced.phase == SessionPhase::GetReady) {
      ASSERT_TRUE(paced.advance(*registry, *registry->resources(), frame_seconds));
      ASSERT_TRUE(full.advance(*registry, *registry->resources(), frame_seconds));
      ++steps;
      continue;
    }
    const std::optional<double> wait = paced.seconds_until_change();
    // The steps the wake holds, at least one, as the loop's margin rounds them.
    const int due = std::max(1, wait ? static_cast<int>(std::ceil(*wait * 60.0 - 1e-3)) : 12);
    ASSERT_TRUE(paced.advance(*registry, *registry->resources(), static_cast<float>(due) * frame_seconds));
    for (int i = 0; i < due; ++i) ASSERT_TRUE(full.advance(*registry, *registry->resources(), frame_seconds));
    steps += due;
    ++frames;
    ASSERT_EQ(paced.world.ticks(), full.world.ticks()) << "after " << steps << " steps";
    ASSERT_EQ(digest(paced), digest(full)) << "after " << steps << " steps";
  }
  EXPECT_LT(frames, steps) << "the outlook let no step go unseen";
}

// A game that starts with a get-ready countdown is not woken during it for
// its world, which stands: one wake at the countdown's end (with the loop's
// margin) finds it running.
TEST_P(GameOutlook, TheGetReadyCountdownIsWaitedOutInOneWake) {
  ASSERT_NE(registry, nullptr);
  GameSession s = start();
  if (s.phase != SessionPhase::GetReady) GTEST_SKIP() << "no countdown";
  ASSERT_TRUE(s.advance(*registry, *registry->resources(), frame_seconds));
  const std::optional<double> wait = s.seconds_until_change();
  ASSERT_TRUE(wait);
  EXPECT_DOUBLE_EQ(*wait, static_cast<double>(s.countdown));
  EXPECT_GT(*wait, frame_seconds);
  ASSERT_TRUE(s.advance(*registry, *registry->resources(), static_cast<float>(*wait + 0.0002)));
  EXPECT_EQ(s.phase, SessionPhase::Running);
  EXPECT_EQ(s.world.ticks(), 0U) << "the world first moves in the advance after the countdown";
}

// The first step in which the player's snake moves is the one its outlook
// names: the pacing draws that step at once and may draw others' late.
TEST_P(GameOutlook, ThePlayersOwnMoveComesAtTheStepForeseen) {
  ASSERT_NE(registry, nullptr);
  GameSession s = start();
  const auto human = std::ranges::find_if(s.entrants, [](const EntrantState& e) { return is_human(e); });
  if (human == s.entrants.end()) GTEST_SKIP() << "no player";
  const std::size_t index = static_cast<std::size_t>(human - s.entrants.begin());
  int moves = 0;
  for (int step = 1; step <= GetParam().steps && !s.finished(); ++step) {
    const std::optional<GameSession::OwnMove> own = s.own_move();
    const std::optional<qartore::core::Vec2f> before = s.entrant_focus_point(s.entrants[index]);
    ASSERT_TRUE(s.advance(*registry, *registry->resources(), frame_seconds)) << step;
    const std::optional<qartore::core::Vec2f> after = s.entrant_focus_point(s.entrants[index]);
    if (!own || !before || !after) continue;
    // A snake that died or turned into another in the step shows no move.
    if (!s.entrants[index].node || !simulation::actor_is_alive(*s.scene.node(*s.entrants[index].node))) continue;
    const bool due = own->seconds <= frame_seconds + 1e-6;
    EXPECT_EQ(*before != *after, due) << "step " << step << ": the outlook said " << own->seconds << " s";
    moves += due ? 1 : 0;
  }
  if (moves == 0) GTEST_SKIP() << "the player's snake never moved";
}

// The outlook kept between frames answers at every step as one worked out
// afresh does, reads again only the nodes that changed, and answers a second
// asking before the next step from what it kept. One asked only now and then,
// as frames come a step or a few apart, goes on from further along what it
// kept (or past it), and answers as the fresh one does too.
TEST_P(GameOutlook, TheKeptOutlookAnswersAsAFreshOneDoesAtEveryStep) {
  ASSERT_NE(registry, nullptr);
  GameSession s = start();
  simulation::OutlookMemo memo, now_and_then;
  // The steps between the second memo's askings, by turns.
  constexpr int gaps[] = {2, 1, 3, 4, 1, 6, 2, 5};
  int next_asking = 1, turn = 0;
  std::size_t read = 0, listed = 0;
  for (int step = 1; step <= GetParam().steps && !s.finished(); ++step) {
    ASSERT_TRUE(s.advance(*registry, *registry->resources(), frame_seconds)) << step;
    if (!s.world_node) continue;
    const std::uint64_t fresh = simulation::steps_until_change(s.scene, *s.world_node, s.world);
    ASSERT_EQ(memo.steps_until_change(s.scene, *s.world_node, s.world), fresh) << "step " << step;
    if (step >= next_asking) {
      // Asked as the session asks it, with the step it has read.
      const auto config = simulation::WorldConfig::read(s.scene, *s.world_node);
      ASSERT_TRUE(config) << "step " << step;
      ASSERT_EQ(now_and_then.steps_until_change(s.scene, *s.world_node, s.world, config->fixed_step), fresh)
          << "step " << step;
      next_asking = step + gaps[turn++ % std::size(gaps)];
    }
    read += memo.parts_read();
    listed += s.scene.descendants(*s.world_node).size();
    ASSERT_EQ(memo.steps_until_change(s.scene, *s.world_node, s.world), fresh) << "step " << step;
    ASSERT_TRUE(memo.answer_kept()) << "step " << step;
  }
  EXPECT_LT(read, listed / 2) << "the nodes that stood were read again";
}

// What the steps never write of a node (its life, its skin, its traits) is
// kept with the node between askings while only its countdowns and progress
// move: a change of one of those, made between two steps as no step of these
// games makes it, is seen at once and at every step after, as by an outlook
// worked out afresh.
TEST_P(GameOutlook, TheKeptOutlookSeesWhatTheStepsNeverWrite) {
  ASSERT_NE(registry, nullptr);
  GameSession s = start();
  struct Change {
    const qartore::attributes::NodeTypeId& type;
    qartore::attributes::AttributeId id;
    qartore::attributes::AttributeValue value;
  };
  using qartore::attributes::AttributeValue;
  const Change changes[] = {
      {simulation::snake_type(), simulation::attr_snake_skin(), AttributeValue::string("classic")},
      {simulation::snake_type(), simulation::attr_snake_skin(), AttributeValue::string("stripes")},
      {simulation::chicken_type(), simulation::attr_actor_state(), AttributeValue::string("dying")},
      {simulation::chicken_type(), simulation::attr_actor_state(), AttributeValue::string("alive")},
      {simulation::chicken_type(), simulation::attr_chicken_sex(), AttributeValue::string("m")},
      {simulation::spawner_type(), simulation::attr_spawner_enabled(), AttributeValue(false)},
      {simulation::snake_type(), simulation::attr_actor_state(), AttributeValue::string("dying")},
      {simulation::snake_type(), simulation::attr_actor_state(), AttributeValue::string("alive")},
      {simulation::snake_type(), qartore::animator::attr_actor_animation(), AttributeValue::string("die")},
      {simulation::snake_type(), simulation::attr_lifecycle_enabled(), AttributeValue(true)},
  };
  // Steps between two changes: the first ones let the game get going.
  constexpr int apart = 45;
  simulation::OutlookMemo memo;
  std::size_t made = 0;
  for (int step = 1; step <= apart * static_cast<int>(std::size(changes) + 1) && !s.finished(); ++step) {
    ASSERT_TRUE(s.advance(*registry, *registry->resources(), frame_seconds)) << step;
    if (!s.world_node) continue;
    ASSERT_EQ(memo.steps_until_change(s.scene, *s.world_node, s.world),
              simulation::steps_until_change(s.scene, *s.world_node, s.world))
        << "step " << step;
    if (step % apart != 0 || step / apart > static_cast<int>(std::size(changes))) continue;
    const Change& change = changes[step / apart - 1];
    for (const NodeId id : s.scene.descendants(*s.world_node)) {
      qartore::scene::SceneNode* node = s.scene.node_mut(id);
      if (!node || node->node_type() != change.type) continue;
      if (node->set_attribute(change.id, change.value)) ++made;
    }
    ASSERT_EQ(memo.steps_until_change(s.scene, *s.world_node, s.world),
              simulation::steps_until_change(s.scene, *s.world_node, s.world))
        << "change " << step / apart;
  }
  if (made == 0) GTEST_SKIP() << "no node took a change";
}

// While a snake dies, its death is foreseen: an unwinding snake loses a
// cell only every few steps, and a zapped one changes at the clock's beats,
// so the outlook does not ask for a frame at every step of it.
TEST_P(GameOutlook, ADyingSnakeIsNotWokenForAtEveryStep) {
  ASSERT_NE(registry, nullptr);
  // Chonk's wide snakes draw their tongues at every step, deaths or not.
  if (std::string(GetParam().session).find("chonk") != std::string::npos) GTEST_SKIP() << "tongues show at every step";
  GameSession s = start();
  int dying = 0, next_step = 0;
  for (int step = 1; step <= GetParam().steps && !s.finished(); ++step) {
    ASSERT_TRUE(s.advance(*registry, *registry->resources(), frame_seconds)) << step;
    if (!s.world_node) continue;
    const auto snakes = s.scene.nodes_of_type(simulation::snake_type());
    const bool death = std::ranges::any_of(snakes, [&](NodeId id) {
      const qartore::scene::SceneNode* node = s.scene.node(id);
      return node && !simulation::actor_is_alive(*node);
    });
    if (!death) continue;
    ++dying;
    if (simulation::steps_until_change(s.scene, *s.world_node, s.world) == 1) ++next_step;
  }
  if (dying == 0) GTEST_SKIP() << "no snake died";
  EXPECT_LT(next_step, dying * 3 / 4) << dying << " steps with a snake dying";
}

INSTANTIATE_TEST_SUITE_P(Sessions, GameOutlook, ::testing::ValuesIn(recorded), [](const auto& info) {
  std::string name = info.param.session;
  name = name.substr(name.find('/') + 1);
  name = name.substr(0, name.find('.'));
  std::erase(name, '_');
  return name;
});

}  // namespace
}  // namespace qarto::game::session
