/*
 * Turns a pane's stored size, content and offset attributes into its painted background, its two
 * internal bars and its answers to input. Both the composite sync and the event handler start from
 * pane_geometry, so the bars on screen and the areas that take clicks come from the same numbers.
 * Event handling changes nothing itself: it returns SetAttribute commands for the pane's offsets,
 * and the next sync copies those offsets into the bars. A bar's value change comes back as an
 * event whose action is the bar's name, and that name is also how the sync finds the bar again.
 */
#include "qartore/gui/scroll_pane.hpp"

#include <algorithm>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/gui/scrollbar.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/layout_pass.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::stored_int;
using core::NodeId;
using scene::EventResponse;
using scene::Scene;
using scene::SceneCommand;
using scene::SceneError;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
using scene::SceneResult;
using scene::ScrollGeometry;

namespace {

using named_colors::white;

// Derived afresh from the stored attributes on each call, so no cached geometry can go stale. Bars
// count as wanted when the visibility attribute gives no bool.
ScrollGeometry pane_geometry(const SceneNode& pane) {
  const core::Size2i size = node_size(pane);
  const bool bars = attributes::bool_or(pane.stored_attribute(scene::attr_layout_scrollbars_visible()), true);
  return scene::scroll_geometry_with_scrollbars(size.width, size.height,
                                                stored_int(pane, scene::attr_layout_content_main()),
                                                stored_int(pane, scene::attr_layout_content_cross()), bars);
}

// The change a named key asks for, or none for a key the pane does not take.
std::optional<std::pair<std::int32_t, std::int32_t>> key_move(std::string_view name, std::int32_t y, std::int32_t x,
                                                              const ScrollGeometry& g) {
  // The offsets are expected to be clamped by the caller already. The results may lie past the end
  // of the range, because apply_move clamps them: with a largest offset of 50 and a viewport of 10
  // rows, "pagedown" at 45 asks for 55 and lands on 50.
  if (name == "up") return std::pair{y == 0 ? 0 : y - 1, x};
  if (name == "down") return std::pair{saturating_offset(y, 1), x};
  if (name == "home") return std::pair{0, x};
  if (name == "end") return std::pair{g.max_offset_y, x};
  // The height is widened before it is negated, so the negation itself cannot overflow.
  if (name == "pageup" || name == "page_up") return std::pair{saturating_offset(y, -std::int64_t{g.viewport_height}), x};
  if (name == "pagedown" || name == "page_down") return std::pair{saturating_offset(y, g.viewport_height), x};
  if (name == "left") return std::pair{y, x == 0 ? 0 : x - 1};
  if (name == "right") return std::pair{y, saturating_offset(x, 1)};
  return std::nullopt;
}

// Clamps the wanted offsets and emits a command just for an axis that really moves. The response
// counts as handled even with no commands, so a wheel turn at the edge is still taken by the pane.
// Both largest offsets must be at least 0, or std::clamp has no valid range.
EventResponse apply_move(const SceneNode& pane, const NodeId target, std::int32_t y, std::int32_t x,
                         const ScrollGeometry& g) {
  EventResponse response;
  response.handled = true;
  const std::int32_t next_y = std::clamp(y, 0, g.max_offset_y);
  const std::int32_t next_x = std::clamp(x, 0, g.max_offset_x);
  // The comparison uses the clamped stored offset, the position the handler counted from. With 80
  // stored and a largest offset of 50, "end" yields 50 against 50 and sends nothing; bringing the
  // raw 80 into range is left to the layout.
  const std::int32_t stored_y = std::clamp(stored_int(pane, scene::attr_layout_scroll_offset()), 0, g.max_offset_y);
  const std::int32_t stored_x =
      std::clamp(stored_int(pane, scene::attr_layout_scroll_offset_cross()), 0, g.max_offset_x);
  if (next_y != stored_y)
    response.commands.emplace_back(SceneCommand::SetAttribute{target, scene::attr_layout_scroll_offset(),
                                                              AttributeValue(next_y)});
  if (next_x != stored_x)
    response.commands.emplace_back(SceneCommand::SetAttribute{target, scene::attr_layout_scroll_offset_cross(),
                                                              AttributeValue(next_x)});
  return response;
}

}  // namespace

attributes::NodeTypeId scroll_pane_type() { return attributes::NodeTypeId("gui.scroll_pane"); }

std::vector<AttributeSpec> scroll_pane_attributes() {
  std::vector<AttributeSpec> specs = scene::scroll_attributes();
  // The same white is the fallback in sync_scroll_pane_composite, so change the two together.
  specs.push_back(fg_attr(white));
  specs.push_back(bg_attr(render::Color{0, 0, 0}));
  return specs;
}

// Paints the fill alone; content and bars are separate child nodes. With no filled buffer to draw
// into, the pane asks for no layer.
std::optional<renderer::LayerRequest> render_scroll_pane(const SceneNode& node, const renderer::RenderContext&) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  return renderer::LayerRequest::make(std::move(filled->builder).into_buffer());
}

SceneResult<void> sync_scroll_pane_composite(Scene& scene, NodeId pane, const scene::TypeRegistry& registry) {
  const SceneNode* node = scene.node(pane);
  if (node == nullptr) return std::unexpected(SceneError::missing_node(pane));
  // Everything needed from the pane is copied into locals here, before the first bar is added or
  // removed, so `node` is not read again once the scene has started to change.
  const core::Size2i size = node_size(*node);
  const ScrollGeometry g = pane_geometry(*node);
  const std::int32_t y = stored_int(*node, scene::attr_layout_scroll_offset());
  const std::int32_t x = stored_int(*node, scene::attr_layout_scroll_offset_cross());
  const render::Color fg = attributes::optional_color_or_none(node->stored_attribute(attr_gui_fg())).value_or(white);
  const render::OptionalColor bg = attributes::optional_color_or_none(node->stored_attribute(attr_gui_bg()));

  // The bar takes the pane's last column and runs beside the viewport, not the full height: a pane
  // 40 wide puts it at column 39. The maxima keep the position at 0 or more and the length at one
  // cell or more for an empty pane. The offset goes in raw; sync_scrollbar lifts a negative one to
  // 0 and scrollbar_metrics caps a large one.
  if (g.vertical_bar) {
    const ScrollbarSetup setup{"scroll_y",   "vertical",          {{0, 0, 0}, {1, std::max(g.viewport_height, 1), 1}},
                               {std::max(size.width - 1, 0), 0, 0}, g.content_height, g.viewport_height,
                               y,            fg,                  bg};
    if (auto done = sync_scrollbar(scene, pane, registry, setup); !done) return done;
  } else if (auto done = remove_internal_scrollbar(scene, pane, "scroll_y"); !done) {
    return done;
  }
  // Reached only after the vertical bar succeeded, so an error there leaves this bar as the last
  // sync had it.
  if (g.horizontal_bar) {
    const ScrollbarSetup setup{"scroll_x",   "horizontal",        {{0, 0, 0}, {std::max(g.viewport_width, 1), 1, 1}},
                               {0, std::max(size.height - 1, 0), 0}, g.content_width, g.viewport_width,
                               x,            fg,                  bg};
    if (auto done = sync_scrollbar(scene, pane, registry, setup); !done) return done;
  } else if (auto done = remove_internal_scrollbar(scene, pane, "scroll_x"); !done) {
    return done;
  }
  return {};
}

// Finds the bar by name or creates it, then writes its whole state either way, so a new bar and an
// old one end up alike. The pane's offset is the authority: whatever offset the bar holds is
// overwritten here.
SceneResult<void> sync_scrollbar(Scene& scene, NodeId pane, const scene::TypeRegistry& registry,
                                 const ScrollbarSetup& setup) {
  auto registration = registry.node_type_or_err(scrollbar_type());
  if (!registration) return std::unexpected(std::move(registration.error()));
  NodeId id;
  if (const auto found = find_internal_scrollbar(scene, pane, setup.name)) {
    id = *found;
  } else {
    // A bar made here starts from the registered defaults, whose action is empty. It can be found
    // by name only after the writes below have run.
    auto added = scene.add_internal_typed_node(pane, scrollbar_type(), setup.local_position, setup.bounds,
                                               (*registration)->specs);
    if (!added) return std::unexpected(std::move(added.error()));
    id = *added;
  }
  SceneNode* bar = scene.node_mut(id);
  if (bar == nullptr) return std::unexpected(SceneError::missing_node(id));
  bar->set_internal(true);
  // The position is written only when it differs, which spares an unmoved bar an attribute write
  // on each sync.
  if (bar->local_position() != setup.local_position)
    (void)bar->set_attribute(scene::attr_local_position(), AttributeValue(setup.local_position));
  bar->set_bounds(setup.bounds);
  // The action must stay equal to setup.name: find_internal_scrollbar searches by it, and without
  // it each sync would add another bar. The event handler also picks the axis from it.
  const std::pair<attributes::AttributeId, AttributeValue> writes[] = {
      {attr_gui_orientation(), AttributeValue::string(setup.orientation)},
      {attr_gui_action(), AttributeValue::string(setup.name)},
      {attr_gui_content_len(), AttributeValue(std::max(setup.content_len, 1))},
      {attr_gui_visible_len(), AttributeValue(std::max(setup.visible_len, 1))},
      {attr_gui_offset(), AttributeValue(std::max(setup.offset, 0))},
      {attr_gui_fg(), AttributeValue(setup.fg)},
      {attr_gui_bg(), AttributeValue(setup.bg)},
  };
  for (const auto& [attribute, value] : writes)
    if (auto done = set_scrollbar_attr(*bar, attribute, value); !done) return done;
  return {};
}

// Matches on type as well as action, so an internal child of another type with the same action is
// not mistaken for a bar.
std::optional<NodeId> find_internal_scrollbar(const Scene& scene, NodeId pane, std::string_view name) {
  return scene::internal_child(scene, pane, [name](const SceneNode& child) {
    return child.node_type() == scrollbar_type() &&
           attributes::string_or(child.stored_attribute(attr_gui_action()), "") == name;
  });
}

// A bar that is not there counts as success, which lets the sync call this on each pass while the
// content fits.
SceneResult<void> remove_internal_scrollbar(Scene& scene, NodeId pane, std::string_view name) {
  if (const auto bar = find_internal_scrollbar(scene, pane, name)) return scene.remove_node_subtree(*bar);
  return {};
}

// Wraps an attribute error as a SceneError so that the sync can return it unchanged.
SceneResult<void> set_scrollbar_attr(SceneNode& bar, const attributes::AttributeId& id, AttributeValue value) {
  if (auto done = bar.set_attribute(id, std::move(value)); !done)
    return std::unexpected(SceneError::attribute(std::move(done.error())));
  return {};
}

EventResponse handle_scroll_pane_event(const SceneNode& node, const SceneEvent& event) {
  const ScrollGeometry g = pane_geometry(node);
  // Movement counts from the clamped offset. If 80 is stored and the largest is 50, one step up
  // leads to 49 instead of vanishing in the excess.
  const std::int32_t y = std::clamp(stored_int(node, scene::attr_layout_scroll_offset()), 0, g.max_offset_y);
  const std::int32_t x = std::clamp(stored_int(node, scene::attr_layout_scroll_offset_cross()), 0, g.max_offset_x);
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    // The wheel is taken whatever the event's target, whereas the click branch below insists on
    // the pane itself, so clicks aimed at a child do not scroll.
    if (pointer->phase == scene::PointerPhase::Scroll)
      return apply_move(node, node.id(), saturating_offset(y, pointer->scroll.y), saturating_offset(x, pointer->scroll.x), g);
    if (pointer->button != scene::PointerButton::Primary || event.target != node.id()) return {};
    const std::int32_t c = pointer->position.x;
    const std::int32_t r = pointer->position.y;
    // Left of the viewport's right edge only the row below the viewport belongs to a bar; a click
    // on the content is not taken. Columns from that edge on pick a vertical offset: with 10
    // visible rows and a largest offset of 30, row 3 gives 3 × 30 / 9 = 10. The corner cell falls
    // here too, and its row is clamped to the end of the track.
    if (c < g.viewport_width) {
      if (!g.horizontal_bar || r < g.viewport_height) return {};
      return apply_move(node, node.id(), y, scrollbar_offset_at(c, g.viewport_width, g.max_offset_x), g);
    }
    return apply_move(node, node.id(), scrollbar_offset_at(r, g.viewport_height, g.max_offset_y), x, g);
  }
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    const std::string* name = key->key.name();
    // Ignoring releases keeps one key stroke from moving twice.
    if (name == nullptr || key->phase == scene::KeyPhase::Release) return {};
    const auto moved = key_move(*name, y, x, g);
    if (!moved) return {};
    return apply_move(node, node.id(), moved->first, moved->second, g);
  }
  if (const auto* changed = event.kind.get_if<SceneEventKind::ValueChanged>()) {
    // Only an int32 value is accepted; a value change of another type, or with another action,
    // gets the default response.
    const std::int32_t* value = changed->value.get_if<std::int32_t>();
    if (value == nullptr) return {};
    if (changed->action == "scroll_y") return scrollbar_offset_command(node, scene::attr_layout_scroll_offset(), *value);
    if (changed->action == "scroll_x")
      return scrollbar_offset_command(node, scene::attr_layout_scroll_offset_cross(), *value);
    return {};
  }
  return {};
}

// Compares with the raw stored offset, unlike apply_move, so an out-of-range stored offset is
// replaced even when the bar reports its clamped equivalent.
EventResponse scrollbar_offset_command(const SceneNode& pane, const attributes::AttributeId& id, std::int32_t value) {
  EventResponse response;
  response.handled = true;
  if (stored_int(pane, id) != value)
    response.commands.emplace_back(SceneCommand::SetAttribute{pane.id(), id, AttributeValue(value)});
  return response;
}

// sync_scrollbar looks the bar type up in the registry, so a pane that overflows also needs
// scrollbar_registration to have been registered.
scene::NodeTypeRegistration scroll_pane_registration() {
  auto registration =
      scene::NodeTypeRegistration(scroll_pane_type(), "scroll pane").with_attributes(scroll_pane_attributes());
  registration.render = render_scroll_pane;
  registration.event_handler = handle_scroll_pane_event;
  registration.composite_sync = sync_scroll_pane_composite;
  registration.layout_kind = scene::LayoutKind::Scroll;
  return registration;
}

}  // namespace qartore::gui
