/*
 * Draws glyph clusters into pixel canvases and keeps them for the current cell size. A lookup
 * tries the recent slots, then the table, and on a miss draws the cluster, which appends a canvas
 * and its ink box to the narrow or wide store and records the slot. Drawing picks one of four
 * ways: a synthesised shape, a missing-glyph box, an emoji image or a face's glyph fitted to the
 * cell. Table entries, recent pointers, stores and face fits all depend on the cell size, so a
 * change of size drops them together.
 */
#include "qartore/fb/atlas.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qartore/core/fatal.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/fb/synth.hpp"
#include "qartore/image/image.hpp"

namespace qartore::fb::atlas {

bool is_synthesized(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // Both ends are inclusive. The list is not in ascending order, since the 0x1CD00 range follows
  // the 0x1FB00 ones, so the scan must not stop early or become a binary search.
  static constexpr Range ranges[] = {
      {0x2016, 0x2016},   {0x2500, 0x257F},   {0x2580, 0x259F},   {0x25E2, 0x25E5},   {0x2800, 0x28FF},
      {0x1FB00, 0x1FB3B}, {0x1FB3C, 0x1FB67}, {0x1FB68, 0x1FB6F}, {0x1FB70, 0x1FB8B}, {0x1FB9A, 0x1FB9B},
      {0x1FBD8, 0x1FBD8}, {0x1FBDA, 0x1FBDA}, {0x1FBDC, 0x1FBDC}, {0x1FBDE, 0x1FBDE}, {0x1FBE4, 0x1FBE7},
      {0x1CD00, 0x1CDE5}, {0x1CEA0, 0x1CEAF},
  };
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace qartore::fb::atlas

namespace qartore::fb::atlas {

namespace {

constexpr char32_t text_selector = 0xFE0E;
constexpr char32_t emoji_selector = 0xFE0F;

// The code point a cluster is drawn by: its first one that is not a
// variation selector, a space when there is none.
char32_t drawn_code_point(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point_lossy(text, pos);
    if (c != text_selector && c != emoji_selector) return c;
  }
  return U' ';
}

// Standard error may be the console that started the window: a control
// character is named by its number only and shown as U+FFFD.
char32_t printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0xFFFD;
  return c;
}

// A view of one canvas inside a store's bytes; it owns nothing and goes stale when the store
// grows.
struct Canvas {
  std::uint8_t* pixels;
  std::int32_t width;
  std::int32_t height;

  // Clips to the canvas, so callers may pass positions outside it, as overhanging glyphs do. It
  // overwrites instead of blending.
  void put(std::int64_t x, std::int64_t y, std::uint8_t coverage) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = pixels + (y * width + x) * 4;
    p[0] = 255, p[1] = 255, p[2] = 255, p[3] = coverage;
  }
};

InkBox ink_of(const Canvas& c) {
  // Starts inside out, so the first covered pixel sets all four sides. A blank 16 × 32 canvas
  // keeps {16, 32, 0, 0}, whose right end lies before its left, meaning nothing to draw.
  InkBox box{c.width, c.height, 0, 0};
  for (std::int32_t y = 0; y < c.height; ++y) {
    const std::uint8_t* row = c.pixels + static_cast<std::size_t>(y) * c.width * 4;
    for (std::int32_t x = 0; x < c.width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      box.x0 = std::min(box.x0, x);
      box.x1 = std::max(box.x1, x + 1);
      box.y0 = std::min(box.y0, y);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box;
}

// An opaque box with both diagonals, inside a cell of w × h at (mx, my).
void draw_missing_box(const Canvas& c, std::int64_t mx, std::int64_t my, std::int64_t w, std::int64_t h) {
  // The outline sits one pixel in from the cell's edge, which needs at least 3 pixels each way.
  if (w < 3 || h < 3) return;
  for (std::int64_t k = 1; k <= w - 2; ++k) {
    c.put(mx + k, my + 1, 255);
    c.put(mx + k, my + h - 2, 255);
  }
  for (std::int64_t j = 2; j <= h - 3; ++j) {
    c.put(mx + 1, my + j, 255);
    c.put(mx + w - 2, my + j, 255);
    for (std::int64_t k = 2; k <= w - 3; ++k) {
      // One diagonal falls and the other rises. In an 8 × 16 cell, column 2 is set at rows 4 and
      // 10.
      if (j == k * h / w || j == (w - 1 - k) * h / w) c.put(mx + k, my + j, 255);
    }
  }
}

}  // namespace

// Stored keys and views are both hashed here. They must hash alike, or the table could not be
// searched by a view without building a key first.
std::size_t AtlasCache::KeyHash::operator()(const KeyView& key) const noexcept {
  core::FnvHasher h(core::FnvHasher::offset_basis);
  h.write_bytes({reinterpret_cast<const std::uint8_t*>(key.text.data()), key.text.size()});
  h.write_u8(static_cast<std::uint8_t>((key.bold ? 1 : 0) | (key.wide ? 2 : 0)));
  return static_cast<std::size_t>(h.finish());
}

AtlasCache::AtlasCache(std::size_t cell_width, std::size_t cell_height, fonts::FontStack stack)
    : stack_(std::move(stack)), cell_width_(cell_width), cell_height_(cell_height) {}

std::expected<AtlasCache, fonts::FontError> AtlasCache::make(std::size_t cell_width, std::size_t cell_height,
                                                             fonts::FontStack stack) {
  // A zero side would make a canvas 0 bytes long, and draw divides by that length to find the
  // slot.
  if (cell_width == 0 || cell_height == 0) return std::unexpected(fonts::FontError{fonts::FontError::ZeroCellSize{}});
  return AtlasCache(cell_width, cell_height, std::move(stack));
}

void AtlasCache::set_cell_size(std::size_t width, std::size_t height) {
  if (width == 0 || height == 0) core::fatal("cell size must be non-zero");
  if (width == cell_width_ && height == cell_height_) return;
  cell_width_ = width;
  cell_height_ = height;
  narrow_store_.bytes.clear();
  narrow_store_.ink.clear();
  wide_store_.bytes.clear();
  wide_store_.ink.clear();
  table_.clear();
  // These point into the table's entries, so they must be dropped along with it.
  recent_.fill(nullptr);
  for (FaceFit& f : fits_) f = FaceFit{};
}

Lookup AtlasCache::lookup(std::string_view text, bool wide, bool bold) {
  const KeyView key{text, bold, wide};
  // A reference to the slot itself, so the assignments below update the array. Keys that share a
  // slot displace each other there but remain in the table.
  const auto*& recent = recent_[KeyHash{}(key) % recent_slots];
  if (recent != nullptr && KeyEqual{}(key, recent->first)) return {bitmap(recent->second), true};
  if (const auto found = table_.find(key); found != table_.end()) {
    recent = &*found;
    return {bitmap(found->second), true};
  }
  // The face is chosen from the whole text, but the picture comes from one code point. The bitmap
  // is taken after drawing because drawing may move the store's bytes.
  const Entry entry = draw(drawn_code_point(text), text, wide, bold);
  recent = &*table_.emplace(AtlasKey{text, bold, wide}, entry).first;
  return {bitmap(entry), false};
}

const AtlasCache::FaceFit& AtlasCache::fit(fonts::FaceId id) {
  FaceFit& f = fits_[static_cast<std::size_t>(id)];
  if (f.ready) return f;
  const fonts::Face& face = stack_.face(id);
  const double w = static_cast<double>(cell_width_);
  const double h = static_cast<double>(cell_height_);
  const auto metrics = face.line_metrics();
  const double upem = face.units_per_em();
  // The face's ascent-to-descent span fills the cell's height…
  const double line_at_h = metrics ? (metrics->ascent - metrics->descent) * h / upem : 1.2 * h;
  // The span grows in proportion to the size, so this is the size at which it equals h. With 1000
  // units per em, ascent 1000, descent -250 and h 20, the span at size 20 is 25, which gives size
  // 16.
  double s = h / line_at_h * h;
  // …and a cell face's "0" fits its width.
  if ((id == fonts::FaceId::MonoRegular || id == fonts::FaceId::MonoBold) && face.maps(U'0')) {
    const double advance = face.advance(face.glyph_index(U'0'), h);
    // The advance was measured at size h. If "0" is 12 wide at size 20 and the cell is 9 wide, the
    // limit is 15. The test avoids dividing by a zero or tiny advance.
    if (advance > 1.0) s = std::min(s, w / advance * h);
  }
  // Rounding down keeps the span and the "0" within the cell, except where the minimum of 4 takes
  // over.
  s = std::max(std::floor(s), 4.0);
  const double ascent = metrics ? metrics->ascent * s / upem : 0.8 * s;
  const double line = metrics ? (metrics->ascent - metrics->descent) * s / upem : s;
  // Leftover height is split above and below. Size 15 in the example has ascent 15 and span 18.75,
  // so the gap is 0.625 and the baseline is row 16. A span taller than the cell gets no gap.
  const double gap = std::max((h - line) * 0.5, 0.0);
  f.pixel_size = static_cast<std::uint32_t>(s);
  f.baseline = core::saturating_cast<std::int32_t>(core::round_half_away(ascent + gap));
  f.ready = true;
  return f;
}

// Adds one canvas and one ink box to the same store on each call, so a slot number is valid for
// both lists.
Entry AtlasCache::draw(char32_t g, std::string_view text, bool wide, bool bold) {
  const auto w = static_cast<std::int32_t>(cell_width_);
  const auto h = static_cast<std::int32_t>(cell_height_);
  // A 9 × 20 cell gives a narrow canvas of 18 × 40 with margins 4 and 10, and a wide one of 18 ×
  // 20 without margins. The differing sizes are why the two kinds have separate stores.
  const std::int32_t width = 2 * w;
  const std::int32_t height = wide ? h : 2 * h;
  const std::int32_t mx = wide ? 0 : w / 2;
  const std::int32_t my = wide ? 0 : h / 2;
  const std::size_t canvas_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;

  Store& store = wide ? wide_store_ : narrow_store_;
  const std::size_t slot = store.bytes.size() / canvas_bytes;
  // New bytes are zero, so untouched pixels stay transparent. Growing may move the buffer, so the
  // canvas pointer is taken afterwards.
  store.bytes.resize(store.bytes.size() + canvas_bytes, 0);
  const Canvas canvas{store.bytes.data() + slot * canvas_bytes, width, height};
  Entry entry{slot, -mx, -my, wide, false};

  if (is_synthesized(g)) {
    // The shape is made for a single cell, also when the glyph is wide. If none is made, the
    // canvas stays blank and is cached like any other.
    if (const auto b = synth::synthesize(g, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) {
      for (std::int32_t r = 0; r < h; ++r) {
        for (std::int32_t c = 0; c < w; ++c) {
          const std::uint8_t a = b->pixels[static_cast<std::size_t>(r) * b->width + static_cast<std::size_t>(c)];
          if (a != 0) canvas.put(mx + c, my + r, a);
        }
      }
    }
  } else if (const auto source = stack_.resolve_text(text, bold); !source) {
    draw_missing_box(canvas, mx, my, w, h);
    if (log_) log_(fmt::format("framebuffer: uncovered glyph {} U+{:04X}", core::encode_utf8(printable(g)).view(),
                               static_cast<std::uint32_t>(g)));
  } else if (*source == fonts::FaceId::Emoji) {
    const auto bytes = stack_.emoji(g);
    // An absent or undecodable image leaves a blank canvas that is not marked as coloured.
    auto image = bytes ? image::decode_png({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                       : std::unexpected(image::ImageError{});
    if (image) {
      entry.color = true;
      if (image->width != 0 && image->height != 0) {
        // The copy below does not clip as put does, so the image must have exactly the canvas's
        // size. For a narrow glyph that includes the margins.
        if (image->width != static_cast<std::uint32_t>(width) || image->height != static_cast<std::uint32_t>(height)) {
          *image = image::resize_triangle(*image, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        }
        std::copy(image->pixels.begin(), image->pixels.end(), canvas.pixels);
      }
    }
  } else {
    const FaceFit f = fit(*source);
    fonts::Face& face = stack_.face(*source);
    const std::uint32_t index = face.glyph_index(g);
    const double advance = face.advance(index, f.pixel_size);
    // Centres the advance in one cell, or in two when wide: an advance of 7 in a cell of 10 starts
    // at 1.5, rounded to 2. A glyph wider than its space starts at a negative position and spills
    // evenly to both sides.
    const auto x0 = core::saturating_cast<std::int64_t>(core::round_half_away((width / (wide ? 1 : 2) - advance) * 0.5));
    if (const auto glyph = face.render(index, f.pixel_size)) {
      const std::int64_t left = x0 + glyph->left + mx;
      // The glyph's top counts upwards from the baseline: with margin 10, baseline 16 and top 12,
      // its first row is canvas row 14.
      const std::int64_t top = std::int64_t{my} + f.baseline - glyph->top;
      for (std::int32_t r = 0; r < glyph->rows; ++r) {
        // Rows are a pitch apart, which need not equal the glyph's width.
        const std::uint8_t* row = glyph->pixels + static_cast<std::ptrdiff_t>(r) * glyph->pitch;
        for (std::int32_t c = 0; c < glyph->width; ++c) {
          if (row[c] != 0) canvas.put(left + c, top + r, row[c]);
        }
      }
    }
  }
  store.ink.push_back(ink_of(canvas));
  return entry;
}

// The canvas size is worked out as in draw and must stay in step with it, or slots would point at
// the wrong bytes.
GlyphBitmap AtlasCache::bitmap(const Entry& entry) const {
  const auto w = static_cast<std::int32_t>(cell_width_);
  const auto h = static_cast<std::int32_t>(cell_height_);
  const std::int32_t width = 2 * w;
  const std::int32_t height = entry.wide ? h : 2 * h;
  const std::size_t canvas_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const Store& store = entry.wide ? wide_store_ : narrow_store_;
  return GlyphBitmap{{store.bytes.data() + entry.slot * canvas_bytes, canvas_bytes},
                     width,
                     height,
                     entry.offset_x,
                     entry.offset_y,
                     entry.color,
                     store.ink[entry.slot]};
}

}  // namespace qartore::fb::atlas
