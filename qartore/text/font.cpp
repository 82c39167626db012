/*
 * Sends a text to one of three ways of drawing, each giving a fresh buffer. A font with a path is
 * fetched through the cache and drawn by its sub-cell part if it has one, else as figlet art;
 * without a path the text is written straight into a one-row builder.
 */
#include "qartore/text/font.hpp"

#include <algorithm>

#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/figlet_render.hpp"

namespace qartore::text {

core::DebugRepr debug_repr(const Font& font) {
  if (font.is_plain()) return core::DebugRepr::leaf("Plain");
  return core::DebugRepr::tuple("Asset", {assets::debug_repr(*font.path())});
}

std::optional<render::Buffer> render_text_buffer(const Font& font, std::string_view text, const TextStyle& style,
                                                 FontCache& fonts, const assets::AssetStore& store) {
  if (const assets::AssetPath* path = font.path()) {
    const std::shared_ptr<const FigletFont> parsed = fonts.get(store, *path);
    if (!parsed) return std::nullopt;
    // Asked first because figlet drawing would take neither the shadow nor the kerning.
    if (const auto& subpixel = parsed->subpixel()) {
      return subpixel->render(text, style.foreground, style.shadow, style.kern);
    }
    return render_figlet_buffer(*parsed, text, style.foreground, style.background);
  }
  // Text that measures no columns still gets one cell.
  auto builder = render::BufferBuilder::make(std::max(1, render::text_columns(text)), 1);
  if (!builder) return std::nullopt;
  builder->write_text(0, 0, text, render::TextStyle{style.foreground, style.background, 0, {}});
  return std::move(*builder).into_buffer();
}

}  // namespace qartore::text
