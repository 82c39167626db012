/*
 * Turns pointer positions and menu rows into something the shell can route, reading the scene but
 * not changing it. A position becomes the row beneath it or a steering direction; a row becomes
 * the widget that gets its Left and Right keys. An empty optional means nothing fits, and the
 * caller falls back on its own rule.
 */
#include "qarto/shell/input.hpp"

#include <algorithm>
#include <cstdlib>

#include "qartore/gui/slider.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/teletext/viewer/ids.hpp"

namespace qarto::shell {

using qartore::attributes::NodeTypeId;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::scene::Scene;

namespace {

using qartore::gui::text_input_type;

// A widget type the shell's rows hold but whose module it does not need.
NodeTypeId select_type() { return NodeTypeId("gui.select"); }

bool takes_left_and_right(const qartore::scene::SceneNode& node) {
  return node.node_type() == qartore::gui::slider_type() || node.node_type() == select_type();
}

}  // namespace

Direction2 click_steer_direction(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // In 64 bits: the products of frame sizes and distances can pass 2^31.
  const std::int64_t w = width >= 2 ? width : 1;
  const std::int64_t h = height >= 2 ? height : 1;
  // Doubled distances from the centre keep half cells whole, and positions outside the frame are
  // held to one full frame size. At (60, 2) on 80 × 24, dx is 41 and dy is -19.
  const std::int64_t dx = x < 0 ? -w : std::min(2 * std::int64_t{x} - w + 1, w);
  const std::int64_t dy = y < 0 ? -h : std::min(2 * std::int64_t{y} - h + 1, h);
  // Cross-multiplying compares |dx| / w with |dy| / h without rounding: 24 × 41 = 984 is below 80
  // × 19 = 1520, so that click is Up.
  if (h * std::abs(dx) < w * std::abs(dy)) return dy < 0 ? Direction2::Up : Direction2::Down;
  return dx < 0 ? Direction2::Left : Direction2::Right;
}

std::optional<NodeId> focus_event_target(const Scene& scene, NodeId row, bool name_edit_active) {
  const auto* node = scene.node(row);
  if (node == nullptr) return std::nullopt;
  if (node->node_type() == qartore::teletext::viewer::teletext_region_type()) {
    if (node->children().empty()) return std::nullopt;
    const NodeId child = node->children().front();
    const auto* first = scene.node(child);
    // A text field at rest gives up the keys, so the menu can read them as Back and Activate.
    if (first != nullptr && first->node_type() == text_input_type() && !name_edit_active) return std::nullopt;
    return child;
  }
  if (takes_left_and_right(*node)) return row;
  for (const NodeId below : scene.descendants(row)) {
    const auto* found = scene.node(below);
    if (found != nullptr && takes_left_and_right(*found)) return below;
  }
  return std::nullopt;
}

std::optional<NodeId> row_at(const Scene& scene, NodeId page, std::span<const NodeId> rows, std::int32_t x,
                             std::int32_t y) {
  const auto picked = scene.pick_at_within(page, x, y);
  if (!picked) return std::nullopt;
  const auto chain = scene.parent_chain(*picked);
  if (!chain) return std::nullopt;
  // Rows are the outer loop so that their order, not nearness to the picked node, decides between
  // nested rows.
  for (const NodeId row : rows)
    if (std::ranges::find(*chain, row) != chain->end()) return row;
  return std::nullopt;
}

}  // namespace qarto::shell
