// Building a game's first page: it runs at every game start and for four demo
// hosts at start-up. Budget: under 1/2 of a 60 fps frame (8.3 ms) on one core.
// Measured on a play-page fixture: a 160 x 48 garden world with 60 foods, 24
// walls, two scored tractors and six markers (the player's and five computer
// snakes, which become residents in the adventure mode), built from the
// document, populated and its world scorers registered; and the same page as
// a computer-only versus cast. The whole session (the page, its cast, the
// world runtime and its traffic, animators, and every contact mask compiled
// as the file route does) is measured on the same page for a human game and
// an attract game. Also: one computer chicken's decision on that page, the
// costliest computer-snake decision of an attract game there, a
// crossing tick in steady state, and entering an adventure page and back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/ai.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace {

using namespace qarto::game;
using namespace qarto::game::session;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

constexpr double frame_ns = 1e9 / 60.0;

SerializedNode at(qartore::attributes::NodeTypeId type, Vec3i position, Box3i bounds = {{0, 0, 0}, {1, 1, 1}}) {
  SerializedNode node(std::move(type));
  node.set(qartore::scene::attr_local_position(), AttributeValue(position));
  node.set(qartore::scene::attr_bounds(), AttributeValue(bounds));
  return node;
}

SerializedNode play_document(int markers = 6) {
  std::vector<SerializedNode> inside;
  for (int i = 0; i < 60; ++i) {
    SerializedNode food = at(sim::food_type(), {(i * 37) % 156 + 2, (i * 11) % 44 + 2, 0});
    food.set(qartore::scene::attr_node_name(), AttributeValue::string("food." + std::to_string(i)));
    inside.push_back(std::move(food));
  }
  for (int i = 0; i < 24; ++i) {
    SerializedNode wall = at(sim::area_type(), {(i % 6) * 26 + 6, (i / 6) * 11 + 4, 0}, {{0, 0, 0}, {8, 2, 1}});
    wall.set(sim::attr_contact_solid(), AttributeValue(true));
    inside.push_back(std::move(wall));
  }
  for (int i = 0; i < 2; ++i) {
    SerializedNode tractor = at(qartore::animator::actor_node_type(), {20 + 60 * i, 40, 0});
    tractor.set(sim::attr_actor_scorer(), AttributeValue(true));
    tractor.set(sim::attr_actor_scorer_name(), AttributeValue::string("Tractor " + std::to_string(i + 1)));
    inside.push_back(std::move(tractor));
  }
  for (int i = 0; i < markers; ++i) {
    SerializedNode marker = at(snake_spawn_type(), {10 + 18 * i, 24, 0});
    marker.set(attr_spawn_direction(), AttributeValue::string(i % 2 == 0 ? "up" : "down"));
    marker.set(attr_spawn_player_slot(), AttributeValue(i == 0));
    marker.set(attr_spawn_length(), AttributeValue(std::int32_t{6}));
    inside.push_back(std::move(marker));
  }
  SerializedNode world = at(sim::world_type(), {0, 2, 0}, {{0, 0, 0}, {160, 48, 1}});
  world.children = std::move(inside);
  SerializedNode page(qartore::scene::page_node_type(), {}, {std::move(world)});
  page.set(qartore::scene::attr_node_name(), AttributeValue::string("garden"));
  return SerializedNode(qartore::scene::root_node_type(), {}, {std::move(page)});
}

// A session file for the play page.
GameSessionAsset play_file(std::string mode, CastPolicy policy) {
  GameSessionAsset asset;
  asset.mode = std::move(mode);
  asset.document = "game/play.json";
  asset.start_page = "garden";
  asset.starting_lives = 3;
  asset.cast_policy = policy;
  return asset;
}

void build_page(benchmark::State& state, std::string_view mode, bool ai_only) {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  (void)register_game_types(registry);
  const SerializedNode document = play_document();
  const PlayerSettings player;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Scene scene;
    auto world = populate_level(scene, registry, document, "garden");
    auto cast = populate_cast(CastRequest{mode, *world, scene, registry, player, 1.0f, 3, ai_only});
    std::uint64_t serial = cast->next_serial;
    register_world_scorers(scene, *world, cast->scorers, serial);
    benchmark::DoNotOptimize(cast->entrants.size());
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  // The budget is 0.5.
  state.counters["share_of_frame"] = ns / static_cast<double>(state.iterations()) / frame_ns;
}

void build_session(benchmark::State& state, std::string mode, CastPolicy policy) {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  (void)register_game_types(registry);
  const SerializedNode document = play_document();
  const GameSessionAsset asset = play_file(std::move(mode), policy);
  const qartore::assets::EmptyAssetStore store;
  const PlayerSettings player;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto session = GameSession::from_asset_data_with_player(registry, document, asset, player, 7);
    (void)sim::compile_contact_masks(session->scene, *session->world_node, store);
    benchmark::DoNotOptimize(session->entrants.size());
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  // The budget is 0.5.
  state.counters["share_of_frame"] = ns / static_cast<double>(state.iterations()) / frame_ns;
}

void BM_BuildPlayPage(benchmark::State& state) { build_page(state, "adventure", false); }
void BM_BuildPlaySession(benchmark::State& state) { build_session(state, "adventure", CastPolicy::Authored); }
void BM_BuildAttractSession(benchmark::State& state) {
  build_session(state, "winner_stays_on", CastPolicy::AiOnlyExcludePlayers);
}
void BM_BuildAttractPage(benchmark::State& state) { build_page(state, "winner_stays_on", true); }

// An attract game of eight computer snakes on the play page, with what it
// needs to run.
struct AttractGame {
  AttractGame() { qarto::game_resources::install(); }
  const qartore::scene::TypeRegistry registry = qarto::registry::full_registry().value();
  const SerializedNode document = play_document(8);
  const GameSessionAsset asset = play_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers);
  const std::shared_ptr<qartore::resources::RenderResources> resources = qarto::render::resources();
  GameSession fresh() const { return GameSession::from_asset_data(registry, document, asset, 7).value(); }
};

// One frame of an attract game of eight computer snakes on the play page,
// the controller pass included; the session is rebuilt (untimed) when its
// round ends or after ten simulated seconds, so the frames stay typical.
// Budget: 1/20 of a 60 fps frame.
void BM_AdvanceAttractSession(benchmark::State& state) {
  const AttractGame game;
  const auto& registry = game.registry;
  const auto& resources = game.resources;
  const auto fresh = [&] { return game.fresh(); };
  GameSession session = fresh();
  double ns = 0.0;
  double live = 0.0;
  int frames = 0;
  for (auto _ : state) {
    live += static_cast<double>(std::ranges::count_if(session.entrants, [&](const EntrantState& e) {
      return e.node && session.scene.node(*e.node) != nullptr;
    }));
    if (++frames % 600 == 0) {
      state.PauseTiming();
      session = fresh();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    auto advanced = session.advance(registry, *resources, 1.0f / 60.0f);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(advanced);
  }
  // The budget is 0.05.
  state.counters["share_of_frame"] = ns / static_cast<double>(state.iterations()) / frame_ns;
  state.counters["snakes_in_play"] = live / static_cast<double>(state.iterations());
}

// The 160 x 48 play world drawn after each frame of that game, with the
// renderer's caches warm from the frames before.
void BM_RenderPlaySession(benchmark::State& state) {
  const AttractGame game;
  const auto& registry = game.registry;
  const auto& resources = game.resources;
  GameSession session = game.fresh();
  qartore::renderer::Renderer renderer;
  const auto context = [](qartore::core::NodeId) { return qartore::renderer::RenderContext{}; };
  const auto no_overrides = [](qartore::core::NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };
  for (auto _ : state) {
    state.PauseTiming();
    (void)session.advance(registry, *resources, 1.0f / 60.0f);
    state.ResumeTiming();
    auto picture = session.render(renderer, registry, context, no_overrides);
    benchmark::DoNotOptimize(picture);
  }
}

// One decision of a cocky computer chicken on the play page (a snake head
// within reach: the weighted search runs), the pass's grid already built.
void BM_ChickenDecision(benchmark::State& state) {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  (void)register_game_types(registry);
  GameSession session = GameSession::from_asset_data(registry, play_document(), play_file("adventure",
                                                     CastPolicy::Authored), 7).value();
  SerializedNode chicken = at(sim::chicken_type(), {30, 30, 0});
  chicken.set(sim::attr_sim_position(), AttributeValue(qartore::core::Vec3f{30.0f, 30.0f, 0.0f}));
  chicken.set(sim::attr_chicken_hesitation(), AttributeValue(0.0f));
  chicken.set(sim::attr_ai_cockiness(), AttributeValue(1.0f));
  const NodeId id = qartore::scene::add_serialized_child(session.scene, registry, *session.world_node, chicken).value();
  NavCache cache(session.scene, session.nav_workspace);
  (void)cache.grid(*session.world_node);
  std::size_t commands = 0;
  for (auto _ : state) {
    ChickenMemory memory;
    SimpleRng random{11};
    commands += chicken_ai_controller_commands(session.scene, cache, random, id, memory, 1.0f / 60.0f).size();
  }
  state.counters["hops"] = static_cast<double>(commands > 0);
}

// The costliest computer-snake decision met in six simulated seconds of an
// attract game of eight on the play page: after each frame every computer
// snake's decision is tried (the quicker of two tries, each with its pass's
// grid built afresh) and the slowest is kept with its scene. That decision is
// timed, grid included, as the first decision of a controller pass makes it.
void BM_WorstSnakeDecision(benchmark::State& state) {
  const AttractGame game;
  GameSession session = game.fresh();
  sim::nav::SearchWorkspace workspace;
  const auto decide = [&](const Scene& scene, NodeId snake) {
    NavCache cache(scene, workspace);
    SimpleRng random{11};
    return snake_ai_controller_commands(scene, cache, random, snake);
  };
  std::optional<Scene> worst_scene;
  NodeId worst_snake;
  std::chrono::nanoseconds worst{0};
  int worst_frame = 0;
  for (int frame = 1; frame <= 360; ++frame) {
    if (!session.advance(game.registry, *game.resources, 1.0f / 60.0f)) break;
    for (const EntrantState& entrant : session.entrants) {
      if (entrant.source != ControllerSource::Ai || !entrant.node || !session.scene.node(*entrant.node)) continue;
      std::chrono::nanoseconds quickest = std::chrono::nanoseconds::max();
      for (int attempt = 0; attempt < 2; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decide(session.scene, *entrant.node));
        quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
      }
      if (quickest <= worst) continue;
      worst = quickest;
      worst_scene = session.scene;
      worst_snake = *entrant.node;
      worst_frame = frame;
    }
  }
  if (!worst_scene) {
    state.SkipWithError("no computer snake decided");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decide(*worst_scene, worst_snake));
  state.counters["frame"] = worst_frame;
  state.counters["target_us"] = frame_ns / 30.0 / 8.0 / 1000.0;
}

// A crossing page: the player's chicken on row 300 of a 120-column field,
// the grass and the vehicle library pinned beside it.
SerializedNode crossing_document() {
  SerializedNode marker = at(snake_spawn_type(), {20, 300, 0});
  marker.set(attr_spawn_direction(), AttributeValue::string("up"));
  marker.set(attr_spawn_species(), AttributeValue::string("chicken"));
  marker.set(attr_spawn_ready_delay(), AttributeValue(0.0f));
  SerializedNode grass = at(qartore::scene::default_node_type(), {0, 290, 0});
  grass.set(qartore::scene::attr_node_name(), AttributeValue::string("crossing.grass"));
  std::vector<SerializedNode> inside{std::move(grass)};
  for (const char* name : {"lib.vehicle.car-red", "lib.vehicle.car-white", "lib.vehicle.car-beetle",
                           "lib.vehicle.delivery-van"}) {
    SerializedNode vehicle = at(qartore::animator::actor_node_type(), {0, 0, 0}, {{0, 0, 0}, {6, 2, 1}});
    vehicle.set(qartore::scene::attr_node_name(), AttributeValue::string(name));
    inside.push_back(std::move(vehicle));
  }
  inside.push_back(std::move(marker));
  SerializedNode world = at(sim::world_type(), {0, 0, 0}, {{0, 0, 0}, {120, 320, 1}});
  world.children = std::move(inside);
  SerializedNode page(qartore::scene::page_node_type(), {}, {std::move(world)});
  page.set(qartore::scene::attr_node_name(), AttributeValue::string("road"));
  return SerializedNode(qartore::scene::root_node_type(), {}, {std::move(page)});
}

// The crossing's own rules for one 60 fps tick (line, dealing, pruning,
// shifting, camera, scoring) with the chicken keeping pace with the line,
// averaged over ten simulated minutes of strips dealt and pruned.
void BM_CrossingTick(benchmark::State& state) {
  const qartore::scene::TypeRegistry registry = qarto::registry::full_registry().value();
  GameSessionAsset asset = play_file("crossing", CastPolicy::Authored);
  asset.start_page = "road";
  GameSession session = GameSession::from_asset_data(registry, crossing_document(), asset, 7).value();
  const NodeId chicken = *session.entrants[0].node;
  std::vector<GameSessionEvent> events;
  for (auto _ : state) {
    const float row = std::floor(*session.crossing_progress) + 10.0f;
    (void)session.scene.node_mut(chicken)->set_attribute(sim::attr_sim_position(),
                                                         AttributeValue(qartore::core::Vec3f{20.0f, row, 0.0f}));
    events.clear();
    session.update_crossing_progress(events);
    auto ran = session.advance_crossing_runtime(registry, 1.0f / 60.0f, events);
    benchmark::DoNotOptimize(ran);
  }
  state.counters["strips"] = static_cast<double>(session.crossing_segment_count);
  state.counters["world_nodes"] = static_cast<double>(session.scene.descendants(*session.world_node).size());
}

// Entering the other of two adventure pages at its entrance: the first entry
// builds it, every later one resumes it. Budget: 1/2 of a 60 fps frame.
void BM_EnterPage(benchmark::State& state) {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  (void)register_game_types(registry);
  SerializedNode document = play_document();
  SerializedNode meadow = document.children[0];
  meadow.set(qartore::scene::attr_node_name(), AttributeValue::string("meadow"));
  document.children.push_back(std::move(meadow));
  for (SerializedNode& page : document.children) {
    for (SerializedNode& child : page.children[0].children) {
      // The player's marker is each page's entrance.
      if (child.node_type == snake_spawn_type() && child.stored_attribute(attr_spawn_player_slot()) != nullptr &&
          *child.stored_attribute(attr_spawn_player_slot()) == AttributeValue(true)) {
        child.set(qartore::scene::attr_node_name(), AttributeValue::string("gate"));
      }
    }
  }
  GameSession session =
      GameSession::from_asset_data(registry, document, play_file("adventure", CastPolicy::Authored), 7).value();
  const auto resources = qarto::render::resources();
  std::vector<GameSessionEvent> events;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    events.clear();
    auto entered = session.enter_page(registry, *resources, session.page == "garden" ? "meadow" : "garden",
                                      std::string_view("gate"), events);
    benchmark::DoNotOptimize(entered);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  // The budget is 0.5.
  state.counters["share_of_frame"] = ns / static_cast<double>(state.iterations()) / frame_ns;
}

BENCHMARK(BM_BuildPlayPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAttractPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPlaySession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAttractSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvanceAttractSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPlaySession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChickenDecision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorstSnakeDecision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterPage)->Unit(benchmark::kMicrosecond);

}  // namespace
