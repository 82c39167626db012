/*
 * Makes blank sprites, lays sprites over buffers and builds mirrored copies cell by cell. The
 * named transforms all go through one loop, which works out the mirrored place of a cell and
 * writes it into a blank sprite of the same size. They differ in the transform and in whether
 * glyph text is mirrored too.
 */
#include "qartore/render/sprite.hpp"

#include <optional>

#include "qartore/core/fatal.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::render {

namespace {

// A narrow glyph with its characters mirrored, measured anew. A single
// character (nearly every cell) needs no string: the mirror tables give
// one-column characters only.
Glyph mirrored_narrow(const Glyph& glyph, glyph::GlyphTransform transform) {
  // The glyph must have text here; the caller passes only narrow glyphs.
  const std::string_view text = *glyph.text();
  std::size_t end = 0;
  // `end` has moved past the first character; if it equals the text size there was nothing more,
  // otherwise the whole string is mirrored.
  if (const auto c = core::next_code_point(text, end); c && end == text.size()) {
    const char32_t turned = glyph::transform_char(*c, transform);
    if (turned == *c) return glyph;
    return Glyph::narrow(core::encode_utf8(turned).view());
  }
  return Glyph::from_text(glyph::transform_str(text, transform));
}

}  // namespace

std::expected<Sprite, BufferError> Sprite::make(std::int32_t width, std::int32_t height) {
  auto buffer = Buffer::make(width, height);
  if (!buffer) return std::unexpected(buffer.error());
  return Sprite(std::move(*buffer));
}

Sprite blank_sprite(std::int32_t width, std::int32_t height, std::string_view invariant) {
  auto sprite = Sprite::make(width, height);
  if (!sprite) core::fatal(invariant);
  return std::move(*sprite);
}

void Sprite::compose_into(Buffer& target, core::Vec2i at) const {
  target.blit_rect(buffer_, core::Rect2i{{0, 0}, buffer_.size()}, at, std::nullopt, std::nullopt);
}

void Sprite::compose_clipped(Buffer& target, core::Vec2i at, const core::Rect2i& clip) const {
  target.blit_rect(buffer_, core::Rect2i{{0, 0}, buffer_.size()}, at, clip, std::nullopt);
}

Sprite transform_cells(const Sprite& source, glyph::GlyphTransform transform, bool mirror_glyphs) {
  if (transform == glyph::GlyphTransform::None) return Sprite(source);
  Sprite mirrored = blank_sprite(source.width(), source.height(), "source sprite has a valid size");
  // Each flag tests for the opposite flip, so a transform that is neither one sets both.
  const bool flip_x = transform != glyph::GlyphTransform::FlipY;
  const bool flip_y = transform != glyph::GlyphTransform::FlipX;
  const std::int32_t width = source.width();
  const std::int32_t height = source.height();
  for (const auto [x, y, cell] : source.cells()) {
    // The second half of a wide pair is skipped because writing the glyph claims that cell again.
    if (!cell.has_content() || cell.glyph.is_continuation()) continue;
    const bool wide = cell.glyph.is_wide();
    // At width 10 a wide glyph in columns 3 and 4 lands in 5 and 6, so its left column is 10 − 2 −
    // 3 = 5; a narrow one at 3 goes to 6.
    const std::int32_t to_x = !flip_x ? x : wide ? width - 2 - x : width - 1 - x;
    const std::int32_t to_y = flip_y ? height - 1 - y : y;
    Cell turned = cell;
    if (mirror_glyphs && cell.glyph.is_narrow()) turned.glyph = mirrored_narrow(cell.glyph, transform);
    (void)mirrored.write_cell(to_x, to_y, std::move(turned));
  }
  return mirrored;
}

Sprite transform_sprite(const Sprite& source, glyph::GlyphTransform transform) {
  return transform_cells(source, transform, true);
}

Sprite transform_sprite_data(const Sprite& source, glyph::GlyphTransform transform) {
  return transform_cells(source, transform, false);
}

Sprite flip_sprite_x(const Sprite& source) { return transform_cells(source, glyph::GlyphTransform::FlipX, true); }

}  // namespace qartore::render
