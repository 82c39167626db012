// What the actor rules and the session keep from step to step answers as a
// fresh computation would, after every frame of several built-in games: the
// snakes, chicks and chickens of the step's list (found afresh over a copy of
// the scene on a thread of its own, where nothing kept can be reused), each
// actor's eating profile, the roll call of snakes the session skips
// while nothing it reads has changed, and the snakes' tongues as the tongue
// rule leaves them when it skips what it last found and wrote.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "qarto/simulation/chick.hpp"
#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/tongue.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;

std::vector<NodeId> step_ids(const qartore::scene::Scene& scene, NodeId world) {
  std::vector<NodeId> ids = sim::world_node_ids(scene, world);
  std::erase(ids, world);
  return ids;
}

// Empty when the kept answers agree with fresh ones; else what differs first.
std::string kept_actor_difference(GameSession& s) {
  const NodeId world = *s.world_node;
  const std::vector<NodeId> ids = step_ids(s.scene, world);
  const auto kept = sim::world_actors(s.scene, ids);
  const qartore::scene::Scene copy = s.scene;
  const auto fresh = std::async(std::launch::async, [&] { return sim::world_actors(copy, ids); }).get();
  if (kept->snakes != fresh->snakes) return "snakes";
  if (kept->chicks != fresh->chicks) return "chicks";
  if (kept->chickens != fresh->chickens) return "chickens";
  for (const auto* list : {&kept->snakes, &kept->chicks}) {
    for (const NodeId id : *list) {
      const qartore::scene::SceneNode& node = *s.scene.node(id);
      if (sim::Eating::read_kept(s.scene, node) != sim::Eating::read(node)) {
        return fmt::format("eating profile of node {}", id.value);
      }
    }
  }
  return {};
}

// Whether the session's roll call, in the state a frame left, finds nothing a
// full one would: the end-of-step rules run as an advance runs them (where
// the roll call may be skipped), then a full adoption and registration must
// change no entrant or controlled actor and report nothing.
std::string roll_call_difference(GameSession& s, const qartore::scene::TypeRegistry& registry) {
  std::vector<GameSessionEvent> events;
  if (!s.handle_runtime_events(registry, *registry.resources(), {}, events)) return "handling failed";
  const auto nodes = [&] {
    std::vector<std::optional<NodeId>> out;
    for (const EntrantState& e : s.entrants) out.push_back(e.node);
    for (const ControlledActorState& c : s.controlled) out.push_back(c.node);
    return out;
  };
  const auto before = nodes();
  std::vector<GameSessionEvent> found;
  if (!s.adopt_split_snakes(found)) return "adoption failed";
  s.register_uncontrolled_snakes();
  if (!found.empty()) return "a full adoption reported a snake";
  if (nodes() != before) return "a full roll call changed the actors";
  return {};
}

// Whether syncing the tongues now leaves the scene as a sync on a copy does
// on a thread of its own: the same children under every snake, with the
// same attributes and places.
std::string tongue_difference(GameSession& s, const qartore::scene::TypeRegistry& registry) {
  const NodeId world = *s.world_node;
  qartore::scene::Scene copy = s.scene;
  if (!sim::sync_snake_tongues(s.scene, registry, world)) return "kept sync failed";
  const bool synced = std::async(std::launch::async, [&] {
                        return sim::sync_snake_tongues(copy, registry, world).has_value();
                      }).get();
  if (!synced) return "fresh sync failed";
  for (const NodeId snake : copy.nodes_of_type(sim::snake_type())) {
    const qartore::scene::SceneNode* kept = s.scene.node(snake);
    const qartore::scene::SceneNode& fresh = *copy.node(snake);
    if (!kept || kept->children() != fresh.children()) return fmt::format("children of snake {}", snake.value);
    for (const NodeId child : fresh.children()) {
      const qartore::scene::SceneNode& a = *s.scene.node(child);
      const qartore::scene::SceneNode& b = *copy.node(child);
      if (a.attributes() != b.attributes() || a.local_position() != b.local_position()) {
        return fmt::format("child {} of snake {}", child.value, snake.value);
      }
    }
  }
  return {};
}

TEST(KeptActors, EqualAFreshReadingAfterEveryFrame) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 900},         {"game/attract_session.json", 29, 600},
      {"game/chonk_probe_session.json", 3, 900},     {"game/crossing_session.json", 5, 600},
      {"game/demo_adventure_session.json", 11, 900}, {"game/nokia_session.json", 17, 400},
      {"game/wso_session.json", 8, 600},
  };
  for (const testing_support::PlayedRun& run : runs) {
    const int compared = testing_support::play_checking(
        run.file, run.seed, run.frames, [&](GameSession& s, const auto& registry, int frame) {
          std::string difference = kept_actor_difference(s);
          if (difference.empty()) difference = roll_call_difference(s, registry);
          if (difference.empty()) difference = tongue_difference(s, registry);
          EXPECT_EQ(difference, "") << run.file << " seed " << run.seed << " frame " << frame;
          return difference.empty();
        });
    EXPECT_GE(compared, 200) << run.file << " seed " << run.seed;
  }
}

}  // namespace
}  // namespace qarto::game::session
