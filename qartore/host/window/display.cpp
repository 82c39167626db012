/*
 * Turns a cell frame into window pixels. Each `present` draws the frame into the staging image,
 * keeps a copy of the frame for the next comparison, copies the needed parts into the surface's
 * pixel buffer, and asks the surface to show them. Whatever makes the kept frame useless as a
 * comparison (a new cell size, a new colour mode) drops it, and the next present then goes down
 * the full path. Rectangles are in image pixels until the grid's offset is added, and only then in
 * surface pixels.
 */
#include "qartore/host/window/display.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qartore/fb/raster.hpp"
#include "qartore/host/window/zoom.hpp"
#include "qartore/perf/perf.hpp"

namespace qartore::host::window {
namespace {

// Staging pixels (R, G, B, A) to surface words 0x00RRGGBB. Read as
// little-endian words, a pixel is 0xAABBGGRR: red and blue trade places and
// alpha goes; four pixels at a time where SSE2 is there.
void convert(const std::uint8_t* from, std::uint32_t* to, std::size_t count) {
  // The masks and shifts below assume the red byte is the word's lowest; on a big-endian machine
  // the build stops here instead of swapping colours.
  static_assert(std::endian::native == std::endian::little);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i middle = _mm_set1_epi32(0xFF00);
  // Takes only whole groups of four, so nothing past `count` is read or written. With 10 pixels,
  // two steps cover 0 to 7 and the scalar loop below does 8 and 9.
  for (; i + 4 <= count; i += 4) {
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
    const __m128i red = _mm_slli_epi32(_mm_and_si128(word, low), 16);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(word, 16), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_or_si128(red, _mm_and_si128(word, middle)), blue));
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t word;
    // The copy avoids reading bytes through a word pointer, which alignment and aliasing rules
    // forbid. Bytes 12 34 56 FF (hex) load as 0xFF563412 and come out as 0x00123456.
    std::memcpy(&word, from + i * 4, 4);
    to[i] = ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu);
  }
}

// An empty or reversed range does nothing, so callers may pass a margin that starts at or beyond
// the row's end.
void clear(std::uint32_t* row, std::size_t from, std::size_t to) {
  if (to > from) std::fill(row + from, row + to, 0u);
}

// Widened before multiplying, so a large rectangle's area does not wrap at 32 bits.
std::uint64_t area(const SurfaceRect& r) { return std::uint64_t{r.width} * r.height; }

// The box can also cover pixels that lie in neither rectangle; `add_shown` weighs that extra area
// against the cost of a separate request.
SurfaceRect bounding(const SurfaceRect& a, const SurfaceRect& b) {
  const std::uint32_t x0 = std::min(a.x, b.x);
  const std::uint32_t y0 = std::min(a.y, b.y);
  const std::uint32_t x1 = std::max(a.x + a.width, b.x + b.width);
  const std::uint32_t y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether any pixel of the image's rows y0..y1 and columns x0..x1 is not
// black (alpha aside).
bool lit(const std::uint8_t* image, std::size_t stride, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
         std::uint32_t y1) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint8_t* p = image + y * stride + std::size_t{x0} * 4;
    for (std::uint32_t x = x0; x < x1; ++x, p += 4) {
      if ((p[0] | p[1] | p[2]) != 0) return true;
    }
  }
  return false;
}

}  // namespace

void add_shown(std::vector<SurfaceRect>& shown, SurfaceRect rect) {
  // The rectangles come top row first, so a neighbour worth joining is among
  // the last few; looking further would cost more than it finds.
  constexpr std::size_t look_back = 4;
  // Only the newest entries are tried, newest first: with 6 in the list, indexes 5 down to 2.
  const std::size_t from = shown.size() > look_back ? shown.size() - look_back : 0;
  for (std::size_t i = shown.size(); i-- > from;) {
    const SurfaceRect joined = bounding(shown[i], rect);
    // Two 8 × 16 cells at x 0 and 80 have a box of 88 × 16 = 1408 pixels, under 128 + 128 + 2048 =
    // 2304, and are joined. At x 0 and 160 the box is 2688, and they stay apart.
    if (area(joined) <= area(shown[i]) + area(rect) + shown_rect_cost) {
      shown[i] = joined;
      return;
    }
  }
  shown.push_back(rect);
}

fb::atlas::GlyphBitmap CountingAtlas::glyph(std::string_view text, bool wide, bool bold) {
  fb::atlas::Lookup found = atlas_.lookup(text, wide, bold);
  if (perf::enabled()) perf::count(found.hit ? "atlas.hit" : "atlas.miss", 1);
  return found.bitmap;
}

WindowDisplay::WindowDisplay(std::unique_ptr<DisplayAtlas> atlas, std::unique_ptr<PixelSurface> surface,
                             double scale_factor)
    : atlas_(std::move(atlas)), surface_(std::move(surface)), scale_factor_(scale_factor) {
  // Read through the member, because the parameter `atlas` has been moved from by now.
  layout_.cell_width = static_cast<std::uint32_t>(atlas_->cell_width());
  layout_.cell_height = static_cast<std::uint32_t>(atlas_->cell_height());
}

bool WindowDisplay::resize(std::uint32_t width, std::uint32_t height, std::size_t level) {
  physical_ = {width, height};
  // A window with a side of 0 still gets a surface of at least one pixel, while `physical_` keeps
  // the reported size.
  surface_size_ = {std::max(width, 1u), std::max(height, 1u)};
  const presentation::CellLayout old = layout_;
  layout_ = display_layout(width, height, level, scale_factor_);
  const bool grid_changed = layout_.columns != old.columns || layout_.rows != old.rows;
  // With the same cell size the glyphs still fit, so the atlas and the kept frame both stay.
  if (layout_.cell_width == old.cell_width && layout_.cell_height == old.cell_height) return grid_changed;
  if (atlas_->cell_width() != layout_.cell_width || atlas_->cell_height() != layout_.cell_height) {
    atlas_->set_cell_size(layout_.cell_width, layout_.cell_height);
  }
  // The staged pixels were drawn at the old cell size, so no cell may count as unchanged. This
  // happens even when the result is false because columns and rows stayed the same.
  previous_.reset();
  return grid_changed;
}

core::IoResult<presentation::DisplaySize> WindowDisplay::size() {
  return presentation::DisplaySize{layout_.columns, layout_.rows};
}

void WindowDisplay::set_color_mode(render::OutputColorMode mode) {
  if (mode == color_mode_) return;
  color_mode_ = mode;
  // The same cells may now have other colours, which comparing frames would not reveal.
  previous_.reset();
}

// Takes image coordinates with the ends excluded and checks no bounds: callers first clip to the
// visible part, or the copy would run past the surface.
void WindowDisplay::copy_rows(const PixelView& view, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                              std::uint32_t y1, std::size_t stride) const {
  const auto ox = static_cast<std::size_t>(std::max(layout_.offset_x, 0));
  const auto oy = static_cast<std::size_t>(std::max(layout_.offset_y, 0));
  for (std::uint32_t y = y0; y < y1; ++y) {
    convert(staging_.data() + y * stride + std::size_t{x0} * 4, view.row(static_cast<std::uint32_t>(oy + y)) + ox + x0,
            x1 - x0);
  }
}

core::IoResult<void> WindowDisplay::present(const render::Buffer& frame) {
  const std::uint64_t cell_width = layout_.cell_width;
  const std::uint64_t cell_height = layout_.cell_height;
  const std::uint64_t image_width = static_cast<std::uint64_t>(std::max(frame.width(), 0)) * cell_width;
  const std::uint64_t image_height = static_cast<std::uint64_t>(std::max(frame.height(), 0)) * cell_height;
  const std::size_t stride = image_width * 4;
  staging_.resize(stride * image_height);
  // Noted before the snapshot below fills `previous_`; asked later, it would be true on the first
  // frame too.
  const bool had_previous = previous_.has_value();

  std::optional<fb::raster::DamageRect> damage;
  {
    const auto scope = perf::scope("present.rasterize");
    CountingAtlas counting(*atlas_);
    // Must run before the snapshot, while `previous_` still holds the older frame. A null pointer
    // means there is nothing to compare with.
    damage = fb::raster::rasterize_changed(frame, previous_ ? &*previous_ : nullptr, counting, staging_, stride,
                                           color_mode_, &changed_, fb::raster::Repaint::Reached);
  }
  {
    const auto scope = perf::scope("present.snapshot");
    if (previous_) {
      *previous_ = frame;  // reuses the cells' storage
    } else {
      previous_.emplace(frame);
    }
  }
  // Nothing changed, and the window still shows the last image: after an
  // expose it does not, and the whole image goes out again.
  if (had_previous && !damage && surface_->holds_image()) return {};

  constexpr auto max_side = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (surface_size_.width > max_side || surface_size_.height > max_side) {
    return std::unexpected(
        core::to_io(SurfaceError{SurfaceError::SizeOutOfRange{surface_size_.width, surface_size_.height}}));
  }
  if (surface_->buffer_size() != surface_size_) {
    if (auto made = surface_->make_buffer(surface_size_); !made) return std::unexpected(core::to_io(made.error()));
  }
  PixelView view;
  {
    const auto scope = perf::scope("present.acquire");
    auto acquired = surface_->acquire();
    if (!acquired) return std::unexpected(core::to_io(acquired.error()));
    view = *acquired;
  }
  // Asked again here, since the buffer may have been remade since the check above.
  const bool full = !had_previous || !surface_->holds_image();
  const std::uint64_t sw = view.width;
  const std::uint64_t sh = view.height;
  const auto ox = static_cast<std::uint64_t>(std::max(layout_.offset_x, 0));
  const auto oy = static_cast<std::uint64_t>(std::max(layout_.offset_y, 0));
  // The test before subtracting keeps an offset beyond the surface from wrapping around. A surface
  // 805 wide with offset 2 has room for 803, so an image 800 wide shows whole.
  const auto visible_width = static_cast<std::uint32_t>(std::min(sw > ox ? sw - ox : 0, image_width));
  const auto visible_height = static_cast<std::uint32_t>(std::min(sh > oy ? sh - oy : 0, image_height));

  shown_.clear();
  // Over a window that shows black alone, the image's black cells are shown
  // already: only runs of cells with a lit pixel are copied.
  const bool over_black = full && surface_->fills_black() && !shown_anything_;
  {
    const auto scope = perf::scope("present.copy");
    if (over_black) {
      // Runs of lit cells along each row of cells, joined across a gap of
      // black cells when copying the gap costs less than one more
      // rectangle: every pixel shown is copied, so nothing stale shows.
      const auto gap_cells =
          static_cast<std::uint32_t>(shown_rect_cost / std::max<std::uint64_t>(cell_width * cell_height, 1));
      // Adds to the list directly and not through `add_shown`, whose joined box could take in
      // pixels that were not copied.
      const auto show = [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
        copy_rows(view, x0, x1, y0, y1, stride);
        shown_.push_back({static_cast<std::uint32_t>(ox + x0), static_cast<std::uint32_t>(oy + y0), x1 - x0, y1 - y0});
      };
      // The last row of cells may be cut by the surface's edge. A cell height of 0 also makes the
      // visible height 0, so the loop cannot spin.
      for (std::uint32_t py0 = 0; py0 < visible_height; py0 += cell_height) {
        const auto py1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(py0 + cell_height, visible_height));
        std::optional<std::pair<std::uint32_t, std::uint32_t>> run;  // pixel columns, end excluded
        for (std::uint32_t px0 = 0; px0 < visible_width; px0 += cell_width) {
          const auto px1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(px0 + cell_width, visible_width));
          if (!lit(staging_.data(), stride, px0, px1, py0, py1)) continue;
          // With 8 × 16 cells the limit is 2048 / 128 = 16 cells, or 128 pixels: a run ending at
          // 40 takes in a lit cell at 168, but one at 176 starts a new run.
          if (run && px0 - run->second <= gap_cells * cell_width) {
            run->second = px1;
            continue;
          }
          if (run) show(run->first, run->second, py0, py1);
          run.emplace(px0, px1);
        }
        // Runs do not continue into the next row of cells, so the open one is sent here.
        if (run) show(run->first, run->second, py0, py1);
      }
    } else if (full) {
      // The whole surface is shown on this path, so every pixel must be written: the rows above
      // and below the image here, then the side margins, then the image.
      for (std::uint64_t y = 0; y < sh; ++y) {
        if (y < oy || y >= oy + visible_height) clear(view.row(static_cast<std::uint32_t>(y)), 0, sw);
      }
      for (std::uint32_t y = 0; y < visible_height; ++y) {
        std::uint32_t* row = view.row(static_cast<std::uint32_t>(oy + y));
        clear(row, 0, std::min(sw, ox));
        clear(row, ox + visible_width, sw);
      }
      copy_rows(view, 0, visible_width, 0, visible_height, stride);
    } else {
      // Negative cell positions become 0 and the far end stops at the visible edge: cell 101 at 8
      // pixels gives 808, cut to 800.
      const auto to_pixels = [](std::int32_t cells, std::uint64_t size, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(size * std::max(cells, 0), limit));
      };
      // Only the cells whose pixels changed: every other pixel of the image
      // is as the window already shows it.
      for (const fb::raster::DamageRect& cells : changed_) {
        const std::uint32_t px0 = to_pixels(cells.x0, cell_width, visible_width);
        const std::uint32_t px1 = to_pixels(cells.x1, cell_width, visible_width);
        const std::uint32_t py0 = to_pixels(cells.y0, cell_height, visible_height);
        const std::uint32_t py1 = to_pixels(cells.y1, cell_height, visible_height);
        // A change wholly outside the visible part has both ends clipped to the same edge and
        // drops out.
        if (px1 <= px0 || py1 <= py0) continue;
        copy_rows(view, px0, px1, py0, py1, stride);
        add_shown(shown_, {static_cast<std::uint32_t>(ox + px0), static_cast<std::uint32_t>(oy + py0), px1 - px0,
                           py1 - py0});
      }
    }
  }
  const auto scope = perf::scope("present.flush");
  if (full && !over_black) {
    if (auto shown = surface_->present_all(); !shown) return std::unexpected(core::to_io(shown.error()));
    // Set only after the surface reports success, as it ends the lit-cells-only path for good.
    shown_anything_ = true;
  } else if (!shown_.empty()) {
    if (auto shown = surface_->present_rects(shown_); !shown) return std::unexpected(core::to_io(shown.error()));
    shown_anything_ = true;
  }
  // Reached also when no cell was lit and nothing was sent: an all-black frame counts as shown.
  if (over_black) surface_->shown_over_black();
  return {};
}

}  // namespace qartore::host::window
