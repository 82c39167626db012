/*
 * Draws the text once into its own buffer, then repeats that buffer across a canvas of the node's
 * size, shifted by an offset worked out from speed and time. No position is stored between frames,
 * so any time can be drawn directly and in any order.
 */
#include "qartore/effect/scrolly.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/core/numbers.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/text/tile_buffer.hpp"
#include "qartore/text/transform_buffer.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;

std::optional<LayerRequest> render_scrolly(const scene::SceneNode& node, const RenderContext& context) {
  const core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto canvas = render::Buffer::make(size.width, size.height);
  if (!canvas) return std::nullopt;
  const bool mirrored = node.attr_str(scene::attr_node_direction(), "right") == "left";

  const std::string text = node.attr_string(attr_effect_text(), "");
  // Returns before the background fill, so an empty text leaves the canvas blank even when
  // `effect.bg` is set.
  if (text.empty()) return LayerRequest::make(std::move(*canvas));
  const render::OptionalColor bg = node.attr_optional_color(attr_effect_bg());
  if (bg) canvas->fill(render::Cell::narrow(" ", std::nullopt, bg, 0));

  text::TextStyle style;
  style.foreground = node.attr_optional_color(attr_effect_fg()).value_or(render::Color{255, 255, 255});
  style.background = bg;
  // The resources name the fonts; without them only the plain font draws.
  const text::Font font = context.resources != nullptr
                              ? context.resources->font(node.attr_string(attr_effect_font(), ""))
                              : text::Font::plain();
  std::optional<render::Buffer> drawn = resources::render_text(context.resources, font, text, style);
  if (!drawn) return std::nullopt;

  std::int32_t offset =
      core::saturating_cast<std::int32_t>(std::floor(node.attr_float(attr_effect_speed(), 0.0f) * context.time));
  if (mirrored) {
    *drawn = text::transform_buffer(*drawn, text::GlyphTransform::Both);
    // Negated after the floor: 7.5 columns become 7, then -7. The saturating form covers the
    // lowest 32-bit value, whose plain negation would overflow.
    offset = core::saturating_sub(std::int32_t{0}, offset);
  }
  // At least 1, as the remainder below divides by it.
  const std::int32_t period = std::max(drawn->width(), 1);
  // Brings negative offsets into 0 to period - 1: with a period of 10, -3 becomes 7. The sum is
  // taken in 64 bits because it can pass the 32-bit range.
  const auto phase = static_cast<std::int32_t>(((std::int64_t{offset} % period) + period) % period);
  text::tile_buffer(*canvas, *drawn, phase, period, true);
  return LayerRequest::make(std::move(*canvas));
}

}  // namespace qartore::effect
