// Toasts: the shell's announcement of an earned achievement (or of a failed
// save). A small worm rises out of a hole in the bottom-right corner, a
// speech bubble left of its mouth types the message out, the bubble closes
// and the worm sinks back.
// Toasts play one at a time over every page: their nodes hang directly below
// the scene's root ("shell.toast", the bubble, and "toast.performer", the
// group with the hole, the clipping mask, the worm and its mouth marker).
//
//   ToastPerformance    one queued toast: message, the worm's skin and variant
//   Toaster             the queue and the four phases, stepped once per advance
//   lay_out_toast       every frame of a toast before the layout: the performer in the
//                       corner, the posed worm, its mouth, the bubble's size
//                       and place for the display
//   show_toast_nodes    every frame after the layout: which nodes show
//
// A missing toast node only skips the writes that concern it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "qarto/shell/context.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::shell {

// The toast's nodes, found by name.
namespace toast_nodes {
inline constexpr std::string_view bubble = "shell.toast";
inline constexpr std::string_view label = "shell.toast.label";
inline constexpr std::string_view performer = "toast.performer";
inline constexpr std::string_view hole = "toast.hole";
inline constexpr std::string_view mask = "toast.mask";
inline constexpr std::string_view worm = "toast.worm";
inline constexpr std::string_view mouth = "toast.worm.mouth";
}  // namespace toast_nodes

// One toast to play.
struct ToastPerformance {
  // What the bubble types out.
  std::string message;
  // The worm's "snake.skin" and "snake.variant".
  std::string skin;
  std::int32_t variant = 0;

  // "Achievement: " and the title, said by a solid worm of variant 5.
  static ToastPerformance achievement(std::string_view title);
  // A save failed; its message went to the log, off the screen. Said by a
  // solid red worm (variant 0).
  static ToastPerformance save_failed();

  friend bool operator==(const ToastPerformance&, const ToastPerformance&) = default;
};

enum class ToastPhase : std::uint8_t { Rising = 0, Speaking = 1, Sinking = 2, Idle = 255 };

// The worm's row in the mask: 16 below it, 5 fully risen.
inline constexpr std::int32_t worm_hidden_y = 16;
inline constexpr std::int32_t worm_risen_y = 5;
inline constexpr float rise_seconds = 0.4f;
inline constexpr float sink_seconds = 0.3f;
// The bubble's typing rate, characters per second, and how long it stays
// open after the typing.
inline constexpr float toast_typing_rate = 12.0f;
inline constexpr float toast_linger_seconds = 1.5f;
// The widest bubble text, in cells, and its most lines.
inline constexpr std::int32_t toast_max_text_width = 48;
inline constexpr std::int32_t toast_max_lines = 3;

// The worm's row `elapsed` seconds into rising (decelerating) and sinking
// (accelerating), rounded half away from zero.
std::int32_t rising_worm_y(float elapsed);
std::int32_t sinking_worm_y(float elapsed);

// The Director's `toaster`: toasts queue at the back and play from the front.
struct Toaster {
  std::deque<ToastPerformance> queue;
  // Seconds on the frame clock at which the current phase began.
  float started_at = 0.0f;
  // Seconds the bubble stays open: typing time and the linger.
  float hold = 0.0f;
  ToastPhase phase = ToastPhase::Idle;

  void push(ToastPerformance performance) { queue.push_back(std::move(performance)); }

  // One frame at `times.now`: starts the next toast when idle, else moves the
  // worm and passes from phase to phase, several at once after a long pause.
  // Never fails: an error of the bubble's composite sync is dropped.
  void step(qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, const FrameTimes& times);

 private:
  void start(qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, float now);
};

// Places and poses the toast for a frame of width × height; an error of the
// bubble's composite sync ends the frame.
qartore::core::IoResult<void> lay_out_toast(qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
                                            std::int32_t width, std::int32_t height);

// Idle: nothing shows; rising and sinking: the performer; speaking: both.
void show_toast_nodes(qartore::scene::Scene& scene, ToastPhase phase);

}  // namespace qarto::shell
