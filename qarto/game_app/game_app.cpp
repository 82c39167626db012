#include "qarto/game_app/game_app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "qarto/assets/stores.hpp"
#include "qarto/core/to_io.hpp"
#include "qarto/game_app/color_mode.hpp"
#include "qarto/perf/game_perf.hpp"
#include "qarto/persist/persist.hpp"
#include "qarto/platform/diagnostics.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/shell/too_small.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/host/terminal_loop.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qarto::game_app {

namespace {

using qartore::input::InputPacket;
using qartore::render::OutputColorMode;
using Action = input::routing::RoutedAction;

void set_sprite_mode(OutputColorMode mode) {
  render::with_render_resources([&](qartore::resources::RenderResources& resources) { resources.set_color_mode(mode); });
}

std::int64_t system_unix_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void log_failure(const IoResult<>& result) {
  if (!result) log_storage_failure(result.error());
}

// The shell's input for an action it takes; none for the others.
std::optional<shell::ShellInput> shell_input_for(const Action& action) {
  using namespace shell::shell_input;
  return std::visit(
      qartore::core::Overloaded{
          [](const Action::Back&) -> std::optional<shell::ShellInput> { return Back{}; },
          [](const Action::Activate&) -> std::optional<shell::ShellInput> { return Activate{}; },
          [](const Action::Direction& d) -> std::optional<shell::ShellInput> { return Direction{d.direction}; },
          [](const Action::Text& t) -> std::optional<shell::ShellInput> { return Text{t.text}; },
          [](const Action::Backspace&) -> std::optional<shell::ShellInput> { return Backspace{}; },
          [](const Action::Pointer& p) -> std::optional<shell::ShellInput> {
            return Pointer{.column = static_cast<std::int32_t>(p.pointer.column),
                           .row = static_cast<std::int32_t>(p.pointer.row),
                           .scroll_x = p.pointer.scroll_x,
                           .scroll_y = p.pointer.scroll_y,
                           .phase = p.pointer.kind,
                           .button = p.pointer.button,
                           .ctrl = p.pointer.modifiers.ctrl,
                           .shift = p.pointer.modifiers.shift,
                           .alt = p.pointer.modifiers.alt};
          },
          [](const auto&) -> std::optional<shell::ShellInput> { return std::nullopt; },
      },
      action.value);
}

}  // namespace

void log_storage_failure(const qartore::core::IoError& error) {
  platform::log::info(fmt::format("qarto storage: {}", error.message()));
}

IoResult<GameApp> GameApp::create(OutputColorMode capability, Surroundings surroundings) {
  // Start-up work is counted in the first frame's line.
  std::optional<qartore::perf::Scope> registry_scope(perf::scope("startup.registry"));
  auto core = scene::core_registry();
  if (!core) return std::unexpected(core::to_io(std::move(core.error())));
  auto full = registry::full_registry_from_core(std::move(*core));
  if (!full) return std::unexpected(core::to_io(std::move(full.error())));
  auto registry = std::make_unique<const qartore::scene::TypeRegistry>(std::move(*full));
  registry_scope.reset();

  auto assets = std::make_unique<const qartore::assets::OverlayAssetStore>(qarto::assets::default_asset_store());
  settings::Settings settings = settings::Settings::load();

  const OutputColorMode mode = effective_color_mode(settings.video.output_color_mode, capability);
  set_sprite_mode(mode);

  auto audio = std::make_unique<audio::AudioSystem>();
  audio->apply_settings(settings.audio);
  // Decoded beside the start-up, ready for the first game that sounds.
  audio->prepare_effects(*assets);

  std::optional<qartore::perf::Scope> shell_scope(perf::scope("startup.shell"));
  auto director = shell::Director::from_shell_asset(
      *registry, *assets, shell::host::SessionFactory(shell::host::game_session_builder(), surroundings.session_random));
  shell_scope.reset();
  if (!director) return std::unexpected(std::move(director.error()));

  GameApp app(std::move(*director));
  app.registry = std::move(registry);
  app.assets = std::move(assets);
  app.settings = std::move(settings);
  app.audio = std::move(audio);
  app.scores = scores::HighScores::load();
  app.profile = profile::Profile::load();
  app.storage = std::move(surroundings.storage);
  if (achievements::reconcile_backends(app.profile, app.achievement_backends)) {
    log_failure(persist::save_json(*app.storage, persist::StorageKey::Profile, app.profile));
  }
  app.gamepads_wanted = surroundings.gamepads;
  app.last_score_save = std::chrono::steady_clock::now();
  app.saver = std::make_unique<persist::BackgroundSaver>(persist::BackgroundSaver::with_storage(app.storage));
  app.color_mode = mode;
  // Failures so far were reported before the game took the screen.
  app.failed_saves_told = persist::failed_save_count();
  app.unix_millis = surroundings.unix_millis ? std::move(surroundings.unix_millis) : system_unix_millis;
  app.host = surroundings.host;
  return app;
}

shell::ShellContext GameApp::context(const shell::FrameTimes& times, OutputColorMode capability) {
  return shell::ShellContext{*registry, *assets,     *audio,        settings, scores,
                             scores_dirty, profile, profile_dirty, times,    capability, detected_glyphs};
}

FrameControl GameApp::control(bool quit) const {
  FrameControl control;
  control.input_method = director.input_method();
  control.target_fps = settings.video.target_fps;
  control.quit = quit;
  control.back_consumed = director.back_consumes();
  return control;
}

IoResult<FrameControl> GameApp::frame(const FrameInput& input) {
  // The music waits for the sound device to be asked for: a track started
  // before would open the device in the frame.
  director.music_held = !audio_asked;
  auto answer = draw_frame(input);
  if (answer && !answer->quit) start_devices();
  return answer;
}

void GameApp::start_devices() {
  // SDL, held back while the first frame was made (main.cpp), loads now
  // on a thread of its own, beside the next frames.
  if (!sdl_preload) {
    qartore::sdl::allow_loading();
    sdl_preload = std::make_unique<qartore::sdl::Preload>();
  }
  if (qartore::sdl::preloading()) return;
  // Probing the audio drivers takes up to a tenth of a second, and holds
  // SDL's lock meanwhile: it runs on a thread of its own beside the frames,
  // and the music starts once it is open.
  if (!std::exchange(audio_asked, true)) audio->open_in_background();
  // Starting SDL's game controllers costs milliseconds: the pads are opened
  // between frames, and not while the sound device's opening holds SDL's
  // lock, so no frame waits.
  if (!gamepads_wanted) return;
  if (qartore::sdl::run_if_free([&] { gamepads = std::make_unique<input::gamepad::GamepadSource>(); })) {
    gamepads_wanted = false;
  }
}

IoResult<FrameControl> GameApp::draw_frame(const FrameInput& input) {
  woken = std::exchange(asked, Wake{});
  const shell::FrameTimes times = shell::FrameTimes::at(input.elapsed);
  const OutputColorMode capability = input.display.color_capability();

  const std::vector<InputPacket> pad_packets = gamepads ? gamepads->poll() : std::vector<InputPacket>{};

  auto size = input.display.size();
  if (!size) return std::unexpected(std::move(size.error()));
  // Below the smallest size the shell is neither shown nor advanced nor
  // given input, so that a game waits where it was until the player resizes.
  const bool too_small = !shell::fits_smallest_size(size->columns, size->rows);

  // The steps of a running game that fell due while the loop slept through
  // them run before the input that woke it, as at the full rate they ran in
  // the frames before it came.
  shell::AdvanceResult advanced;
  float advance_dt = input.dt;
  if (std::exchange(games_paced, false) && !too_small && (!pad_packets.empty() || !input.input.empty())) {
    const auto scope = perf::scope("frame.advance");
    auto shell_context = context(times, capability);
    auto result = director.advance(shell_context, input.dt);
    if (!result) return std::unexpected(std::move(result.error()));
    advanced = *result;
    advance_dt = 0.0f;
  }

  bool quit = false;
  bool skip = false;
  {
    const auto scope = perf::scope("frame.input");
    for (const std::span<const InputPacket> packets : {std::span<const InputPacket>(pad_packets), input.input}) {
      for (const InputPacket& packet : packets) {
        director.last_input_at = times.now;
        if (const auto* method = std::get_if<InputPacket::InputMethod>(&packet.value)) {
          auto shell_context = context(times, capability);
          director.handle_input_method(shell_context, method->event);
          continue;
        }
        const auto action = router.route_action_with_text_capture(packet, director.name_edit.has_value());
        if (!action) continue;
        if (std::holds_alternative<Action::Quit>(action->value)) {
          quit = true;
        } else if (auto shell_input = shell_input_for(*action); shell_input && !too_small) {
          auto shell_context = context(times, capability);
          auto handled = director.handle_input(shell_context, *shell_input);
          if (!handled) return std::unexpected(std::move(handled.error()));
          quit = quit || *handled;
        } else if (std::holds_alternative<Action::Capture>(action->value)) {
          capture(input.now);
        } else if (std::holds_alternative<Action::Resize>(action->value)) {
          input.display.invalidate();
        } else if (const auto* visibility = std::get_if<Action::Visibility>(&action->value)) {
          if (!visibility->visible) {
            flush_progress();
            skip = true;
          }
        }
      }
    }
  }

  tell_failed_saves();
  // A quit wins over a hide in the same frame: a close request that comes
  // with the window's hiding (or while it is hidden) must still end the game.
  if (quit) {
    flush_progress();
    if (auto restored = input.display.restore(); !restored) return std::unexpected(std::move(restored.error()));
    return control(true);
  }
  if (skip) return control(false);

  const qartore::render::GlyphFamilies glyphs = settings.video.glyph_families.value_or(detected_glyphs);
  if (glyphs_told != glyphs) {
    input.display.set_glyph_families(glyphs);
    glyphs_told = glyphs;
  }

  if (too_small) {
    {
      const auto scope = perf::scope("frame.present");
      if (auto presented = input.display.present(shell::too_small_frame(size->columns, size->rows, host));
          !presented) {
        return std::unexpected(std::move(presented.error()));
      }
    }
    // Nothing on the notice changes before the player resizes, which is
    // input; the devices start at the ticks meanwhile.
    FrameControl answer = control(false);
    answer.target_fps = std::min(answer.target_fps, still_fps);
    answer.next_frame_at = devices_starting() ? next_still_frame(input.now, input.elapsed, input_waits())
                                              : rest_frame_at(input.now, input.elapsed, std::nullopt, false, rest_wake());
    asked = Wake{WakeFor::Rest, answer.next_frame_at};
    return answer;
  }

  {
    const auto scope = perf::scope("frame.advance");
    auto shell_context = context(times, capability);
    auto result = director.advance(shell_context, advance_dt);
    if (!result) return std::unexpected(std::move(result.error()));
    advanced.colour_changed = advanced.colour_changed || result->colour_changed;
    advanced.quit = advanced.quit || result->quit;
    // Only a game stepped after the input runs on.
    advanced.games_stepped = result->games_stepped;
  }
  if (advanced.colour_changed) {
    const OutputColorMode mode =
        effective_color_mode(settings.video.output_color_mode, input.display.color_capability());
    input.display.set_color_mode(mode);
    set_sprite_mode(mode);
  }
  queue_saves(input.now);

  qartore::renderer::SharedBuffer frame;
  {
    const auto scope = perf::scope("frame.render");
    auto rendered = director.render_frame(*registry, scores, size->columns, size->rows, times);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    frame = std::move(*rendered);
  }
  {
    const auto scope = perf::scope("frame.present");
    if (auto presented = input.display.present(*frame); !presented) {
      return std::unexpected(std::move(presented.error()));
    }
  }
  perf::frame_end(input.dt);
  const bool shown_new = frame->version() != still_picture.last;
  const bool still = still_picture.shown(frame->version(), input.now);
  frame.reset();
  if (platform::trace::tracing()) trace_wake(input, !pad_packets.empty() || !input.input.empty(), shown_new);

  if (advanced.quit) {
    flush_progress();
    if (auto restored = input.display.restore(); !restored) return std::unexpected(std::move(restored.error()));
  }
  FrameControl answer = control(advanced.quit);
  if (!advanced.quit) {
    plan_next_frame(answer, input, times, still, !pad_packets.empty() || !input.input.empty(), advanced.games_stepped);
  }
  return answer;
}

void GameApp::plan_next_frame(FrameControl& answer, const FrameInput& input, const shell::FrameTimes& times,
                              bool still, bool input_came, bool games_stepped) {
  const bool was_resting = std::exchange(resting, false);
  asked = Wake{};
  if (games_stepped) {
    pace_running_games(answer, input, times);
    return;
  }
  // A change at rest that no input brought is one the outlook foresaw, or
  // the start of something moving, which the outlook tells.
  if (!still && !(was_resting && !input_came)) return;
  const shell::ShellOutlook outlook = director.outlook(*registry, scores, times);
  // The devices still starting, a save that may yet fail, or a track that
  // waits for a device being opened change what is shown or heard with no
  // input, and no time is known for them.
  const std::optional<std::chrono::steady_clock::time_point> retry_at =
      outlook.music_waiting ? audio->device_retry_at() : std::nullopt;
  if (outlook.moving || devices_starting() || input.now < saves_watched_until ||
      (outlook.music_waiting && !retry_at)) {
    if (!still) return;
    answer.target_fps = std::min(answer.target_fps, still_fps);
    answer.next_frame_at = next_still_frame(input.now, input.elapsed, input_waits());
    asked = Wake{WakeFor::StillTick, answer.next_frame_at};
    return;
  }
  resting = true;
  answer.target_fps = std::min(answer.target_fps, still_fps);
  std::optional<std::uint64_t> next_ms = outlook.next_ms;
  const auto into = std::max(input.elapsed, std::chrono::nanoseconds::zero());
  // The device's next try, its close once nothing sounds, and the
  // progress's next save, on the frame clock.
  const auto comes_at = [&](std::chrono::steady_clock::time_point at) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(into + (at - input.now)).count();
    const auto due = static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0));
    next_ms = std::min(next_ms.value_or(due), due);
  };
  if (retry_at) comes_at(*retry_at);
  if (const auto rest = audio->device_rest_at()) comes_at(*rest);
  if (scores_dirty || profile_dirty) comes_at(last_score_save + score_save_interval);
  answer.next_frame_at = rest_frame_at(input.now, input.elapsed, next_ms, !still, rest_wake());
  asked = Wake{WakeFor::Rest, answer.next_frame_at};
}

void GameApp::pace_running_games(FrameControl& answer, const FrameInput& input, const shell::FrameTimes& times) {
  // A running game's steps fall due at its own fixed rate, and a step that
  // shows is drawn in the frame it falls due in, though the steps before it
  // showed nothing: the loop sleeps until the first step that may show, or
  // the next tick of the game's clock, or the shell's own next change. A
  // gamepad is read only by frames, and the devices' start is not foreseen:
  // those keep the full rate.
  if (devices_starting() || input_waits()) return;
  const shell::GamesOutlook games = director.games_outlook(times);
  if (games.step_seconds && !(*games.step_seconds > 0.0)) return;
  const shell::ShellOutlook outlook = director.outlook(*registry, scores, times);
  if (outlook.moving) return;
  auto step_due = input.now + rest_longest;
  if (games.step_seconds) {
    const auto wait = std::chrono::duration<double>(step_frame_seconds(games));
    step_due = input.now + std::chrono::ceil<std::chrono::nanoseconds>(wait) + step_wake_margin;
  }
  auto due = step_due;
  WakeFor why = WakeFor::Step;
  const auto into = std::max(input.elapsed, std::chrono::nanoseconds::zero());
  for (const auto& [ms, for_what] :
       {std::pair{games.tick_ms, WakeFor::GameTick}, std::pair{outlook.next_ms, WakeFor::Shell}}) {
    if (!ms) continue;
    const auto at = std::chrono::nanoseconds(std::chrono::milliseconds(*ms));
    const auto comes = at > into ? input.now + (at - into) : input.now;
    // A tick shortly before a step is drawn with the step, as late as the
    // full rate's next frame would have drawn it, rather than in a frame
    // of its own.
    if (comes <= step_due && step_due - comes <= tick_with_step) continue;
    if (comes < due) {
      due = comes;
      why = for_what;
    }
  }
  if (due <= input.now) return;
  answer.next_frame_at = due;
  asked = Wake{why, due};
  games_paced = true;
}

double step_frame_seconds(const shell::GamesOutlook& games) {
  const double seconds = games.step_seconds.value_or(0.0);
  // Both counted from the same advance with the same arithmetic: the same
  // step gives the same value, and a hair's slack keeps it so.
  const bool own_move_then = games.own_move_seconds && *games.own_move_seconds <= seconds + 1e-9;
  if (games.step_length > 0.0 && seconds <= games.step_length && !own_move_then) return seconds + games.step_length;
  return seconds;
}

std::string_view wake_name(WakeFor why) {
  switch (why) {
    case WakeFor::FullRate: return "full rate";
    case WakeFor::Step: return "step";
    case WakeFor::GameTick: return "game tick";
    case WakeFor::Shell: return "shell change";
    case WakeFor::StillTick: return "still tick";
    case WakeFor::Rest: return "rest";
  }
  return "?";
}

void GameApp::trace_wake(const FrameInput& input, bool input_came, bool shown_new) const {
  // The frame before asked for this one; input, a signal or a late poll
  // may have brought it instead.
  std::string_view cause = wake_name(woken.why);
  if (input_came) {
    cause = "input";
  } else if (woken.at && input.now < *woken.at) {
    cause = "early";
  }
  const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(input.elapsed).count() / 1000.0;
  platform::trace::trace(fmt::format("qarto wake: {:.1f} ms {} {}", ms, cause, shown_new ? "shown" : "same"));
}

bool GameApp::devices_starting() const { return !audio_asked || gamepads_wanted; }

bool GameApp::input_waits() const { return gamepads && gamepads->has_pads(); }

RestWake GameApp::rest_wake() const {
  return input_waits() ? RestWake::Frames : gamepads ? RestWake::InputAndPads : RestWake::Input;
}

std::chrono::steady_clock::time_point rest_frame_at(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds elapsed,
                                                    std::optional<std::uint64_t> next_ms, bool changed, RestWake wake) {
  const auto next_tick = next_still_frame(now, elapsed, false);
  auto due = now + rest_longest;
  if (next_ms) {
    const auto at = std::chrono::nanoseconds(std::chrono::milliseconds(*next_ms));
    due = std::min(due, at > elapsed ? now + (at - elapsed) : next_tick);
  }
  if (changed) due = std::min(due, next_tick);
  if (wake == RestWake::Frames) due = std::min(due, now + qartore::host::frame_time(GameApp::still_fps));
  if (wake == RestWake::InputAndPads) due = std::min(due, now + GameApp::pad_look_interval);
  return due;
}

std::chrono::steady_clock::time_point next_still_frame(std::chrono::steady_clock::time_point now,
                                                       std::chrono::nanoseconds elapsed, bool input_waits) {
  // `FrameTimes` counts whole milliseconds, a tick every `tick_ms` of them.
  constexpr std::chrono::nanoseconds tick = std::chrono::milliseconds(shell::tick_ms);
  const std::chrono::nanoseconds into = std::max(elapsed, std::chrono::nanoseconds::zero());
  const auto next_tick = now + (tick - into % tick);
  if (!input_waits) return next_tick;
  return std::min(next_tick, now + qartore::host::frame_time(GameApp::still_fps));
}

bool StillPicture::shown(const qartore::core::ContentVersion& picture, std::chrono::steady_clock::time_point now) {
  if (picture != last) {
    last = picture;
    changed_at = now;
    return false;
  }
  return now - changed_at >= after;
}

void GameApp::capture(std::chrono::steady_clock::time_point now) {
  // Under the data folder, never the folder the game was started from.
  if (auto folder = capture_limit.next(persist::fs_storage().data_root, now, unix_millis())) {
    director.arm_render_capture(*folder);
  }
}

void GameApp::queue_saves(std::chrono::steady_clock::time_point now) {
  if (!(scores_dirty || profile_dirty) || now - last_score_save < score_save_interval) return;
  if (std::exchange(scores_dirty, false)) log_failure(saver->save(persist::StorageKey::HighScores, scores));
  if (std::exchange(profile_dirty, false)) {
    achievements::reconcile_backends(profile, achievement_backends);
    log_failure(saver->save(persist::StorageKey::Profile, profile));
  }
  last_score_save = now;
  saves_watched_until = now + save_watch;
}

void GameApp::tell_failed_saves() {
  const std::uint64_t failed = persist::failed_save_count();
  if (failed == failed_saves_told) return;
  failed_saves_told = failed;
  const auto notice = shell::ToastPerformance::save_failed();
  const auto& queue = director.toaster.queue;
  if (std::find(queue.begin(), queue.end(), notice) == queue.end()) director.toaster.push(notice);
}

IoResult<void> run_terminal_game(GameApp& app, qartore::presentation::Display& display,
                                 qartore::input::InputDevice& input, std::uint32_t rate) {
  auto ran = qartore::host::run_terminal_loop(app, display, qartore::host::LoopServices{.input = input}, rate);
  if (!ran) app.flush_progress();
  return ran;
}

void GameApp::flush_progress() {
  // The save thread logged its own failed writes already; a stopped thread
  // has not.
  if (auto flushed = saver->flush(); !flushed && flushed.error().kind == qartore::core::IoErrorKind::BrokenPipe) {
    log_storage_failure(flushed.error());
  }
  log_failure(persist::save_json(*storage, persist::StorageKey::HighScores, scores));
  log_failure(persist::save_json(*storage, persist::StorageKey::Profile, profile));
  if (achievements::reconcile_backends(profile, achievement_backends)) {
    log_failure(persist::save_json(*storage, persist::StorageKey::Profile, profile));
  }
}

}  // namespace qarto::game_app
