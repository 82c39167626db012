// What the shell does by itself after a frame while no input comes: the
// application lets a page at rest sleep until then.
#include <algorithm>
#include <cmath>

#include "qarto/game/high_scores_widget.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/teletext/page_render.hpp"

namespace qarto::shell {

ShellOutlook Director::outlook(const qartore::scene::TypeRegistry& registry, const scores::HighScores& high_scores,
                               const FrameTimes& times) {
  ShellOutlook outlook;
  const NodeId page = top_page();
  // Each of these changes the picture, or may, at every frame or tick.
  const std::optional<float> carousel_target = carousel_target_offset();
  const bool carousel_moving =
      carousel_target && (carousel_snap || carousel_drag || carousel_offset != carousel_target);
  const bool boards = !scene.nodes_of_type(game::high_scores_type()).empty();
  // A board eases at every frame while it scrolls; the row just scored
  // flashes at moments of its own, foreseen below.
  const bool boards_moving = boards && !score_board_settled;
  const TeletextOutlook broadcast = teletext.outlook();
  outlook.moving = transition_active || host_wipe.has_value() || !prewarm_queue.empty() || fresh_warm_host ||
                   toaster.phase != ToastPhase::Idle || !toaster.queue.empty() || !pending_profile_events.empty() ||
                   name_edit.has_value() || carousel_moving || boards_moving || music_held ||
                   page_is(page, pages::fastforward) || broadcast.moving || !top_page_animators(page).empty();
  if (outlook.moving) return outlook;

  // The broadcast runs on the frames' time: its change is due that long
  // after this frame, a millisecond late rather than early.
  if (broadcast.next_change) {
    const double due = std::ceil(*broadcast.next_change * 1000.0) + 1.0;
    outlook.next_ms = times.elapsed_ms + static_cast<std::uint64_t>(std::max(due, 0.0));
  }
  if (boards) {
    if (const std::optional<std::uint64_t> due_ms = game::next_flash_change_ms(high_scores, times.elapsed_ms)) {
      outlook.next_ms = std::min(outlook.next_ms.value_or(*due_ms), *due_ms);
    }
  }
  // Flashing text turns at each half period of the frames' time, as the
  // teletext page's drawing has it.
  if (broadcast.flashing) {
    constexpr auto flash_turn_ms = static_cast<std::uint64_t>(qartore::teletext::kFlashHalfPeriodMs);
    const std::uint64_t due_ms = (times.elapsed_ms / flash_turn_ms + 1) * flash_turn_ms;
    outlook.next_ms = std::min(outlook.next_ms.value_or(due_ms), due_ms);
  }
  // The page that moves on by itself once no input came for its delay.
  if (const std::optional<IdleAdvance> idle = idle_advance()) {
    // The first whole millisecond at which the delay has passed.
    const double due = std::ceil((static_cast<double>(idle->since) + static_cast<double>(idle->delay)) * 1000.0);
    const std::uint64_t due_ms = due > 0.0 ? static_cast<std::uint64_t>(due) : 0;
    outlook.next_ms = std::min(outlook.next_ms.value_or(due_ms), due_ms);
  }

  // Pictures are looked ahead to no further than the tick of those changes.
  std::optional<std::uint64_t> until;
  if (outlook.next_ms) until = (*outlook.next_ms + tick_ms - 1) / tick_ms;
  const PictureOutlook pictures = still_moments.outlook(scene, registry, times.ticks, until, broadcast.foreseen);
  outlook.moving = pictures.moving;
  if (pictures.next_tick) {
    const std::uint64_t due_ms = *pictures.next_tick * tick_ms;
    outlook.next_ms = std::min(outlook.next_ms.value_or(due_ms), due_ms);
  }

  const std::optional<std::string_view> desired = desired_music();
  outlook.music_waiting = desired && desired != current_music && desired != refused_music;
  return outlook;
}

GamesOutlook Director::games_outlook(const FrameTimes& times) const {
  GamesOutlook outlook;
  bool first = true;
  for (const auto& [host, entry] : hosts) {
    if (!entry.ran_last) continue;
    if (const std::optional<double> seconds = entry.mode->seconds_until_change()) {
      outlook.step_seconds = std::min(outlook.step_seconds.value_or(*seconds), *seconds);
    }
    const host::StepDrawing steps = entry.mode->step_drawing();
    // One game whose step is not known has every step drawn.
    outlook.step_length = first ? steps.step_seconds : std::min(outlook.step_length, steps.step_seconds);
    first = false;
    if (steps.own_move_seconds) {
      outlook.own_move_seconds = std::min(outlook.own_move_seconds.value_or(*steps.own_move_seconds),
                                          *steps.own_move_seconds);
    }
    // A game is drawn at its own clock, which leaves its pauses out: a tick
    // of it is as far off on the frame clock as on its own.
    const FrameTimes drawn = entry.clock.at(times);
    const std::optional<std::uint64_t> changes = entry.mode->next_picture_tick(drawn.ticks);
    if (!changes) continue;
    const std::uint64_t tick = std::max(*changes, drawn.ticks + 1);
    const std::uint64_t due_ms = times.elapsed_ms + (tick * tick_ms - drawn.elapsed_ms);
    outlook.tick_ms = std::min(outlook.tick_ms.value_or(due_ms), due_ms);
  }
  return outlook;
}

}  // namespace qarto::shell
