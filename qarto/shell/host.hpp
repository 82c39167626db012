// Hosted games: the `Mode` interface through which the shell drives one
// running game, the factory that builds a mode for a game host node, and the
// record the shell keeps per host.
//
//   Mode, ModeAdvance             one running game and one step's result
//   ModeFactory, BuiltMode        building a mode for a host configuration
//   SessionFactory                the game's factory: a session file, a seed
//                                 from the operating system, a session builder
//   HostEntry                     the shell's record of one hosted game
//   HeldDirections                directions kept for a game that cannot take them yet
//   HostClock                     the time a hosted game is drawn at, still while it is paused
//   HostPictureKey                what a hosted game's last picture was drawn from
//   viewport_sources              each viewport with the game node it shows
//   viewport_rows_for_host        how many rows the viewports showing a host have
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qarto/game/host.hpp"
#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/state.hpp"
#include "qarto/platform/random.hpp"
#include "qarto/settings/settings.hpp"
#include "qarto/shell/context.hpp"
#include "qarto/shell/kept_answer.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::shell::host {

using game::HostConfig;
using game::session::EntrantView;
using game::session::GameSessionEvent;
using game::session::ScorerView;
using qartore::core::IoResult;
using qartore::core::NodeId;
using qartore::renderer::SharedBuffer;

// What a mode's picture is drawn from besides the render's times, registry
// and resources (for a game session: its scene's stamp and the node drawn).
using PictureStamp = std::array<std::uint64_t, 4>;

// What a game tells of its steps' moments, in the time `advance` is given,
// so that the frames of a game in play need not come at every step: a step
// that changes only what the computer moves may be drawn one step late,
// with the next, and one in which something a player steers moves is drawn
// at once.
struct StepDrawing {
  // One step of the game's world: 0 when not known (every step is drawn).
  double step_seconds = 0.0;
  // Until the first step in which something a player steers moves, from the
  // last advance: none when no such step is foreseen.
  std::optional<double> own_move_seconds;
};

// What one `Mode::advance` produced: the step's runtime outcome (its sound
// requests among the events) and the session's reports, in order.
struct ModeAdvance {
  qartore::scene::RuntimeOutcome outcome;
  std::vector<GameSessionEvent> events;

  // Appends a later step: outcomes merge, events follow ours.
  void merge(ModeAdvance later);
};

// One running game as the shell drives it. The game session is the real
// implementation; the operations are in the order the shell's contract lists them.
class Mode {
 public:
  virtual ~Mode() = default;

  // One step of `step` seconds of shell time (the session scales it).
  virtual IoResult<ModeAdvance> advance(const qartore::scene::TypeRegistry& registry,
                                        const qartore::assets::AssetStore& assets, float step) = 0;
  // The game's view, drawn with the host's own renderer.
  virtual IoResult<SharedBuffer> render(qartore::renderer::Renderer& renderer,
                                        const qartore::scene::TypeRegistry& registry, const FrameTimes& times) = 0;
  // Passed to the human snakes.
  virtual void queue_direction(qartore::core::Direction2 direction) = 0;
  // True once the session is over; it stays true.
  virtual bool finished() const = 0;
  // The points the camera should keep in view; may be empty.
  virtual std::vector<qartore::core::Vec2f> camera_targets() const = 0;
  virtual std::vector<EntrantView> entrant_views() const = 0;
  // The first of `entrant_views` a person steers; none when the computer
  // steers them all.
  virtual std::optional<EntrantView> human_view() const {
    const std::vector<EntrantView> views = entrant_views();
    const auto human = std::ranges::find(views, game::session::ControllerSource::Human, &EntrantView::source);
    if (human == views.end()) return std::nullopt;
    return *human;
  }
  // The music of the session's current page, an asset path.
  virtual std::optional<std::string> page_music() const = 0;
  // The node name of the current page's background.
  virtual std::optional<std::string> page_background() const = 0;
  virtual std::optional<ScorerView> round_winner() const = 0;
  // True while a human-controlled snake is alive.
  virtual bool humans_in_play() const = 0;
  virtual void set_time_scale(float scale) = 0;
  // 1, 2, 4, 6 or 8.
  virtual void set_adventure_max_width(std::uint32_t width) = 0;
  virtual IoResult<void> apply_world_unlocks(std::span<const std::string> unlock_ids) = 0;
  virtual void set_view_rows(std::int32_t rows) = 0;
  // Equal stamps with equal times, registry and resources give the same
  // picture, so the last one is shown again without drawing. None: not
  // known, the mode draws every frame.
  virtual std::optional<PictureStamp> picture_stamp() const { return std::nullopt; }
  // Seconds of the time `advance` is given, from the last advance, before
  // what the game shows or sounds may next change by itself: 0 when it may
  // in the next advance (not known: at every one), none when nothing will
  // before input.
  virtual std::optional<double> seconds_until_change() const { return 0.0; }
  // How the game's steps may be drawn together (`StepDrawing`).
  virtual StepDrawing step_drawing() const { return {}; }
  // The first tick of the game's clock after `ticks` at which the picture
  // it last drew, at `ticks`, may change while the game is not stepped:
  // none when it reads no clock. Not known: at the next tick.
  virtual std::optional<std::uint64_t> next_picture_tick(std::uint64_t ticks) const { return ticks + 1; }
};

struct BuiltMode {
  // The session file's "mode".
  std::string mode_name;
  // The session file's "music".
  std::optional<std::string> music;
  std::unique_ptr<Mode> mode;
};

// Builds the mode a host node asks for.
class ModeFactory {
 public:
  virtual ~ModeFactory() = default;
  virtual IoResult<BuiltMode> build(const HostConfig& config, const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& assets,
                                    const settings::PlayerSettings& player) = 0;
};

// Starts a game session from the session file at `path` (already read as
// `asset`), for a player and a seed.
using SessionBuilder = std::function<IoResult<std::unique_ptr<Mode>>(
    const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& assets,
    const qartore::assets::AssetPath& path, game::session::GameSessionAsset asset,
    const settings::PlayerSettings& player, std::uint64_t seed)>;

// The builder of the game's own sessions (session_mode.hpp).
SessionBuilder game_session_builder();

// The game's factory. It reads the host's session file, draws a seed from
// the operating system and hands both to its session builder, with the
// player's settings for a human host and the default player otherwise. A
// factory given an empty builder refuses every host with "no game session builder".
class SessionFactory final : public ModeFactory {
 public:
  explicit SessionFactory(SessionBuilder builder = game_session_builder(),
                          platform::RandomSource random = nullptr);

  IoResult<BuiltMode> build(const HostConfig& config, const qartore::scene::TypeRegistry& registry,
                            const qartore::assets::AssetStore& assets,
                            const settings::PlayerSettings& player) override;

 private:
  SessionBuilder builder_;
  // None: getrandom(2).
  platform::RandomSource random_;
};

// The time a hosted game is drawn at. A paused game is a still picture, as a
// player expects, and costs nothing to show: in a frame that does not step
// the game its render time stays at the last frame that did, so its
// animations hold too and an unchanged picture is composed and written once;
// when it runs again its time goes on from there, with the pause left out.
// Only the shell's own nodes (the pause panel over the game) keep the
// shell's moving time.
class HostClock {
 public:
  // Once per shell frame, after the games were stepped: `running` is
  // whether this game was.
  void frame(const FrameTimes& shell, bool running);
  // The time to draw the game at in the frame of the shell's `shell` times.
  FrameTimes at(const FrameTimes& shell) const;
  // What `at` gives once this frame's `frame(shell, running)` has run: the
  // time a picture drawn earlier in the frame is shown at, and, while the
  // game is not stepped again, in every frame after.
  FrameTimes after(const FrameTimes& shell, bool running) const;

 private:
  // The pauses so far, taken off the shell's time.
  std::uint64_t held_ms_ = 0;
  float held_seconds_ = 0.0f;
  // The time of the last frame that stepped the game, and the time it
  // stands at while paused.
  std::optional<FrameTimes> ran_;
  std::optional<FrameTimes> frozen_;
};

// Everything a hosted game's picture is drawn from: a paused game (its
// clock still, its scene untouched) keeps one key for as long as it stands.
struct HostPictureKey {
  PictureStamp stamp{};
  FrameTimes times;
  qartore::core::ContentVersion registry;
  const qartore::resources::RenderResources* resources = nullptr;
  std::optional<qartore::resources::ResourceVersion> resource_version;
  friend bool operator==(const HostPictureKey&, const HostPictureKey&) = default;
};

// The shell's record of one hosted game.
struct HostEntry {
  // The profile unlock ids last handed to `apply_world_unlocks`, sorted.
  std::vector<std::string> unlock_snapshot;
  std::string mode_name;
  std::optional<std::string> music;
  qartore::renderer::Renderer renderer;
  std::unique_ptr<Mode> mode;
  // Unix seconds when made, above every id issued before (see `SessionClock`).
  std::uint64_t session_id = 0;
  // The last centre of the mode's camera targets.
  std::optional<qartore::core::Vec2f> camera_center;
  // Seconds of warm-up still to run; the host is neither stepped nor drawn before.
  float warm = 0.0f;
  float time_scale = 1.0f;
  bool muted = false;
  // Stepped in this frame's advance; a game shown without is paused.
  bool stepped = false;
  // Stepped in the last advance: its outlook counts for the next frame.
  bool ran_last = false;
  HostClock clock;
  // The music of the game's page as of its last step: a game changes page
  // only in a step, and finding the page's music searches its document.
  std::optional<std::string> page_music;
  // `camera_center` and `page_music` were read from the mode at least once.
  bool looked_at = false;
  // The last picture, while what it was drawn from stands.
  KeptAnswer<HostPictureKey, SharedBuffer> picture;
};

// Directions given while a game cannot take them yet (it is still getting
// ready, or not built), handed over in the order given once it can. Only the
// last direction of each axis is kept: a snake takes a turn only across the
// way it faces and a chicken takes any, so handing over these two leaves the
// game with the pending turn it would have had from every direction given.
class HeldDirections {
 public:
  void hold(qartore::core::Direction2 direction);
  // The held directions, oldest first; the hold is empty afterwards.
  std::vector<qartore::core::Direction2> take() { return std::exchange(held_, {}); }
  void clear() { held_.clear(); }

 private:
  std::vector<qartore::core::Direction2> held_;
};

// Session ids: Unix seconds, but always above the last one issued, so games
// started in one second (the demo hosts at start-up) keep their high-score
// rows apart.
class SessionClock {
 public:
  std::uint64_t issue(std::uint64_t unix_now);
  std::uint64_t last() const { return last_; }

 private:
  std::uint64_t last_ = 0;
};

// Each viewport of the scene whose source is a node of it, with that source.
using ViewportSources = std::vector<std::pair<NodeId, NodeId>>;
ViewportSources viewport_sources(const qartore::scene::Scene& scene);
// The largest height among the viewports whose source is `host` (laid-out
// size when there is one, else the bounds); none when no viewport shows it.
// `sources` are the scene's `viewport_sources`, which a caller may keep.
std::optional<std::int32_t> viewport_rows_for_host(const qartore::scene::Scene& scene,
                                                   std::span<const std::pair<NodeId, NodeId>> sources, NodeId host);
std::optional<std::int32_t> viewport_rows_for_host(const qartore::scene::Scene& scene, NodeId host);

}  // namespace qarto::shell::host
