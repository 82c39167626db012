/*
 * Shows one chosen text and lets keys step through the list or request the full one. The current
 * choice is found by searching the items for the stored value, so the value attribute, not the
 * selected index, is the state that cycling builds on. The event handler only returns commands: a
 * step writes index and value and emits a value change, while opening emits an action and leaves
 * the attributes alone. Drawing reads the stored value directly and does not check that it is
 * among the items.
 */
#include "qartore/gui/select.hpp"

#include <algorithm>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

// The response is marked handled although nothing about the select changes; showing a list and
// writing back a choice are up to whoever receives the action.
EventResponse open_list(core::NodeId target) {
  return {{SceneCommand::EmitEvent{SceneEventKind::Action{std::string(select_open_action), -1}, target}}, true};
}

// Takes the step from the stored value and returns three commands, the two attribute writes listed
// ahead of the event that reports them.
EventResponse cycle(const SceneNode& node, core::NodeId target, CycleDirection direction) {
  const std::vector<std::string> choices = items(node);
  // With no items the key is still consumed, and the return keeps cycled_selection from taking a
  // remainder by 0.
  if (choices.empty()) return {{}, true};
  const std::size_t index = cycled_selection(choices, node.attr_str(attr_gui_value(), ""), direction);
  const std::string& value = choices[index];
  EventResponse response;
  response.handled = true;
  response.commands.emplace_back(SceneCommand::SetAttribute{
      target, attr_gui_selected(), AttributeValue(core::clamp_cast<std::int32_t>(index))});
  response.commands.emplace_back(SceneCommand::SetAttribute{target, attr_gui_value(), AttributeValue::string(value)});
  std::string action(node.attr_str(attr_gui_action(), ""));
  response.commands.emplace_back(
      SceneCommand::EmitEvent{SceneEventKind::ValueChanged{std::move(action), AttributeValue::string(value)}, target});
  return response;
}

// A text in the node's font and the palette's colours; none when nothing is drawn.
std::optional<render::Buffer> drawn_text(const SceneNode& node, std::string_view text, const WidgetPalette& palette,
                                         const RenderContext& context) {
  // A palette without a foreground falls back to white here, while a missing background is passed
  // on as missing.
  return generated_text_buffer_for_style(node, node_font_or_plain(node, context), text,
                                         palette.foreground.value_or(render::Color{255, 255, 255}),
                                         palette.background, context);
}

}  // namespace

attributes::NodeTypeId select_type() { return attributes::NodeTypeId("gui.select"); }

std::vector<AttributeSpec> select_attributes() {
  return {
      spec::string_list_attr(attr_gui_items(), "items", {}),
      spec::string_attr(attr_gui_value(), "value", ""),
      spec::string_attr(attr_gui_align(), "align", "left"),
      spec::bool_attr(attr_gui_show_marker(), "show marker", true),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      spec::int_attr(attr_gui_selected(), "selected", 0),
      spec::string_attr(attr_gui_action(), "action", ""),
      fg_attr(render::Color{0, 0, 0}),
      bg_attr(render::Color{255, 255, 255}),
      spec::bool_attr(attr_gui_enabled(), "enabled", true),
  };
}

std::size_t cycled_selection(const std::vector<std::string>& items, std::string_view value, CycleDirection direction) {
  const std::size_t count = items.size();
  const auto found = std::find(items.begin(), items.end(), value);
  // An unknown value counts as index 0, so among three items forward leads to index 1 and backward
  // to index 2.
  const std::size_t start = found == items.end() ? 0 : static_cast<std::size_t>(found - items.begin());
  // Adding the count before subtracting 1 keeps the unsigned sum from wrapping below zero: at
  // index 0 of 3, backward gives (0 + 3 − 1) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
  return direction == CycleDirection::Forward ? (start + 1) % count : (start + count - 1) % count;
}

EventResponse handle_select_event(const SceneNode& node, const SceneEvent& event) {
  const auto* key = event.kind.get_if<SceneEventKind::Key>();
  const std::string* name = key != nullptr ? key->key.name() : nullptr;
  // This test has to stay ahead of the enabled check, since the arrows are meant to work on a
  // disabled select as well.
  if (name != nullptr && key->phase != scene::KeyPhase::Release && (*name == "right" || *name == "left"))
    return cycle(node, event.target, *name == "right" ? CycleDirection::Forward : CycleDirection::Backward);
  if (!widget_enabled(node)) return {};
  if (key != nullptr) {
    if (key->phase == scene::KeyPhase::Release) return {};
    // Space arrives as a character and Enter as a named key, so the two need separate tests.
    const auto* character = std::get_if<scene::Key::Character>(&key->key.value);
    if ((name != nullptr && *name == "enter") || (character != nullptr && character->text == " "))
      return open_list(event.target);
    return {};
  }
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->button != scene::PointerButton::Primary) return {};
    // The press is consumed but opens nothing; the list is requested on release, and only inside
    // the node's bounds, so moving off before letting go abandons the click.
    if (pointer->phase == scene::PointerPhase::Press) return {{}, true};
    if (pointer->phase == scene::PointerPhase::Release) {
      const core::Size2i size = node_size(node);
      const core::Vec2i at = pointer->position;
      if (at.x >= 0 && at.x < size.width && at.y >= 0 && at.y < size.height) return open_list(event.target);
    }
  }
  return {};
}

// Fills the whole area first, then lays the value and the marker over it. If either text yields no
// buffer, that part is left out and the rest is still drawn.
std::optional<LayerRequest> render_select(const SceneNode& node, const RenderContext& context) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const WidgetPalette palette = widget_palette(node, context);
  auto builder = render::BufferBuilder::filled(size.width, size.height,
                                               render::Cell::narrow(" ", palette.foreground, palette.background, 0));
  if (!builder) return std::nullopt;

  const std::optional<render::Buffer> value = drawn_text(node, node.attr_str(attr_gui_value(), ""), palette, context);
  std::optional<render::Buffer> marker;
  // The marker is drawn in the node's font, so it may be wider than one cell; the space left for
  // the value is computed from its real width, capped at the node's.
  if (attributes::bool_or(node.stored_attribute(attr_gui_show_marker()), true))
    marker = drawn_text(node, "v", palette, context);
  const std::int32_t marker_width = marker ? std::min(marker->width(), size.width) : 0;
  const std::int32_t area = std::max(size.width - marker_width, 0);

  if (value) {
    const std::string_view align = node.attr_str(attr_gui_align(), "");
    // Any alignment other than "center" or "right" means left. With 20 columns, a marker of 1 and
    // a value of 5, the area is 19, so centring starts at column 7 and right alignment at 14. A
    // value wider than the area starts at 0, so its beginning stays visible.
    std::int32_t column = 0;
    if (align == "center") column = std::max((area - value->width()) / 2, 0);
    else if (align == "right") column = std::max(area - value->width(), 0);
    // The clip ends where the marker begins; without it a long value would run on beneath the
    // marker.
    const core::Rect2i clip{{0, 0}, {area, size.height}};
    // Bold is applied to the value alone; the marker is blitted without it.
    const std::optional<render::Modifier> bold =
        palette.bold ? std::optional(render::Modifier::BOLD) : std::nullopt;
    builder->blit_rect(*value, core::Rect2i{{0, 0}, {value->width(), value->height()}}, {column, 0}, clip, bold);
  }
  if (marker) builder->blit(*marker, {size.width - marker_width, 0});
  return LayerRequest::make(std::move(*builder).into_buffer());
}

scene::NodeTypeRegistration select_registration() {
  auto registration = scene::NodeTypeRegistration(select_type(), "select").with_attributes(select_attributes());
  registration.render = render_select;
  registration.event_handler = handle_select_event;
  return registration;
}

}  // namespace qartore::gui
