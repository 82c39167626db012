/*
 * Plays queued toasts one at a time: a worm rises, a speech bubble opens beside it and types the
 * message, then the worm sinks away. Stepping advances a small phase machine by the clock.
 * Starting a toast takes the front of the queue and fills the named scene nodes with its text,
 * sizes and colours, and each phase change shows, hides or moves those nodes. Layout is a separate
 * pass that fits them to the display and reads the worm's row as the step left it, so it must run
 * after the step to show that frame's pose.
 */
#include "qarto/shell/toast.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "qarto/core/to_io.hpp"
#include "qarto/shell/nodes.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/tongue.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qarto/skins/posed.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/dialogue.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;
using qartore::scene::TypeRegistry;
namespace gui = qartore::gui;
namespace names = toast_nodes;

namespace {

// Halves go away from zero and values beyond the int32 range stop at its limits, so 7.75 gives 8.
std::int32_t rounded(float value) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(value));
}

// Null when the scene has no node of that name; the callers here then skip the node, so a scene
// lacking some toast parts still plays.
SceneNode* named_node(Scene& scene, std::string_view name) {
  const auto id = scene.find_by_name(name);
  return id ? scene.node_mut(*id) : nullptr;
}

// Moves the node to (x, y) keeping the depth of its effective position, and
// drops a position the layout stored over it. Nothing is written when the
// node already shows there, so a still toast leaves the content version be.
void place(SceneNode& node, std::int32_t x, std::int32_t y) {
  const Vec3i effective = node.effective_position();
  const Vec3i target{x, y, effective.z};
  if (effective == target) return;
  if (node.local_position() != target) {
    (void)node.set_attribute(qartore::scene::attr_local_position(), AttributeValue(target));
    return;
  }
  // The local position is already the target here, so only the layout's stored position is left to
  // clear. The old value is read first because the version check compares against it.
  const auto previous = node.layout_position();
  node.set_layout_position(std::nullopt);
  node.bump_version_if_layout_changed(previous, node.layout_bounds());
}

void set_worm_y(Scene& scene, std::int32_t y) {
  if (SceneNode* worm = named_node(scene, names::worm)) place(*worm, worm->effective_position().x, y);
}

void set_hidden(Scene& scene, std::string_view name, bool hidden) {
  if (SceneNode* node = named_node(scene, name)) node->set_hidden(hidden);
}

// The worm, risen or not: a body that comes up out of the hole and turns
// left at the top, drawn two columns per cell, its tail above the hole's
// centre and its head following the worm's row.
void pose_worm(Scene& scene, NodeId worm_id) {
  const SceneNode& worm = *scene.node(worm_id);
  // Two columns make one cell, so the portrait is fitted to half the width and each x is doubled
  // afterwards: cell 3 lands on column 6.
  const qartore::core::Size3i size = worm.effective_bounds().size;
  std::vector<Vec2i> cells = skins::fitted_portrait(size.width / 2, size.height, false).cell_trail();
  if (cells.empty()) return;
  for (Vec2i& cell : cells) cell.x = qartore::core::wrapping_mul(cell.x, 2);

  std::int32_t hole_centre = 10;
  if (const auto hole = scene.find_by_name(names::hole)) {
    const SceneNode& found = *scene.node(*hole);
    const Box3i bounds = found.effective_bounds();
    hole_centre = found.effective_position().x + bounds.origin.x + bounds.size.width / 2;
  }
  std::int32_t mask_x = 0;
  if (const auto mask = scene.find_by_name(names::mask)) mask_x = scene.node(*mask)->effective_position().x;
  // The trail's x is relative to the mask, so the mask's x is taken off the hole's centre. With
  // the centre at 10, the mask at 2 and the tail at doubled column 6, the shift is 10 - (6 + 2) =
  // 2 and the tail lands on 8, which is 10 once the mask is added. The head ends five rows below
  // the worm node's own row.
  const Vec2i shift{hole_centre - (cells.back().x + mask_x), worm.effective_position().y - cells.front().y + 5};
  for (Vec2i& cell : cells) cell = cell + shift;

  set_node_attr(scene, worm_id, qartore::scene::attr_node_direction(), AttributeValue::string("left"));
  set_node_attr(scene, worm_id, simulation::attr_snake_length(),
                AttributeValue(static_cast<std::int32_t>(cells.size())));
  set_node_attr(scene, worm_id, simulation::attr_snake_trail(), simulation::vec2i_list(cells));

  // Read only after the direction, length and trail are written, since the anchor comes from the
  // node's current pose. The mask's x goes back on because the marker is not placed relative to
  // the mask.
  const auto mouth = simulation::snake_mouth_anchor(*scene.node(worm_id));
  SceneNode* marker = named_node(scene, names::mouth);
  if (mouth && marker != nullptr) {
    place(*marker, rounded(std::floor(mouth->x)) + mask_x, rounded(std::floor(mouth->y)));
  }
}

// The bubble, no larger than the display allows, left of the worm's mouth
// with a three-cell gap and below the top edge.
qartore::core::IoResult<void> place_bubble(Scene& scene, const TypeRegistry& registry, NodeId bubble_id,
                                           std::int32_t width, std::int32_t height) {
  const SceneNode* performer = nullptr;
  if (const auto id = scene.find_by_name(names::performer)) performer = scene.node(*id);
  const auto mouth_id = scene.find_by_name(names::mouth);

  SceneNode& bubble = *scene.node_mut(bubble_id);
  const Box3i bounds = bubble.effective_bounds();
  // Four columns and four rows of the display stay free, but the limit never falls below 1, so a
  // display 3 wide still gives a bubble of width 1.
  const std::int32_t max_width = width - 4 < 2 ? 1 : width - 4;
  const std::int32_t max_height = height - 4 < 2 ? 1 : height - 4;
  const std::int32_t bw = bounds.size.width <= 0 ? 1 : std::min(bounds.size.width, max_width);
  const std::int32_t bh = bounds.size.height <= 0 ? 1 : std::min(bounds.size.height, max_height);
  const std::int32_t bd = bounds.size.depth < 2 ? 1 : bounds.size.depth;

  // Without a mouth marker the bubble is anchored to the performer's left edge, as if it stood
  // flush with the display's right side.
  std::int32_t anchor_x = width - (performer != nullptr ? performer->effective_bounds().size.width : 0);
  if (mouth_id) {
    if (const auto at = scene.global_position(*mouth_id)) anchor_x = at->x;
  }
  std::int32_t y0 = height - bh - 2;
  if (performer != nullptr && mouth_id) {
    // Puts the bubble's bottom two rows above the mouth, whose row is counted from the performer's
    // top.
    y0 = performer->effective_position().y - bh + scene.node(*mouth_id)->effective_position().y - 2;
  }
  const std::int32_t max_y = std::max(height - bh - 2, 2);

  // Unchanged bounds skip both the write and the costlier rebuild below. A depth of zero also
  // counts as a change and becomes 1.
  const bool resize = !(bounds.origin == Vec3i{0, 0, 0} && bounds.size.width == bw && bounds.size.height == bh &&
                        bounds.size.depth > 0);
  if (resize) bubble.set_bounds(Box3i{{0, 0, 0}, {bw, bh, bd}});
  // With the mouth at column 60 and a bubble 28 wide, x is 60 - 28 - 3 = 29: it fills columns 29
  // to 56 and leaves 57 to 59 empty. On a narrow display x stops at 0 and the gap may shrink. The
  // top row stays between 2 and the lowest row that leaves two free below.
  place(bubble, std::max(anchor_x - bw - 3, 0), y0 < 2 ? 2 : std::min(y0, max_y));
  if (resize) {
    if (auto synced = qartore::scene::sync_composites(scene, registry); !synced) {
      return std::unexpected(core::to_io(std::move(synced.error())));
    }
  }
  return {};
}

}  // namespace

// The title is copied into the message, so the caller's text need not outlive the call.
ToastPerformance ToastPerformance::achievement(std::string_view title) {
  return ToastPerformance{"Achievement: " + std::string(title), "solid", 5};
}

ToastPerformance ToastPerformance::save_failed() {
  return ToastPerformance{"Could not save: see the messages after you quit", "solid", 0};
}

// Slows down towards the top: row 16 at the start, 7.75 rounded to 8 halfway, and 5 from the end
// of the rise on. Negative times would start below 16, so the step clamps them to zero.
std::int32_t rising_worm_y(float elapsed) {
  const float t = 1.0f - std::min(elapsed / rise_seconds, 1.0f);
  return rounded((1.0f - t * t) * -11.0f + 16.0f);
}

// The rise mirrored, slow at first and then faster: row 5 at the start, 8 halfway and 16 at the
// end.
std::int32_t sinking_worm_y(float elapsed) {
  const float b = std::min(elapsed / sink_seconds, 1.0f);
  return rounded(b * b * 11.0f + 5.0f);
}

// The queue must not be empty, as its front is taken unchecked; the idle phase tests this first.
void Toaster::start(Scene& scene, const TypeRegistry& registry, float now) {
  ToastPerformance performance = std::move(queue.front());
  queue.pop_front();
  const std::int32_t width =
      std::clamp(qartore::render::text_columns(performance.message), 1, toast_max_text_width);
  // The lines are counted at the same width the label gets, so the label's height matches the
  // wrapping. An empty message still takes one row, and rows past the maximum are not given space.
  const std::size_t lines = gui::dialogue_wrapped_line_count(performance.message, width);
  const std::int32_t text_height =
      lines == 0 ? 1 : static_cast<std::int32_t>(std::min<std::size_t>(lines, toast_max_lines));

  // Leaves four columns on each side of the text and one row above and below, matching the label's
  // offset of (4, 1). A message 20 columns wide on one line gets a bubble of 28 by 3.
  set_node_bounds(scene, names::bubble, width + 8, text_height + 2);
  set_node_attr(scene, names::bubble, gui::attr_bubble_set(), AttributeValue::string("speech"));
  set_node_attr(scene, names::label, gui::attr_gui_text(), AttributeValue::string(performance.message));
  set_node_attr(scene, names::label, gui::attr_gui_fg(), AttributeValue(qartore::render::Color{0, 0, 0}));
  set_node_attr(scene, names::worm, simulation::attr_snake_skin(), AttributeValue::string(performance.skin));
  set_node_attr(scene, names::worm, simulation::attr_snake_variant(), AttributeValue(performance.variant));
  set_node_attr(scene, names::label, qartore::scene::attr_layer(), AttributeValue(std::int32_t{10}));
  set_node_bounds(scene, names::label, width, text_height);
  set_node_attr(scene, names::label, qartore::scene::attr_local_position(), AttributeValue(Vec3i{4, 1, 0}));
  set_node_attr(scene, names::label, gui::attr_dialogue_rate(), AttributeValue(toast_typing_rate));
  // A placeholder while the bubble is hidden; the true start is written when speaking begins.
  set_node_attr(scene, names::label, gui::attr_dialogue_started_at(), AttributeValue(0.0f));
  // The toast plays whether or not the bubble's parts could be rebuilt.
  (void)qartore::scene::sync_composites(scene, registry);

  // Uses the same rate as the label, so the hold covers the typing of the whole message plus the
  // linger time.
  const float speech = gui::dialogue_duration(performance.message, toast_typing_rate);
  set_hidden(scene, names::performer, false);
  set_hidden(scene, names::bubble, true);
  set_worm_y(scene, worm_hidden_y);
  started_at = now;
  hold = speech + toast_linger_seconds;
  phase = ToastPhase::Rising;
}

void Toaster::step(Scene& scene, const TypeRegistry& registry, const FrameTimes& times) {
  const float now = times.now;
  // Reads the start time afresh at each call, so after a phase moves it on, the same call measures
  // the new phase. A clock behind the start counts as zero.
  const auto elapsed = [&] { return std::max(now - started_at, 0.0f); };
  // A long pause passes through several phases in one step.
  for (;;) {
    switch (phase) {
      case ToastPhase::Idle:
        if (!queue.empty()) start(scene, registry, now);
        return;
      case ToastPhase::Rising:
        if (elapsed() < rise_seconds) {
          set_worm_y(scene, rising_worm_y(elapsed()));
          return;
        }
        phase = ToastPhase::Speaking;
        // Moves on by the phase's length rather than to the current time, so a late step does not
        // stretch the toast. If speaking began at 10 with a hold of 4 and the time is 15, sinking
        // began at 14 and is already one second in.
        started_at += rise_seconds;
        // The typing starts as the bubble opens.
        set_node_attr(scene, names::label, gui::attr_dialogue_started_at(), AttributeValue(started_at));
        set_hidden(scene, names::bubble, false);
        // The last rising step may have left the worm short of the top, or a long pause may have
        // skipped the rise, so the row is set outright.
        set_worm_y(scene, worm_risen_y);
        continue;
      case ToastPhase::Speaking:
        if (elapsed() < hold) {
          set_worm_y(scene, worm_risen_y);
          return;
        }
        phase = ToastPhase::Sinking;
        started_at += hold;
        set_hidden(scene, names::bubble, true);
        set_worm_y(scene, worm_risen_y);
        continue;
      case ToastPhase::Sinking:
        if (elapsed() < sink_seconds) {
          set_worm_y(scene, sinking_worm_y(elapsed()));
          return;
        }
        set_hidden(scene, names::bubble, true);
        set_hidden(scene, names::performer, true);
        set_worm_y(scene, worm_hidden_y);
        // The next toast starts at the next step.
        phase = ToastPhase::Idle;
        return;
    }
    // Each case above returns or continues, so only a phase value outside them gets here;
    // returning keeps the loop from spinning on it.
    return;
  }
}

// The order matters: the performer is placed first, posing the worm then moves the mouth marker,
// and the bubble is placed last from both. Only the bubble's rebuild can fail, and its error is
// passed on.
qartore::core::IoResult<void> lay_out_toast(Scene& scene, const TypeRegistry& registry, std::int32_t width,
                                            std::int32_t height) {
  if (SceneNode* performer = named_node(scene, names::performer)) {
    const qartore::core::Size3i size = performer->effective_bounds().size;
    // Sits in the lower right corner, two cells from the edges: a 20 by 10 performer on an 80 by
    // 24 display goes to (58, 12). One too large for the display starts at 0.
    place(*performer, std::max(width - std::max(size.width, 1) - 2, 0),
          std::max(height - std::max(size.height, 1) - 2, 0));
  }
  if (SceneNode* mask = named_node(scene, names::mask)) mask->set_clip_children(true);
  if (const auto worm = scene.find_by_name(names::worm)) pose_worm(scene, *worm);
  if (const auto bubble = scene.find_by_name(names::bubble)) return place_bubble(scene, registry, *bubble, width, height);
  return {};
}

// Sets the same visibility that stepping leaves in each phase, from the phase alone and without
// moving anything. The performer shows in all but the idle phase, the bubble only while speaking.
void show_toast_nodes(Scene& scene, ToastPhase phase) {
  set_hidden(scene, names::bubble, phase != ToastPhase::Speaking);
  set_hidden(scene, names::performer, phase == ToastPhase::Idle);
}

}  // namespace qarto::shell
