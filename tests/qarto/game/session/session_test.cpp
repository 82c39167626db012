// Building a game session: the phase it starts in and the spotlight, the
// events it queues, the seeds of its streams, the mode's world settings, and
// the file route with its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using fixture::session_file;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// The flag after the empty length marks a slot a person may take, and ready_delay becomes the
// session's countdown when a human is cast: 1.5f gives GetReady with 1.5, 0.0f goes straight to
// Running.
Marker human_slot(float ready_delay) { return Marker{Vec3i{2, 4, 0}, "up", std::nullopt, true, "snake", ready_delay}; }
// Only x varies, so several slots can share one page without standing on the same cell.
Marker computer_slot(std::int32_t x) { return Marker{Vec3i{x, 8, 0}, "right", std::nullopt, false}; }

class Construction : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();

  // Goes through from_asset_data, the route without a store. Use it only for input that must
  // build, since the result is dereferenced; a test of a failing route calls from_asset_data
  // itself and inspects the error. The extra nodes go into the document beside the markers.
  GameSession build(const std::vector<Marker>& markers, GameSessionAsset asset, std::uint64_t seed = 7,
                    std::vector<SerializedNode> extra = {}) {
    auto session = GameSession::from_asset_data(registry, fixture::document(markers, std::move(extra)),
                                                std::move(asset), seed);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }
  // An entrant without a node counts as unlit, and that check must come first because the node id
  // is dereferenced next. A node that lacks the attribute also reads as unlit.
  static bool spotlit(const GameSession& s, const EntrantState& e) {
    return e.node && s.scene.node(*e.node)->attr_bool(sim::attr_actor_spotlight(), false);
  }
};

TEST_F(Construction, TheThreePhasesAndTheSpotlight) {
  struct Case {
    std::string name;
    std::vector<Marker> markers;
    CastPolicy policy;
    SessionPhase phase;
    float countdown;
  };
  // The second case holds a human slot with a 1.5 delay, yet the policy leaves no human in the
  // cast, so the delay is ignored and play runs at once with countdown 0. The fourth case has the
  // same two markers under the Authored policy, so only the policy accounts for the difference.
  const std::vector<Case> cases = {
      {"nobody", {}, CastPolicy::Authored, SessionPhase::Over, 0.0f},
      {"computers only", {human_slot(1.5f), computer_slot(12)}, CastPolicy::AiOnlyExcludePlayers,
       SessionPhase::Running, 0.0f},
      {"a human with no pause", {human_slot(0.0f)}, CastPolicy::Authored, SessionPhase::Running, 0.0f},
      {"a human with a pause", {human_slot(1.5f), computer_slot(12)}, CastPolicy::Authored, SessionPhase::GetReady,
       1.5f},
  };
  for (const Case& c : cases) {
    const GameSession s = build(c.markers, session_file("food_demo", c.policy));
    EXPECT_EQ(s.phase, c.phase) << c.name;
    EXPECT_EQ(s.countdown, c.countdown) << c.name;
    for (const EntrantState& e : s.entrants) {
      // Both halves matter: in the last case the human's actor is lit while the computer's beside
      // it is not, and in the Running cases even a human stays dark.
      EXPECT_EQ(spotlit(s, e), c.phase == SessionPhase::GetReady && e.source == ControllerSource::Human) << c.name;
    }
    // One `entrant_joined` per entrant, in entrant order, with its view at construction.
    ASSERT_EQ(s.pending_events.size(), s.entrants.size()) << c.name;
    for (std::size_t i = 0; i < s.entrants.size(); ++i) {
      // An entrant stores an index into the session's scorers, not a scorer, so its view needs
      // that line passed in. Declaring the value as GameSessionEvent lets it be compared with the
      // queued event directly.
      const GameSessionEvent expected =
          event::EntrantJoined{s.entrants[i].view(s.scorers[s.entrants[i].scorer])};
      EXPECT_EQ(s.pending_events[i], expected) << c.name << " entrant " << i;
    }
  }
}

TEST_F(Construction, FieldsStartAsTheFileAndPageSay) {
  GameSessionAsset asset = session_file("food_demo");
  // The rotation and the bonus are set here to recognisable values, so finding them in the session
  // shows they were carried over from the asset.
  asset.arena_rotation = {"a", "b"};
  asset.round_win_bonus = 25;
  const SerializedNode document = fixture::document({human_slot(1.0f)});
  auto built = GameSession::from_asset_data(registry, document, asset, 7);
  ASSERT_TRUE(built.has_value()) << built.error().debug();
  const GameSession& s = *built;
  EXPECT_EQ(s.mode, "food_demo");
  EXPECT_EQ(s.page, "level");
  EXPECT_EQ(s.arena_rotation, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.round_win_bonus, 25);
  // This test does not set the lives, so the 3 comes with the asset that session_file makes; the
  // single entrant below starts with the same number.
  EXPECT_EQ(s.starting_lives, 3);
  ASSERT_NE(s.document, nullptr);
  EXPECT_EQ(*s.document, document);
  // Building the session already counts as the first visit to the start page.
  EXPECT_EQ(s.page_visits, (std::map<std::string, std::uint64_t, std::less<>>{{"level", 1}}));
  EXPECT_EQ(s.world_node, s.scene.find_by_name("world"));
  EXPECT_EQ(s.adventure_max_width, 1u);
  EXPECT_EQ(s.extra_life_threshold, 10000);
  EXPECT_FALSE(s.crossing_progress.has_value());
  EXPECT_EQ(s.player, PlayerSettings{});
  ASSERT_EQ(s.entrants.size(), 1u);
  EXPECT_EQ(s.entrants[0].lives, 3);
  EXPECT_EQ(s.entrant_views(), std::vector<EntrantView>{s.entrant_view(s.entrants[0])});
  EXPECT_EQ(s.scorer_views().size(), s.scorers.size());
}

TEST_F(Construction, TheHumanViewIsTheFirstViewAPersonSteers) {
  // The human marker is listed between two computers, so the test does not lean on the human being
  // first in the cast.
  const GameSession mixed = build({computer_slot(12), human_slot(1.0f), computer_slot(2)}, session_file("food_demo"));
  const std::vector<EntrantView> views = mixed.entrant_views();
  // Looks the human up by source instead of by index, then human_view must return an equal view.
  const auto human = std::ranges::find(views, ControllerSource::Human, &EntrantView::source);
  ASSERT_NE(human, views.end());
  EXPECT_EQ(mixed.human_view(), std::optional(*human));

  const GameSession computers =
      build({computer_slot(2), computer_slot(12)}, session_file("food_demo", CastPolicy::AiOnlyExcludePlayers));
  // Makes sure there are entrants at all; otherwise the empty human_view below would prove
  // nothing.
  ASSERT_FALSE(computers.entrant_views().empty());
  EXPECT_EQ(computers.human_view(), std::nullopt);
}

TEST_F(Construction, SeedsFollowTheSessionSeed) {
  const std::vector<Marker> markers = {computer_slot(2), computer_slot(12)};
  const GameSessionAsset asset = session_file("winner_stays_on", CastPolicy::AiOnlyExcludePlayers);
  // Two sessions from seed 42 and one from 43, with markers and asset unchanged, so any difference
  // between them can only come from the seed.
  const GameSession a = build(markers, asset, 42);
  const GameSession b = build(markers, asset, 42);
  const GameSession c = build(markers, asset, 43);
  // The computer players and the world draw from separate streams: the session seed, the page and
  // the 0 are the same for both, and only the label "ai" or "world" tells them apart.
  EXPECT_EQ(a.ai_seed, stream_seed(42, "level", 0, "ai"));
  // Compares with a runtime that was only just seeded, so the world's generator must still be in
  // its starting state once construction is done. Drawing from it during setup would break this
  // line.
  EXPECT_EQ(a.world.rng(), sim::WorldRuntime::with_seed(stream_seed(42, "level", 0, "world")).rng());
  EXPECT_EQ(a.ai_seed, b.ai_seed);
  EXPECT_EQ(a.world.rng(), b.world.rng());
  EXPECT_NE(a.ai_seed, c.ai_seed);
  EXPECT_NE(a.world.rng(), c.world.rng());
}

TEST_F(Construction, SnakesNobodySteersAreHandedToTheComputer) {
  // A snake placed directly in the document, with no marker behind it, so no entrant owns it. The
  // name is there to find its id after the build.
  SerializedNode stray(sim::snake_type());
  stray.set(qartore::scene::attr_node_name(), AttributeValue::string("Stray"));
  const GameSession s = build({human_slot(0.0f)}, session_file("food_demo"), 7, {stray});
  const NodeId stray_id = *s.scene.find_by_name("Stray");
  // The whole list is compared, so the human's own snake must not appear in it either.
  EXPECT_EQ(s.controlled, (std::vector<ControlledActorState>{{stray_id, {}, ControllerSource::Ai}}));
}

TEST_F(Construction, ChonkCapsTheWorldsSnakeSpeed) {
  const GameSession s =
      build({computer_slot(2), computer_slot(12)}, session_file("chonk", CastPolicy::AiOnlyExcludePlayers));
  // The cap is kept on the world node, and chonk sets it to 15. The food_demo session below reads
  // 0, so the value comes from the mode and not from the fixture's page.
  EXPECT_EQ(sim::world_snake_speed_cap(s.scene, *s.world_node), 15.0f);
  const GameSession other = build({computer_slot(2)}, session_file("food_demo", CastPolicy::AiOnlyExcludePlayers));
  EXPECT_EQ(sim::world_snake_speed_cap(other.scene, *other.world_node), 0.0f);
}

TEST_F(Construction, AMissingStartPageIsARuntimeError) {
  GameSessionAsset asset = session_file("food_demo");
  // The document itself is valid; only the page name has no match in it. That is why the error is
  // of the Runtime kind, while a missing session file gives the Asset kind.
  asset.start_page = "elsewhere";
  auto s = GameSession::from_asset_data(registry, fixture::document({}), asset, 7);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "exit: missing destination page \"elsewhere\"");
  EXPECT_TRUE(std::holds_alternative<GameSessionError::Runtime>(s.error().value));
}

TEST_F(Construction, FromAFileThroughTheStore) {
  cache_test::MemoryStore store;
  const SerializedNode document = fixture::document({human_slot(1.0f), computer_slot(12)});
  store.add("game/level.json", *qartore::scene::SerializedScene{document}.to_json_text());
  // The session file names its document by path, so loading it takes two reads from the store, and
  // each can fail by itself.
  store.add("game/play.json",
            R"({"mode": "food_demo", "document": "game/level.json", "start_page": "level", "starting_lives": 2})");
  const auto path = [](std::string text) { return *qartore::assets::AssetPath::make(std::move(text)); };

  auto s = GameSession::from_asset(registry, store, path("game/play.json"), 9);
  ASSERT_TRUE(s.has_value()) << s.error().debug();
  // The same settings and the same seed 9 without the store; both routes must give equal views and
  // an equal ai_seed.
  auto direct = GameSession::from_asset_data(registry, document, *parse_game_session(R"({"mode": "food_demo",
      "document": "game/level.json", "start_page": "level", "starting_lives": 2})"), 9);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(s->entrant_views(), direct->entrant_views());
  EXPECT_EQ(s->ai_seed, direct->ai_seed);
  // 2 is the value written in the file, distinct from the 3 that session_file gives elsewhere.
  EXPECT_EQ(s->entrants[0].lives, 2);

  // The file, then its document, missing.
  auto no_file = GameSession::from_asset(registry, store, path("game/none.json"), 9);
  ASSERT_FALSE(no_file.has_value());
  EXPECT_TRUE(std::holds_alternative<GameSessionError::Asset>(no_file.error().value));
  // The session file stays in place, so the next load gets past the first read and fails on the
  // second. The message must name the document, not the file that was asked for.
  store.remove("game/level.json");
  auto no_document = GameSession::from_asset(registry, store, path("game/play.json"), 9);
  ASSERT_FALSE(no_document.has_value());
  EXPECT_EQ(no_document.error().message(), "missing asset: game/level.json");
}

// The program's own tables lend their bytes for as long as it runs.
class BuiltInStore final : public qartore::assets::AssetStore {
 public:
  using AssetPath = qartore::assets::AssetPath;
  using AssetError = qartore::assets::AssetError;
  using AssetBytes = qartore::assets::AssetBytes;

  // Replaces the bytes if the path is already present, which would leave earlier borrowed reads
  // dangling, so add every file before the first read.
  void add(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  std::optional<qartore::core::ContentVersion> version() const override { return version_; }
  void invalidate() const override {}
  // Lends the stored string without copying it, so repeated reads of a path return the same
  // address. The bytes stay valid while the entry is unchanged and the store lives.
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override {
    const auto it = files_.find(path.str());
    if (it == files_.end()) return std::unexpected(AssetError{AssetError::Missing{path}});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(it->second.data());
    return AssetBytes::borrowed({bytes, it->second.size()});
  }
  bool exists(const AssetPath& path) const override { return files_.contains(path.str()); }
  // Listings succeed but are empty, even when files have been added.
  std::expected<qartore::assets::AssetList, AssetError> list_all() const override { return {}; }
  std::expected<qartore::assets::AssetList, AssetError> list_prefix(const AssetPath&) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
  // Taken once when the store is made, so every call to version() gives the same answer and the
  // contents count as unchanged.
  std::optional<qartore::core::ContentVersion> version_ = qartore::core::ContentVersion::fresh();
};

TEST_F(Construction, GamesOfABuiltInDocumentShareIt) {
  const SerializedNode document = fixture::document({human_slot(1.0f), computer_slot(12)});
  // Built-in bytes live as long as the program, and the session keeps what
  // it parsed from them by their address: so does this store.
  static const BuiltInStore store = [&] {
    // Filled inside the initialiser because the store is const afterwards; no entry can change
    // once it is in use.
    BuiltInStore made;
    made.add("game/shared_level.json", *qartore::scene::SerializedScene{document}.to_json_text());
    made.add("game/shared_play.json", R"({"mode": "food_demo", "document": "game/shared_level.json",
        "start_page": "level", "starting_lives": 2})");
    return made;
  }();
  const auto path = *qartore::assets::AssetPath::make("game/shared_play.json");

  // Built first and declared outside the block, so it outlives the other game. The seeds differ,
  // 10 and 9, which shows that sharing does not depend on the seed.
  auto second = GameSession::from_asset(registry, store, path, 10);
  ASSERT_TRUE(second.has_value()) << second.error().debug();
  {
    auto first = GameSession::from_asset(registry, store, path, 9);
    ASSERT_TRUE(first.has_value()) << first.error().debug();
    ASSERT_NE(first->document, nullptr);
    EXPECT_EQ(*first->document, document);
    // One document for both games, not a copy each.
    EXPECT_EQ(first->document.get(), second->document.get());
  }
  // A game that ended leaves the other's document whole.
  EXPECT_EQ(*second->document, document);
}

}  // namespace
}  // namespace qarto::game::session
