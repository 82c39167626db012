// What every widget's render and event hooks share:
//
//   event results      set_selection, set_value_changed, saturating_offset
//   reading            node_size, optional colours, axis_vertical, items,
//                      ItemView
//   attribute specs    orientation_attr, fg_attr, bg_attr
//   drawing            filled_builder, draw_border, draw_axis_track
//   palette            named_colors, WidgetPalette, widget_palette (disabled,
//                      focused, hovered)
//   fonts and text     node_font, the generated-text buffers, rendered sizes,
//                      prefix boundaries and the nearest caret index
//
// A widget sizes itself by the node's current box (laid-out bounds when
// layout set them, else its bounds); a width or height below 1 draws nothing.
// Attributes are read leniently: a missing value, or one of a kind the reader
// does not take, counts as the reader's fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/text/font.hpp"

namespace qartore::gui {

// --- event results ---

// Handled, with one command: `gui.selected` of the node set to Int(index).
scene::EventResponse set_selection(core::NodeId node, std::int32_t index);
// Handled, with two commands: the attribute of `target` set to a copy of the
// value, then a value-changed event to `target` carrying the node's
// `gui.action` (empty when missing or not a string) and the value.
scene::EventResponse set_value_changed(const scene::SceneNode& node, core::NodeId target,
                                       const attributes::AttributeId& id, const attributes::AttributeValue& value);

// Offsets plus steps, page heights, widths or wheel deltas, formed wide and
// saturated to 32 bits; the widget clamps the result to its range afterwards.
inline std::int32_t saturating_offset(std::int64_t offset, std::int64_t step) {
  return core::clamp_cast<std::int32_t>(offset + step);
}

// --- reading ---

// The width and height of the node's current box.
core::Size2i node_size(const scene::SceneNode& node);
// An optional_color value as it stands, a color as present, anything else absent.
render::OptionalColor optional_color_attr(const scene::SceneNode& node, const attributes::AttributeId& id);
// `gui.enabled` holding the bool true; anything else is disabled.
bool widget_enabled(const scene::SceneNode& node);
// `gui.orientation`: "vertical" true, "horizontal" false, anything else the default.
bool axis_vertical(const scene::SceneNode& node, bool fallback);
// `gui.items`: a text gives its lines (split at "\n", each losing one
// trailing "\r"; a final line break adds no empty item; the empty text gives
// none); a list of strings its string items; anything else none.
std::vector<std::string> items(const scene::SceneNode& node);

// The same items read in place, for widgets that show a window of a long
// list: a list is read by position and each text is a view into the node's
// stored value, so nothing is copied. A node's list of strings holds only
// strings (every write is checked against the declared kind); an entry of
// another kind, which only a type's own malformed default can bring, reads
// as an empty item here where `items` skips it. Valid while the node's
// `gui.items` is unchanged.
class ItemView {
 public:
  explicit ItemView(const scene::SceneNode& node);
  std::size_t size() const { return list_ != nullptr ? list_->size() : lines_.size(); }
  bool empty() const { return size() == 0; }
  // `index` below size().
  std::string_view operator[](std::size_t index) const;

 private:
  const std::vector<attributes::AttributeValue>* list_ = nullptr;
  std::vector<std::string_view> lines_;
};

// --- attribute specs ---

// `gui.orientation`: string, "orientation", choices "horizontal" and "vertical".
attributes::AttributeSpec orientation_attr(std::string_view default_text);
// `gui.fg`: color, "foreground", the colour hint.
attributes::AttributeSpec fg_attr(render::Color color);
// `gui.bg`: optional_color, "background", the colour hint.
attributes::AttributeSpec bg_attr(render::OptionalColor color);

// --- drawing ---

// A builder over the node's size with every cell a narrow space in `gui.fg`
// on `gui.bg` (both as read, either may be absent), and the two colours.
struct FilledBuffer {
  render::BufferBuilder builder;
  render::OptionalColor fg;
  render::OptionalColor bg;
};
// None when the node is smaller than one cell or too large for a buffer.
std::optional<FilledBuffer> filled_builder(const scene::SceneNode& node);

// The box border over the whole buffer: "─" along the top and bottom rows,
// "│" down the left and right columns, the corners "┌" "┐" "└" "┘" last.
// Nothing on a buffer narrower or lower than two cells.
void draw_border(render::BufferBuilder& builder, render::OptionalColor fg, render::OptionalColor bg);

// A one-cell track of `length` cells along row 0 (or column 0 when
// vertical): "█" for start <= i < end, else "─" (or "│").
void draw_axis_track(render::BufferBuilder& builder, bool vertical, std::int32_t length, render::OptionalColor fg,
                     render::OptionalColor bg, std::int32_t start, std::int32_t end);

// The text style widgets write with: the colours as given, depth 0, bold or no modifier.
render::TextStyle widget_style(render::OptionalColor fg, render::OptionalColor bg, bool bold = false);

// --- palette ---

// The named colours widgets take as defaults and draw their fixed parts in.
namespace named_colors {
inline constexpr render::Color white{255, 255, 255};
inline constexpr render::Color black{0, 0, 0};
inline constexpr render::Color grey{128, 128, 128};
inline constexpr render::Color cyan{0, 255, 255};
}  // namespace named_colors

struct WidgetPalette {
  // `gui.bg` as read.
  render::OptionalColor base_background;
  // For text and glyphs.
  render::OptionalColor foreground;
  // For filled cells.
  render::OptionalColor background;
  bool bold = false;
  friend bool operator==(const WidgetPalette&, const WidgetPalette&) = default;
};

// Disabled: grey (128, 128, 128) on `gui.bg`, never bold. Enabled: `gui.fg`
// on `gui.bg`; with focus the two swap (an absent background becomes a black
// foreground); bold when hovered and not swapped.
WidgetPalette widget_palette(const scene::SceneNode& node, const renderer::RenderContext& context);

// --- fonts and text ---

// The font the context's resources register under the node's `gui.font`
// (the empty name when it holds no string). None without resources, and for
// a name that is not registered or is registered as the plain font.
std::optional<text::Font> node_font(const scene::SceneNode& node, const renderer::RenderContext& context);
// `node_font`, or the plain font.
text::Font node_font_or_plain(const scene::SceneNode& node, const renderer::RenderContext& context);

// The node's `gui.text` (empty when missing or not a string) through
// `generated_text_buffer_for`.
std::optional<render::Buffer> generated_text_buffer(const scene::SceneNode& node, const text::Font& font,
                                                    const renderer::RenderContext& context);
// The text in `gui.fg` (white when absent) on `gui.bg` as read.
std::optional<render::Buffer> generated_text_buffer_for(const scene::SceneNode& node, const text::Font& font,
                                                        std::string_view text, const renderer::RenderContext& context);
// The text drawn through the context's resources in the font, with the node's
// `gui.shadow` and its kerning (`gui.kern` "fixed" or "auto"; anything else
// keeps the font's own). None when nothing can be drawn.
std::optional<render::Buffer> generated_text_buffer_for_style(const scene::SceneNode& node, const text::Font& font,
                                                              std::string_view text, render::Color foreground,
                                                              render::OptionalColor background,
                                                              const renderer::RenderContext& context);

// The width of the text drawn in the node's font (white, no background); 0
// when nothing is drawn.
std::int32_t rendered_text_width(const scene::SceneNode& node, std::string_view text,
                                 const renderer::RenderContext& context);
// Its height, at least 1; 1 when nothing is drawn.
std::int32_t rendered_text_height(const scene::SceneNode& node, std::string_view text,
                                  const renderer::RenderContext& context);
// One entry per character boundary: entry k is the rendered width of the
// text's first k characters (code points); entry 0 is 0.
std::vector<std::int32_t> rendered_prefix_boundaries(const scene::SceneNode& node, std::string_view text,
                                                     const renderer::RenderContext& context);
// The index of the boundary nearest to x, the lowest on a tie; 0 for fewer
// than two boundaries.
std::size_t nearest_boundary_index(const std::vector<std::int32_t>& boundaries, std::int32_t x);
// The character index nearest to column x of the rendered text.
std::size_t nearest_text_index(const scene::SceneNode& node, std::string_view text, std::int32_t x,
                               const renderer::RenderContext& context);

}  // namespace qartore::gui
