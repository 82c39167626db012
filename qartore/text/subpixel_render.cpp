// Drawing text in a sub-cell font, in three passes: the glyphs are placed
// (and the picture's size known) before any picture is held, the picture is
// drawn with its shadow, and its pixels are encoded cell by cell. The picture
// keeps only its inked rows, so line gaps cost nothing; a picture that no
// buffer could hold is refused before anything of its size is allocated.
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <map>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/text/buffer_size.hpp"
#include "qartore/text/subpixel.hpp"

namespace qartore::text {
namespace {

constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr std::int64_t kNoColumn = -1;

// One glyph laid on the picture, before the crop.
struct Placement {
  const Bitmap* bitmap = nullptr;
  std::int64_t x = 0;
  std::int64_t y0 = 0;
  // The first and last bitmap rows with a set pixel (for the gradient).
  std::int32_t first_ink = 0;
  std::int32_t last_ink = 0;
};

// The first and the last set column of a row, or none.
std::optional<std::pair<std::int64_t, std::int64_t>> row_ink(const std::vector<bool>& row) {
  const auto first = std::find(row.begin(), row.end(), true);
  if (first == row.end()) return std::nullopt;
  const auto last = std::find(row.rbegin(), row.rend(), true);
  return std::pair<std::int64_t, std::int64_t>{first - row.begin(), (row.rend() - last) - 1};
}

struct Layout {
  std::vector<Placement> placements;
  bool inked = false;
  std::int64_t first_column = std::numeric_limits<std::int64_t>::max();
  std::int64_t last_column = 0;
  std::int64_t last_row = 0;
};

using PictureRow = std::vector<std::optional<Px>>;
// Inked pixel rows by row number; columns start at the crop's first column.
using Picture = std::map<std::int64_t, PictureRow>;

render::Color shaded(render::Color foreground, const Placement& p, std::int32_t r) {
  const std::int32_t span = std::max(p.last_ink - p.first_ink, 1);
  const float t = 1.22f - 0.55f * static_cast<float>(std::max(r - p.first_ink, 0)) / static_cast<float>(span);
  return foreground.scaled(t);
}

void put(PictureRow& row, std::int64_t x, Px px) {
  if (std::cmp_greater_equal(x, row.size())) row.resize(static_cast<std::size_t>(x) + 1);
  row[static_cast<std::size_t>(x)] = px;
}

// Every empty pixel below and right of a glyph pixel becomes a shadow pixel.
// Rows are taken from the bottom, so a new shadow pixel never casts one.
void cast_shadow(Picture& picture, render::Color shadow) {
  if (picture.empty()) return;
  // A forward iterator: inserting the row below leaves it on its own row (a
  // reverse iterator would move onto the new one).
  for (auto it = std::prev(picture.end());; --it) {
    const PictureRow& row = it->second;
    PictureRow* below = nullptr;
    for (std::size_t x = 0; x < row.size(); ++x) {
      const auto& px = row[x];
      if (!px || px->kind != Px::Kind::Glyph) continue;
      if (!below) below = &picture[it->first + 1];
      if (x + 1 < below->size() && (*below)[x + 1]) continue;
      put(*below, static_cast<std::int64_t>(x) + 1, Px{Px::Kind::Shadow, shadow});
    }
    if (it == picture.begin()) break;
  }
}

char32_t cell_char(SubpixelCellKind kind, std::uint8_t mask) {
  if (kind == SubpixelCellKind::HalfBlock) {
    // A half-block mask as a quadrant mask with both columns alike.
    const auto quadrants = static_cast<std::uint8_t>(((mask & 1) ? 0b0011 : 0) | ((mask & 2) ? 0b1100 : 0));
    return glyph::from_mask(glyph::SubcellFamily::Quadrant, quadrants);
  }
  return glyph::from_mask(glyph::SubcellFamily::Sextant, mask);
}

// The glyphs of all masks of both kinds, made once: encoding a picture then
// measures no character.
const render::Glyph& cell_glyph(SubpixelCellKind kind, std::uint8_t mask) {
  static const auto table = [] {
    std::array<std::array<render::Glyph, 64>, 2> glyphs;
    for (const SubpixelCellKind k : {SubpixelCellKind::HalfBlock, SubpixelCellKind::Sextant}) {
      for (std::uint8_t m = 0; m < 64; ++m) {
        glyphs[static_cast<std::size_t>(k)][m] = render::Glyph::from_char(cell_char(k, m));
      }
    }
    return glyphs;
  }();
  return table[static_cast<std::size_t>(kind)][mask % 64];
}

struct Collected {
  std::uint8_t bit = 0;
  Px px;
};

// One cell from its filled pixels, in the order collected (rows from the top,
// left before right). Nothing is written for a cell without pixels.
void encode_cell(render::Buffer& buffer, std::int32_t column, std::int32_t row, SubpixelCellKind kind,
                 std::span<const Collected> pixels) {
  if (pixels.empty()) return;
  const render::Color foreground = pixels.front().px.color;
  std::optional<render::Color> other;
  bool more_colors = false;
  bool shadowed = false;
  std::uint8_t foreground_bits = 0;
  std::uint8_t all_bits = 0;
  for (const Collected& c : pixels) {
    all_bits |= c.bit;
    shadowed = shadowed || c.px.kind == Px::Kind::Shadow;
    if (c.px.color == foreground) foreground_bits |= c.bit;
    else if (!other) other = c.px.color;
    else if (*other != c.px.color) more_colors = true;
  }
  const auto full = static_cast<std::size_t>(pixel_columns(kind) * pixel_rows(kind));
  std::uint8_t mask = all_bits;
  std::optional<render::Color> background;
  if (other && !more_colors && pixels.size() == full) {
    mask = foreground_bits;
    background = other;
  }
  render::CellWrite write;
  write.glyph = cell_glyph(kind, mask);
  write.fg = render::ColorWrite::set(foreground);
  write.bg = render::ColorWrite::set_or_keep(background);
  write.depth = shadowed ? -1 : 0;
  write.modifier = render::Modifier();
  (void)buffer.apply_write(column, row, std::move(write));
}

}  // namespace

std::optional<render::Buffer> SubpixelFont::render(std::string_view text, render::Color foreground,
                                                   std::optional<render::Color> shadow,
                                                   std::optional<Kern> kern) const {
  const Kern kerning = kern.value_or(directives_.kern);
  const auto pixel_height = static_cast<std::int64_t>(pixel_height_);
  const std::int64_t advance = core::saturating_add<std::int64_t>(pixel_height, directives_.linegap);
  const Bitmap* question = bitmap(U'?');
  const Bitmap* space = bitmap(U' ');

  // Pass 1: where every glyph goes. Lines never share pixel rows, so the
  // kerning looks at the current line only: its rightmost ink per row.
  Layout layout;
  std::vector<std::int64_t> rightmost(static_cast<std::size_t>(pixel_height_), kNoColumn);
  std::int64_t y0 = 0;
  std::int64_t pen = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    if (pos == text.size() || text[pos] == '\n') {
      if (pos == text.size()) break;
      ++pos;
      y0 = core::saturating_add(y0, advance);
      pen = 0;
      std::fill(rightmost.begin(), rightmost.end(), kNoColumn);
      continue;
    }
    const char32_t c = core::next_code_point_lossy(text, pos);
    if (c == kVariationSelector16) continue;
    const Bitmap* glyph = bitmap(c);
    if (!glyph) glyph = question ? question : space;
    if (!glyph) continue;
    std::int64_t x = pen;
    if (kerning == Kern::Auto) {
      for (std::size_t r = 0; r < glyph->rows.size(); ++r) {
        const auto ink = row_ink(glyph->rows[r]);
        if (!ink || rightmost[r] == kNoColumn) continue;
        x = std::max(x, rightmost[r] + 1 + directives_.gap - ink->first);
      }
    }
    Placement placement{glyph, x, y0, -1, -1};
    for (std::size_t r = 0; r < glyph->rows.size(); ++r) {
      const auto ink = row_ink(glyph->rows[r]);
      if (!ink) continue;
      const auto row = static_cast<std::int32_t>(r);
      if (placement.first_ink < 0) placement.first_ink = row;
      placement.last_ink = row;
      rightmost[r] = std::max(rightmost[r], x + ink->second);
      layout.inked = true;
      layout.first_column = std::min(layout.first_column, x + ink->first);
      layout.last_column = std::max(layout.last_column, x + ink->second);
      layout.last_row = std::max(layout.last_row, y0 + static_cast<std::int64_t>(r));
    }
    if (placement.first_ink >= 0) layout.placements.push_back(placement);
    pen = x + glyph->width;
  }

  // The cropped picture's size: rows from 0 to the last inked one (text of
  // one font always starts at the same height), the inked columns; one empty
  // pixel without ink; a row and a column more for the shadow.
  std::int64_t height = layout.inked ? layout.last_row + 1 : 1;
  std::int64_t width = layout.inked ? layout.last_column - layout.first_column + 1 : 1;
  if (shadow) {
    height = core::saturating_add<std::int64_t>(height, 1);
    width = core::saturating_add<std::int64_t>(width, 1);
  }
  const std::int64_t rows_per_cell = pixel_rows(cell_kind_);
  const std::int64_t columns_per_cell = pixel_columns(cell_kind_);
  const auto size = buffer_size((width + columns_per_cell - 1) / columns_per_cell,
                                (height + rows_per_cell - 1) / rows_per_cell);
  if (!size) return std::nullopt;

  // Pass 2: the picture, a later glyph winning where two meet.
  Picture picture;
  for (const Placement& p : layout.placements) {
    for (std::size_t r = 0; r < p.bitmap->rows.size(); ++r) {
      const std::vector<bool>& row = p.bitmap->rows[r];
      const auto bitmap_row = static_cast<std::int32_t>(r);
      const auto ink = row_ink(row);
      if (!ink) continue;
      const render::Color color = directives_.shade_gradient ? shaded(foreground, p, bitmap_row) : foreground;
      PictureRow& line = picture[p.y0 + bitmap_row];
      const std::int64_t left = p.x - layout.first_column;
      for (auto c = static_cast<std::size_t>(ink->first); c <= static_cast<std::size_t>(ink->second); ++c) {
        if (row[c]) put(line, left + static_cast<std::int64_t>(c), Px{Px::Kind::Glyph, color});
      }
    }
  }
  if (shadow) cast_shadow(picture, *shadow);

  // Pass 3: the cells of every cell row that holds a pixel row.
  auto buffer = render::Buffer::make(size->width, size->height);
  if (!buffer) return std::nullopt;
  std::vector<Collected> collected;
  for (auto it = picture.begin(); it != picture.end();) {
    const std::int64_t cell_row = it->first / rows_per_cell;
    std::array<const PictureRow*, 3> rows{};
    std::size_t columns = 0;
    for (; it != picture.end() && it->first / rows_per_cell == cell_row; ++it) {
      rows[static_cast<std::size_t>(it->first % rows_per_cell)] = &it->second;
      columns = std::max(columns, it->second.size());
    }
    const std::int64_t cell_columns = (static_cast<std::int64_t>(columns) + columns_per_cell - 1) / columns_per_cell;
    for (std::int64_t cell_column = 0; cell_column < cell_columns; ++cell_column) {
      collected.clear();
      for (std::int64_t j = 0; j < rows_per_cell; ++j) {
        const PictureRow* row = rows[static_cast<std::size_t>(j)];
        if (!row) continue;
        for (std::int64_t i = 0; i < columns_per_cell; ++i) {
          const auto x = static_cast<std::size_t>(cell_column * columns_per_cell + i);
          if (x >= row->size() || !(*row)[x]) continue;
          collected.push_back({static_cast<std::uint8_t>(1u << (j * columns_per_cell + i)), *(*row)[x]});
        }
      }
      encode_cell(*buffer, static_cast<std::int32_t>(cell_column), static_cast<std::int32_t>(cell_row), cell_kind_,
                  collected);
    }
  }
  return std::move(*buffer);
}

}  // namespace qartore::text
