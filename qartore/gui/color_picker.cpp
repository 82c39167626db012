/*
 * Draws a colour picker with three modes and turns keys, pointer events and slider reports into
 * commands. The node's attributes hold the state: colour, mode and a selection whose meaning
 * depends on the mode. The handlers don't write to the node; they return commands that set
 * attributes or emit a "commit" or "clear" event. In RGB mode three internal slider nodes take
 * part: sync_color_picker_composite writes the colour into them, and their reports come back
 * through slider_report. Drawing and hit testing rest on the same cell constants, which must stay
 * shared or clicks would miss what is shown.
 */
#include "qartore/gui/color_picker.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/render/contrast.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/apply.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::stored_int;
using core::NodeId;
using render::Color;
using render::OptionalColor;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneCommand;
using scene::SceneError;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
using scene::SceneResult;
namespace spec = attributes::spec;

namespace {

using named_colors::black;
using named_colors::cyan;
using named_colors::grey;
using named_colors::white;
constexpr Color light_grey{192, 192, 192};
constexpr Color olive{128, 128, 0};
constexpr Color red{255, 0, 0};

// The values index mode_labels and bound the clamps, and (mode + 1) % 3 cycles through them, so
// they have to stay 0, 1 and 2.
constexpr std::int32_t mode_rgb = 0;
constexpr std::int32_t mode_ansi16 = 1;
constexpr std::int32_t mode_indexed256 = 2;
constexpr std::int32_t picker_width = 44;
// A selection value, not a screen row: in RGB mode 0 to 2 pick a channel and 3 the row of mode
// labels, which is drawn on row 2.
constexpr std::int32_t mode_row = 3;

// These also serve as the sliders' `gui.action`, by which find_internal_color_slider and
// slider_report recognise a channel.
constexpr std::array<std::string_view, 3> channel_names{"r", "g", "b"};
constexpr std::array<std::string_view, 3> channel_letters{"R", "G", "B"};

struct ModeLabel {
  std::string_view text;
  std::int32_t column;
  std::int32_t hit_end;  // the last column of its hit area
};
constexpr std::array<ModeLabel, 3> mode_labels{{{"[ RGB ]", 2, 8}, {"[ 16 ]", 10, 15}, {"[ 256 ]", 16, 23}}};

// The no-colour entry of the RGB mode: row 7 from column 2.
constexpr std::int32_t clear_row = 7;
// The eleven characters of "x no colour" fill columns 2 to 12, so the text and these bounds have
// to change together.
constexpr std::int32_t clear_first = 2;
constexpr std::int32_t clear_last = 12;

struct Grid {
  std::int32_t count;
  std::int32_t per_row;
  std::int32_t first_row;
  std::int32_t pitch;  // columns from one swatch to the next
  std::string_view caption;
};
// A swatch is two cells wide, so pitch 3 leaves a gap column and pitch 2 none. The larger grid
// takes rows 4 to 19, which set_picker_mode's height of 21 leaves room for.
constexpr Grid ansi16_grid{16, 8, 10, 3, "ansi 16"};
constexpr Grid indexed256_grid{256, 16, 4, 2, "indexed 256"};
constexpr std::int32_t grid_column = 10;

const Grid* grid_of(std::int32_t mode) {
  if (mode == mode_ansi16) return &ansi16_grid;
  if (mode == mode_indexed256) return &indexed256_grid;
  return nullptr;
}

// Index 9 of the ANSI grid gives column 10 + 3 · 1 = 13 and row 10 + 1 = 11. palette_index_at is
// the inverse and has to follow a change here.
core::Vec2i swatch_cell(const Grid& grid, std::int32_t index) {
  return {grid_column + grid.pitch * (index % grid.per_row), grid.first_row + index / grid.per_row};
}

// Twelve presets a row on every second column, from column 10 and row 13: index 5 lands on (20,
// 13). Both the drawing and the release test use it.
core::Vec2i preset_cell(std::size_t index) {
  return {static_cast<std::int32_t>(10 + 2 * (index % 12)), static_cast<std::int32_t>(13 + index / 12)};
}

std::int32_t channel_of(std::int32_t sel) { return std::clamp(sel, 0, 2); }

std::uint8_t channel_value(Color color, std::int32_t channel) {
  return channel == 0 ? color.r : channel == 1 ? color.g : color.b;
}

Color with_channel(Color color, std::int32_t channel, std::uint8_t value) {
  (channel == 0 ? color.r : channel == 1 ? color.g : color.b) = value;
  return color;
}

render::TextStyle style(Color fg, Color bg, bool bold) { return widget_style(fg, bg, bold); }

// The marker colour with the higher contrast.
Color marker_color(Color swatch) { return render::black_or_white_on(swatch); }

EventResponse handled() { return {{}, true}; }

// A press moves the selection and the release acts, with the position judged anew at each.
// Primary-button events on empty cells are still claimed, with no command. Scrolling isn't
// claimed.
EventResponse picker_pointer_event(const SceneNode& node, const SceneEventKind::Pointer& pointer) {
  if (pointer.button != scene::PointerButton::Primary) return {};
  const std::int32_t x = pointer.position.x;
  const std::int32_t y = pointer.position.y;
  const std::int32_t mode = picker_mode(node);
  const std::optional<std::int32_t> label = y == 2 ? mode_at_position(x) : std::nullopt;
  switch (pointer.phase) {
    case scene::PointerPhase::Press: {
      if (label) return handled();
      if (mode != mode_rgb) {
        const std::optional<std::int32_t> index = palette_index_at(mode, x, y);
        return index ? set_selection(node.id(), *index) : handled();
      }
      const core::Size2i size = node_size(node);
      for (std::int32_t c = 0; c < 3; ++c)
        if (color_slider_rect(size.width, size.height, c).contains({x, y})) return set_selection(node.id(), c);
      return handled();
    }
    case scene::PointerPhase::Move: return handled();
    case scene::PointerPhase::Release: {
      if (label) return set_picker_mode(node.id(), *label);
      if (attributes::bool_or(node.stored_attribute(attr_gui_optional()), false) && y == clear_row &&
          x >= clear_first && x <= clear_last)
        return clear_color(node.id());
      if (mode != mode_rgb) {
        const std::optional<std::int32_t> index = palette_index_at(mode, x, y);
        return index ? commit_color(node.id(), render::indexed_to_color(static_cast<std::uint8_t>(*index)))
                     : handled();
      }
      const core::Size2i size = node_size(node);
      if (x >= size.width || y >= size.height) return handled();
      for (std::size_t i = 0; i < color_presets.size(); ++i)
        if (preset_cell(i) == core::Vec2i{x, y}) return commit_color(node.id(), color_presets[i]);
      return handled();
    }
    case scene::PointerPhase::Scroll: break;
  }
  return {};
}

// Takes just texts of one byte, so `text[0]` exists and a longer character can't match by its
// first byte. "m" goes from mode 2 back to 0; plus and minus work in RGB mode alone.
EventResponse character_key(const SceneNode& node, std::string_view text) {
  if (text.size() != 1) return {};
  const std::int32_t mode = picker_mode(node);
  const std::int32_t channel = channel_of(stored_int(node, attr_gui_selected()));
  switch (text[0]) {
    case 'm':
    case 'M': return set_picker_mode(node.id(), (mode + 1) % 3);
    case '+':
      if (mode == mode_rgb) return set_color_value(node.id(), adjust_channel(picker_color(node), channel, 1));
      return {};
    case '-':
      if (mode == mode_rgb) return set_color_value(node.id(), adjust_channel(picker_color(node), channel, -1));
      return {};
    case 'x':
    case 'X':
      if (attributes::bool_or(node.stored_attribute(attr_gui_optional()), false)) return clear_color(node.id());
      return {};
    default: return {};
  }
}

// In a palette mode the arrows move the cursor by one swatch or one row. In RGB mode up and down
// walk the selection from 0 to 3, left and right change the channel's level, and on the mode row
// they switch mode instead. Steps ask for the new value at once, while enter just emits the
// commit.
EventResponse named_key(const SceneNode& node, std::string_view name) {
  const std::int32_t mode = picker_mode(node);
  const std::int32_t sel = stored_int(node, attr_gui_selected());
  if (mode != mode_rgb) {
    const std::int32_t row = mode == mode_ansi16 ? ansi16_grid.per_row : indexed256_grid.per_row;
    if (name == "up") return move_palette_cursor(node.id(), mode, sel, -row);
    if (name == "down") return move_palette_cursor(node.id(), mode, sel, row);
    if (name == "left") return move_palette_cursor(node.id(), mode, sel, -1);
    if (name == "right") return move_palette_cursor(node.id(), mode, sel, 1);
    if (name == "enter") return commit_palette_selection(node.id(), mode, sel);
    return {};
  }
  const Color color = picker_color(node);
  const std::int32_t channel = channel_of(sel);
  const auto step = [&](std::int32_t by) { return set_color_value(node.id(), adjust_channel(color, channel, by)); };
  // A stored selection may be out of range, so the sum is made in 64 bits and clamped afterwards:
  // 9 moved up gives 8 and ends at 3.
  const auto row_by = [&](std::int64_t by) {
    return set_selection(node.id(), static_cast<std::int32_t>(std::clamp<std::int64_t>(sel + by, 0, mode_row)));
  };
  if (name == "up") return row_by(-1);
  if (name == "down") return row_by(1);
  if (name == "left") return sel == mode_row ? set_picker_mode(node.id(), mode_indexed256) : step(-1);
  if (name == "right") return sel == mode_row ? set_picker_mode(node.id(), mode_ansi16) : step(1);
  if (name == "enter") return commit_color(node.id(), color);
  if (name == "page_up") return step(16);
  if (name == "page_down") return step(-16);
  return {};
}

// A slider's report: the channel focused and set to the reported value,
// rounded half away from zero (a value that is no number counts as 0).
EventResponse slider_report(const SceneNode& node, const SceneEventKind::ValueChanged& changed) {
  const auto name = std::find(channel_names.begin(), channel_names.end(), changed.action);
  const float* value = changed.value.get_if<float>();
  if (name == channel_names.end() || value == nullptr) return {};
  // The sliders are hidden outside RGB mode, where the selection is a palette index; a late report
  // is claimed but mustn't overwrite it.
  if (picker_mode(node) != mode_rgb) return handled();
  const auto channel = static_cast<std::int32_t>(name - channel_names.begin());
  // A report of 127.5 becomes 128 and one of 300 becomes 255, so the cast to a byte below can't
  // wrap.
  const auto level = std::clamp<std::int64_t>(core::saturating_cast<std::int64_t>(core::round_half_away(*value)), 0, 255);
  EventResponse response = set_selection(node.id(), channel);
  response.commands.emplace_back(SceneCommand::SetAttribute{
      node.id(), attr_gui_value(),
      AttributeValue(with_channel(picker_color(node), channel, static_cast<std::uint8_t>(level)))});
  return response;
}

void render_rgb_part(render::BufferBuilder& builder, const SceneNode& node, Color color, std::int32_t sel) {
  const std::int32_t highlighted = channel_of(sel);
  for (std::int32_t c = 0; c < 3; ++c) {
    const render::TextStyle letter_style = style(c == highlighted ? olive : light_grey, black, true);
    builder.write_text(12, 4 + c, fmt::format("{} {:03}", channel_letters[c], channel_value(color, c)), letter_style);
    builder.write_text(2, 9 + c, channel_letters[c], letter_style);
  }
  if (attributes::bool_or(node.stored_attribute(attr_gui_optional()), false))
    builder.write_text(clear_first, clear_row, "x no colour", style(red, black, true));
  builder.write_text(2, std::min(builder.height(), 14) - 1, "presets", style(light_grey, black, false));
  for (std::size_t i = 0; i < color_presets.size(); ++i) {
    const core::Vec2i at = preset_cell(i);
    (void)builder.write_cell(at.x, at.y, render::Cell::narrow("■", color_presets[i], black, 0));
  }
}

}  // namespace

attributes::NodeTypeId color_picker_type() { return attributes::NodeTypeId("gui.color_picker"); }

// attr_gui_selected holds the channel or the mode row in RGB mode and a palette index in the
// others, whatever its label says.
std::vector<AttributeSpec> color_picker_attributes() {
  return {
      AttributeSpec{attr_gui_value(), "value", attributes::KindIndex::Color, AttributeValue(white),
                    attributes::EditorHint::of(attributes::EditorHint::Kind::Color), 0},
      spec::int_attr(attr_gui_selected(), "channel", 0),
      spec::int_attr(attr_gui_picker_mode(), "picker mode", 0),
      spec::string_attr(attr_gui_text(), "title", "colour"),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      spec::bool_attr(attr_gui_optional(), "optional", false),
      fg_attr(white),
      bg_attr(black),
  };
}

// A stored 7 counts as 2 and a stored -1 as 0, so drawing and handlers agree on one of the three
// modes.
std::int32_t picker_mode(const SceneNode& node) {
  return std::clamp(stored_int(node, attr_gui_picker_mode()), mode_rgb, mode_indexed256);
}

// A value without a colour reads as white, so stepping a channel then starts from 255.
Color picker_color(const SceneNode& node) {
  return attributes::optional_color_or_none(node.stored_attribute(attr_gui_value())).value_or(white);
}

// Later parts cover earlier ones: the heading goes over the top border, and in RGB mode the
// no-colour entry over the swatch's last row.
std::optional<LayerRequest> render_color_picker(const SceneNode& node, const RenderContext& context) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = render::BufferBuilder::filled(size.width, size.height, render::Cell::narrow(" ", white, black, 0));
  if (!builder) return std::nullopt;
  draw_border(*builder, white, black);

  std::string_view title = node.attr_str(attr_gui_text(), "");
  if (title.empty()) title = "colour";
  const std::optional<render::Buffer> heading = generated_text_buffer_for_style(
      node, node_font_or_plain(node, context), fmt::format(" {} ", title), cyan, black, context);
  if (!heading) return std::nullopt;
  builder->blit(*heading, {2, 0});

  const std::int32_t mode = picker_mode(node);
  const std::int32_t sel = stored_int(node, attr_gui_selected());
  render_mode_row(*builder, mode, sel);
  const Color color = picker_color(node);
  // The limits keep the swatch inside a small picker, and the size test keeps both extents at 1 or
  // more; at full size it is 8 by 4 cells from (2, 4).
  if (size.height >= 5 && size.width >= 3)
    builder->fill_rect({{2, 4}, {std::min(size.width, 10) - 2, std::min(size.height, 8) - 4}},
                       render::Cell::narrow(" ", color, color, 0));
  if (const Grid* grid = grid_of(mode)) render_palette_grid(*builder, size.width, size.height, mode, sel, grid->count);
  else render_rgb_part(*builder, node, color, sel);
  return LayerRequest::make(std::move(*builder).into_buffer());
}

void render_mode_row(render::BufferBuilder& builder, std::int32_t mode, std::int32_t sel) {
  // Grey shows that the mode row has the selection and left or right would switch to these modes.
  // The mode is tested too because in a palette mode a selection of 3 is simply swatch 3.
  const Color others_bg = mode == mode_rgb && sel == mode_row ? grey : black;
  for (std::int32_t m = 0; m < 3; ++m) {
    const ModeLabel& label = mode_labels[m];
    const render::TextStyle look = m == mode ? style(black, cyan, true)
                                   : m == mode_rgb ? style(light_grey, black, true)
                                                   : style(light_grey, others_bg, true);
    builder.write_text(label.column, 2, label.text, look);
  }
}

void render_palette_grid(render::BufferBuilder& builder, std::int32_t width, std::int32_t height, std::int32_t mode,
                         std::int32_t sel, std::int32_t count) {
  const Grid* grid = grid_of(mode);
  if (grid == nullptr) return;
  builder.write_text(2, std::min(height - 1, 9), grid->caption, style(light_grey, black, false));
  for (std::int32_t i = 0; i < count; ++i) {
    const core::Vec2i at = swatch_cell(*grid, i);
    // Skips instead of stopping, since a narrow picker cuts off the end of each row while later
    // rows still begin inside it.
    if (at.x >= width || at.y >= height) continue;
    const Color swatch = render::indexed_to_color(static_cast<std::uint8_t>(i));
    // The second cell falls away by itself where it leaves the buffer.
    builder.fill_rect({at, {2, 1}}, render::Cell::narrow(" ", swatch, swatch, 0));
    if (i == sel) (void)builder.write_cell(at.x, at.y, render::Cell::narrow("●", marker_color(swatch), swatch, 0));
  }
}

// Finds or adds one slider per channel and writes its attributes on every call, so whatever a
// slider holds gives way to the picker's colour. The picker's size, mode and colour are read
// before the loop, and `node` isn't used once the scene changes.
SceneResult<void> sync_color_picker_composite(scene::Scene& scene, NodeId picker, const scene::TypeRegistry& registry) {
  const SceneNode* node = scene.node(picker);
  if (node == nullptr) return std::unexpected(SceneError::missing_node(picker));
  const core::Size2i size = node_size(*node);
  const std::int32_t mode = picker_mode(*node);
  const Color color = picker_color(*node);
  auto registration = registry.node_type_or_err(slider_type());
  if (!registration) return std::unexpected(std::move(registration.error()));

  for (std::int32_t c = 0; c < 3; ++c) {
    const core::Rect2i rect = color_slider_rect(size.width, size.height, c);
    const core::Vec3i position{rect.origin.x, rect.origin.y, 0};
    const core::Box3i bounds{{0, 0, 0}, {rect.size.width, rect.size.height, 1}};
    const std::string name(channel_names[c]);
    NodeId id;
    // The name in `gui.action` is a slider's identity. A new one gets it from the writes below;
    // without them the next call would add another.
    if (const auto found = find_internal_color_slider(scene, picker, name)) {
      id = *found;
    } else {
      auto added = scene.add_internal_typed_node(picker, slider_type(), position, bounds, (*registration)->specs);
      if (!added) return std::unexpected(std::move(added.error()));
      id = *added;
    }
    SceneNode* slider = scene.node_mut(id);
    if (slider == nullptr) return std::unexpected(SceneError::missing_node(id));
    slider->set_internal(true);
    // In palette modes the sliders stay in the scene hidden, so returning to RGB reuses them.
    slider->set_hidden(mode != mode_rgb);
    if (slider->local_position() != position)
      (void)slider->set_attribute(scene::attr_local_position(), AttributeValue(position));
    slider->set_bounds(bounds);
    const std::pair<attributes::AttributeId, AttributeValue> writes[] = {
        {attr_gui_action(), AttributeValue::string(name)},
        {attr_gui_min(), AttributeValue(0.0f)},
        {attr_gui_max(), AttributeValue(255.0f)},
        {attr_gui_step(), AttributeValue(1.0f)},
        {attr_gui_orientation(), AttributeValue::string("horizontal")},
        {attr_gui_fg(), AttributeValue(white)},
        {attr_gui_bg(), AttributeValue(OptionalColor(black))},
        {attr_gui_value(), AttributeValue(static_cast<float>(channel_value(color, c)))},
    };
    for (const auto& [attribute, value] : writes)
      if (auto done = set_slider_attr(*slider, attribute, value); !done) return done;
  }
  return {};
}

std::optional<NodeId> find_internal_color_slider(const scene::Scene& scene, NodeId picker, std::string_view name) {
  return scene::internal_child(scene, picker, [name](const SceneNode& child) {
    return child.node_type() == slider_type() &&
           attributes::string_or(child.stored_attribute(attr_gui_action()), "") == name;
  });
}

// The sync and the press test both use this rectangle. The length is the width less 7, held to 1
// to 24: a width of 44 gives 24, 20 gives 13 and 5 gives 1.
core::Rect2i color_slider_rect(std::int32_t width, std::int32_t, std::int32_t channel) {
  const auto length = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{width} - 7, 1, 24));
  return {{5, 9 + channel}, {length, 1}};
}

SceneResult<void> set_slider_attr(SceneNode& slider, const attributes::AttributeId& id, AttributeValue value) {
  if (auto done = slider.set_attribute(id, std::move(value)); !done)
    return std::unexpected(SceneError::attribute(std::move(done.error())));
  return {};
}

EventResponse handle_color_picker_event(const SceneNode& node, const SceneEvent& event) {
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) return picker_pointer_event(node, *pointer);
  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    if (key->phase == scene::KeyPhase::Release) return {};
    if (const std::string* name = key->key.name()) return named_key(node, *name);
    return character_key(node, std::get<scene::Key::Character>(key->key.value).text);
  }
  if (const auto* changed = event.kind.get_if<SceneEventKind::ValueChanged>()) return slider_report(node, *changed);
  return {};
}

std::optional<std::int32_t> mode_at_position(std::int32_t column) {
  for (std::int32_t m = 0; m < 3; ++m)
    if (column >= mode_labels[m].column && column <= mode_labels[m].hit_end) return m;
  return std::nullopt;
}

std::optional<std::int32_t> palette_index_at(std::int32_t mode, std::int32_t column, std::int32_t row) {
  const Grid* grid = grid_of(mode);
  // Positions left of the grid must go first: division truncates towards zero, so column 9 would
  // otherwise fall into slot 0.
  if (grid == nullptr || column < grid_column || row < grid->first_row) return std::nullopt;
  const std::int32_t slot = (column - grid_column) / grid->pitch;
  const std::int32_t line = row - grid->first_row;
  // Each swatch is two cells; the ANSI grid leaves a gap column after each.
  if ((column - grid_column) % grid->pitch >= 2 || slot >= grid->per_row) return std::nullopt;
  const std::int64_t index = std::int64_t{line} * grid->per_row + slot;
  if (index >= grid->count) return std::nullopt;
  return static_cast<std::int32_t>(index);
}

// Clamps before narrowing to a byte: 250 + 16 = 266 ends at 255 instead of wrapping to 10.
Color adjust_channel(Color color, std::int32_t channel, std::int32_t step) {
  const std::int64_t moved = std::int64_t{channel_value(color, channel)} + step;
  return with_channel(color, channel, static_cast<std::uint8_t>(std::clamp<std::int64_t>(moved, 0, 255)));
}

EventResponse set_color_value(NodeId node, Color color) {
  return {{SceneCommand::SetAttribute{node, attr_gui_value(), AttributeValue(color)}}, true};
}

// Announces the colour without setting `gui.value`, which is set_color_value's part. Should the
// event come back to the picker, slider_report passes over it, as "commit" is no channel name.
EventResponse commit_color(NodeId node, Color color) {
  return {{SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"commit", AttributeValue(color)}, node}}, true};
}

EventResponse clear_color(NodeId node) {
  return {{SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"clear", AttributeValue(OptionalColor())}, node}},
          true};
}

// The selection goes back to 0 because its meaning changes with the mode: swatch 200 would be no
// channel. The bounds are replaced too, as the 256 grid ends on row 19 and the border needs row
// 20, 21 rows in all.
EventResponse set_picker_mode(NodeId node, std::int32_t mode) {
  const std::int32_t clamped = std::clamp(mode, mode_rgb, mode_indexed256);
  const std::int32_t height = clamped < mode_indexed256 ? 15 : 21;
  return {{SceneCommand::SetAttribute{node, attr_gui_picker_mode(), AttributeValue(clamped)},
           SceneCommand::SetAttribute{node, attr_gui_selected(), AttributeValue(0)},
           SceneCommand::SetAttribute{node, scene::attr_bounds(),
                                      AttributeValue(core::Box3i{{0, 0, 0}, {picker_width, height, 1}})}},
          true};
}

// Steps stop at the ends: one row down from 250 gives 266 and lands on 255, not in the same
// column.
EventResponse move_palette_cursor(NodeId node, std::int32_t mode, std::int32_t sel, std::int32_t step) {
  const Grid* grid = grid_of(mode);
  if (grid == nullptr) return {};
  const auto moved = std::clamp<std::int64_t>(std::int64_t{sel} + step, 0, grid->count - 1);
  return set_selection(node, static_cast<std::int32_t>(moved));
}

// The selection is clamped again because it comes straight from the attribute; the result stays
// below 256 and fits the byte.
EventResponse commit_palette_selection(NodeId node, std::int32_t mode, std::int32_t sel) {
  const Grid* grid = grid_of(mode);
  if (grid == nullptr) return {};
  return commit_color(node, render::indexed_to_color(static_cast<std::uint8_t>(std::clamp(sel, 0, grid->count - 1))));
}

scene::NodeTypeRegistration color_picker_registration() {
  auto registration =
      scene::NodeTypeRegistration(color_picker_type(), "color picker").with_attributes(color_picker_attributes());
  registration.render = render_color_picker;
  registration.event_handler = handle_color_picker_event;
  registration.composite_sync = sync_color_picker_composite;
  return registration;
}

}  // namespace qartore::gui
