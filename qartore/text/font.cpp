#include "qartore/text/font.hpp"

#include <algorithm>

#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"

namespace qartore::text {

core::DebugRepr debug_repr(const Font& font) {
  if (font.is_plain()) return core::DebugRepr::leaf("Plain");
  return core::DebugRepr::tuple("Asset", {assets::debug_repr(*font.path())});
}

std::optional<render::Buffer> render_text_buffer(const Font& font, std::string_view text, const TextStyle& style,
                                                 FontCache& fonts, const assets::AssetStore& store) {
  if (const assets::AssetPath* path = font.path()) {
    // Drawing a parsed font comes with the figlet reader; until then every
    // font file is remembered as unparsable and draws nothing.
    fonts.get(store, *path);
    return std::nullopt;
  }
  auto builder = render::BufferBuilder::make(std::max(1, render::text_columns(text)), 1);
  if (!builder) return std::nullopt;
  builder->write_text(0, 0, text, render::TextStyle{style.foreground, style.background, 0, {}});
  return std::move(*builder).into_buffer();
}

}  // namespace qartore::text
