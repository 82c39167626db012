// The game's application object: everything that lives for the whole run
// (the node-type registry, the asset store, the player's documents, audio,
// the shell, gamepads, the input router and the save thread) and the one
// frame both hosts drive. A frame runs four timed phases in order, input,
// advance, render and present, and decides when progress is saved and how
// the program stops: every way to quit flushes progress and gives the
// display back before the frame answers `quit`.
//
//   GameApp::create          the start-up, in a fixed order; no display touched
//   GameApp::frame           one frame (the host's `FrameHandler`)
//   GameApp::flush_progress  makes every change to the player's data durable now
//   run_terminal_game        the terminal's loop over a GameApp
//
// Save failures never stop the game: each is logged as "qarto storage: ..."
// (off the screen while the terminal shows the game), a toast tells the
// player, and play goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qarto/achievements/reconcile.hpp"
#include "qarto/game_app/capture.hpp"
#include "qarto/audio/backend.hpp"
#include "qarto/input/gamepad/source.hpp"
#include "qarto/input/routing.hpp"
#include "qarto/persist/background.hpp"
#include "qarto/platform/random.hpp"
#include "qarto/profile/profile.hpp"
#include "qarto/scores/scores.hpp"
#include "qarto/settings/settings.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/too_small.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/input/device.hpp"
#include "qartore/presentation/display.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::game_app {

using qartore::core::IoResult;
using qartore::host::FrameControl;
using qartore::host::FrameInput;
using qartore::render::OutputColorMode;

// The player's progress (high scores and profile) is queued for saving at
// most this often, both documents together: in play the profile changes at
// every bite, and each save wakes the save thread. A quit, a close signal,
// a hide and a failed loop save at once (`flush_progress`).
inline constexpr std::chrono::seconds score_save_interval{5};

// What the start-up reaches outside the process; the defaults are the real
// ones, tests put their own in.
struct Surroundings {
  // Where the player's documents are written, directly and by the save thread.
  std::shared_ptr<persist::Storage> storage = std::make_shared<persist::GlobalStorage>();
  // Whether to open the gamepads.
  bool gamepads = true;
  // Wall-clock milliseconds since the Unix epoch: names captures.
  std::function<std::int64_t()> unix_millis;
  // Where the seeds of hosted games come from; none: the operating system.
  platform::RandomSource session_random = nullptr;
  // What the player resizes when the display is too small.
  shell::FrameHost host = shell::FrameHost::Terminal;
};

// Tells whether the picture shown has stood still, frame by frame: true once
// the same picture (identity and revision) has been shown for `after`.
// Why a frame asked for the next one when it did: a debug run
// ("QARTO_TRACE") logs each wake with what woke it and whether its picture
// was new, to find the wakes that show nothing.
enum class WakeFor : std::uint8_t {
  FullRate,   // none named: one period of the rate on
  Step,       // a running game's step that may show or sound
  GameTick,   // a running game's clock tick
  Shell,      // the shell's own foreseen change
  StillTick,  // a still picture while something moves unforeseen
  Rest,       // a resting picture's foreseen change, or a device's look
};
std::string_view wake_name(WakeFor why);

struct StillPicture {
  std::chrono::nanoseconds after{};
  qartore::core::ContentVersion last{};
  std::chrono::steady_clock::time_point changed_at{};
  bool shown(const qartore::core::ContentVersion& picture, std::chrono::steady_clock::time_point now);
};

// What wakes the loop while a picture rests, besides the frames it names.
enum class RestWake : std::uint8_t {
  // Input wakes the loop by itself (the terminal's, with no gamepads open).
  Input,
  // The same, but gamepads are open and one may be plugged in.
  InputAndPads,
  // Input is read only by a frame (the window's events, a plugged gamepad).
  Frames,
};

class GameApp final : public qartore::host::FrameHandler {
 public:
  // The registry chain, the asset store, the settings, the effective colour mode
  // (into this thread's sprite cache), audio with its settings, the shell, the
  // high scores, the profile (legacy unlocks migrated and reconciled) and the
  // save thread, in that order. The sound device (opened in the background)
  // and the gamepads are asked for after the first frame, between frames.
  // Fails only when the registry or the shell cannot be built.
  static IoResult<GameApp> create(OutputColorMode capability, Surroundings surroundings = {});

  GameApp(GameApp&&) noexcept = default;
  GameApp& operator=(GameApp&&) = delete;

  // Draws a frame; between frames the devices are started.
  IoResult<FrameControl> frame(const FrameInput& input) override;

  // The save thread writes what is queued, then the high scores and the
  // profile are written directly. Failures are logged, never returned.
  void flush_progress();

  // ---- fields ---------------------------------------------------------------------
  // Held behind pointers: the shell and the save thread keep addresses of
  // them, and the application moves.
  std::unique_ptr<const qartore::scene::TypeRegistry> registry;
  std::unique_ptr<const qartore::assets::AssetStore> assets;
  settings::Settings settings;
  std::unique_ptr<audio::AudioSystem> audio;
  shell::Director director;
  scores::HighScores scores;
  profile::Profile profile;
  // Reconciled with the profile; the game has none.
  std::vector<std::unique_ptr<achievements::AchievementBackend>> achievement_backends;
  // None when gamepads were not asked for.
  std::unique_ptr<input::gamepad::GamepadSource> gamepads;
  input::routing::InputRouter router;
  std::shared_ptr<persist::Storage> storage;
  std::unique_ptr<persist::BackgroundSaver> saver;
  // When progress was last queued (both documents share the turn).
  std::chrono::steady_clock::time_point last_score_save;
  // Chosen at start for the terminal display; later colour changes go to
  // the display and the sprite cache only.
  OutputColorMode color_mode = OutputColorMode::Truecolor;
  // The mosaic characters the terminal's identity suggests, the "auto" of
  // the settings, and the choice the display was last given.
  qartore::render::GlyphFamilies detected_glyphs = qartore::render::glyph_families_for(qartore::render::read_terminal_identity());
  std::optional<qartore::render::GlyphFamilies> glyphs_told;
  bool scores_dirty = false;
  bool profile_dirty = false;
  // Whether the gamepads are still to be opened.
  bool gamepads_wanted = false;
  // Loads SDL after the first frame; none before it.
  std::unique_ptr<qartore::sdl::Preload> sdl_preload;
  // Whether the sound device has been asked for yet (once SDL is loaded).
  bool audio_asked = false;
  // The failed saves the player has been told of (`persist::failed_save_count`).
  std::uint64_t failed_saves_told = 0;
  std::function<std::int64_t()> unix_millis;
  CaptureLimit capture_limit;
  shell::FrameHost host = shell::FrameHost::Terminal;

  // A picture that has not changed for `still_after` rests: the next frame
  // is drawn when the shell's outlook says what is shown next changes by
  // itself (a blink, a sprite's next frame, an idle page's delay), or not
  // before input when nothing will (`rest_frame_at`). While something moves
  // at every frame or tick that the outlook does not look ahead to, a still
  // picture is drawn when the next tick begins (`next_still_frame`). At
  // rest a change the outlook foresaw is looked at again at the next tick,
  // not at the full rate; input or a moving page brings the full rate back.
  // Input that wakes the loop by itself (the terminal's, the window's
  // events) runs a frame at once; input read only by a frame (a plugged
  // gamepad) is still read `still_fps` times a second, as fast as before. While a
  // hosted game runs, the next frame comes when one of its steps may first
  // show or sound (`pace_running_games`).
  static constexpr std::uint32_t still_fps = 15;
  static constexpr std::chrono::milliseconds still_after{50};
  // At rest with the gamepads open but none plugged in, a frame still
  // comes this often to find one that was.
  static constexpr std::chrono::seconds pad_look_interval{1};
  // A running game is woken this long after its step falls due, so that
  // the frame's time, counted in floats, surely holds the step.
  static constexpr std::chrono::microseconds step_wake_margin{200};
  // A clock's tick (or the shell's own change) this little before a
  // running game's step waits for it: no later than the full rate, one
  // frame in 60 a second, drew it, and a wake of its own is saved.
  static constexpr std::chrono::microseconds tick_with_step{16'667};
  // A save queued is watched this long for a failure to tell the player.
  static constexpr std::chrono::seconds save_watch{2};

 private:
  GameApp(shell::Director director) : director(std::move(director)) {}

  // Hands out this frame's context for one shell call.
  shell::ShellContext context(const shell::FrameTimes& times, OutputColorMode capability);
  // The record every frame answers with, quit aside.
  FrameControl control(bool quit) const;
  // One frame's input, advance, drawing and saves.
  IoResult<FrameControl> draw_frame(const FrameInput& input);
  // Between frames: lets SDL load after the first frame, then asks for the
  // sound device and opens the gamepads once it is loaded.
  void start_devices();
  StillPicture still_picture{still_after};
  // The last frame's answer let the picture rest.
  bool resting = false;
  // Until when a queued save is watched for a failure.
  std::chrono::steady_clock::time_point saves_watched_until{};
  // Sets the answer's rate and next frame after a frame drawn at `times`
  // whose picture is `still` and which came with input or not.
  void plan_next_frame(FrameControl& answer, const FrameInput& input, const shell::FrameTimes& times, bool still,
                       bool input_came, bool games_stepped);
  // The next frame after one that stepped a running game: when a step may
  // next show or sound, or the game's or the shell's pictures next change.
  void pace_running_games(FrameControl& answer, const FrameInput& input, const shell::FrameTimes& times);
  // The last frame's answer let a running game's steps fall due unseen.
  bool games_paced = false;
  struct Wake {
    WakeFor why = WakeFor::FullRate;
    std::optional<std::chrono::steady_clock::time_point> at;
  };
  // What this frame asks the next for, and what the last asked of this one.
  Wake asked;
  Wake woken;
  void trace_wake(const FrameInput& input, bool input_came, bool shown_new) const;
  // The sound device or the gamepads are still to be asked for.
  bool devices_starting() const;
  // Input is read only by a frame: a plugged gamepad.
  bool input_waits() const;
  RestWake rest_wake() const;
  void queue_saves(std::chrono::steady_clock::time_point now);
  // The capture key: arms a capture of the next frame, within `capture_limit`.
  void capture(std::chrono::steady_clock::time_point now);
  // Queues the failed-save toast when a save failed since the last frame,
  // unless one is waiting already.
  void tell_failed_saves();
};

// When the frame after a still one at `now` (`elapsed` into the run) is
// due: the start of the next tick of `shell::FrameTimes`, or at the latest
// one period of `still_fps` on when `input_waits` for a frame to read it.
std::chrono::steady_clock::time_point next_still_frame(std::chrono::steady_clock::time_point now,
                                                       std::chrono::nanoseconds elapsed, bool input_waits);

// The longest a picture rests where input wakes the loop: long enough to
// count as until input, short of any clock arithmetic's limits.
inline constexpr std::chrono::hours rest_longest{1};

// When the frame after a resting one at `now` (`elapsed` into the run) is
// due: at the millisecond `next_ms` of the frame clock when one is named (a
// moment already past counts as the next tick), at the next tick too when
// the picture just `changed`, and no later than `wake` needs.
std::chrono::steady_clock::time_point rest_frame_at(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds elapsed,
                                                    std::optional<std::uint64_t> next_ms, bool changed, RestWake wake);

// Seconds from a frame in play until the step it next draws, from the
// games' outlook (whose `step_seconds` is named): the first step that may
// show, or the one after it when that is the very next step and changes
// only what the computer moves, so that frames in play come at most every
// other step but for the player's own moves. None is drawn later than the
// full rate's next frame could draw it.
double step_frame_seconds(const shell::GamesOutlook& games);

// Logs a storage failure with the "qarto storage: " prefix.
void log_storage_failure(const qartore::core::IoError& error);

// The terminal's frame loop over the display, from `rate` frames a second:
// a loop that fails (a write to the terminal, its input) flushes progress
// before its error returns, as a quit does and as the window's run does.
IoResult<void> run_terminal_game(GameApp& app, qartore::presentation::Display& display,
                                 qartore::input::InputDevice& input, std::uint32_t rate);

}  // namespace qarto::game_app
