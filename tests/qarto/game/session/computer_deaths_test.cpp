// Computer snakes die of something. Ten minutes of the chonk probe session
// and of the attract session are played frame by frame, and every crash death
// of a computer snake is traced to its cause: a cell the navigation grid
// rated closed (the snake was boxed in), another snake stepping into the same
// place (which no grid can foresee), a bite, or a region really touching its
// head. A step into a cell the grid rated open (or edible) that kills the
// snake with nothing there is a fault of the step check or of the contacts.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using NavStep = sim::nav::Step;
using qartore::core::Vec2i;

// A computer snake just before a frame: where its head is and, when it steps
// in that frame, how the grid rates each cell one step away.
struct Watched {
  std::string name;
  Vec2i head;
  std::map<std::pair<std::int32_t, std::int32_t>, NavStep> ratings;
};

// What one run found: the deaths by cause, and the deaths without one.
struct DeathCauses {
  std::map<std::string, int> counts;
  std::vector<std::string> unexplained;
  int total() const {
    int n = 0;
    for (const auto& [cause, count] : counts) n += count;
    return n + static_cast<int>(unexplained.size());
  }
};

const char* step_word(NavStep step) {
  switch (step) {
    case NavStep::Open: return "open";
    case NavStep::Bite: return "edible";
    case NavStep::Blocked: return "closed";
  }
  return "?";
}

bool alive(const qartore::scene::SceneNode& node) {
  return node.attr_str(sim::attr_actor_state(), "alive") == "alive";
}

// The computer-steered live snakes of the session, by node.
std::map<NodeId, std::string> computer_snakes(const GameSession& s) {
  std::map<NodeId, std::string> out;
  for (const EntrantState& e : s.entrants) {
    const auto* node = e.node ? s.scene.node(*e.node) : nullptr;
    if (e.source != ControllerSource::Ai || !node || node->node_type() != sim::snake_type() || !alive(*node)) continue;
    out.emplace(*e.node, s.scorers[e.scorer].name);
  }
  for (const ControlledActorState& c : s.controlled) {
    const auto* node = s.scene.node(c.node);
    if (c.source == ControllerSource::Ai && node && node->node_type() == sim::snake_type() && alive(*node)) {
      out.emplace(c.node, "split-off");
    }
  }
  return out;
}

// Some head region of `snake` overlaps a region of another actor.
bool head_touches_another(const sim::WorldIndex& index, NodeId snake) {
  for (const sim::RegionSnapshot& head : index.owner_regions(snake)) {
    if (!head.segment || head.segment->index != 0) continue;
    for (const sim::RegionSnapshot& other : index.regions()) {
      if (other.owner != snake && sim::intersects(head, other)) return true;
    }
  }
  return false;
}

DeathCauses play(const std::string& file, std::uint64_t seed, int frames) {
  static const bool installed = (qarto::game_resources::install(), true);
  (void)installed;
  static const auto registry = qarto::registry::full_registry();
  EXPECT_TRUE(registry) << registry.error().message();
  DeathCauses causes;
  if (!registry) return causes;
  const auto store = qarto::assets::development_asset_store();
  auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(file), seed);
  EXPECT_TRUE(made) << file << ": " << made.error().debug();
  if (!made) return causes;
  GameSession& s = *made;

  for (int frame = 0; frame < frames && !s.finished(); ++frame) {
    // Before the frame: the computer snakes, the snakes that step in it, and
    // the grid's rating of every cell a stepping computer snake may enter.
    std::map<NodeId, Watched> watched;
    for (const auto& [node, name] : computer_snakes(s)) {
      const auto trail = sim::snake_trail(*s.scene.node(node));
      if (!trail.empty()) watched.emplace(node, Watched{name, trail.front(), {}});
    }
    std::set<NodeId> stepping;
    for (const NodeId snake : s.scene.nodes_of_type(sim::snake_type())) {
      if (snake_will_step_this_tick(s.scene, s.world_node, snake, 1.0f / 60.0f)) stepping.insert(snake);
    }
    const bool any_steps = std::ranges::any_of(watched, [&](const auto& w) { return stepping.contains(w.first); });
    const std::optional<sim::nav::NavGrid> grid =
        any_steps && s.world_node ? sim::nav::NavGrid::build(s.scene, *s.world_node) : std::nullopt;
    for (auto& [node, w] : watched) {
      if (!stepping.contains(node)) continue;
      const auto index = grid ? grid->snake_index(node) : std::nullopt;
      if (!index) continue;
      for (const Vec2i step : {Vec2i{0, -1}, Vec2i{0, 1}, Vec2i{-2, 0}, Vec2i{2, 0}}) {
        const Vec2i cell = w.head + step;
        w.ratings[{cell.x, cell.y}] = grid->snake_step(*index, false, cell);
      }
    }

    const auto advanced = s.advance(*registry, *registry->resources(), 1.0f / 60.0f);
    EXPECT_TRUE(advanced) << file << " frame " << frame << ": " << advanced.error().message();
    if (!advanced) return causes;

    std::map<NodeId, const scene::game_event::ContactImpact*> refused;
    std::set<NodeId> left_world, eaten;
    for (const qartore::scene::SceneEvent& e : advanced->outcome.events) {
      const scene::GameEvent* game = scene::game_event_of(e.kind);
      if (!game) continue;
      if (const auto* impact = std::get_if<scene::game_event::ContactImpact>(game)) refused.emplace(e.target, impact);
      if (std::holds_alternative<scene::game_event::MovementBlocked>(*game)) left_world.insert(e.target);
      if (const auto* meal = std::get_if<scene::game_event::ActorEaten>(game)) eaten.insert(meal->eaten);
    }

    std::optional<sim::WorldIndex> after;  // built on the first death that needs it
    for (const auto& [node, w] : watched) {
      const qartore::scene::SceneNode* actor = s.scene.node(node);
      if (!actor || alive(*actor) || death_cause_for_actor(*actor) != "crash") continue;
      const std::string when = fmt::format("{} seed {}: {} at {:.2f} s, head ({}, {})", file, seed, w.name,
                                           (frame + 1) / 60.0, w.head.x, w.head.y);
      // The cell it tried, and the grid's word for it.
      std::optional<Vec2i> tried;
      if (const auto it = refused.find(node); it != refused.end()) {
        tried = w.head + Vec2i{static_cast<std::int32_t>(it->second->velocity.x),
                               static_cast<std::int32_t>(it->second->velocity.y)};
      }
      const auto rating = [&](Vec2i cell) -> std::optional<NavStep> {
        const auto it = w.ratings.find({cell.x, cell.y});
        return it == w.ratings.end() ? std::nullopt : std::optional<NavStep>(it->second);
      };
      if (eaten.contains(node)) {
        ++causes.counts["bitten"];
      } else if (tried && rating(*tried) == NavStep::Blocked) {
        ++causes.counts["boxed in: stepped into a cell the grid rated closed"];
      } else if (tried && stepping.contains(refused.at(node)->blocker)) {
        ++causes.counts["met a snake stepping into the same place"];
      } else if (tried) {
        const auto said = rating(*tried);
        causes.unexplained.push_back(fmt::format("{}: the grid rated ({}, {}) {}, the world refused it", when,
                                                 tried->x, tried->y, said ? step_word(*said) : "unrated"));
      } else if (left_world.contains(node)) {
        ++causes.counts["left the world"];
      } else {
        if (!after) after.emplace(sim::WorldIndex::build(s.scene, *s.world_node));
        if (head_touches_another(*after, node)) {
          ++causes.counts["touched by another actor"];
        } else {
          causes.unexplained.push_back(when + ": nothing touches it");
        }
      }
    }
  }
  return causes;
}

std::string summary(const DeathCauses& causes) {
  std::string text;
  for (const auto& [cause, count] : causes.counts) text += fmt::format("  {}: {}\n", cause, count);
  for (const std::string& line : causes.unexplained) text += "  UNEXPLAINED " + line + "\n";
  return text;
}

TEST(ComputerDeaths, EveryCrashHasACause) {
  struct Run {
    std::string file;
    std::uint64_t seed;
  };
  for (const Run& run : {Run{"game/chonk_probe_session.json", 1}, Run{"game/attract_session.json", 1}}) {
    const DeathCauses causes = play(run.file, run.seed, 10 * 60 * 60);
    RecordProperty(run.file, summary(causes));
    // Ten minutes of either game kill a good number of computer snakes.
    EXPECT_GE(causes.total(), 20) << run.file << "\n" << summary(causes);
    EXPECT_TRUE(causes.unexplained.empty()) << run.file << "\n" << summary(causes);
  }
}

}  // namespace
}  // namespace qarto::game::session
