// One running game: the live scene of one page of a session document, the
// world runtime that simulates it, the competitors with their score lines and
// lives, who steers each actor, the phase, and the mode's rules. The hosting
// shell page owns a session and drives it once a frame; what happened reaches
// the shell only as `GameSessionEvent`s, in the order it happened.
//
// Sections of this header:
//   construction        the four constructors (session.cpp)
//   shared operations   small steps construction and the rules share (session.cpp)
//   views               what the shell reads (views.cpp)
//   data                the session's fields
//   rules               the mode rules construction and the frame call, each in its own file
//   frame               the advance, render, setters and outlook the shell calls (tick.cpp,
//                       views.cpp, outlook.cpp)
//   frame rules         the advance's crossing and exit steps (crossing.cpp, exits.cpp)
//   crossing            the crossing mode's endless field (crossing.cpp)
//   pages               entering and resuming pages (exits.cpp)
//
// The fields are public: the session's rules live in several files and read
// them, and tests check them; the shell goes through the frame operations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/game/session/ai.hpp"
#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/error.hpp"
#include "qarto/game/session/exits.hpp"
#include "qarto/game/session/state.hpp"
#include "qarto/settings/settings.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qarto/simulation/nav/search.hpp"
#include "qarto/simulation/outlook.hpp"
#include "qarto/simulation/runtime.hpp"
#include "qarto/simulation/scene_stamp.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game::session {

// A scene's content identity, content revision and lookup revision: equal
// triples mean nothing changed in between.
using SceneStamp = std::array<std::uint64_t, 3>;
SceneStamp scene_stamp(const qartore::scene::Scene& scene);

// The result of one advance: the world's merged outcome and the events in the
// order they arose (those queued before the advance first).
struct ModeAdvance {
  qartore::scene::RuntimeOutcome outcome;
  std::vector<GameSessionEvent> events;
};

// The error of an advance and of the rules it runs.
using RuntimeResult = std::expected<void, qartore::scene::RuntimeError>;

class GameSession {
 public:
  // ---- construction ----------------------------------------------------------

  // The session file at `path`, its document read through `store`, built
  // for `player` with `seed` (the shell passes 8 random bytes), then every
  // contact mask of the new world compiled.
  static std::expected<GameSession, GameSessionError> from_asset_with_player(
      const TypeRegistry& registry, const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path,
      const PlayerSettings& player, std::uint64_t seed);
  // The same for the default player (character "grassy", no name).
  static std::expected<GameSession, GameSessionError> from_asset(const TypeRegistry& registry,
                                                                 const qartore::assets::AssetStore& store,
                                                                 const qartore::assets::AssetPath& path,
                                                                 std::uint64_t seed);
  // From a document already read; masks are left to the world's first advance.
  static std::expected<GameSession, GameSessionError> from_asset_data_with_player(const TypeRegistry& registry,
                                                                                  const SerializedNode& document,
                                                                                  GameSessionAsset asset,
                                                                                  const PlayerSettings& player,
                                                                                  std::uint64_t seed);
  static std::expected<GameSession, GameSessionError> from_asset_data(const TypeRegistry& registry,
                                                                      const SerializedNode& document,
                                                                      GameSessionAsset asset, std::uint64_t seed);

  GameSession(GameSession&&) noexcept = default;
  GameSession& operator=(GameSession&&) noexcept = default;

  // ---- shared operations -----------------------------------------------------

  // Hands every snake of the world that no entrant is and nobody steers to the computer.
  void register_uncontrolled_snakes();
  // Chonk: the world's snake speed cap at 15 and every entrant reset for chonk.
  qartore::scene::SceneResult<void> configure_mode_world();
  // Sets `actor.spotlight` on the human entrants' actors; refusals are ignored.
  void set_human_spotlight(bool on);

  // ---- views -----------------------------------------------------------------

  // The entrant's view with the length of its live actor.
  EntrantView entrant_view(const EntrantState& entrant) const;
  // Every entrant's `entrant_view`, in entrant order.
  std::vector<EntrantView> entrant_views() const;
  // The view of the first entrant a person steers; none when the computer
  // steers them all. Asked at every frame of play: the others are not built.
  std::optional<EntrantView> human_view() const;
  // Every score line, in line order.
  std::vector<ScorerView> scorer_views() const;

  // ---- data ------------------------------------------------------------------

  qartore::scene::Scene scene;
  simulation::WorldRuntime world;
  // The current page's `world.node`; every actor lies below it.
  std::optional<NodeId> world_node;
  // The session document's root, kept to build pages and read page settings.
  // Never changed once read, so sessions of the same document share it: a
  // copy of the whole game's document per game cost more than the rest of a
  // session's start, and freeing it as much again when the game ended.
  std::shared_ptr<const SerializedNode> document;
  std::string mode;
  // The current page's name.
  std::string page;
  std::vector<std::string> arena_rotation;
  std::int32_t round_win_bonus = 10;
  std::uint8_t starting_lives = 0;
  PlayerSettings player;
  std::uint64_t seed = 0;
  // The computer controllers' random state: the "ai" stream of the page
  // visit, advanced by every draw.
  std::uint64_t ai_seed = 0;
  // How many times each page has been entered.
  std::map<std::string, std::uint64_t, std::less<>> page_visits;
  // Adventure pages left behind.
  std::map<std::string, DormantArea, std::less<>> dormant_areas;
  std::vector<ScorerState> scorers;
  // The competitors, in cast order.
  std::vector<EntrantState> entrants;
  // Computer-run actors that are no entrants.
  std::vector<ControlledActorState> controlled;
  std::vector<SpawnSlot> spawn_slots;
  // Versus: slots with nobody to place, and entrants waiting for a slot.
  std::vector<std::size_t> free_slots;
  std::deque<std::size_t> free_entrants;
  // Made outside an advance; handed out at the start of the next one.
  std::vector<GameSessionEvent> pending_events;
  simulation::nav::SearchWorkspace nav_workspace;
  simulation::nav::GroundMemo nav_ground;  // the computer players' grids share their ground
  DecisionScratch ai_scratch;              // the computer snakes' lists, kept for their room
  // World unlocks last applied, and the scene as it was then.
  std::vector<std::string> unlocks;
  std::optional<SceneStamp> unlock_stamp;
  // The world's nodes as the unlocks' last walk listed them (in id order),
  // with the version each had when it was last looked at: a node unchanged
  // since then still has nothing to break for the same unlocks.
  struct UnlockWatch {
    qartore::core::ContentVersion scene;
    std::uint64_t structure = UINT64_MAX;
    std::optional<NodeId> world;
    std::vector<NodeId> nodes;
    std::vector<std::uint64_t> versions;
  };
  UnlockWatch unlock_watch;
  // Versus: the winner of the current round; the shell reads a copy.
  std::optional<ScorerView> round_winner;
  SessionPhase phase = SessionPhase::Over;
  // Seconds left of the get-ready phase.
  float countdown = 0.0f;
  // Adventure: the width cap of the player's snake, and the scene as it was
  // when the cap was last applied.
  std::uint32_t adventure_max_width = 1;
  std::optional<SceneStamp> max_width_stamp;
  // Rows of the shell's viewport on the game.
  std::optional<std::int32_t> view_rows;
  // Score at which the next extra life is given.
  std::int32_t extra_life_threshold = 10000;
  // Versus: the current round has paid its winner.
  bool round_resolved = false;
  // The crossing mode's endless road: all absent or 0 until it is configured.
  std::optional<std::int32_t> crossing_best_row;
  std::optional<float> crossing_progress;
  std::optional<std::int32_t> crossing_dealt_row;
  std::optional<float> crossing_respawn_timer;
  std::optional<float> crossing_camera_row;
  std::uint32_t crossing_segment_count = 0;
  std::int32_t crossing_rows_climbed = 0;
  // The page's node in the document as last found, with the document and
  // page it was found for: the shell asks for the page's music every frame.
  struct FoundPage {
    std::shared_ptr<const SerializedNode> document;
    std::string page;
    const SerializedNode* node = nullptr;
    // The page's music as `page_music` answers it, once read.
    std::optional<std::optional<std::string>> music;
  };
  mutable FoundPage found_page;
  // Adventure: the exits below the world, as the last step found them.
  ExitWatch exit_watch;
  // What the split-snake adoption and the registration of uncontrolled
  // snakes last left behind (runtime_events.cpp): then every snake below the
  // world was an entrant's or a controlled actor, and every controlled actor
  // existed. While the scene's nodes and their types (its stamp), the world
  // and both lists stay as they were, both passes would find nothing to do.
  struct SnakeRollCall {
    simulation::SceneStamp scene;
    std::optional<NodeId> world;
    std::vector<std::optional<NodeId>> entrants;
    std::vector<NodeId> controlled;

    bool holds(const GameSession& session) const;
    void keep(const GameSession& session);
  };
  SnakeRollCall roll_call;

  // ---- rules: mode rules built in their own files ---------------------------

  // Chonk (versus.cpp): puts entrant `index` back to the chonk start.
  qartore::scene::SceneResult<void> reset_chonk_entrant(std::size_t index);
  // Crossing (crossing.cpp): sets up the crossing state for the current page.
  qartore::scene::SceneResult<void> configure_crossing_runtime(const TypeRegistry& registry);
  // Crossing (crossing.cpp): every crossing field back to absent or 0.
  void clear_crossing_state();

  // ---- frame: what the shell calls once a frame -------------------------------

  // Queued events first; then, by phase, the get-ready countdown (unscaled
  // frame time), or the world's advance by `dt` with the controller pass
  // before every fixed step and the mode's rules after. A failure returns
  // only the error; the events gathered in the advance are dropped.
  std::expected<ModeAdvance, qartore::scene::RuntimeError> advance(
      const TypeRegistry& registry, const qartore::resources::RenderResources& resources, float dt);
  // The world node's subtree at its size (each side at least 1; 40 × 10 with
  // no world node, the scene's root drawn instead). No picture is the error
  // "failed to render game session".
  qartore::core::IoResult<qartore::renderer::SharedBuffer> render(qartore::renderer::Renderer& renderer,
                                                                  const TypeRegistry& registry,
                                                                  qartore::renderer::ContextFunction context,
                                                                  qartore::renderer::OverrideFunction overrides);
  // Records `d` as the pending turn of the human entrants that can take it;
  // dropped unless the phase is running.
  void queue_human_direction(Direction2 d);
  // The shell's name for it.
  void queue_direction(Direction2 d) { queue_human_direction(d); }
  bool finished() const { return phase == SessionPhase::Over; }
  // Empty or one point in page cells: the crossing camera row, else the
  // first human with a focus point, else (unless a human waits to respawn in
  // adventure or food demo) the leading entrant.
  std::vector<qartore::core::Vec2f> camera_targets() const;
  // A live entrant's head cell centre (snakes) or its box centre.
  std::optional<qartore::core::Vec2f> entrant_focus_point(const EntrantState& entrant) const;
  // The current page's `page.music` when it is a valid asset path (trimmed).
  std::optional<std::string> page_music() const;
  // The current page's `page.background` node name, as stored.
  std::optional<std::string> page_background() const;
  // Some human entrant's actor exists and is alive.
  bool humans_in_play() const;
  // Seconds of the time given to `advance`, from the last advance, before
  // what the session shows or sounds may next change by itself (outlook.cpp):
  // 0 when it may in the next advance, none when nothing will before input.
  // Never more than the world's catch-up keeps, so that no step is dropped.
  std::optional<double> seconds_until_change() const;
  // When the head of a snake a player steers next moves, in seconds counted
  // as `seconds_until_change` counts them, and one step of the world in the
  // same time: none when no such snake is alive in a running world
  // (outlook.cpp).
  struct OwnMove {
    double seconds = 0.0;
    double step_seconds = 0.0;
  };
  std::optional<OwnMove> own_move() const;
  // The world's outlook kept between the shell's asking (outlook.cpp).
  mutable simulation::OutlookMemo outlook_memo;
  // The world's time scale max(s, 0), and its catch-up limit with it.
  qartore::scene::SceneResult<void> set_time_scale(float scale);
  // Adventure: the width cap of the player's snake.
  void set_adventure_max_width(std::uint32_t width);
  // The world unlocks the player holds, applied to the current page.
  qartore::scene::SceneResult<void> apply_world_unlocks(std::vector<std::string> names);
  // At least 8.
  void set_view_rows(std::int32_t rows) { view_rows = std::max(rows, 8); }

  // ---- frame rules: the advance's steps around the world, in their mode's files

  // Crossing (crossing.cpp): the runtime's steps before and after the world's advance.
  RuntimeResult crossing_pre_step(const TypeRegistry& registry, float seconds, std::vector<GameSessionEvent>& events);
  // Crossing: one point per row the chicken climbs above its best row.
  void update_crossing_progress(std::vector<GameSessionEvent>& events);
  RuntimeResult crossing_post_step(const TypeRegistry& registry, float seconds, std::vector<GameSessionEvent>& events);
  // Adventure (exits.cpp): enters at most one page through an exit a human took.
  RuntimeResult check_adventure_exits(const TypeRegistry& registry,
                                      const qartore::resources::RenderResources& resources,
                                      std::vector<GameSessionEvent>& events);

  // ---- crossing: the endless field (crossing.cpp) ---------------------------

  // The per-tick rules while running: the line climbs, the field is dealt
  // ahead and pruned behind, the world shifts down near the top of the range,
  // the camera follows, and a chicken fallen behind or gone too long dies.
  qartore::scene::SceneResult<void> advance_crossing_runtime(const TypeRegistry& registry, float dt,
                                                             std::vector<GameSessionEvent>& events);
  // Deals strips until the field reaches 96 rows above the chicken or the line.
  qartore::scene::SceneResult<void> deal_crossing_ahead(const TypeRegistry& registry);
  // Removes the unpinned world children more than 80 rows below the line.
  qartore::scene::SceneResult<void> prune_crossing_behind();
  // Shifts every unpinned world child and the crossing rows down by 96.
  qartore::scene::SceneResult<void> rebase_crossing_world();
  // Moves the camera row toward the chicken within the band around the line;
  // an infinite `dt` snaps it.
  void update_crossing_camera(NodeId chicken, float dt);
  // The highest hand-made world child's row.
  std::optional<std::int32_t> authored_crossing_min_y() const;
  // The first human entrant whose actor is a live chicken, with that actor.
  std::optional<std::pair<std::size_t, NodeId>> crossing_human_entrant_index() const;
  // A respawned crossing actor goes 30 rows below the line, the camera
  // snapped to it; nothing outside the crossing or before the line is set.
  qartore::scene::SceneResult<void> place_crossing_respawn(NodeId actor);

  // ---- pages: entering and resuming pages (exits.cpp) ------------------------

  // Moves the game to `page`: builds it anew (or, in the adventure, resumes
  // it when it was left before), populates its cast, carries scores and
  // lives over and, with an entrance, the first human snake's length, width
  // and limits to that marker. The page left is kept dormant in the
  // adventure and dropped otherwise. Appends `page_entered`, `phase_changed`
  // and `entrant_respawned` for each entrant with an actor and lives. A
  // missing page or entrance fails before anything changes.
  qartore::scene::SceneResult<void> enter_page(const TypeRegistry& registry,
                                               const qartore::resources::RenderResources& resources,
                                               std::string_view target, std::optional<std::string_view> entrance,
                                               std::vector<GameSessionEvent>& events);
  // Moves the human entrants' actors of the freshly built page into the
  // dormant `area` and takes it over; the score lines stay the session's.
  qartore::scene::SceneResult<void> resume_area(const TypeRegistry& registry, DormantArea area);

  // ---- rules: runtime events, deaths and versus rounds ----------------------
  // (runtime_events.cpp, deaths.cpp, versus.cpp; the pieces they run are in
  // scoring.hpp and versus.hpp)

  // Turns the world's events of one advance, in emission order, into deaths,
  // points with their popups, extra lives and eating reports; then adopts
  // split-off snakes, hands unsteered snakes to the computer and, in the
  // versus modes, sweeps the dead and decides the round. Reports are
  // appended to `events`; those made before a failure stay, as do changes.
  RuntimeResult handle_runtime_events(const TypeRegistry& registry,
                                      const qartore::resources::RenderResources& resources,
                                      const std::vector<qartore::scene::SceneEvent>& emitted,
                                      std::vector<GameSessionEvent>& events);
  // Makes every live split-off snake of the world a one-life computer competitor.
  qartore::scene::SceneResult<void> adopt_split_snakes(std::vector<GameSessionEvent>& events);

  // Applies the death of entrant `index` (a valid index): outside the versus
  // modes a life is taken, the actor rebuilt from its template while lives
  // remain, and the game ends when no human has a life left; in the versus
  // modes the entrant waits for the next round (or leaves, when ephemeral).
  qartore::scene::SceneResult<void> handle_entrant_death(const TypeRegistry& registry, std::size_t index,
                                                         std::vector<GameSessionEvent>& events);
  // Removes entrant `index` with its actor and score line (nothing past the end).
  qartore::scene::SceneResult<void> remove_ephemeral_entrant(std::size_t index);

  // A versus mode with a human entrant.
  bool versus_has_human_entrant() const;
  // The entrants of the current round: not ephemeral, actor alive.
  std::vector<std::size_t> active_versus_competitors() const;
  // Two or more non-ephemeral entrants and the only live one is human.
  bool human_is_only_alive_non_ephemeral_entrant() const;
  // Versus: applies the deaths that have played out and, unless one still
  // plays, decides the round.
  qartore::scene::SceneResult<void> versus_sweep(const TypeRegistry& registry,
                                                 const qartore::resources::RenderResources& resources,
                                                 std::vector<GameSessionEvent>& events);
  // Pays a single survivor once per round and ends the game, moves on to the
  // next arena or starts the next round; ends or restarts a round nobody survived.
  qartore::scene::SceneResult<void> finish_versus_round_if_resolved(
      const TypeRegistry& registry, const qartore::resources::RenderResources& resources,
      std::vector<GameSessionEvent>& events);
  // Starts the next round in place: ephemeral entrants leave, everyone but
  // the kept winner is taken off, and the queue refills the freed slots.
  qartore::scene::SceneResult<void> reset_winner_stays_on_round(const TypeRegistry& registry, bool keep_winner,
                                                                std::size_t winner,
                                                                std::vector<GameSessionEvent>& events);
  // Sets every non-zero score to 0, each with `scorer_updated`.
  void wipe_versus_scores(std::vector<GameSessionEvent>& events);
  // Enters `over` with `winner` as the round winner (absent outside a chonk
  // win) and reports `game_over`; nothing when the game is over already.
  void end_game(std::optional<ScorerView> winner, std::vector<GameSessionEvent>& events);

 private:
  GameSession() = default;
  // Building on a document shared with whoever else reads it (never null).
  static std::expected<GameSession, GameSessionError> from_shared_document(
      const TypeRegistry& registry, std::shared_ptr<const SerializedNode> document, GameSessionAsset asset,
      const PlayerSettings& player, std::uint64_t seed);
  // The steering of one fixed step: human intents and computer decisions as
  // scene commands, entrants first.
  simulation::SceneCommands controller_pass(const qartore::scene::Scene& scene, float dt,
                                            std::optional<std::int32_t> row_limit);
};

}  // namespace qarto::game::session
