// The shell's step for one frame, phase by phase, each under its perf scope.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "qarto/scene/page.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/core/polyline.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/perf/perf.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeValue;

// Steps the games first and acts on their requests afterwards: a page change asked for during a
// step waits in `pending`, and cameras and music are read once stepping and navigation are over.
// An error from a step, the prewarm, a rebuild or the auto advance returns at once, so the phases
// after it do not run in that frame.
IoResult<AdvanceResult> Director::advance(ShellContext& context, float dt) {
  const float now = context.times.now;
  // Takes the flag and clears it together, so a change is reported by one frame; a flag raised
  // later in this frame stays set for the next.
  AdvanceResult result{.colour_changed = std::exchange(colour_changed, false), .quit = false};
  (void)top_page();

  context.audio.set_playback_rate(audio_playback_rate(now));

  {
    const auto scope = qartore::perf::scope("advance.page_sync");
    if (page_is(top_page(), pages::fastforward)) {
      // The static rolls in half-second steps, then holds.
      static constexpr std::array<float, 5> rolls{0.0f, 0.03f, 0.01f, 0.05f, 0.02f};
      set_node_attr(scene, pages::fastforward_static, qartore::effect::attr_effect_roll(),
                    AttributeValue(rolls[fast_forward_step(now - page_entered_at)]));
    }
    if (teletext.sync(scene, context, top_teletext_nodes(), dt)) selected_row = 0;
  }

  std::vector<NodeId> running;
  {
    const auto scope = qartore::perf::scope("advance.host_select");
    running = select_hosts();
  }
  // One slot shared by the steps of all hosts; what they leave in it is navigated to once, after
  // the loop and the prewarm.
  std::optional<PendingChange> pending;
  for (const NodeId host : running) {
    if (auto stepped = step_host(context, host, dt, pending); !stepped) return std::unexpected(stepped.error());
  }
  {
    const auto scope = qartore::perf::scope("advance.prewarm");
    if (auto warmed = prewarm_step(context); !warmed) return std::unexpected(warmed.error());
  }

  if (pending) {
    const auto scope = qartore::perf::scope("advance.navigation");
    navigate(pending->change, pending->spec, now);
    // Looping games on the new page start afresh, keeping what is left of
    // their warm-up: a demo host already off the prewarm queue must not wait
    // for a warm-up nobody runs.
    for (const NodeId host : page_hosts(top_page())) {
      const auto config = host_config_for(host);
      if (!config || !config->looping) continue;
      const auto old = hosts.find(host);
      // A host without an entry yet begins with the whole configured warm-up. The value is copied
      // out before the rebuild, which is handed it as an argument.
      const float warm = old != hosts.end() ? old->second.warm : config->warm;
      if (auto rebuilt = rebuild_host(context, host, *config, warm); !rebuilt) {
        return std::unexpected(rebuilt.error());
      }
    }
  }

  {
    const auto scope = qartore::perf::scope("advance.menu");
    sync_menu_page(context);
  }

  {
    const auto scope = qartore::perf::scope("advance.auto");
    // Comes after the pending navigation, so the idle time is judged for the page that is now on
    // top.
    auto advanced = auto_advance(context);
    if (!advanced) return std::unexpected(advanced.error());
    result.quit = *advanced;
  }

  {
    const auto scope = qartore::perf::scope("advance.carousel");
    advance_carousel(dt);
  }

  {
    const auto scope = qartore::perf::scope("advance.profile_pending");
    // The queue is moved out before the loop, so an event queued while recording waits for the
    // next frame and cannot disturb the iteration.
    for (auto& event : std::exchange(pending_profile_events, {})) {
      record_profile_event(context.profile, context.profile_dirty, std::move(event));
    }
  }

  {
    const auto scope = qartore::perf::scope("advance.transition");
    // The auto advance above still saw the transition as active, so a page can move on by itself
    // one frame after the wipe ends at the earliest.
    if (transition_active && now - transition_start >= transition_duration) {
      set_node_attr(scene, pages::transition, qartore::effect::attr_effect_active(), AttributeValue(false));
      transition_active = false;
      sweep_unreferenced_hosts();
    }
  }

  {
    const auto scope = qartore::perf::scope("advance.toast");
    toaster.step(scene, context.registry, context.times);
  }

  {
    const auto scope = qartore::perf::scope("advance.camera");
    for (auto& [host, entry] : hosts) {
      // A game that was not stepped is where it was: its camera and its
      // page's music stay, and its picture stands still.
      const bool stepped = std::exchange(entry.stepped, false);
      entry.ran_last = stepped;
      result.games_stepped = result.games_stepped || stepped;
      // `looked_at` gives a game that has not been stepped yet one reading, so it has a camera and
      // music from the start.
      if (stepped || !entry.looked_at) {
        const auto targets = entry.mode->camera_targets();
        // Without a centre the last one is kept, so the view does not jump.
        if (const auto centre = qartore::core::point_bounds_center(targets)) entry.camera_center = centre;
        entry.page_music = entry.mode->page_music();
        entry.looked_at = true;
      }
      entry.clock.frame(context.times, stepped);
    }
  }

  music_phase(context);

  // Tests the copy in `result`, as the member was already cleared at the top.
  if (result.colour_changed) {
    clear_render_caches();
  }
  return result;
}

// The wait counts from the later of page entry and last input: entered at 10 s, input at 14 s and
// a delay of 5 s make it due at 19 s. Input older than the page does not count. Writing the test
// as `!(… > 0.0f)` also turns away a NaN delay.
std::optional<Director::IdleAdvance> Director::idle_advance() const {
  const PageReads* reads = page_reads(top_page());
  if (!reads || !(reads->auto_advance > 0.0f) || !reads->advances) return std::nullopt;
  return IdleAdvance{
      .since = std::isnan(last_input_at) ? page_entered_at : std::max(page_entered_at, last_input_at),
      .delay = reads->auto_advance,
  };
}

// The result is the frame's quit flag, which only a run action can make true; replacing the page
// gives false.
IoResult<bool> Director::auto_advance(ShellContext& context) {
  if (transition_active) return false;
  const std::optional<IdleAdvance> idle = idle_advance();
  const float now = context.times.now;
  if (!idle || now - idle->since < idle->delay) return false;
  const NodeId page = top_page();
  // `target` is a view into this string, which therefore has to outlive every use below.
  const std::string target_text = scene.node(page)->attr_name(qarto::scene::attr_page_auto_advance_to());
  const std::string_view target = qartore::core::trim_white_space(target_text);

  const TransitionSpec spec = auto_advance_spec(page_name(page), target, context.times.elapsed_ms);
  // Actions come first: a scene node that shares its name with an action is not reached from here.
  // A target that is neither changes nothing.
  if (action_is_known(target)) return run_action_with_spec(target, spec, now);
  if (const auto replacement = scene.find_by_name(target)) navigate(page_change::Replace{*replacement}, spec, now);
  return false;
}

}  // namespace qarto::shell
