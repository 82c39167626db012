/*
 * Turns the stored attributes of a node into what widgets share: event responses, item lists,
 * state-dependent colours, prepared buffers and pictures of text. Nodes are only read here; a
 * change leaves as commands in an `EventResponse` for the caller to return. Text runs through one
 * chain, from `generated_text_buffer` over its `_for` and `_for_style` forms to `drawn_text`, each
 * step filling in what the caller did not give. Measuring takes the same chain, so widths and
 * cursor positions come from rendered pictures, not from estimates. The only state kept between
 * calls is the per-thread store in `drawn_text`.
 */
#include "qartore/gui/common.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>

#include "qartore/attributes/access.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/resources/resources.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using render::Color;
using render::OptionalColor;
using renderer::RenderContext;
using scene::SceneNode;

namespace {

constexpr std::array<std::string_view, 2> orientation_choices{"horizontal", "vertical"};
using named_colors::white;
using named_colors::black;
using named_colors::grey;

AttributeSpec colour_spec(attributes::AttributeId id, std::string_view label, KindIndex kind, AttributeValue value) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), EditorHint::of(EditorHint::Kind::Color), 0};
}

}  // namespace

// Writes nothing itself: the response carries one command. The index is passed on unclamped, so
// the caller must have brought it into range.
scene::EventResponse set_selection(core::NodeId node, std::int32_t index) {
  scene::EventResponse response;
  response.handled = true;
  response.commands.emplace_back(scene::SceneCommand::SetAttribute{node, attr_gui_selected(), AttributeValue(index)});
  return response;
}

// `node` supplies only the action name; both the write and the event go to `target`, which may be
// another node. The attribute command is queued ahead of the event that announces the same value.
scene::EventResponse set_value_changed(const SceneNode& node, core::NodeId target, const attributes::AttributeId& id,
                                       const AttributeValue& value) {
  scene::EventResponse response;
  response.handled = true;
  response.commands.emplace_back(scene::SceneCommand::SetAttribute{target, id, value});
  response.commands.emplace_back(scene::SceneCommand::EmitEvent{
      scene::SceneEventKind::ValueChanged{std::string(node.attr_str(attr_gui_action(), "")), value}, target});
  return response;
}

core::Size2i node_size(const SceneNode& node) {
  const core::Size3i size = node.effective_bounds().size;
  return {size.width, size.height};
}

OptionalColor optional_color_attr(const SceneNode& node, const attributes::AttributeId& id) {
  return attributes::optional_color_or_none(node.stored_attribute(id));
}

// A node that has no enabled attribute stored counts as disabled.
bool widget_enabled(const SceneNode& node) { return attributes::bool_or(node.stored_attribute(attr_gui_enabled()), false); }

// Only the two exact words decide; a missing or unknown orientation leaves the choice to the
// caller's fallback.
bool axis_vertical(const SceneNode& node, bool fallback) {
  const std::string_view text = node.attr_str(attr_gui_orientation(), "");
  if (text == "vertical") return true;
  if (text == "horizontal") return false;
  return fallback;
}

namespace {

// The lines of an items text: split at "\n", each losing one trailing "\r";
// a final line break adds no empty line.
std::vector<std::string_view> item_lines(std::string_view rest) {
  // The views point into the caller's text, which must outlive them. "a\r\n\nb\n" gives "a", ""
  // and "b": the empty line in the middle is kept, and after "b" nothing is left, so the loop
  // ends.
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this exit the last line would never end the loop: npos + 1 wraps to 0 and nothing
    // would be removed from `rest`.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Returns strings of its own, so the result stays valid after the node changes; `ItemView` reads
// the same attribute without copying the texts.
std::vector<std::string> items(const SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(attr_gui_items());
  if (value == nullptr) return {};
  if (const auto* text = value->get_if<std::string>()) {
    const std::vector<std::string_view> lines = item_lines(*text);
    return {lines.begin(), lines.end()};
  }
  return attributes::string_list_or_empty(value);
}

// Borrows from the node's stored attribute, either as line views into its text or as a pointer to
// its list. The view must therefore not be used after that attribute is rewritten or the node is
// gone. A missing attribute or a list of another kind leaves it without items.
ItemView::ItemView(const SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(attr_gui_items());
  if (value == nullptr) return;
  if (const auto* text = value->get_if<std::string>()) {
    lines_ = item_lines(*text);
  } else if (const auto* list = value->get_if<attributes::AttributeList>();
             list != nullptr && list->kind == attributes::AttributeKind(KindIndex::String)) {
    list_ = &list->items;
  }
}

// The index is not checked and must be below the number of items. A null `list_` means that the
// items came from a text.
std::string_view ItemView::operator[](std::size_t index) const {
  if (list_ == nullptr) return lines_[index];
  const auto* text = (*list_)[index].get_if<std::string>();
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

AttributeSpec orientation_attr(std::string_view default_text) {
  return attributes::spec::string_choice_attr(attr_gui_orientation(), "orientation", default_text,
                                              orientation_choices);
}

AttributeSpec fg_attr(Color color) { return colour_spec(attr_gui_fg(), "foreground", KindIndex::Color, AttributeValue(color)); }

// Unlike the foreground, the background is declared as an optional colour, so a node can leave it
// unset.
AttributeSpec bg_attr(OptionalColor color) {
  return colour_spec(attr_gui_bg(), "background", KindIndex::OptionalColor, AttributeValue(color));
}

// Hands back the two colours along with the builder, so that a widget drawing on top need not read
// them again. A node without area gives nothing.
std::optional<FilledBuffer> filled_builder(const SceneNode& node) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const OptionalColor fg = optional_color_attr(node, attr_gui_fg());
  const OptionalColor bg = optional_color_attr(node, attr_gui_bg());
  auto builder = render::BufferBuilder::filled(size.width, size.height, render::Cell::narrow(" ", fg, bg, 0));
  // A size from data that no buffer may have draws nothing.
  if (!builder) return std::nullopt;
  return FilledBuffer{std::move(*builder), fg, bg};
}

render::TextStyle widget_style(OptionalColor fg, OptionalColor bg, bool bold) {
  return render::TextStyle{fg, bg, 0, bold ? render::Modifier::BOLD : render::Modifier()};
}

// Only the outline is written and the inside stays as it was. A buffer under 2 × 2 is left
// untouched because the corners would fall on each other; at exactly 2 × 2 both loops are empty
// and just the four corners appear.
void draw_border(render::BufferBuilder& builder, OptionalColor fg, OptionalColor bg) {
  const std::int32_t w = builder.width();
  const std::int32_t h = builder.height();
  if (w < 2 || h < 2) return;
  const auto put = [&](std::int32_t x, std::int32_t y, std::string_view glyph) {
    (void)builder.write_cell(x, y, render::Cell::narrow(glyph, fg, bg, 0));
  };
  for (std::int32_t x = 1; x <= w - 2; ++x) {
    put(x, 0, "─");
    put(x, h - 1, "─");
  }
  for (std::int32_t y = 1; y <= h - 2; ++y) {
    put(0, y, "│");
    put(w - 1, y, "│");
  }
  put(0, 0, "┌");
  put(w - 1, 0, "┐");
  put(0, h - 1, "└");
  put(w - 1, h - 1, "┘");
}

// The filled part is half open: length 10 with start 3 and end 5 fills cells 3 and 4. An end at or
// below start leaves a bare track. It is always drawn along the first row or the first column.
void draw_axis_track(render::BufferBuilder& builder, bool vertical, std::int32_t length, OptionalColor fg,
                     OptionalColor bg, std::int32_t start, std::int32_t end) {
  const std::string_view track = vertical ? "│" : "─";
  for (std::int32_t i = 0; i < length; ++i) {
    const std::string_view glyph = start <= i && i < end ? "█" : track;
    (void)builder.write_cell(vertical ? 0 : i, vertical ? i : 0, render::Cell::narrow(glyph, fg, bg, 0));
  }
}

WidgetPalette widget_palette(const SceneNode& node, const RenderContext& context) {
  const bool enabled = widget_enabled(node);
  const OptionalColor bg = optional_color_attr(node, attr_gui_bg());
  WidgetPalette palette{bg, enabled ? optional_color_attr(node, attr_gui_fg()) : OptionalColor(grey), bg, false};
  // A disabled widget ignores focus and hover alike and just shows its grey foreground.
  const bool swapped = enabled && context.focused;
  if (swapped) {
    const OptionalColor old_foreground = palette.foreground;
    // Focus swaps the two colours. The text needs a definite colour, so an unset background
    // becomes black here: white on nothing turns into black on white.
    palette.foreground = palette.background.value_or(black);
    palette.background = old_foreground;
  }
  // Focus wins over hover, so a focused widget under the pointer is swapped but not bold.
  palette.bold = enabled && !swapped && context.hovered;
  return palette;
}

// Empty means that no font file applies: there are no resources, or the name led to the plain
// font.
std::optional<text::Font> node_font(const SceneNode& node, const RenderContext& context) {
  if (context.resources == nullptr) return std::nullopt;
  // RenderResources::font gives the plain font for a name it does not hold.
  text::Font font = context.resources->font(node.attr_str(attr_gui_font(), ""));
  if (font.is_plain()) return std::nullopt;
  return font;
}

text::Font node_font_or_plain(const SceneNode& node, const RenderContext& context) {
  return node_font(node, context).value_or(text::Font::plain());
}

std::optional<render::Buffer> generated_text_buffer(const SceneNode& node, const text::Font& font,
                                                    const RenderContext& context) {
  return generated_text_buffer_for(node, font, node.attr_str(attr_gui_text(), ""), context);
}

std::optional<render::Buffer> generated_text_buffer_for(const SceneNode& node, const text::Font& font,
                                                        std::string_view text, const RenderContext& context) {
  return generated_text_buffer_for_style(node, font, text, optional_color_attr(node, attr_gui_fg()).value_or(white),
                                         optional_color_attr(node, attr_gui_bg()), context);
}

namespace {

// Big lettering is laid out glyph by glyph on every call, and a focused
// button is asked for its picture at every frame and at every moment a
// page at rest looks ahead to. The texts a font file drew lately are kept
// per thread, by what they were drawn from: the resources and their
// version (which moves when their fonts are dropped), the font, the text
// and the style. Each caller gets a copy of its own.
struct DrawnText {
  // Only compared, never followed; an entry does not keep its resources alive.
  const resources::RenderResources* resources = nullptr;
  resources::ResourceVersion version;
  text::Font font = text::Font::plain();
  std::string text;
  text::TextStyle style;
  // An empty result is kept as well, so a text that could not be drawn is not tried again while
  // its entry matches.
  std::optional<render::Buffer> drawn;
};

constexpr std::size_t most_drawn_texts = 32;

std::optional<render::Buffer> drawn_text(resources::RenderResources* resources, const text::Font& font,
                                         std::string_view text, const text::TextStyle& style) {
  // Plain text and calls without resources bypass the store and take up none of its places.
  if (resources == nullptr || font.is_plain()) return resources::render_text(resources, font, text, style);
  thread_local std::deque<DrawnText> kept;
  const resources::ResourceVersion version = resources->version();
  const auto found = std::ranges::find_if(kept, [&](const DrawnText& d) {
    return d.resources == resources && d.version == version && d.text == text && d.style == style && d.font == font;
  });
  if (found != kept.end()) return found->drawn;
  // The entry added first goes first; a hit does not move an entry back, so even a text in
  // constant use is redrawn once 32 newer ones have come in.
  if (kept.size() >= most_drawn_texts) kept.pop_front();
  kept.push_back(DrawnText{resources, version, font, std::string(text), style,
                           resources::render_text(resources, font, text, style)});
  return kept.back().drawn;
}

}  // namespace

// Colours come from the caller, while shadow and kerning are still read from the node.
std::optional<render::Buffer> generated_text_buffer_for_style(const SceneNode& node, const text::Font& font,
                                                              std::string_view text, Color foreground,
                                                              OptionalColor background, const RenderContext& context) {
  text::TextStyle style;
  style.foreground = foreground;
  style.background = background;
  style.shadow = optional_color_attr(node, attr_gui_shadow());
  const std::string_view kern = node.attr_str(attr_gui_kern(), "");
  // Any other word leaves the kerning that `TextStyle` starts with.
  if (kern == "fixed") style.kern = text::Kern::Fixed;
  else if (kern == "auto") style.kern = text::Kern::Auto;
  return drawn_text(context.resources, font, text, style);
}

namespace {

// Only the size matters, so the colours are fixed. They are still part of the key in `drawn_text`,
// so a text drawn in other colours has an entry apart from its measured one.
std::optional<render::Buffer> measured(const SceneNode& node, std::string_view text, const RenderContext& context) {
  return generated_text_buffer_for_style(node, node_font_or_plain(node, context), text, white, std::nullopt, context);
}

}  // namespace

std::int32_t rendered_text_width(const SceneNode& node, std::string_view text, const RenderContext& context) {
  const auto buffer = measured(node, text, context);
  return buffer ? buffer->width() : 0;
}

// At least 1 even when nothing could be drawn, whereas the width falls to 0 in that case.
std::int32_t rendered_text_height(const SceneNode& node, std::string_view text, const RenderContext& context) {
  const auto buffer = measured(node, text, context);
  return buffer ? std::max(buffer->height(), 1) : 1;
}

// Entry k is the width of the first k code points, so there is one entry more than code points and
// an empty text gives {0}. Whole prefixes are rendered instead of adding up glyph widths, which
// counts kerning between letters. That costs one rendering per code point and, with a font file, a
// place for each prefix in the store of `drawn_text`.
std::vector<std::int32_t> rendered_prefix_boundaries(const SceneNode& node, std::string_view text,
                                                     const RenderContext& context) {
  std::vector<std::int32_t> boundaries{0};
  std::size_t pos = 0;
  while (pos < text.size()) {
    (void)core::next_code_point_lossy(text, pos);
    boundaries.push_back(rendered_text_width(node, text.substr(0, pos), context));
  }
  return boundaries;
}

// The strict comparison gives a tie to the earlier boundary: with {0, 6, 12}, x = 9 lies 3 from
// both 6 and 12 and yields 1, while x = 10 yields 2. The boundaries need not be sorted, and an
// empty list yields 0.
std::size_t nearest_boundary_index(const std::vector<std::int32_t>& boundaries, std::int32_t x) {
  std::size_t best = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t k = 0; k < boundaries.size(); ++k) {
    // Widened before subtracting, since two 32-bit values can lie further apart than 32 bits hold.
    const std::int64_t distance = std::llabs(std::int64_t{boundaries[k]} - x);
    if (distance < best_distance) {
      best = k;
      best_distance = distance;
    }
  }
  return best;
}

// The result counts code points, not bytes, and can equal their number, which is the position
// after the last one.
std::size_t nearest_text_index(const SceneNode& node, std::string_view text, std::int32_t x,
                               const RenderContext& context) {
  return nearest_boundary_index(rendered_prefix_boundaries(node, text, context), x);
}

}  // namespace qartore::gui
