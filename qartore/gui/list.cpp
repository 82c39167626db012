/*
 * Draws and drives widgets that show a row or column of items, and paints the backgrounds of the
 * two menu kinds. Pointer and key events enter through one handler, which tells tabs from lists by
 * the node type; the event is then turned into an item index, and the index into commands.
 * Rendering only reads the node. Hit testing repeats the measurements of drawing, so line height,
 * label padding and the row offset have to stay the same on both sides. Selection, offset and
 * hover live in node attributes, where the next drawing finds them.
 */
#include "qartore/gui/list.hpp"

#include <algorithm>
#include <string>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/glyph.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::stored_int;
using render::Color;
using render::OptionalColor;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

using named_colors::white;
using named_colors::black;
using named_colors::cyan;
constexpr Color hover_bg{72, 72, 96};
constexpr Color menu_bg{48, 48, 64};

// Pads the item with a blank on each side. Drawing and hit testing both go through this function,
// so the blanks belong to the clickable span; padding only one side would shift clicks against the
// picture.
std::string tab_label(std::string_view item) {
  std::string label;
  label.reserve(item.size() + 2);
  label += ' ';
  label += item;
  label += ' ';
  return label;
}

EventResponse unhandled() { return {}; }
// Consumes an event that changes nothing, such as a click beside the tabs, where `unhandled` would
// leave it to others.
EventResponse handled_without_commands() { return {{}, true}; }

// The index after a named key moves it, clamped to 0 … last; none for a key
// the widget does not take.
std::optional<std::int32_t> moved_index(std::string_view name, std::int32_t current, std::int32_t last, bool tabs) {
  // Left and right move only tabs; for a list they give none, so the key stays unhandled. With
  // last 4, "down" turns 3 into 4 and then stays at 4.
  if (name == "up" || (tabs && name == "left")) return current == 0 ? 0 : current - 1;
  if (name == "down" || (tabs && name == "right")) return std::min(saturating_offset(current, 1), last);
  if (name == "home") return 0;
  if (name == "end") return last;
  return std::nullopt;
}

EventResponse list_pointer_event(const SceneNode& node, const SceneEvent& event, const SceneEventKind::Pointer& pointer,
                            bool tabs, const RenderContext& context) {
  if (pointer.phase == scene::PointerPhase::Move) {
    if (!tabs) return unhandled();
    // No tab under the pointer is stored as −1, the same value the attribute has by default.
    const std::int32_t under = index_from_tab_position(node, pointer.position.x, context).value_or(-1);
    // The hover is written but the move travels on to the parents.
    EventResponse response;
    // Writing only on a change keeps moves within one tab from producing a command each.
    if (under != stored_int(node, attr_gui_hovered(), -1))
      response.commands.emplace_back(SceneCommand::SetAttribute{event.target, attr_gui_hovered(), AttributeValue(under)});
    return response;
  }
  // A click counts when the primary button is released; presses and other buttons pass through
  // unhandled.
  if (pointer.phase != scene::PointerPhase::Release || pointer.button != scene::PointerButton::Primary)
    return unhandled();
  if (tabs) {
    const std::optional<std::int32_t> under = index_from_tab_position(node, pointer.position.x, context);
    return under ? select_and_activate(node, event.target, *under) : handled_without_commands();
  }
  // Checked before the division, which rounds toward zero: with a line height of 3, a y of −2
  // would otherwise hit row 0.
  if (pointer.position.y < 0) return handled_without_commands();
  // The line height is at least 1, so the division is defined. With y 7, a line height of 3 and
  // offset 4, the row is 2 and the item 6. A row below the last item is turned down by
  // `select_and_activate`.
  const std::int32_t row = pointer.position.y / gui_text_line_height(node, context);
  return select_and_activate(node, event.target, saturating_offset(row, std::max(stored_int(node, attr_gui_offset()), 0)));
}

EventResponse key_event(const SceneNode& node, const SceneEvent& event, const SceneEventKind::Key& key, bool tabs) {
  if (key.phase == scene::KeyPhase::Release) return unhandled();
  const ItemView choices(node);
  // An empty widget takes 0 as its last index, since size − 1 would wrap around, and `std::clamp`
  // needs an upper bound not below 0.
  const std::int32_t last = choices.empty() ? 0 : core::clamp_cast<std::int32_t>(choices.size() - 1);
  // A stored selection outside the items is pulled in before the key moves it: 9 among three items
  // counts as 2, so "up" gives 1.
  const std::int32_t current = std::clamp(stored_int(node, attr_gui_selected()), 0, last);
  const std::string* name = key.key.name();
  if (name == nullptr) {
    // A key without a name is read as a character, and `std::get` throws if it holds anything
    // else. Only the space is taken; it activates the current item just as enter does.
    const auto& character = std::get<scene::Key::Character>(key.key.value);
    return character.text == " " ? select_and_activate(node, event.target, current) : unhandled();
  }
  if (*name == "enter") return select_and_activate(node, event.target, current);
  const std::optional<std::int32_t> next = moved_index(*name, current, last, tabs);
  if (!next) return unhandled();
  // A list records the new index without an activate event, so the user can browse before
  // choosing. On tabs the same key also activates, and with no items it is consumed without
  // commands.
  return tabs ? select_and_activate(node, event.target, *next) : set_selection(event.target, *next);
}

}  // namespace

attributes::NodeTypeId list_type() { return attributes::NodeTypeId("gui.list"); }
attributes::NodeTypeId tabs_type() { return attributes::NodeTypeId("gui.tabs"); }
attributes::NodeTypeId menu_bar_type() { return attributes::NodeTypeId("gui.menu_bar"); }
attributes::NodeTypeId context_menu_type() { return attributes::NodeTypeId("gui.context_menu"); }
attributes::NodeTypeId asset_picker_type() { return attributes::NodeTypeId("gui.asset_picker"); }

std::vector<AttributeSpec> list_attributes() {
  return {
      spec::string_list_attr(attr_gui_items(), "items", {}),
      spec::int_attr(attr_gui_selected(), "selected", 0),
      spec::int_attr(attr_gui_offset(), "offset", 0),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      fg_attr(white),
      bg_attr(black),
  };
}

std::vector<AttributeSpec> tabs_attributes() {
  std::vector<AttributeSpec> specs = list_attributes();
  specs.push_back(spec::int_attr(attr_gui_hovered(), "hovered", -1));
  return specs;
}

std::vector<AttributeSpec> menu_bar_attributes() { return {bg_attr(menu_bg)}; }

std::vector<AttributeSpec> context_menu_attributes() {
  return {bg_attr(menu_bg), spec::bool_attr(scene::attr_render_boundary(), "render boundary", true)};
}

std::optional<LayerRequest> render_list(const SceneNode& node, const RenderContext& context) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  render::BufferBuilder& builder = filled->builder;
  const std::int32_t width = builder.width();
  const std::int32_t height = builder.height();
  // Only the rows that show are read, straight from the stored items.
  const ItemView rows(node);
  // Negative stored values count as 0 before the cast, which would otherwise turn them into huge
  // indexes. A selection past the last item highlights no row.
  const auto selected = static_cast<std::size_t>(std::max(stored_int(node, attr_gui_selected()), 0));
  const auto offset = static_cast<std::size_t>(std::max(stored_int(node, attr_gui_offset()), 0));
  const std::int32_t line_height = gui_text_line_height(node, context);
  // The optional is kept beside its plain fallback because its presence decides below whether a
  // row is shortened or clipped.
  const std::optional<text::Font> font = node_font(node, context);
  const text::Font row_font = font.value_or(text::Font::plain());
  const Color fg = filled->fg.value_or(white);

  std::int32_t y = 0;
  // Stops at the first row that would start below the buffer. With height 5 and line height 2,
  // rows start at 0, 2 and 4, and the last shows only its upper line.
  for (std::size_t index = offset; index < rows.size() && y < height; ++index) {
    Color row_fg = fg;
    OptionalColor row_bg = filled->bg;
    if (index == selected) {
      // Fills the full width first, so the highlight reaches past the end of a short text. The
      // height is cut to what is left of the buffer.
      builder.fill_rect({{0, y}, {width, std::min(line_height, height - y)}}, render::Cell::narrow(" ", black, white, 0));
      row_fg = black;
      row_bg = white;
    }
    // Plain rows end in "…" when cut; generated ones are only clipped.
    const std::string fitted = font ? std::string() : render::fit_text(rows[index], width);
    const std::optional<render::Buffer> text = generated_text_buffer_for_style(
        node, row_font, font ? rows[index] : std::string_view(fitted), row_fg, row_bg, context);
    if (text) builder.blit(*text, {0, y});
    // Advances even when no text was drawn, so an item without a picture still takes its row and
    // clicks below it hit the right item.
    y = saturating_offset(y, line_height);
  }
  return LayerRequest::make(std::move(builder).into_buffer());
}

std::optional<LayerRequest> render_tabs(const SceneNode& node, const RenderContext& context) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  render::BufferBuilder& builder = filled->builder;
  const std::int32_t selected = std::max(stored_int(node, attr_gui_selected()), 0);
  // A stored hover counts only while the context reports the pointer over the node; otherwise −1
  // matches no tab.
  const std::int32_t hovered = context.hovered ? stored_int(node, attr_gui_hovered(), -1) : -1;
  const Color selected_bg = context.focused ? cyan : white;
  const text::Font font = node_font_or_plain(node, context);
  const ItemView labels(node);

  std::int32_t x = 0;
  for (std::size_t i = 0; i < labels.size() && x < builder.width(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    Color fg = filled->fg.value_or(white);
    OptionalColor bg = filled->bg;
    // Selection is tested before hover, so a tab that is both keeps its selection colours and is
    // not drawn bold.
    if (index == selected) {
      fg = black;
      bg = selected_bg;
    } else if (index == hovered) {
      fg = white;
      bg = hover_bg;
    }
    const std::optional<render::Buffer> label =
        generated_text_buffer_for_style(node, font, tab_label(labels[i]), fg, bg, context);
    // A label that yields no picture takes no columns; the next tab starts at the same x.
    if (!label) continue;
    if (index == hovered && index != selected) builder.blit_modified(*label, {x, 0}, render::Modifier::BOLD);
    else builder.blit(*label, {x, 0});
    x = saturating_offset(x, label->width());
  }
  return LayerRequest::make(std::move(builder).into_buffer());
}

std::optional<LayerRequest> render_menu_bar(const SceneNode& node, const RenderContext&) {
  return fill_menu_background(node);
}

std::optional<LayerRequest> fill_menu_background(const SceneNode& node) {
  // Menus declare no `gui.fg`, so the spaces carry no foreground.
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  return LayerRequest::make(std::move(filled->builder).into_buffer());
}

std::int32_t gui_text_line_height(const SceneNode& node, const RenderContext& context) {
  // The minimum of 1 keeps the row division in `list_pointer_event` defined and makes the loop in
  // `render_list` advance.
  return std::max(rendered_text_height(node, "Mg", context), 1);
}

std::optional<std::int32_t> index_from_tab_position(const SceneNode& node, std::int32_t column,
                                                    const RenderContext& context) {
  if (column < 0) return std::nullopt;
  const ItemView labels(node);
  // Label widths are summed in 64 bits, so long rows of tabs do not overflow. With widths 3 and 5
  // the tabs span columns 0–2 and 3–7: column 4 gives index 1, column 8 none.
  std::int64_t start = 0;
  for (std::size_t i = 0; i < labels.size() && start <= column; ++i) {
    const std::int64_t end = start + rendered_text_width(node, tab_label(labels[i]), context);
    if (column < end) return core::clamp_cast<std::int32_t>(i);
    start = end;
  }
  return std::nullopt;
}

EventResponse select_and_activate(const SceneNode& node, core::NodeId target, std::int32_t index) {
  // The range check for clicks and activating keys sits here, so callers may pass an index
  // computed from a position without checking it. An empty widget turns every index down.
  if (index < 0 || static_cast<std::size_t>(index) >= ItemView(node).size()) return handled_without_commands();
  EventResponse response = set_selection(target, index);
  // Appended after the selection command, so the new index comes first in the response. The action
  // text is copied into a string that the command owns.
  response.commands.emplace_back(SceneCommand::EmitEvent{
      SceneEventKind::Action{std::string(node.attr_str(attr_gui_action(), "")), index}, target});
  return response;
}

EventResponse handle_selectable_list_event(const SceneNode& node, const SceneEvent& event,
                                           const RenderContext& context) {
  // Only the tabs type gets tab behaviour; an asset picker therefore acts as a list.
  const bool tabs = node.node_type() == tabs_type();
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>())
    return list_pointer_event(node, event, *pointer, tabs, context);
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) return key_event(node, event, *key, tabs);
  return unhandled();
}

namespace {

// List, asset picker and tabs: one event hook, and one look per kind.
scene::NodeTypeRegistration selectable_registration(const attributes::NodeTypeId& type, std::string_view label,
                                                    std::vector<AttributeSpec> specs, scene::RenderHook render) {
  auto registration = scene::NodeTypeRegistration(type, label).with_attributes(std::move(specs));
  registration.render = render;
  registration.context_event_handler = handle_selectable_list_event;
  return registration;
}

}  // namespace

scene::NodeTypeRegistration list_registration() {
  return selectable_registration(list_type(), "list", list_attributes(), render_list);
}

scene::NodeTypeRegistration tabs_registration() {
  return selectable_registration(tabs_type(), "tabs", tabs_attributes(), render_tabs);
}

scene::NodeTypeRegistration menu_bar_registration() {
  auto registration =
      scene::NodeTypeRegistration(menu_bar_type(), "menu bar").with_attributes(menu_bar_attributes());
  registration.render = render_menu_bar;
  registration.layout_kind = scene::LayoutKind::Row;
  return registration;
}

// Shares the menu bar's render hook and differs in stacking its entries as a column and in being a
// render boundary, which is set on the registration as well as in the attribute defaults.
scene::NodeTypeRegistration context_menu_registration() {
  auto registration =
      scene::NodeTypeRegistration(context_menu_type(), "context menu").with_attributes(context_menu_attributes());
  registration.render = render_menu_bar;
  registration.layout_kind = scene::LayoutKind::Column;
  registration.render_boundary = true;
  return registration;
}

scene::NodeTypeRegistration asset_picker_registration() {
  return selectable_registration(asset_picker_type(), "asset picker", list_attributes(), render_list);
}

}  // namespace qartore::gui
