/*
 * Draws one text in one of three ways: scrolling, as a picture in a registered font, or as a
 * single row of plain cells. render_label tries them in that order, and the scrolling path
 * declines when the text already fits, which hands the label on to the other two. Plain and
 * scrolling labels are drawn at the size of the node's box, whereas a font-drawn label is as large
 * as its text, and label_bounds reports that size from the finished layer. The marquee speed
 * steers drawing, bounds and clock sensitivity alike, so the three must read it the same way.
 */
#include "qartore/gui/label.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/text/tile_buffer.hpp"
#include "qartore/text/transform_buffer.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

constexpr std::array<std::string_view, 3> kern_choices{"font", "auto", "fixed"};
constexpr std::array<std::string_view, 2> anchor_choices{"top", "baseline"};

// Columns per unit of the context's time. Zero, a negative value or NaN fails the `> 0` tests and
// leaves the label still.
float marquee_speed(const SceneNode& node) { return attributes::float_or(node.stored_attribute(attr_gui_marquee()), 0.0f); }

// A label-sized picture, spaces on `gui.bg` when it has one.
std::optional<render::BufferBuilder> background(const SceneNode& node, core::Size2i size) {
  auto builder = render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  if (const render::OptionalColor bg = optional_color_attr(node, attr_gui_bg()))
    builder->fill(render::Cell::narrow(" ", std::nullopt, bg, 0));
  return std::move(*builder);
}

}  // namespace

attributes::NodeTypeId label_type() { return attributes::NodeTypeId("gui.label"); }

std::vector<AttributeSpec> label_attributes() {
  return {
      spec::string_attr(attr_gui_text(), "text", ""),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      spec::string_choice_attr(attr_gui_kern(), "kern", "font", kern_choices),
      fg_attr(render::Color{255, 255, 255}),
      bg_attr(std::nullopt),
      spec::string_attr(attr_gui_align(), "align", "left"),
      AttributeSpec{attr_gui_shadow(), "shadow", attributes::KindIndex::OptionalColor,
                    attributes::AttributeValue(render::OptionalColor()),
                    attributes::EditorHint::of(attributes::EditorHint::Kind::Color), 0},
      spec::string_choice_attr(attr_gui_anchor(), "anchor", "top", anchor_choices),
      spec::float_attr(attr_gui_marquee(), "marquee", 0.0f),
  };
}

bool label_faces_left(const SceneNode& node) {
  const attributes::AttributeValue* direction = node.stored_attribute(scene::attr_node_direction());
  const std::string* text = direction ? direction->get_if<std::string>() : nullptr;
  // Only the exact string "left" counts; a missing value, another kind or another word leaves the
  // text unturned.
  return text != nullptr && *text == "left";
}

std::optional<LayerRequest> render_label(const SceneNode& node, const RenderContext& context) {
  if (marquee_speed(node) > 0.0f) {
    // No marquee is no failure: a text that fits its box falls through and is drawn at rest.
    if (auto marquee = render_marquee_label(node, context)) return marquee;
  }
  if (const auto font = node_font(node, context)) return render_generated_label(node, *font, context);
  return render_plain_label(node, context);
}

std::optional<LayerRequest> render_plain_label(const SceneNode& node, const RenderContext&) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = background(node, size);
  if (!builder) return std::nullopt;
  std::string text(node.attr_str(attr_gui_text(), ""));
  // Transformed before fitting, so fit_text works on the characters that will really be shown.
  if (label_faces_left(node)) text = glyph::transform_line(text, glyph::GlyphTransform::Both);
  const std::string fitted = render::fit_text(text, size.width);
  // Counted in columns after fitting, not in bytes, since the alignment below works in cells.
  const std::int32_t c = render::text_columns(fitted);
  const std::string_view align = node.attr_str(attr_gui_align(), "");
  std::int32_t column = 0;
  // With width 10 and a text of 3 columns, "center" starts at column 3, the odd cell going to the
  // right, and "right" at 7. Any other value stays at column 0.
  if (align == "center") column = (size.width - c) / 2;
  else if (align == "right") column = size.width - c;
  if (column < 1) column = 0;
  builder->write_text(column, 0, fitted,
                      widget_style(optional_color_attr(node, attr_gui_fg()), optional_color_attr(node, attr_gui_bg())));
  return LayerRequest::make(std::move(*builder).into_buffer());
}

std::optional<LayerRequest> render_generated_label(const SceneNode& node, const text::Font& font,
                                                   const RenderContext& context) {
  // The node's box is not consulted here; the layer takes its size from the drawn text.
  auto drawn = generated_text_buffer(node, font, context);
  if (!drawn) return std::nullopt;
  if (label_faces_left(node)) *drawn = text::transform_buffer(*drawn, text::GlyphTransform::Both);
  return LayerRequest::make(std::move(*drawn));
}

std::optional<LayerRequest> render_marquee_label(const SceneNode& node, const RenderContext& context) {
  const core::Size2i size = node_size(node);
  auto drawn = generated_text_buffer(node, node_font_or_plain(node, context), context);
  // Scrolling needs a text wider than the box. Returning none here is what lets render_label fall
  // back to a still label.
  if (!drawn || drawn->width() <= size.width || size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = background(node, size);
  if (!builder) return std::nullopt;
  render::Buffer canvas = std::move(*builder).into_buffer();

  // Six blank columns between the end of one copy and the start of the next.
  const std::int32_t period = std::max(core::saturating_add(drawn->width(), std::int32_t{6}), 1);
  const float time = std::max(context.time, 0.0f);
  const float speed = std::max(marquee_speed(node), 0.0f);
  // The remainder is taken before the cast, which keeps the offset within one period however long
  // the clock has run. A text 20 wide has period 26, so at speed 4 and time 7 the 28 columns
  // travelled become offset 2.
  const auto offset = core::saturating_cast<std::int32_t>(std::floor(std::fmod(time * speed, static_cast<float>(period))));
  std::int32_t shift = offset;
  if (label_faces_left(node)) {
    *drawn = text::transform_buffer(*drawn, text::GlyphTransform::Both);
    // The negated offset makes a left-facing label scroll the other way.
    shift = core::saturating_sub(std::int32_t{0}, offset);
  }
  // `%` keeps the sign of its left side, so one period is added and the remainder taken again:
  // shift -5 with period 26 gives 21. The phase thus lies from 0 to period - 1, and the 64-bit
  // arithmetic keeps the addition from overflowing.
  const auto phase = static_cast<std::int32_t>(((std::int64_t{shift} % period) + period) % period);
  text::tile_buffer(canvas, *drawn, phase, period, false);
  return LayerRequest::make(std::move(canvas));
}

std::optional<core::Box3i> label_bounds(const SceneNode& node, const LayerRequest& layer,
                                        const RenderContext& context) {
  // The marquee and the plain row are already drawn at the node's size, so they have no text size
  // to report.
  if (marquee_speed(node) > 0.0f || !node_font(node, context)) return std::nullopt;
  const core::Box3i own = node.effective_bounds();
  const std::int32_t depth = std::max(own.size.depth, 1);
  // An empty text takes no width or height, whatever layer was passed in.
  if (node.attr_str(attr_gui_text(), "").empty()) return core::Box3i{{0, 0, own.origin.z}, {0, 0, depth}};
  const std::int32_t height = layer.buffer ? layer.buffer->height() : 0;
  const std::int32_t width = layer.buffer ? layer.buffer->width() : 0;
  // On the baseline the last row of the picture lands on row 0: a height of 5 gives y = -4.
  // Otherwise the first row does.
  const std::int32_t y = node.attr_str(attr_gui_anchor(), "") == "baseline" ? 1 - height : 0;
  return core::Box3i{{0, y, own.origin.z}, {width, height, depth}};
}

scene::RenderContextSensitivity label_render_context_sensitivity(const SceneNode& node) {
  scene::RenderContextSensitivity sensitivity;
  // Decided per node, since only a label with a marquee speed reads the clock; the others need no
  // redraw as time passes.
  sensitivity.time = marquee_speed(node) > 0.0f;
  return sensitivity;
}

scene::NodeTypeRegistration label_registration() {
  auto registration = scene::NodeTypeRegistration(label_type(), "label").with_attributes(label_attributes());
  registration.render = render_label;
  registration.context_intrinsic_bounds = label_bounds;
  registration.render_context_sensitivity = label_render_context_sensitivity;
  return registration;
}

}  // namespace qartore::gui
