// The game's own pages as its sessions play them: the road test and the
// crossing field start and run, the adventure's pages link up through exits
// to entrances that exist, a walk through them keeps lives and scores, and
// the garden gate opens when its switch is hit and stays open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/shell/session_mode.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/traffic.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/serialization.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::game::session {
namespace {

namespace fs = std::filesystem;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::core::Vec3i;
using qartore::scene::SceneNode;
using qartore::scene::SerializedNode;

const fs::path kAssets = fs::path(QARTO_SOURCE_DIR) / "assets";
const bool installed = (qarto::game_resources::install(), true);

const qartore::scene::TypeRegistry& types() { return qarto::shell::testing::registry(); }

const qartore::assets::FileAssetStore& assets() {
  static const qartore::assets::FileAssetStore store{kAssets};
  return store;
}

const SerializedNode& document() {
  static const SerializedNode root = [] {
    std::ifstream in(kAssets / "game" / "main.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = qartore::scene::SerializedScene::from_json_text(text);
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed->root;
  }();
  return root;
}

std::string text_of(const SerializedNode& node, std::string_view id) {
  const auto found = node.attributes.find(AttributeId(std::string(id)));
  if (found == node.attributes.end()) return "";
  if (const auto* text = found->second.get_if<std::string>()) return *text;
  if (const auto* name = found->second.get_if<qartore::attributes::NodeName>()) return name->text;
  return "";
}

const SerializedNode* page_of(std::string_view name) {
  for (const SerializedNode& page : document().children) {
    if (page.node_type == NodeTypeId("scene.page") && text_of(page, "node.name") == name) return &page;
  }
  return nullptr;
}

// Every node below `node`, depth first, by an explicit stack.
std::vector<const SerializedNode*> below(const SerializedNode& node) {
  std::vector<const SerializedNode*> out;
  std::vector<const SerializedNode*> stack{&node};
  while (!stack.empty()) {
    const SerializedNode* at = stack.back();
    stack.pop_back();
    out.push_back(at);
    for (auto child = at->children.rbegin(); child != at->children.rend(); ++child) stack.push_back(&*child);
  }
  return out;
}

// Where a marker of a page stands in its world (markers are the world's children).
Vec3i marker_at(std::string_view page, std::string_view marker) {
  const SerializedNode* found = page_of(page);
  EXPECT_NE(found, nullptr) << page;
  for (const SerializedNode* node : below(*found)) {
    if (text_of(*node, "node.name") != marker) continue;
    const auto at = node->attributes.find(qartore::scene::attr_local_position());
    if (at != node->attributes.end() && at->second.get_if<Vec3i>()) return *at->second.get_if<Vec3i>();
  }
  ADD_FAILURE() << page << " has no marker " << marker;
  return {};
}

GameSession start(const std::string& file, std::uint64_t seed = 46) {
  const auto path = qartore::assets::AssetPath::make(file);
  EXPECT_TRUE(path) << file;
  auto session = GameSession::from_asset(types(), assets(), *path, seed);
  EXPECT_TRUE(session) << file << ": " << session.error().debug();
  return std::move(*session);
}

// Two vehicles of one road drawn over each other: a road whose speeds let
// its traffic catch up through the vehicles ahead.
std::string vehicles_overlapping(const GameSession& session) {
  for (const NodeId band : session.scene.nodes_of_type(qarto::simulation::road_band_type())) {
    const std::string name = session.scene.node(band)->attr_string(qartore::scene::attr_node_name(), "");
    if (name.starts_with("crossing.generated.")) continue;  // the crossing's own dealing
    std::vector<qartore::core::Box3i> boxes;
    for (const NodeId child : session.scene.node(band)->children()) {
      const SceneNode& vehicle = *session.scene.node(child);
      if (vehicle.node_type() != NodeTypeId("actor.node")) continue;
      qartore::core::Box3i box = vehicle.effective_bounds();
      box.origin = box.origin + vehicle.effective_position();
      for (const auto& other : boxes) {
        const bool apart = box.origin.x + box.size.width <= other.origin.x ||
                           other.origin.x + other.size.width <= box.origin.x ||
                           box.origin.y + box.size.height <= other.origin.y ||
                           other.origin.y + other.size.height <= box.origin.y;
        if (!apart) return name;
      }
      boxes.push_back(box);
    }
  }
  return "";
}

// Runs `seconds` of game time frame by frame; any error, word on standard
// error or traffic jam fails the test.
void run(GameSession& session, float seconds, const std::string& what) {
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame) {
    const auto advanced = session.advance(types(), *types().resources(), 1.0f / 60.0f);
    ASSERT_TRUE(advanced) << what << " frame " << frame << ": " << advanced.error().message();
    const std::string jammed = vehicles_overlapping(session);
    ASSERT_EQ(jammed, "") << what << " frame " << frame << ": vehicles overlap";
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << what;
}

const EntrantState& human(const GameSession& s) {
  for (const EntrantState& e : s.entrants) {
    if (e.source == ControllerSource::Human) return e;
  }
  ADD_FAILURE() << "no human entrant";
  return s.entrants.front();
}

const SceneNode& named(const GameSession& s, std::string_view name) {
  const auto id = s.scene.find_by_name(name);
  EXPECT_TRUE(id) << name;
  return *s.scene.node(*id);
}

const std::vector<std::string> kAdventurePages = {"garden", "meadow", "lane"};

// --- exits --------------------------------------------------------------------

// Every exit of every page names a page of the document and an entrance
// marker there that takes the player; every adventure page can be reached
// from the garden and has a way back.
TEST(GamePages, ExitsLeadToEntrancesThatExist) {
  std::map<std::string, std::set<std::string>> links;
  std::size_t exits = 0;
  for (const SerializedNode& page : document().children) {
    const std::string from = text_of(page, "node.name");
    for (const SerializedNode* node : below(page)) {
      const std::string target = text_of(*node, "exit.page");
      if (target.empty()) continue;
      ++exits;
      EXPECT_EQ(node->node_type, NodeTypeId("sim.area")) << from << " -> " << target;
      const auto sensor = node->attributes.find(AttributeId("contact.sensor"));
      ASSERT_NE(sensor, node->attributes.end()) << from << " -> " << target;
      EXPECT_EQ(sensor->second, AttributeValue(true)) << from << " -> " << target;
      const SerializedNode* to = page_of(target);
      ASSERT_NE(to, nullptr) << from << " -> " << target;
      const std::string entrance = text_of(*node, "exit.entrance");
      bool found = false;
      for (const SerializedNode* marker : below(*to)) {
        const auto slot = marker->attributes.find(AttributeId("spawn.player_slot"));
        const bool player = slot == marker->attributes.end() || slot->second != AttributeValue(false);
        found = found || (marker->node_type == NodeTypeId("game.snake_spawn") && player &&
                          text_of(*marker, "node.name") == entrance);
      }
      EXPECT_TRUE(found) << from << " -> " << target << " at " << entrance;
      links[from].insert(target);
    }
  }
  EXPECT_GE(exits, 4u);
  std::set<std::string> reached{"garden"};
  std::vector<std::string> queue{"garden"};
  while (!queue.empty()) {
    const std::string at = queue.back();
    queue.pop_back();
    for (const std::string& next : links[at]) {
      if (reached.insert(next).second) queue.push_back(next);
    }
  }
  for (const std::string& page : kAdventurePages) {
    EXPECT_TRUE(reached.contains(page)) << page;
    EXPECT_FALSE(links[page].empty()) << page << " has no way on or back";
  }
}

// --- sessions -----------------------------------------------------------------

TEST(GamePages, TheRoadTestStartsThePlayerBesideItsTraffic) {
  GameSession s = start("game/roadtest_session.json");
  ASSERT_EQ(s.page, "roadtest");
  EXPECT_EQ(s.entrants.size(), 1u);
  ASSERT_TRUE(human(s).node);
  EXPECT_EQ(s.scene.node(*human(s).node)->node_type(), qarto::simulation::snake_type());
  // Both roads are full of traffic from the first frame.
  for (const std::string_view road : {"roadtest.road.east", "roadtest.road.west"}) {
    std::size_t vehicles = 0;
    for (const NodeId child : named(s, road).children()) {
      vehicles += s.scene.node(child)->node_type() == NodeTypeId("actor.node") ? 1 : 0;
    }
    EXPECT_GE(vehicles, 1u) << road;
  }
  run(s, 60.0f, "roadtest");
}

TEST(GamePages, TheCrossingStartsWithTheChickenPlayer) {
  GameSession s = start("game/crossing_session.json");
  ASSERT_EQ(s.page, "crossing");
  ASSERT_EQ(s.entrants.size(), 1u);
  const EntrantState& player = human(s);
  ASSERT_TRUE(player.node);
  EXPECT_EQ(s.scene.node(*player.node)->node_type(), qarto::simulation::chicken_type());
  EXPECT_EQ(s.scorers[player.scorer].kind, "chicken");
  // The field is dealt from the hand-made start upward, and the library the
  // dealt roads draw their traffic from is there.
  ASSERT_TRUE(s.crossing_best_row && s.crossing_dealt_row);
  EXPECT_LT(*s.crossing_dealt_row, *s.crossing_best_row - 90);
  EXPECT_GT(s.crossing_segment_count, 0u);
  for (const std::string_view vehicle :
       {"lib.vehicle.car-red", "lib.vehicle.car-white", "lib.vehicle.car-beetle", "lib.vehicle.delivery-van"}) {
    const SceneNode& node = named(s, vehicle);
    EXPECT_EQ(node.node_type(), NodeTypeId("actor.node")) << vehicle;
    EXPECT_EQ(node.parent(), s.world_node) << vehicle;
    EXPECT_EQ(node.attr_string(AttributeId("contact.sound"), ""), "audio/sfx/splat.ogg") << vehicle;
  }
  EXPECT_EQ(named(s, "crossing.grass").parent(), s.world_node);
  run(s, 60.0f, "crossing");
}

// Each adventure page, entered at each of its entrances, runs a minute.
TEST(GamePages, EveryAdventurePageRunsAMinute) {
  const std::vector<std::pair<std::string, std::string>> visits = {
      {"meadow", "meadow.from-garden"}, {"lane", "lane.from-meadow"}, {"garden", "garden.from-meadow"}};
  for (const auto& [page, entrance] : visits) {
    GameSession s = start("game/play_session.json");
    std::vector<GameSessionEvent> events;
    const auto entered = s.enter_page(types(), *types().resources(), page, entrance, events);
    ASSERT_TRUE(entered) << page << ": " << entered.error().message();
    EXPECT_EQ(s.page, page);
    run(s, 60.0f, page);
  }
}

// The meadow's tractor keeps a score line of its own.
TEST(GamePages, TheTractorScores) {
  GameSession s = start("game/play_session.json");
  std::vector<GameSessionEvent> events;
  ASSERT_TRUE(s.enter_page(types(), *types().resources(), "meadow", "meadow.from-garden", events));
  const auto line = std::ranges::find_if(s.scorers, [](const ScorerState& l) { return l.id == "tractor"; });
  ASSERT_NE(line, s.scorers.end());
  EXPECT_EQ(line->kind, "vehicle");
  EXPECT_EQ(line->node, s.scene.find_by_name("meadow.tractor"));
}

// Out through every exit of the walk and back again: the player keeps its
// lives, its score and its length, and the pages left stay as they were.
TEST(GamePages, AWalkThroughThePagesAndBackKeepsLivesAndScores) {
  GameSession s = start("game/play_session.json");
  const std::size_t line = human(s).scorer;
  s.scorers[line].score = 120;
  const std::uint8_t lives = human(s).lives;
  const std::vector<std::pair<std::string, std::string>> walk = {{"meadow", "meadow.from-garden"},
                                                                 {"lane", "lane.from-meadow"},
                                                                 {"meadow", "meadow.from-lane"},
                                                                 {"garden", "garden.from-meadow"}};
  for (const auto& [page, entrance] : walk) {
    std::vector<GameSessionEvent> events;
    const auto entered = s.enter_page(types(), *types().resources(), page, entrance, events);
    ASSERT_TRUE(entered) << page << ": " << entered.error().message();
    ASSERT_TRUE(human(s).node) << page;
    EXPECT_EQ(s.scorers[human(s).scorer].score, 120) << page;
    EXPECT_EQ(human(s).lives, lives) << page;
    const SceneNode& snake = *s.scene.node(*human(s).node);
    const Vec3i marker = marker_at(page, entrance);
    EXPECT_EQ(qarto::simulation::sim_cell(snake), (qartore::core::Vec2i{marker.x & ~1, marker.y})) << page;
  }
  for (const std::string& page : kAdventurePages) EXPECT_EQ(s.page_visits[page], 1u) << page;
}

// --- the garden gate --------------------------------------------------------------

// The play session with the player's snake started at `at` in the garden,
// heading `direction`, and `extra` nodes added to the garden's world.
GameSession garden_start(Vec3i at, std::string_view direction, std::vector<SerializedNode> extra = {}) {
  SerializedNode doc = document();
  SerializedNode* world = nullptr;
  for (SerializedNode& page : doc.children) {
    if (text_of(page, "node.name") != "garden") continue;
    std::vector<SerializedNode*> stack{&page};
    while (!stack.empty()) {
      SerializedNode* node = stack.back();
      stack.pop_back();
      const std::string name = text_of(*node, "node.name");
      if (name == "garden.entrance") {
        node->set(qartore::scene::attr_local_position(), AttributeValue(at));
        node->set(AttributeId("spawn.direction"), AttributeValue(std::string(direction)));
      }
      if (name == "garden.world") world = node;
      for (SerializedNode& child : node->children) stack.push_back(&child);
    }
  }
  EXPECT_NE(world, nullptr);
  if (world) std::ranges::move(extra, std::back_inserter(world->children));
  const auto path = qartore::assets::AssetPath::make("game/play_session.json");
  auto asset = GameSessionAsset::load(assets(), *path);
  EXPECT_TRUE(asset);
  auto session = GameSession::from_asset_data(types(), doc, *asset, 46);
  EXPECT_TRUE(session) << session.error().debug();
  return std::move(*session);
}

// The player's snake started just left of the gate's switch, heading for its cap.
GameSession at_the_switch() { return garden_start({18, 25, 0}, "right"); }

std::int32_t gate_x(const GameSession& s) { return named(s, "garden.gate").effective_position().x; }

TEST(GamePages, TheGardenGateOpensWhenItsSwitchIsHit) {
  GameSession s = at_the_switch();
  const std::int32_t shut = gate_x(s);
  std::vector<std::string> unlocks;
  for (int frame = 0; frame < 6 * 60 && unlocks.empty(); ++frame) {
    const auto advanced = s.advance(types(), *types().resources(), 1.0f / 60.0f);
    ASSERT_TRUE(advanced) << advanced.error().message();
    for (const GameSessionEvent& e : advanced->events) {
      if (const auto* unlock = std::get_if<event::Unlock>(&e)) unlocks.push_back(unlock->key);
    }
  }
  ASSERT_FALSE(unlocks.empty()) << "the switch was never hit";
  EXPECT_EQ(unlocks.front(), "world.garden-gate");
  EXPECT_TRUE(named(s, "garden.gate.switch").attr_bool(qarto::simulation::attr_contact_broken(), false));
  run(s, 2.0f, "gate");
  EXPECT_EQ(gate_x(s), shut + 12);
  EXPECT_EQ(named(s, "garden.gate.button").attr_int(AttributeId("sprite.frame"), 0), 1);
}

// A game started after the unlock was granted opens the gate at once, and it
// stays open after the player has been through it and back.
TEST(GamePages, TheUnlockedGateStaysOpenAcrossPages) {
  GameSession s = start("game/play_session.json");
  const std::int32_t shut = gate_x(s);
  ASSERT_TRUE(s.apply_world_unlocks({"world.garden-gate"}));
  // The get-ready wait first, then the gate slides.
  run(s, 4.0f, "unlocked");
  EXPECT_EQ(gate_x(s), shut + 12);
  for (const auto& [page, entrance] : std::vector<std::pair<std::string, std::string>>{
           {"meadow", "meadow.from-garden"}, {"garden", "garden.from-meadow"}}) {
    std::vector<GameSessionEvent> events;
    ASSERT_TRUE(s.enter_page(types(), *types().resources(), page, entrance, events)) << page;
    run(s, 0.5f, page);
  }
  EXPECT_EQ(gate_x(s), shut + 12);
  // Locked, the gate stays shut.
  GameSession locked = start("game/play_session.json");
  run(locked, 4.0f, "locked");
  EXPECT_EQ(gate_x(locked), shut);
}

// --- turns given before a page's first step ----------------------------------

// Frames of a sixtieth of a second through the shell's mode; the events seen.
std::vector<GameSessionEvent> play(qarto::shell::host::SessionMode& mode, int frames) {
  std::vector<GameSessionEvent> seen;
  for (int frame = 0; frame < frames; ++frame) {
    auto advanced = mode.advance(types(), assets(), 1.0f / 60.0f);
    EXPECT_TRUE(advanced) << "frame " << frame << ": " << advanced.error().message();
    if (!advanced) break;
    seen.insert(seen.end(), advanced->events.begin(), advanced->events.end());
  }
  return seen;
}

// The way the player's snake goes.
std::string heading(const GameSession& s) {
  const SceneNode& snake = *s.scene.node(*human(s).node);
  return std::string(qartore::core::direction_text(
      snake.attr_direction(qartore::scene::attr_node_direction(), qartore::core::Direction2::Right)));
}

// The player's snake goes down out of the garden into the meadow, which
// holds it still for its second of getting ready; the keys pressed 0.05 s
// after the meadow appears are its first turn there. They were once lost
// while the page got ready, and the snake ran on down into the fence.
TEST(GamePages, KeysPressedAsANewPageAppearsTurnTheSnakeThere) {
  using qartore::core::Direction2;
  const struct {
    const char* name;
    std::vector<Direction2> keys;
    const char* heading;
  } cases[] = {
      {"a turn", {Direction2::Right}, "right"},
      {"a turn, then the way back, which is refused", {Direction2::Right, Direction2::Up}, "right"},
      {"the last of two turns", {Direction2::Left, Direction2::Right}, "right"},
      {"the way it already goes", {Direction2::Down}, "down"},
      {"no key", {}, "down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qarto::shell::host::SessionMode mode(garden_start({74, 12, 0}, "down"));
    const GameSession& s = mode.session();
    const std::vector<std::string> gate{"world.garden-gate"};
    ASSERT_TRUE(mode.apply_world_unlocks(gate));
    bool entered = false;
    for (int second = 0; second < 8 && !entered; ++second) {
      for (const GameSessionEvent& e : play(mode, 60)) entered = entered || std::holds_alternative<event::PageEntered>(e);
    }
    ASSERT_TRUE(entered) << "the snake never left the garden";
    ASSERT_EQ(s.page, "meadow");
    ASSERT_EQ(s.phase, SessionPhase::GetReady);
    play(mode, 3);
    for (const Direction2 key : c.keys) mode.queue_direction(key);
    play(mode, 90);  // the rest of the get-ready second, then half a second of play
    ASSERT_EQ(s.phase, SessionPhase::Running);
    EXPECT_EQ(heading(s), c.heading);
  }
}

// The same holds for the garden's own get-ready wait at the start of a game.
TEST(GamePages, AKeyPressedWhileTheGameGetsReadyIsItsFirstTurn) {
  qarto::shell::host::SessionMode mode(start("game/play_session.json"));
  ASSERT_EQ(mode.session().phase, SessionPhase::GetReady);
  play(mode, 3);
  mode.queue_direction(qartore::core::Direction2::Up);
  play(mode, 150);
  ASSERT_EQ(mode.session().phase, SessionPhase::Running);
  EXPECT_EQ(heading(mode.session()), "up");
}

// --- sounds -----------------------------------------------------------------------

// Every sound the game carries has a place: the scene document or a session
// names it, or one of the world's own rules plays it.
TEST(GamePages, EverySoundIsPlayedSomewhere) {
  std::set<std::string> named_sounds{std::string(qarto::simulation::zap_sound),
                                     std::string(qarto::simulation::horn_sound), "audio/sfx/hiss.ogg"};
  for (const SerializedNode* node : below(document())) {
    for (const auto& [id, value] : node->attributes) {
      if (const auto* text = value.get_if<std::string>(); text && text->starts_with("audio/")) named_sounds.insert(*text);
    }
  }
  for (const auto& entry : fs::directory_iterator(kAssets / "game")) {
    if (!entry.path().string().ends_with("_session.json")) continue;
    auto session = GameSessionAsset::load(assets(), *qartore::assets::AssetPath::make(
                                                        "game/" + entry.path().filename().string()));
    ASSERT_TRUE(session) << entry.path();
    if (session->music) named_sounds.insert(*session->music);
  }
  for (const auto& entry : fs::recursive_directory_iterator(kAssets / "audio")) {
    if (!entry.is_regular_file()) continue;
    const std::string sound = fs::relative(entry.path(), kAssets).string();
    EXPECT_TRUE(named_sounds.contains(sound)) << sound << " is never played";
  }
}

// The classic game, silent before, plays the reef track.
TEST(GamePages, TheClassicGamePlaysTheReefTrack) {
  EXPECT_EQ(start("game/nokia_session.json").page_music(), std::optional<std::string>("audio/music/reef-run.ogg"));
}

// The sound requests of one advance addressed to `target`, but for the
// hiss of a tongue, which comes at any time.
std::vector<std::string> sounds_for(const ModeAdvance& advanced, NodeId target) {
  std::vector<std::string> out;
  for (const auto& e : advanced.outcome.events) {
    const auto* game = qarto::scene::game_event_of(e.kind);
    const auto* sound = game ? std::get_if<qarto::scene::game_event::SoundRequest>(game) : nullptr;
    if (sound && e.target == target && sound->path != "audio/sfx/hiss.ogg") out.push_back(sound->path);
  }
  return out;
}

// The player's snake runs into a fence, a hedge and the trough, each making
// its own sound as the snake dies against it.
TEST(GamePages, WhatTheSnakeRunsIntoSoundsAsAPlayerExpects) {
  struct Case {
    const char* what;
    Vec3i start;
    const char* sound;
  };
  const Case cases[] = {
      {"the garden's right fence", {100, 11, 0}, "audio/sfx/wood-hit.ogg"},
      {"the large hedge", {30, 15, 0}, "audio/sfx/rustle.ogg"},
      {"the water trough", {70, 7, 0}, "audio/sfx/metal-dink.ogg"},
  };
  for (const Case& c : cases) {
    GameSession s = garden_start(c.start, "right");
    std::vector<std::string> heard;
    for (int frame = 0; frame < 10 * 60 && heard.empty(); ++frame) {
      const std::optional<NodeId> player = human(s).node;
      const auto advanced = s.advance(types(), *types().resources(), 1.0f / 60.0f);
      ASSERT_TRUE(advanced) << c.what << ": " << advanced.error().message();
      if (player) heard = sounds_for(*advanced, *player);
    }
    EXPECT_EQ(heard, std::vector<std::string>{c.sound}) << c.what;
  }
}

// Every food gulps when it is eaten: each food of the document carries the
// sound, and the player's snake eating an apple hears it.
TEST(GamePages, AMealGulps) {
  const SerializedNode* apple = nullptr;
  for (const SerializedNode* node : below(document())) {
    if (node->node_type != NodeTypeId("food.node")) continue;
    EXPECT_EQ(text_of(*node, "contact.sound"), "audio/sfx/gulp.ogg") << text_of(*node, "node.name");
    if (!apple && text_of(*node, "sim.glyph") == "🍎") apple = node;
  }
  ASSERT_NE(apple, nullptr);
  SerializedNode ahead = *apple;
  ahead.set(qartore::scene::attr_node_name(), AttributeValue(std::string("test.apple")));
  ahead.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{52, 33, 0}));
  ahead.set(qarto::simulation::attr_sim_position(), AttributeValue(qartore::core::Vec3f{52.0f, 33.0f, 0.0f}));
  GameSession s = garden_start({44, 33, 0}, "right", {ahead});
  std::vector<std::string> heard;
  for (int frame = 0; frame < 10 * 60 && heard.empty(); ++frame) {
    const std::optional<NodeId> player = human(s).node;
    const auto advanced = s.advance(types(), *types().resources(), 1.0f / 60.0f);
    ASSERT_TRUE(advanced) << advanced.error().message();
    if (player) heard = sounds_for(*advanced, *player);
  }
  EXPECT_EQ(heard, std::vector<std::string>{"audio/sfx/gulp.ogg"});
  EXPECT_FALSE(s.scene.find_by_name("test.apple")) << "the apple is eaten";
}

}  // namespace
}  // namespace qarto::game::session
