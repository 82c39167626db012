/*
 * Converts between pixel pictures and sprites in which one character cell stands for a block two
 * pixels wide and four high. A picture holds optional colours row by row, with an empty one
 * meaning transparent, and can come from a PNG or a sprite, be rotated or scaled, and be saved
 * again. Both directions number the pixels of a cell the same way, left to right and then down,
 * and use that number as the bit in the octant mask. Failures come back as an `OctantError`, whose
 * text is made only when `message` is called.
 */
#include "qartore/octant_raster/octant_raster.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "qartore/core/debug.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"

namespace qartore::octant_raster {
namespace {

using render::Color;

// Sprite sizes are signed 32-bit numbers, so a side must fit in one.
constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

std::unexpected<OctantError> fail(OctantError::Kind kind) { return std::unexpected(OctantError{std::move(kind)}); }

// One distinct colour of a cell and how many of its eight pixels have it.
struct Seen {
  Color colour;
  std::uint32_t count = 0;
};

// The octant character of every mask, made once for the process.
const std::array<render::Glyph, 256>& octant_glyphs() {
  // The first call fills the table, and the language makes other threads wait for it. The index is
  // the mask itself.
  static const std::array<render::Glyph, 256> glyphs = [] {
    std::array<render::Glyph, 256> out;
    for (std::size_t mask = 0; mask < 256; ++mask) {
      const char32_t c = glyph::from_mask(glyph::SubcellFamily::Octant, static_cast<std::uint8_t>(mask));
      out[mask] = render::Glyph::narrow(core::encode_utf8(c).view());
    }
    return out;
  }();
  return glyphs;
}

}  // namespace

std::string OctantError::message() const {
  // The visitor has no catch-all, so a new kind of error does not compile until it is given a text
  // here.
  return std::visit(
      core::Overloaded{
          [](const InvalidScale&) { return std::string("scale must be at least 1"); },
          [](const TooLarge&) { return std::string("image is too large"); },
          [](const CellOutside& e) { return fmt::format("cell {},{} lies outside the sprite", e.col, e.row); },
          [](const NotOctant& e) {
            return fmt::format("cell {},{} glyph {} is not an octant shape", e.col, e.row, core::debug_quote(e.text));
          },
          [](const InkWithoutForeground& e) {
            return fmt::format("cell {},{} has ink but no foreground", e.col, e.row);
          },
          [](const TooManyColours& e) {
            return fmt::format("cell {},{} needs {} opaque colours{}; octants encode one foreground and one background",
                               e.col, e.row, e.count, e.transparency ? " plus transparency" : "");
          },
          [](const BufferFailed& e) { return e.error.message(); },
          [](const Read& e) { return fmt::format("read {}: {}", e.path.string(), e.error.message()); },
          [](const Write& e) { return fmt::format("write {}: {}", e.path.string(), e.error.message()); },
      },
      kind);
}

std::optional<Color> PixelImage::at(std::uint32_t x, std::uint32_t y) const {
  // Outside the picture counts as transparent, which is what pads the cells at the right and
  // bottom edges. A pixel list shorter than the size claims is read the same way.
  if (x >= width || y >= height) return std::nullopt;
  const std::size_t i = std::size_t{y} * width + x;
  return i < pixels.size() ? pixels[i] : std::nullopt;
}

std::expected<PixelImage, OctantError> PixelImage::from_png(const std::filesystem::path& path) {
  auto decoded = image::read_png(path);
  if (!decoded) return fail(OctantError::Read{path, decoded.error()});
  PixelImage out{{}, decoded->width, decoded->height};
  out.pixels.reserve(std::size_t{out.width} * out.height);
  const auto& p = decoded->pixels;
  for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
    // Alpha is reduced to yes or no: 127 becomes transparent, 128 becomes a fully opaque pixel.
    out.pixels.push_back(p[i + 3] >= 128 ? std::optional(Color{p[i], p[i + 1], p[i + 2]}) : std::nullopt);
  }
  return out;
}

std::expected<void, OctantError> PixelImage::save_png(const std::filesystem::path& path) const {
  // Starts as zeros, so the pixels skipped below are written with alpha 0.
  image::RgbaImage rgba{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto c = at(x, y);
      if (!c) continue;
      std::uint8_t* to = &rgba.pixels[(std::size_t{y} * width + x) * 4];
      to[0] = c->r;
      to[1] = c->g;
      to[2] = c->b;
      to[3] = 255;
    }
  }
  if (auto written = image::write_png(rgba, path); !written) return fail(OctantError::Write{path, written.error()});
  return {};
}

PixelImage PixelImage::rotate_90_ccw() const {
  // Width and height change places. In a picture 3 wide and 2 high, the top right pixel (2,0) goes
  // to (0,0), and the top left one to the bottom left, (0,2).
  PixelImage out{std::vector<std::optional<Color>>(std::size_t{width} * height), height, width};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) out.pixels[std::size_t{width - 1 - x} * out.width + y] = at(x, y);
  }
  return out;
}

std::expected<PixelImage, OctantError> PixelImage::scale_nearest(std::uint32_t factor) const {
  if (factor == 0) return fail(OctantError::InvalidScale{});
  // Multiplied in 64 bits so that a large factor cannot wrap around to a small size. The side
  // checks come before the area, which keeps that product within 64 bits too.
  const std::uint64_t w = std::uint64_t{width} * factor;
  const std::uint64_t h = std::uint64_t{height} * factor;
  // Past the 32-bit side limit the pixel count is bounded too: a side within
  // it still allows pictures of gigabytes.
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return fail(OctantError::TooLarge{});
  PixelImage out{{}, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  out.pixels.reserve(w * h);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Integer division repeats each source pixel: with factor 3, columns 0 to 2 read source column
    // 0.
    for (std::uint32_t x = 0; x < out.width; ++x) out.pixels.push_back(at(x / factor, y / factor));
  }
  return out;
}

std::expected<render::Sprite, OctantError> PixelImage::to_octant_sprite() const {
  if (width == 0 || height == 0) return fail(OctantError::BufferFailed{render::BufferError::empty_size()});
  // Rounded up, so a 5 by 5 picture needs 3 columns and 2 rows. Read back from the sprite it is 6
  // by 8, with the added pixels transparent.
  const std::uint64_t cols = (std::uint64_t{width} + 1) / 2;
  const std::uint64_t rows = (std::uint64_t{height} + 3) / 4;
  auto sprite = render::Sprite::make(static_cast<std::int32_t>(std::min(cols, kMaxSide)),
                                     static_cast<std::int32_t>(std::min(rows, kMaxSide)));
  if (!sprite) return fail(OctantError::BufferFailed{sprite.error()});
  const std::array<render::Glyph, 256>& glyphs = octant_glyphs();
  // Each row of cells is made first and written whole; a cell of nothing but
  // transparency writes nothing.
  const auto width_cells = static_cast<std::size_t>(sprite->width());
  // Reused for each row. `row_writes` points into this vector, so it must not be resized inside
  // the loop.
  std::vector<render::Cell> row_cells(width_cells);
  std::vector<const render::Cell*> row_writes(width_cells);
  // Blocks that lie wholly inside a picture with all its pixels are read
  // straight from the rows; the padded edges go through `at`.
  const bool whole = pixels.size() >= std::size_t{width} * height;
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t col = 0; col < cols; ++col) {
      std::array<std::optional<Color>, 8> cell;
      // Tests the last pixel of the block, at offset 1 across and 3 down; if that one is inside,
      // so are the other seven.
      if (whole && 2 * col + 1 < width && 4 * row + 3 < height) {
        const std::optional<Color>* top = pixels.data() + std::size_t{4 * row} * width + 2 * col;
        for (std::uint32_t i = 0; i < 8; ++i) cell[i] = top[std::size_t{i / 2} * width + i % 2];
      } else {
        for (std::uint32_t i = 0; i < 8; ++i) cell[i] = at(2 * col + i % 2, 4 * row + i / 2);
      }
      std::array<Seen, 8> seen{};
      std::uint32_t distinct = 0;
      bool transparency = false;
      for (std::uint32_t i = 0; i < 8; ++i) {
        if (!cell[i]) {
          transparency = true;
          continue;
        }
        std::uint32_t k = 0;
        while (k < distinct && !(seen[k].colour == *cell[i])) ++k;
        // A new colour enters with count 0, as the line below counts the pixel for new and known
        // colours alike.
        if (k == distinct) seen[distinct++] = Seen{*cell[i], 0};
        ++seen[k].count;
      }
      // Clears the pointer left by the row before; otherwise a transparent cell would repeat the
      // one above it.
      row_writes[col] = nullptr;
      if (distinct == 0) continue;
      // A cell can show two things, its ink and what lies behind it. Two colours use up both,
      // leaving no way to show a transparent pixel as well.
      if (distinct > 2 || (distinct == 2 && transparency)) {
        return fail(OctantError::TooManyColours{col, row, distinct, transparency});
      }
      Color fg = seen[0].colour;
      std::optional<Color> bg;
      if (distinct == 2) {
        // The more frequent colour becomes the background: with five red and three blue pixels,
        // blue is the ink. At four each, the colour met first is the background.
        const bool second_more = seen[1].count > seen[0].count;
        bg = seen[second_more ? 1 : 0].colour;
        fg = seen[second_more ? 0 : 1].colour;
      }
      std::uint8_t mask = 0;
      // Transparent pixels leave their bit at 0, and with a single colour `bg` is empty, so they
      // stay transparent. Ink in the left column alone sets bits 0, 2, 4 and 6, giving 0x55.
      for (std::uint32_t i = 0; i < 8; ++i) {
        if (cell[i] && *cell[i] == fg) mask |= static_cast<std::uint8_t>(1u << i);
      }
      row_cells[col] = render::Cell{glyphs[mask], fg, bg, 0, render::Modifier()};
      row_writes[col] = &row_cells[col];
    }
    sprite->buffer().write_row(static_cast<std::int32_t>(row), row_writes, render::Buffer::EdgeWide::Refuse);
  }
  return std::move(*sprite);
}

std::expected<PixelImage, OctantError> PixelImage::from_octant_sprite(const render::Sprite& sprite) {
  const std::int64_t cols = sprite.width();
  const std::int64_t rows = sprite.height();
  // A negative size is raised to 0 before the cast, which would otherwise make it huge; the check
  // below then refuses it.
  const std::uint64_t w = static_cast<std::uint64_t>(std::max<std::int64_t>(cols, 0)) * 2;
  const std::uint64_t h = static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 0)) * 4;
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return fail(OctantError::TooLarge{});
  // Sized in full at once because the cells fill it block by block, not in row order.
  PixelImage out{std::vector<std::optional<Color>>(w * h), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t col = 0; col < cols; ++col) {
      const auto c = static_cast<std::uint32_t>(col);
      const auto r = static_cast<std::uint32_t>(row);
      const render::Cell* cell = sprite.cell(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
      if (!cell) return fail(OctantError::CellOutside{c, r});
      // A cell without text keeps mask 0, so its eight pixels take the background, or stay
      // transparent if it has none.
      std::uint8_t mask = 0;
      if (cell->glyph.has_text()) {
        const std::string_view text = *cell->glyph.text();
        std::size_t pos = 0;
        const auto code_point = core::next_code_point(text, pos);
        // The text must be exactly one code point: anything left after the first, such as a
        // combining mark, is refused even when the first is an octant.
        const auto m = code_point && pos == text.size() ? glyph::mask(glyph::SubcellFamily::Octant, *code_point)
                                                        : std::nullopt;
        if (!m) return fail(OctantError::NotOctant{c, r, std::string(text)});
        mask = *m;
      }
      // A foreground is required only where a bit is set; a blank shape does not use it.
      if (mask != 0 && !cell->fg) return fail(OctantError::InkWithoutForeground{c, r});
      for (std::uint32_t i = 0; i < 8; ++i) {
        // For the cell in column 1 of row 0, bit 3 lands at x 3, y 1. A missing background is
        // copied as an empty colour.
        out.pixels[(std::size_t{4 * r + i / 2}) * out.width + 2 * c + i % 2] = (mask >> i) & 1 ? cell->fg : cell->bg;
      }
    }
  }
  return out;
}

}  // namespace qartore::octant_raster
