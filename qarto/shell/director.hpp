// The shell: everything the program shows around and between games. The
// `Director` owns the shell scene ("game/main.json") and a stack of its
// pages, never empty, whose top page is shown and takes input; pages host
// running games through `Mode`s, and move between one another with
// transitions. The application lends it a `ShellContext` for each call.
//
// Sections:
//   BackDisposition                what Back does on the top page
//   Director: construction          from_shell_asset, with_scene
//             lookups               pages, names, hosts, rows, animators
//             advance               the frame's step (advance.cpp)
//             navigation            navigate, actions, transition pages (navigate.cpp)
//             input                 handle_input and its routing (input_routing.cpp)
//             menus                 sync_menu_page, row activation (menu_page.cpp)
//             mugshots              posing, plaques, the character select (mugshot.cpp)
//             carousels             target, easing, keys and drags (carousel_steering.cpp)
//             music                 desired_music, audio_playback_rate (music_choice.cpp)
//             hosts                 ensure, sweep, selection, stepping, prewarm (hosts.cpp)
//             profile               recording the player's deeds (profile_events.cpp)
//             rendering             render_frame, the HUD, backgrounds, visible hosts, hosts' pictures (render.cpp)
//             outlook               what changes by itself while no input comes (outlook.cpp)
//             fields                grouped by role; each shell part owns some
//
// Fields are public: the shell's parts (input routing, menus, rendering,
// toasts, teletext) each read and write the ones they own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/profile/event.hpp"
#include "qarto/scores/scores.hpp"
#include "qarto/shell/bookkeeping.hpp"
#include "qarto/shell/context.hpp"
#include "qarto/shell/host.hpp"
#include "qarto/shell/input.hpp"
#include "qarto/shell/kept_answer.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/navigation.hpp"
#include "qarto/shell/still_moments.hpp"
#include "qarto/shell/teletext.hpp"
#include "qarto/shell/toast.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/input/method.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/runtime.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qarto::shell {

using host::HostConfig;
using host::HostEntry;
using qartore::core::IoResult;

// ---- BackDisposition -----------------------------------------------------------

namespace back {
// Back pauses the game: the pause page to open.
struct Pause {
  NodeId page;
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Pop {
  friend bool operator==(const Pop&, const Pop&) = default;
};
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
}  // namespace back

using BackDisposition = std::variant<back::Pause, back::Pop, back::Nothing>;

// What one advance reports to the application.
struct AdvanceResult {
  // A video setting changed during input: apply it (every cache was cleared).
  bool colour_changed = false;
  // An auto-advance ran "quit".
  bool quit = false;
  // A hosted game was stepped: its picture changes at its own steps, not
  // with the shell's ticks.
  bool games_stepped = false;
  friend bool operator==(const AdvanceResult&, const AdvanceResult&) = default;
};

// What the shell does by itself after a frame, while no input comes.
struct ShellOutlook {
  // Something moves at every frame or tick: a transition, easing, a toast,
  // a teletext broadcast, an animator, the caret, a game warming up, a
  // picture that is not looked ahead to.
  bool moving = false;
  // Otherwise, the millisecond of the frame clock (`FrameTimes::elapsed_ms`)
  // at which what is shown first changes: a blink, a sprite's next frame, a
  // page's idle delay. None: nothing changes before input.
  std::optional<std::uint64_t> next_ms;
  // A track is wanted that does not play: the device is not open yet.
  bool music_waiting = false;
  friend bool operator==(const ShellOutlook&, const ShellOutlook&) = default;
};

// What the games stepped in the last advance do by themselves.
struct GamesOutlook {
  // Seconds from the frame until a game's world may next change what it
  // shows or sounds: 0 at the next frame; none, not before input.
  std::optional<double> step_seconds;
  // One step of the games' worlds (the shortest): 0 when a game's is not
  // known. A step due within one of these after the frame that changes only
  // what the computer moves may be drawn with the step after it.
  double step_length = 0.0;
  // Seconds from the frame until a step in which something a player steers
  // moves, which is drawn at once: none when no such step is foreseen.
  std::optional<double> own_move_seconds;
  // The millisecond of the frame clock (`FrameTimes::elapsed_ms`) at which
  // the tick of a game's own clock comes that may first change its picture
  // (`Mode::next_picture_tick`; the next tick when not known); none when no
  // game's picture reads its clock.
  std::optional<std::uint64_t> tick_ms;
  friend bool operator==(const GamesOutlook&, const GamesOutlook&) = default;
};

// The wall clock that bounds the warm-up of background hosts per frame.
using WarmClock = std::function<std::chrono::steady_clock::time_point()>;

// Milliseconds of warm-up per frame, its build included: a step starts only
// when the longest piece of the frame's warm-up so far still fits after it.
inline constexpr std::int64_t warm_budget_ms = 3;
// The longest step of a warm-up, in seconds of game time. The budget is
// checked between steps, so one step must fit well inside a frame: a quarter
// of a second of game time is some fifteen world steps, 10–40 ms on a busy
// machine, and the background warm-up made the frames that long.
inline constexpr float warm_step_seconds = 1.0f / 30.0f;

class Director {
 public:
  // ---- construction ------------------------------------------------------------

  // The shell scene "game/main.json" from the store, started on "shell.attract.full".
  static IoResult<Director> from_shell_asset(const qartore::scene::TypeRegistry& registry,
                                             const qartore::assets::AssetStore& assets,
                                             host::SessionFactory factory = host::SessionFactory{});
  // A built scene on `start_page`; "missing shell page \"name\"" when the scene has no such node.
  static IoResult<Director> with_scene(qartore::scene::Scene scene, std::string_view start_page,
                                       std::unique_ptr<host::ModeFactory> factory);

  Director(Director&&) noexcept = default;
  Director& operator=(Director&&) noexcept = default;

  // ---- lookups (the scene only) --------------------------------------------------

  // The top page; an empty stack stops the program.
  NodeId top_page() const;
  // The page's "node.name" when it is a string, else "".
  std::string page_name(NodeId page) const;
  // Whether the page's "node.name" is `name`: asked several times a frame.
  bool page_is(NodeId page, std::string_view name) const;
  // None for a missing node; "" for one without a string name.
  std::optional<std::string> node_name(NodeId node) const;
  // "page.hosts" split at white space and resolved by name; unknown names skipped.
  std::vector<NodeId> page_hosts(NodeId page) const;
  // The first node of the given type in the root's descendant order; kept
  // until the scene changes.
  std::optional<NodeId> descendant_by_type(NodeId root, const qartore::attributes::NodeTypeId& type) const;
  // The "animator.node"s strictly below the page, in id order; cached per
  // page and scene content version.
  const std::vector<NodeId>& top_page_animators(NodeId page);
  // The configuration of a "game.host" node; none for anything else. Kept
  // per node until the scene changes: the reference stays valid, and holds
  // the node's configuration as of the last call for it.
  const std::optional<HostConfig>& host_config_for(NodeId node) const;
  // The page's menu rows: the interactive regions of its first teletext
  // viewer when it has any; else "page.rows" split at white space and
  // resolved by name, unknown names skipped. Kept until the page or the
  // scene changes.
  std::vector<NodeId> page_rows(NodeId page) const;
  // The teletext viewers below the top page, in id order; kept until the
  // scene or the top page changes.
  std::vector<NodeId> top_teletext_nodes() const;
  // Makes the code the request of the top page's first viewer; nothing
  // when the top page has none.
  void request_teletext_page(std::uint16_t code);
  // The node named by the top page's "page.carousel" (trimmed).
  std::optional<NodeId> top_page_carousel() const;
  // "gui.enabled"; a missing node, attribute or non-bool counts as enabled.
  bool node_enabled(NodeId node) const;

  BackDisposition back_disposition() const;
  // The disposition is not `Nothing`: the application lets the shell have Back.
  bool back_consumes() const;

  // ---- advance ---------------------------------------------------------------------

  // The frame's step of `dt` seconds: hosted games, page changes, transitions,
  // cameras and music. An error of any phase ends the step and is returned.
  IoResult<AdvanceResult> advance(ShellContext& context, float dt);

  // ---- navigation ------------------------------------------------------------------

  // Changes the page stack and starts the spec's transition; never fails.
  void navigate(const PageChange& change, const TransitionSpec& spec, float now);
  // The page named by "effect.from" or "effect.to" of "shell.transition".
  std::optional<NodeId> transition_page(const qartore::attributes::AttributeId& attribute) const;
  // Runs a page-level action ("pop", "quit", "play", "abandon", "mode:",
  // "push:", "replace:"); the result is true for "quit".
  IoResult<bool> run_action_with_spec(std::string_view action, const TransitionSpec& spec, float now);
  // The action is one of the shell's (the menus' own forms included).
  static bool action_is_known(std::string_view action);

  // ---- input (input_routing.cpp) ---------------------------------------------------

  // Applies one input to the top page; true when the program must quit.
  // Errors of navigation and of the scene runtime are returned unchanged.
  IoResult<bool> handle_input(ShellContext& context, const ShellInput& input);
  // The routing of a page with rows: Activate, Back, Up and Down move and
  // activate rows; Left and Right go to the row's widget or the carousel.
  IoResult<bool> handle_menu_input(ShellContext& context, const ShellInput& input);
  // Offers Left or Right to the row's focus target through the scene's
  // runtime and applies the settings changes it reports; true when the
  // dispatched key was handled.
  IoResult<bool> dispatch_focused_widget(ShellContext& context, NodeId row, const ShellInput& input);
  // The widget inside the row that takes Left and Right.
  std::optional<NodeId> focus_event_target(NodeId row) const;

  // ---- settings page and name entry (name_entry.cpp) -----------------------------

  // "gui.value" of the row's focus target, or of the row itself.
  void set_slider_value(NodeId row, float value);
  // Starts typing the player's name from the configured one, caret at its end.
  void start_name_entry(ShellContext& context);
  // Every input while the name is typed: Activate commits, Back cancels,
  // Left and Right move the caret, text and Backspace edit (16 characters
  // at most). Never quits.
  bool handle_name_edit_input(ShellContext& context, const ShellInput& input);
  // A release at frame cell (x, y) on the name row moves the caret there;
  // false when no name is being typed or the row is not the name row.
  bool place_name_caret(ShellContext& context, NodeId row, std::int32_t x, std::int32_t y);
  // The text fields of the top page on screen and, while the name is
  // typed, its input-method session.
  qartore::input::method::InputMethodRequest input_method() const;
  // Events of the name entry's session edit, commit or cancel it; others
  // are dropped. Never quits.
  bool handle_input_method(ShellContext& context, const qartore::input::method::InputMethodEvent& event);
  // Ends the name entry and applies `text`, cut to 16 characters, as the
  // player's name (saved and heard as every settings change is).
  void commit_player_name(ShellContext& context, std::string text);

  // ---- debug pages (debug_page.cpp) ------------------------------------------------

  // Fills the rows of the debug page the top page's viewer shows.
  void sync_debug_page(const qartore::scene::TypeRegistry& registry, const profile::Profile& profile);
  // Toggles an unlock or an achievement (earning one queues its toast); then
  // the debug page and every gated node of the scene follow the profile.
  void toggle_debug_unlock(ShellContext& context, std::string_view id);
  void toggle_debug_achievement(ShellContext& context, std::string_view id);
  // Back to an untouched ladders game, unless it already is one.
  void reset_debug_ladders(profile::Profile& profile, bool& profile_dirty);
  // `sync_unlocks` and the locked-card media over the whole scene.
  void sync_all_unlocks(const profile::Profile& profile);

  // ---- menus (menu_page.cpp) ---------------------------------------------------------

  // Brings the top page in line with the settings, the profile and the
  // selection; nothing when none of them nor the scene changed since the last sync.
  void sync_menu_page(ShellContext& context);
  // Activates the selected row; true for "quit".
  IoResult<bool> activate_row(ShellContext& context);
  // "gui.action" as stored, "" when not a string; none for a missing node.
  std::optional<std::string> node_action(NodeId node) const;
  // The page's "page.activate" trimmed; none when missing, not a string or blank.
  std::optional<std::string> page_activate_action(NodeId page) const;

  // ---- mugshots (mugshot.cpp) ---------------------------------------------------------

  // Poses the member on the mugshot's snake node (when there is one) and lays
  // out the container's plaque with its display name.
  void write_mugshot_character(NodeId container, std::optional<NodeId> snake, const CastMember& member);
  // The gold plaque under the container's "mugshot.frame", sized for the
  // caption, with its two rivets; nothing when a part is missing.
  void sync_mugshot_plaque(NodeId container, std::string_view caption);
  // The member the snake node's skin and variant show (grassy for others).
  CastMember preview_selection(NodeId snake) const;
  // On "shell.select" not yet seeded: shows the settings' character.
  void sync_select_from_settings(const settings::Settings& settings, const profile::Profile& profile);
  // The character select's keys: Left and Right show the previous or next
  // choosable member, Activate and Back save the shown one and leave.
  IoResult<bool> handle_select_input(ShellContext& context, NodeId snake, const ShellInput& input);

  // ---- carousels (carousel_steering.cpp) ----------------------------------------------

  // The offset that centres the focused card of the top page's carousel;
  // kept until the scene, the top page or the selection changes.
  std::optional<float> carousel_target_offset() const;
  // Sets the strip's cross offset; true when it changed.
  bool write_carousel_offset(std::int32_t offset);
  // Left and Right one card, without wrap-around; the page is resynchronised.
  void move_carousel_focus(ShellContext& context, const ShellInput& input);
  // One frame of the carousel: the snap after a navigation, else the easing
  // towards the focused card ("advance.carousel"). A drag holds the strip.
  void advance_carousel(float dt);

  // ---- music -----------------------------------------------------------------------

  // The track that should play now: the stack walked from the top, a page's
  // "page.music" first, then its playing hosts. Read in place, as it is
  // asked every frame: valid until the scene, the hosts or the next call
  // change.
  std::optional<std::string_view> desired_music() const;
  // 1.0, or the fast-forward page's rate: 2 for half a second, then 4.
  float audio_playback_rate(float now) const;

  // ---- hosts -----------------------------------------------------------------------

  // Builds the host's mode unless it has an entry (a locked character plays as "grassy").
  IoResult<void> ensure_host(ShellContext& context, NodeId host, const HostConfig& config);
  // Drops the entries no page on the stack names, prewarm hosts excepted.
  void sweep_unreferenced_hosts();
  // The hosts the top page runs this frame: all of its hosts, or on a
  // carousel page those the focused card's viewports show. Kept until the
  // scene, the top page or the selection changes.
  std::vector<NodeId> select_hosts() const;

  // ---- profile ---------------------------------------------------------------------

  // The human entrant's deeds in a step's reports, for human hosts only.
  void apply_profile_events(bool controllers_human, std::span<const host::GameSessionEvent> events,
                            std::span<const host::EntrantView> views, profile::Profile& profile,
                            bool& profile_dirty);
  // Applies the event, and queues a toast for every achievement it earned.
  void record_profile_event(profile::Profile& profile, bool& profile_dirty, profile::ProfileEvent event);

  // ---- rendering (render.cpp) ---------------------------------------------------------

  // The composed frame of the shell at width × height (0 counts as 1): the
  // scene laid out to the display, the HUD, every visible hosted game, the
  // high-score boards, and the wipe over a frozen game picture. Errors come
  // from the layout, the animators and the hosted games' renders.
  IoResult<qartore::renderer::SharedBuffer> render_frame(const qartore::scene::TypeRegistry& registry,
                                                         const scores::HighScores& high_scores, std::uint32_t width,
                                                         std::uint32_t height, const FrameTimes& times);
  // While "shell.playing" is on top: its first host's human entrant's score
  // and lives, and the best score, written to "hud.score" and "hud.hiscore"
  // when they changed.
  void sync_play_hud(const scores::HighScores& high_scores);
  // "effect.source" of each page's "page.background_target": the page's
  // first host's background when the scene has it, else "page.background".
  void sync_backgrounds();
  // Each viewport whose source is a node of the scene, with that source.
  const std::vector<std::pair<NodeId, NodeId>>& kept_viewport_sources();
  // Adds to `found` every game host drawn from `start`: hosts themselves,
  // render sources and children, skipping hidden, deck-hidden and (below the
  // start) internal nodes. `visited` is shared by the calls of one frame.
  void collect_visible_sampled_hosts(const qartore::scene::TypeRegistry& registry, NodeId start, bool below_start,
                                     std::set<NodeId>& found, std::unordered_set<NodeId>& visited) const;
  // Captures the next render pass of the shell ("shell") and of every host
  // (its node name, else "host-NodeId(n)") into `folder`.
  void arm_render_capture(const std::filesystem::path& folder);
  // Empties the caches of the shell's renderer and of every host's.
  void clear_render_caches();
  // The hosted game's picture at `at`: the kept one while what it is drawn
  // from stands, else drawn by its own renderer under the perf scope `scope`
  // (and kept when the game reports what it draws from).
  IoResult<qartore::renderer::SharedBuffer> host_picture(HostEntry& hosted,
                                                         const qartore::scene::TypeRegistry& registry,
                                                         const FrameTimes& at, std::string_view scope);

  // ---- outlook (outlook.cpp) ----------------------------------------------------------

  // After the frame drawn at `times`: whether anything moves by itself, and
  // when what is shown next changes. Pictures are looked ahead to only here,
  // and what was found is kept while they stand.
  ShellOutlook outlook(const qartore::scene::TypeRegistry& registry, const scores::HighScores& high_scores,
                       const FrameTimes& times);
  // After the frame drawn at `times`: when the games stepped in it next change.
  GamesOutlook games_outlook(const FrameTimes& times) const;

  // Replaces the warm-up's wall clock (tests).
  void set_warm_clock(WarmClock clock) { warm_clock = std::move(clock); }

  // ---- fields: scene, pages and drawing ----------------------------------------------

  qartore::scene::Scene scene;
  // Bottom first; never empty.
  std::vector<NodeId> stack;
  qartore::renderer::Renderer renderer;
  using SceneStamp = game::session::SceneStamp;
  // The top page's animators, found again when the page or the scene's
  // content changes.
  KeptAnswer<std::pair<NodeId, std::uint64_t>, std::vector<NodeId>> animator_cache;
  // The pages with a background target, read again only when the scene's
  // content or names change: `sync_backgrounds` runs every frame.
  struct BackgroundPage {
    std::string target;
    std::string background;
    std::vector<NodeId> hosts;
  };
  KeptAnswer<SceneStamp, std::vector<BackgroundPage>> background_cache;
  // The rows `page_rows` found last, with the page and scene they were found in.
  mutable KeptAnswer<std::pair<SceneStamp, NodeId>, std::vector<NodeId>> rows_cache;
  // The answers of `descendant_by_type` since the scene last changed.
  struct DescendantCache {
    static constexpr std::size_t most = 32;
    struct Found {
      NodeId root;
      qartore::attributes::NodeTypeId type;
      std::optional<NodeId> node;
    };
    std::optional<SceneStamp> scene;
    std::vector<Found> found;
  };
  mutable DescendantCache descendant_cache;
  // The answers of `host_config_for`, each with the scene it was read in.
  struct KeptHostConfig {
    SceneStamp scene;
    std::optional<HostConfig> config;
  };
  mutable std::map<NodeId, KeptHostConfig> host_configs;
  // The page music of a game not yet looked at, last asked for by
  // `desired_music`, which answers with a view of it.
  mutable std::string unseen_page_music;
  // What the shell reads of a page's own attributes at every frame (its name,
  // its idle advance, whether it names a track of its own), read again only
  // when the scene changes (`page_reads`).
  struct PageReads {
    NodeId page;
    std::string name;
    float auto_advance = 0.0f;
    // "page.auto_advance_to" is not blank.
    bool advances = false;
    // "page.music", trimmed, is a valid asset path.
    bool own_music = false;
  };
  struct PageReadsCache {
    static constexpr std::size_t most = 8;
    std::optional<SceneStamp> scene;
    std::vector<PageReads> found;
  };
  mutable PageReadsCache page_reads_cache;
  // None for a missing node; good until the next call.
  const PageReads* page_reads(NodeId page) const;
  // The answers of `page_hosts` since the scene last changed: asked for the
  // top page several times a frame, each answer a split and a lookup by name.
  struct PageHostsCache {
    static constexpr std::size_t most = 8;
    std::optional<SceneStamp> scene;
    std::vector<std::pair<NodeId, std::vector<NodeId>>> found;
  };
  mutable PageHostsCache page_hosts_cache;
  // Keyed by the scene, the top page and the selected row.
  using PageSelection = std::tuple<SceneStamp, NodeId, std::uint64_t>;
  // The last answer of `select_hosts`.
  mutable KeptAnswer<PageSelection, std::vector<NodeId>> host_selection;
  // The pause page Back opens on the top page (none when its games have no
  // human), by the scene and the top page.
  mutable KeptAnswer<std::pair<SceneStamp, NodeId>, std::optional<NodeId>> back_cache;
  // The top page's teletext viewers, by the scene and the top page.
  mutable KeptAnswer<std::pair<SceneStamp, NodeId>, std::vector<NodeId>> teletext_viewers;
  // The carousel's target offset for the selection.
  mutable KeptAnswer<PageSelection, std::optional<float>> carousel_target;
  // The game sources of the scene's viewports, found again only when the
  // scene changes: (viewport, source) pairs (`kept_viewport_sources`).
  KeptAnswer<SceneStamp, std::vector<std::pair<NodeId, NodeId>>> viewport_sources;
  // The scene and size the pages were last fitted to: fitting writes, so
  // the stamp kept is the one after the fit.
  struct FittedPages {
    std::optional<SceneStamp> scene;
    std::int32_t width = 0;
    std::int32_t height = 0;
  } fitted_pages;
  // The hosts the shown pages draw, by the scene, the registry and the
  // pages (the top one, and those of a transition: at most three).
  using ShownPages = std::pair<std::array<NodeId, 3>, std::size_t>;
  KeptAnswer<std::tuple<SceneStamp, qartore::core::ContentVersion, ShownPages>, std::set<NodeId>>
      visible_hosts_cache;
  // The scene as it stood after the transition was last fitted to the
  // display and the toast's nodes were last shown or hidden, with what was
  // written: while these stand, writing again would change nothing.
  std::optional<std::tuple<SceneStamp, std::int32_t, std::int32_t>> fitted_transition;
  std::optional<std::pair<SceneStamp, ToastPhase>> shown_toast;
  // Every teletext viewer of the scene, by the scene.
  KeptAnswer<SceneStamp, std::vector<NodeId>> all_teletext_viewers;
  // Whether the scene has a playing page, by the scene.
  KeptAnswer<SceneStamp, bool> has_playing_page;
  // What one frame gathers for the shell's composition, cleared after it:
  // kept so that a frame reuses the room the last one took.
  struct FrameScratch {
    std::vector<std::pair<NodeId, qartore::renderer::SharedBuffer>> drawn;
    // By node id, each node once.
    std::vector<std::pair<NodeId, qartore::renderer::LayerRequest>> overrides;
    std::vector<std::pair<NodeId, qartore::core::Vec2f>> cameras;
  } frame_scratch;
  // The moments the pictures that stand still are drawn at.
  StillMoments still_moments;

  // ---- fields: hosted games ----------------------------------------------------------

  std::map<NodeId, HostEntry> hosts;
  std::unique_ptr<host::ModeFactory> factory;
  // "host.prewarm" hosts still to warm, in id order.
  std::deque<NodeId> prewarm_queue;
  std::optional<HostWipe> host_wipe;
  // Directions given on a game page before its host's game was built, for
  // that host; handed to the game when it is built, dropped by a navigation.
  std::optional<std::pair<NodeId, host::HeldDirections>> directions_waiting;
  // The last frame composed while "shell.playing" was on top.
  std::optional<qartore::renderer::SharedBuffer> host_frame;
  host::SessionClock session_clock;
  WarmClock warm_clock;
  // The first warm-up step of the last game built in the background, and
  // the game built in the background that has not yet taken its first step.
  std::chrono::steady_clock::duration warm_first_step{};
  std::optional<NodeId> fresh_warm_host;
  // What drawing the last warmed game's first picture took.
  std::chrono::steady_clock::duration warm_picture{};

  // ---- fields: menus and focus -------------------------------------------------------

  // Taken modulo the top page's row count.
  std::uint64_t selected_row = 0;
  std::optional<float> carousel_offset;
  bool carousel_snap = true;
  std::optional<qartore::text_edit::TextState> name_edit;
  qartore::input::method::SessionId name_edit_session;
  qartore::scene::SceneRuntime runtime;
  std::optional<NodeId> pressed_row;  // the row under a left press, until the release
  std::optional<CarouselDrag> carousel_drag;
  std::optional<NodeId> select_seeded;
  std::optional<qartore::core::Size2i> frame_size;
  // What the last menu sync read, the scene as it left it.
  struct MenuSynced {
    NodeId page;
    std::uint64_t selected_row = 0;
    bool carousel_snap = true;
    std::optional<NodeId> select_seeded;
    std::optional<qartore::text_edit::TextState> name_edit;
    qartore::render::OutputColorMode colour_capability{};
    qartore::render::GlyphFamilies detected_glyphs{};
    qartore::core::ContentVersion registry;
    game::session::SceneStamp scene{};
    settings::Settings settings;
    profile::Profile profile;
    // Nothing of this differs from what the director and the context hold now.
    bool holds(const Director& director, const ShellContext& context) const;
  };
  std::optional<MenuSynced> menu_synced;
  HudCache hud_cache;
  float score_board_offset = 0.0f;
  // The boards' scroll has come to rest: the next frame would not move it.
  bool score_board_settled = true;
  std::map<NodeId, render::HighScoreBoardCacheEntry> score_board_cache;
  render::ScoreBoardInputs score_board_inputs;

  // ---- fields: timing and transitions ------------------------------------------------

  // The start-up transition authored in the scene plays for 0.45 s.
  bool transition_active = true;
  float transition_start = 0.0f;
  float transition_duration = 0.45f;
  float page_entered_at = 0.0f;
  float last_input_at = 0.0f;

  // ---- fields: other state -----------------------------------------------------------

  TeletextSessions teletext;
  Toaster toaster;
  // Recorded by the next advance.
  std::vector<profile::ProfileEvent> pending_profile_events;
  std::optional<std::string> current_music;
  // A track that could not be read or decoded: not asked for again while it
  // stays the wanted one.
  std::optional<std::string> refused_music;
  // While set, the music is left as it is, neither started nor stopped: the
  // game's first frames are made before the sound device is asked for.
  bool music_held = false;
  bool colour_changed = false;
  bool attract_seen_full = false;
  bool attract_seen_scores = false;

 private:
  Director() = default;

  // A page change recorded by a host this frame, with its transition.
  struct PendingChange {
    PageChange change;
    TransitionSpec spec;
  };

  IoResult<void> step_host(ShellContext& context, NodeId host, float dt, std::optional<PendingChange>& pending);
  IoResult<void> prewarm_step(ShellContext& context);
  // Drops the host's entry and builds it again, keeping `warm` seconds of warm-up.
  IoResult<void> rebuild_host(ShellContext& context, NodeId host, const HostConfig& config, float warm);
  void play_sounds(ShellContext& context, const qartore::scene::RuntimeOutcome& outcome) const;
  // The top page advancing by itself after its idle delay; true for "quit".
  IoResult<bool> auto_advance(ShellContext& context);
  // The top page's idle advance, when it has a delay and a target: it moves
  // on once `delay` seconds of the frame clock have passed `since` (its
  // entry or the last input). What `auto_advance` runs on and what the
  // outlook foresees.
  struct IdleAdvance {
    float since = 0.0f;
    float delay = 0.0f;
  };
  std::optional<IdleAdvance> idle_advance() const;
  void music_phase(ShellContext& context);
  // The menu sync itself, run whatever changed.
  void sync_menu_page_now(ShellContext& context);
  std::vector<NodeId> select_hosts_now() const;
  void end_host_wipe();
  bool page_named(std::string_view name) const;
  IoResult<bool> handle_pointer(ShellContext& context, const shell_input::Pointer& pointer);
  IoResult<bool> handle_game_page_input(ShellContext& context, const ShellInput& input);
  // The carousel's share of a pointer input; none when it is not consumed.
  std::optional<IoResult<bool>> handle_carousel_pointer(ShellContext& context, const shell_input::Pointer& pointer);
};

}  // namespace qarto::shell
