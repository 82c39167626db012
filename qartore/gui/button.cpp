/*
 * Draws buttons and carousel cards and turns their input into commands. A button has two looks:
 * render_button draws the plain caption and hands over to render_osd_button as soon as node_font
 * yields a font. handle_button_event serves both node types and keeps no state; activation leaves
 * as an event command in the response. The on-screen look depends on focus and time, so its
 * cacheable flag and button_render_context_sensitivity have to fit the blink.
 */
#include "qartore/gui/button.hpp"

#include <cmath>

#include "qartore/attributes/access.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/glyph.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

// The marker's blink: a cycle of 1.8 s, shown for its first 1.17 s.
constexpr float blink_period = 1.8f;
constexpr float blink_on = 1.17f;

// The action is sent even when it is empty; the caller has checked beforehand that the button is
// enabled.
EventResponse activate(const SceneNode& node, const SceneEvent& event) {
  EventResponse response;
  response.handled = true;
  response.commands.emplace_back(scene::SceneCommand::EmitEvent{
      SceneEventKind::Action{std::string(node.attr_str(attr_gui_action(), "")), -1}, event.target});
  return response;
}

bool activating_key(const scene::Key& key) {
  if (const std::string* name = key.name()) return *name == "enter";
  const auto* character = std::get_if<scene::Key::Character>(&key.value);
  return character != nullptr && character->text == " ";
}

}  // namespace

attributes::NodeTypeId button_type() { return attributes::NodeTypeId("gui.button"); }
attributes::NodeTypeId carousel_card_type() { return attributes::NodeTypeId("gui.carousel_card"); }

// Both node types register this list, so a changed default reaches cards as well, and
// handle_button_event relies on `gui.enabled` and `gui.action` for either.
std::vector<AttributeSpec> button_attributes() {
  return {
      spec::string_attr(attr_gui_text(), "text", "button"),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      spec::string_attr(attr_gui_action(), "action", ""),
      spec::string_attr(attr_gui_align(), "align", "center"),
      fg_attr(render::Color{0, 0, 0}),
      bg_attr(render::Color{255, 255, 255}),
      spec::bool_attr(attr_gui_enabled(), "enabled", true),
      spec::string_attr(attr_gui_unlock(), "unlock", ""),
  };
}

std::optional<LayerRequest> render_button(const SceneNode& node, const RenderContext& context) {
  if (const auto font = node_font(node, context)) return render_osd_button(node, context, *font);
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const WidgetPalette palette = widget_palette(node, context);
  auto builder = render::BufferBuilder::filled(size.width, size.height,
                                               render::Cell::narrow(" ", palette.foreground, palette.background, 0));
  if (!builder) return std::nullopt;
  const std::string_view caption = node.attr_str(attr_gui_text(), "");
  const std::int32_t c = render::text_columns(caption);
  const std::string_view align = node.attr_str(attr_gui_align(), "");
  // A caption of 6 columns in a width of 11 starts at (11 - 6) / 2 = 2 when centred. One that is
  // too wide gives a negative column, -1 for a width of 4, which is raised to 0 so that its
  // beginning stays visible.
  std::int32_t column = 0;
  if (align == "right") column = size.width - c;
  else if (align == "left") column = 1;
  else column = (size.width - c) / 2;
  if (column < 1 && align != "left") column = 0;
  builder->write_text(column, size.height / 2, caption,
                      widget_style(palette.foreground, palette.background, palette.bold));
  return LayerRequest::make(std::move(*builder).into_buffer());
}

std::optional<LayerRequest> render_osd_button(const SceneNode& node, const RenderContext& context,
                                              const text::Font& font) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  const bool marked = widget_enabled(node) && context.focused;
  bool marker = false;
  if (marked) {
    // The phase is the time within the current cycle: 4.0 s gives 0.4 and the button shows, 3.2 s
    // gives 1.4 and it is dark. fmod keeps the sign of a negative time, so one period is added:
    // -0.5 becomes 1.3.
    float phase = std::fmod(context.time, blink_period);
    if (phase < 0.0f) phase += blink_period;
    marker = phase < blink_on;
    if (!marker) {
      // The whole button vanishes for the dark part of the blink.
      LayerRequest blank = LayerRequest::make(std::move(*builder).into_buffer());
      blank.cacheable = false;
      return blank;
    }
  }
  const auto caption = generated_text_buffer(node, font, context);
  // The arrow is laid out even when it isn't drawn, because its width fixes the caption's column:
  // an arrow 5 wide puts the caption at column 6 in either state.
  const auto arrow = generated_text_buffer_for(node, font, ">", context);
  if (!caption || !arrow) return std::nullopt;
  const std::int32_t m = arrow->width();
  if (marker) builder->blit(*arrow, {0, 0});
  // The marker's columns and one more stay free whether it shows or not.
  builder->blit(*caption, {core::saturating_add(m, std::int32_t{1}), 0});
  LayerRequest request = LayerRequest::make(std::move(*builder).into_buffer());
  // Here the marker is set exactly when the button is focused and enabled, as the dark phase has
  // returned above. Such a layer changes with time and mustn't be kept.
  request.cacheable = !marker;
  return request;
}

std::optional<LayerRequest> render_carousel_card(const SceneNode& node, const RenderContext& context) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  const WidgetPalette palette = widget_palette(node, context);
  if (palette.background)
    builder->fill(render::Cell::narrow(" ", palette.base_background.value_or(render::Color{0, 0, 0}),
                                       palette.background, 0));
  return LayerRequest::make(std::move(*builder).into_buffer());
}

// A press is claimed but does nothing yet; the release decides, and only inside: with a width of
// 10, x = 9 activates and x = 10 doesn't. The enabled check comes first, so a disabled button
// claims no event.
EventResponse handle_button_event(const SceneNode& node, const SceneEvent& event) {
  if (!widget_enabled(node)) return {};
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    if (key->phase == scene::KeyPhase::Release || !activating_key(key->key)) return {};
    return activate(node, event);
  }
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->button != scene::PointerButton::Primary) return {};
    if (pointer->phase == scene::PointerPhase::Press) return EventResponse{{}, true};
    if (pointer->phase != scene::PointerPhase::Release) return {};
    const core::Size2i size = node_size(node);
    const core::Vec2i p = pointer->position;
    if (p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height) return activate(node, event);
  }
  return {};
}

// Must match the blink in render_osd_button, which reads the time while focused. A missing font
// reads as empty, which isn't "plain", so it counts as time-dependent.
scene::RenderContextSensitivity button_render_context_sensitivity(const SceneNode& node) {
  scene::RenderContextSensitivity sensitivity;
  sensitivity.time_when_focused = node.attr_str(attr_gui_font(), "") != "plain";
  return sensitivity;
}

scene::NodeTypeRegistration button_registration() {
  auto registration = scene::NodeTypeRegistration(button_type(), "button").with_attributes(button_attributes());
  registration.render = render_button;
  registration.event_handler = handle_button_event;
  registration.render_context_sensitivity = button_render_context_sensitivity;
  registration.layout_kind = scene::LayoutKind::Stack;
  return registration;
}

// A card shares the button's handler but sets no time sensitivity, as it has no blinking marker.
scene::NodeTypeRegistration carousel_card_registration() {
  auto registration =
      scene::NodeTypeRegistration(carousel_card_type(), "carousel card").with_attributes(button_attributes());
  registration.render = render_carousel_card;
  registration.event_handler = handle_button_event;
  registration.layout_kind = scene::LayoutKind::Stack;
  return registration;
}

}  // namespace qartore::gui
