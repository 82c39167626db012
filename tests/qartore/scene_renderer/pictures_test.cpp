// Pictures of requests that show other nodes: tiles wrap both ways and never
// cut a wide glyph, viewports centre or clamp their window, transitions fall
// back to the picture there is.
#include "qartore/scene_renderer/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/random_cells.hpp"

namespace qartore::renderer {
namespace {

using render::Buffer;
using render::Cell;
using render::Color;
using render::frame_rows;
using render::picture;
using Rows = std::vector<std::string>;

constexpr Color red{200, 0, 0};
constexpr Color blue{0, 0, 200};

TEST(SampleTiled, RepeatsTheSourceFromAnyScroll) {
  Renderer r;
  const Buffer source = picture({"abcd", "efgh"});
  struct Case {
    std::int32_t width, height, sx, sy;
    Rows rows;
  };
  const Case cases[] = {
      {4, 1, -1, 0, {"dabc"}},
      {10, 3, 0, 0, {"abcdabcdab", "efghefghef", "abcdabcdab"}},
      {3, 2, 5, -1, {"fgh", "bcd"}},
      {2, 1, -9, 3, {"he"}},  // −9 ≡ 3 (mod 4), 3 ≡ 1 (mod 2)
      {0, -4, 2, 1, {"g"}},      // sizes below 1 become 1
      {3, 1, INT32_MIN, INT32_MAX, {"efg"}},
  };
  for (const Case& c : cases) {
    const SharedBuffer tile = r.sample_tiled(source, c.width, c.height, c.sx, c.sy);
    ASSERT_TRUE(tile);
    EXPECT_EQ(frame_rows(*tile), c.rows) << c.width << "x" << c.height << " at " << c.sx << "," << c.sy;
  }
}

TEST(SampleTiled, NeverCutsAWideGlyphAtTheRightEdge) {
  Renderer r;
  Buffer source = picture({"W.xW."});  // 中 + x 中 +, the wide glyphs red on blue
  ASSERT_TRUE(source.write_cell(0, 0, Cell::wide("中", red, blue, 0)));
  ASSERT_TRUE(source.write_cell(3, 0, Cell::wide("中", red, blue, 0)));
  // One column: the wide glyph's colours without its glyph.
  const SharedBuffer narrow = r.sample_tiled(source, 1, 1, 0, 0);
  EXPECT_EQ(narrow->row(0)[0], (Cell{render::Glyph(), red, blue, 0, {}}));
  // A tile that starts on a right half shows only its colours there; a wide
  // glyph in the last column loses its glyph; elsewhere pairs stay whole.
  const SharedBuffer shifted = r.sample_tiled(source, 4, 1, 1, 0);
  EXPECT_EQ(frame_rows(*shifted), Rows{".x中+"});
  EXPECT_EQ(shifted->row(0)[0].bg, blue);
  const SharedBuffer cut = r.sample_tiled(source, 3, 1, 2, 0);
  EXPECT_EQ(frame_rows(*cut), Rows{"x中+"});
  const SharedBuffer edge = r.sample_tiled(source, 4, 1, 0, 0);
  EXPECT_EQ(frame_rows(*edge), Rows{"中+x."});
  EXPECT_EQ(edge->row(0)[3].bg, blue);
}

// What a tile stands for: each cell of the source written in turn into a
// blank picture, a wide glyph that would hang over the right edge as its
// colours alone.
Buffer tile_by_cells(const Buffer& source, std::int32_t w, std::int32_t h, std::int32_t scroll_x,
                     std::int32_t scroll_y) {
  Buffer tile = Buffer::make(w, h).value();
  const auto wrap = [](std::int64_t v, std::int32_t n) { return static_cast<std::int32_t>(((v % n) + n) % n); };
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      Cell cell = *source.get(wrap(std::int64_t{scroll_x} + j, source.width()),
                              wrap(std::int64_t{scroll_y} + i, source.height()));
      if (j == w - 1 && cell.glyph.is_wide()) cell.glyph = render::Glyph();
      (void)tile.write_cell(j, i, std::move(cell));
    }
  }
  return tile;
}

// Over seeded random sources with wide glyphs at every column, colour-only
// and blank cells, of odd sizes, at any scroll, tiles wider and taller than
// their source or smaller, made again into a reused picture.
TEST(SampleTiled, EqualsTheSourceWrittenCellByCell) {
  Renderer r;
  for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
    r.begin_frame();
    render::RandomCells d(seed);
    const Buffer source = d.picture(d.between(1, 9), d.between(1, 4), d.between(1, 4));
    const std::int32_t w = d.between(1, 23);
    const std::int32_t h = d.between(1, 9);
    const std::int32_t sx = d.between(-20, 20);
    const std::int32_t sy = d.between(-9, 9);
    const SharedBuffer tile = r.sample_tiled(source, w, h, sx, sy);
    ASSERT_TRUE(tile);
    const Buffer want = tile_by_cells(source, w, h, sx, sy);
    ASSERT_EQ(frame_rows(*tile), frame_rows(want)) << "seed " << seed;
    ASSERT_TRUE(*tile == want) << "seed " << seed;
    r.end_frame();
  }
}

TEST(SampleTiled, BuildsATileOncePerSourceVersionSizeAndScroll) {
  Renderer r;
  r.begin_frame();
  Buffer source = picture({"ab"});
  const SharedBuffer first = r.sample_tiled(source, 3, 1, 0, 0);
  EXPECT_EQ(r.sample_tiled(source, 3, 1, 0, 0), first);
  EXPECT_NE(r.sample_tiled(source, 3, 1, 1, 0), first);
  EXPECT_NE(r.sample_tiled(source, 4, 1, 0, 0), first);
  // The key holds the size as requested: 0 and 1 are two tiles of one picture.
  EXPECT_NE(r.sample_tiled(source, 0, 1, 0, 0), r.sample_tiled(source, 1, 1, 0, 0));
  ASSERT_TRUE(source.write_cell(0, 0, Cell::narrow("z", std::nullopt, std::nullopt, 0)));
  const SharedBuffer changed = r.sample_tiled(source, 3, 1, 0, 0);
  EXPECT_NE(changed, first);
  EXPECT_EQ(frame_rows(*changed), Rows{"zbz"});
  EXPECT_EQ(frame_rows(*first), Rows{"aba"});
}

TEST(SampleTiled, RefusedSizesAndEmptySourcesGiveNothing) {
  Renderer r;
  const Buffer source = picture({"ab"});
  EXPECT_FALSE(r.sample_tiled(source, 5000, 5000, 0, 0));
  Buffer gone = picture({"ab"});
  const Buffer taken = std::move(gone);
  EXPECT_FALSE(r.sample_tiled(gone, 2, 2, 0, 0));  // NOLINT: a moved-from buffer has no cells
  EXPECT_EQ(r.cache_sizes().tile, 0u);
}

TEST(ViewportSample, CentresSmallSourcesAndClampsLargeOnes) {
  const Buffer small = picture({"abc", "def", "ghi"});
  struct Case {
    const char* name;
    std::int32_t width, height;
    const Buffer* source;
    ViewportCamera camera;
    Rows rows;
  };
  const Buffer large = picture({"abcdefgh", "ijklmnop", "qrstuvwx", "yz012345"});
  const Case cases[] = {
      {"3x3 in 6x6 lands at (1, 1)", 6, 6, &small, {std::nullopt, {-1, -1}, {}, std::nullopt},
       {"......", ".abc..", ".def..", ".ghi..", "......", "......"}},
      {"centre of the source", 4, 2, &large, {std::nullopt, {-1, -1}, {}, std::nullopt}, {"klmn", "stuv"}},
      {"negative y alone centres both axes", 4, 2, &large, {std::nullopt, {0, -1}, {}, std::nullopt},
       {"klmn", "stuv"}},
      {"a target, moved by the offset", 2, 2, &large, {std::nullopt, {2, 1}, {1, 1}, std::nullopt}, {"kl", "st"}},
      {"clamped at the top left", 3, 2, &large, {std::nullopt, {0, 0}, {}, std::nullopt}, {"abc", "ijk"}},
      {"clamped at the bottom right", 3, 2, &large, {std::nullopt, {50, 50}, {}, std::nullopt}, {"vwx", "345"}},
      {"the context's point wins", 2, 1, &large, {core::Vec2f{7, 0}, {0, 0}, {}, std::nullopt}, {"gh"}},
      {"halves round away from zero", 2, 1, &large, {std::nullopt, {2.5f, 0}, {}, std::nullopt}, {"cd"}},
      {"not a number reads as 0", 2, 1, &large, {core::Vec2f{NAN, NAN}, {}, {}, std::nullopt}, {"ab"}},
      {"sizes below 1 become 1", 0, -3, &small, {std::nullopt, {-1, -1}, {}, std::nullopt}, {"e"}},
  };
  for (const Case& c : cases) {
    const auto out = render_viewport_sample(c.width, c.height, *c.source, c.camera);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(frame_rows(*out), c.rows) << c.name;
  }
}

TEST(ViewportSample, BackgroundFillsAroundTheSource) {
  const auto out = render_viewport_sample(4, 1, picture({"ab"}), ViewportCamera{std::nullopt, {-1, -1}, {}, blue});
  ASSERT_TRUE(out);
  EXPECT_EQ(frame_rows(*out), Rows{" ab "});
  for (const Cell& cell : out->row(0)) EXPECT_EQ(cell.bg, blue);
  EXPECT_EQ(out->row(0)[0], Cell::narrow(" ", std::nullopt, blue, 0));
  EXPECT_FALSE(render_viewport_sample(5000, 5000, picture({"ab"}), ViewportCamera{}));
}

// Marks that tell `now`'s spans apart from `before`'s (same size) by their
// cells: a span whose cells changed gets a mark never handed out before.
std::vector<std::uint64_t> remark(const Buffer& before, std::span<const std::uint64_t> old_marks, const Buffer& now) {
  const auto per_row = static_cast<std::size_t>(now.mark_spans());
  std::vector<std::uint64_t> marks(old_marks.begin(), old_marks.end());
  for (std::int32_t y = 0; y < now.height(); ++y) {
    for (std::size_t s = 0; s < per_row; ++s) {
      const auto first = s * Buffer::kMarkSpan;
      const auto count = std::min<std::size_t>(Buffer::kMarkSpan, static_cast<std::size_t>(now.width()) - first);
      if (!std::ranges::equal(before.row(y).subspan(first, count), now.row(y).subspan(first, count))) {
        marks[static_cast<std::size_t>(y) * per_row + s] = Buffer::fresh_marks(1);
      }
    }
  }
  return marks;
}

// The cells of `now` that differ from `before`'s in spans whose marks
// (`before_marks`, then now's) stand: none where marks tell spans apart.
int changed_mark_cells(const Buffer& before, std::span<const std::uint64_t> before_marks, const Buffer& now) {
  const auto per_row = static_cast<std::size_t>(now.mark_spans());
  int changed = 0;
  for (std::int32_t y = 0; y < now.height(); ++y) {
    for (std::int32_t x = 0; x < now.width(); ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * per_row + static_cast<std::size_t>(x / Buffer::kMarkSpan);
      changed += before_marks[at] == now.span_marks()[at] && !(*before.get(x, y) == *now.get(x, y));
    }
  }
  return changed;
}

// A kept sample brought up to date from the marks of the picture it showed
// holds what a fresh sample of the changed picture holds, cells and marks,
// wherever the window lies: cut through the source, centred with a margin,
// on a background, with wide glyphs across span edges and the window's own.
TEST(ViewportSample, RepaintingWhereTheSourceChangedEqualsSamplingAfresh) {
  struct Case {
    const char* name;
    core::Size2i sample, source;
    ViewportCamera camera;
  };
  const Case cases[] = {
      {"a window inside a larger source", {40, 5}, {50, 7}, {std::nullopt, {24.5f, 3}, {}, std::nullopt}},
      {"clamped at the right, on a background", {33, 4}, {48, 6}, {std::nullopt, {47, 0}, {}, red}},
      {"a smaller source centred on a background", {60, 8}, {37, 5}, {std::nullopt, {-1, -1}, {}, blue}},
      {"a smaller source centred without one", {61, 9}, {37, 5}, {std::nullopt, {-1, -1}, {}, std::nullopt}},
      {"the source's own size", {37, 5}, {37, 5}, {core::Vec2f{3, 3}, {}, {}, std::nullopt}},
  };
  const char* const letters[] = {"a", "b", "中", "あ", "c"};
  for (const Case& c : cases) {
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
      std::mt19937 random(seed);
      Buffer source = Buffer::make(c.source.width, c.source.height).value();
      std::vector<std::uint64_t> marks(static_cast<std::size_t>(source.mark_spans() * source.height()));
      for (std::uint64_t& mark : marks) mark = Buffer::fresh_marks(1);
      source.set_span_marks(marks);
      auto kept = render_viewport_sample(c.sample.width, c.sample.height, source, c.camera);
      ASSERT_TRUE(kept) << c.name;
      const SampleWindow at = sample_window(kept->size(), source.size(), c.camera);
      std::vector<DamageSpan> spans;
      std::vector<core::Rect2i> rects;
      std::vector<std::size_t> open;
      for (int step = 0; step < 12; ++step) {
        const Buffer before = source;
        // A few cells, often at a span's edges, where a wide glyph straddles two spans.
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
          const std::int32_t x = random() % 3 == 0 ? static_cast<std::int32_t>(15 + 16 * (random() % 3))
                                                   : static_cast<std::int32_t>(random() % c.source.width);
          const auto y = static_cast<std::int32_t>(random() % c.source.height);
          const char* letter = letters[random() % 5];
          const std::optional<Color> fg = random() % 2 == 0 ? std::optional(red) : std::nullopt;
          if (random() % 5 == 0) {
            source.clear_cell(x, y);
          } else if (std::string_view(letter).size() > 1) {
            (void)source.write_cell(x, y, Cell::wide(letter, fg, std::nullopt, 0));
          } else {
            (void)source.write_cell(x, y, Cell::narrow(letter, fg, std::nullopt, 0));
          }
        }
        const std::vector<std::uint64_t> now = remark(before, marks, source);
        source.set_span_marks(now);
        const std::uint64_t revision = kept->version().revision;
        const Buffer shown = *kept;
        const std::vector<std::uint64_t> shown_marks(kept->span_marks().begin(), kept->span_marks().end());
        repaint_viewport_sample(*kept, source, marks, at, c.camera.background, spans, rects, open);
        marks = now;
        const auto fresh = render_viewport_sample(c.sample.width, c.sample.height, source, c.camera);
        ASSERT_TRUE(fresh);
        const std::string where = std::string(c.name) + ", seed " + std::to_string(seed) + ", step " +
                                  std::to_string(step);
        ASSERT_EQ(frame_rows(*kept), frame_rows(*fresh)) << where;
        ASSERT_EQ(*kept, *fresh) << where;
        ASSERT_TRUE(std::ranges::equal(kept->span_marks(), fresh->span_marks())) << where;
        // A span whose mark stands holds the cells it held.
        EXPECT_EQ(changed_mark_cells(shown, shown_marks, *kept), 0) << where;
        if (before == source) {
          EXPECT_EQ(kept->version().revision, revision) << where;
        }
      }
      // One letter changed inside a span: about that span of that row is
      // painted again (cleared, grounded and drawn), not the whole sample.
      const Buffer before = source;
      core::Vec2i centre = at.window.origin + core::Vec2i{at.window.size.width / 2, at.window.size.height / 2};
      centre.x += centre.x % Buffer::kMarkSpan == 0 ? 1 : centre.x % Buffer::kMarkSpan == 15 ? -1 : 0;
      source.clear_cell(centre.x, centre.y);
      ASSERT_TRUE(source.write_cell(centre.x, centre.y, Cell::narrow("z", blue, std::nullopt, 0)));
      const std::vector<std::uint64_t> now = remark(before, marks, source);
      source.set_span_marks(now);
      const std::uint64_t revision = kept->version().revision;
      const std::vector<std::uint64_t> shown_marks_before_letter(kept->span_marks().begin(), kept->span_marks().end());
      repaint_viewport_sample(*kept, source, marks, at, c.camera.background, spans, rects, open);
      EXPECT_EQ(*kept, *render_viewport_sample(c.sample.width, c.sample.height, source, c.camera)) << c.name;
      // New marks for the spans that show the changed one alone (two where
      // the window cuts the source's spans across), not for those beside.
      const std::size_t per_row = static_cast<std::size_t>(kept->mark_spans());
      const auto row = static_cast<std::size_t>(centre.y - at.window.origin.y + at.dest.y) * per_row;
      const auto new_marks = std::ranges::count_if(std::views::iota(row, row + per_row), [&](std::size_t i) {
        return kept->span_marks()[i] != shown_marks_before_letter[i];
      });
      EXPECT_LE(new_marks, (at.window.origin.x - at.dest.x) % Buffer::kMarkSpan == 0 ? 1 : 2) << c.name;
      EXPECT_LE(kept->version().revision - revision, 3u * 2 * Buffer::kMarkSpan) << c.name << ", seed " << seed;
    }
  }
}

TEST(TransitionPicture, ShowsWhatThereIs) {
  const SharedBuffer from = std::make_shared<const Buffer>(picture({"aaaa"}));
  const SharedBuffer to = std::make_shared<const Buffer>(picture({"bbbbbb"}));
  TransitionLayer layer;
  layer.style = render::TransitionStyle::Builtin::SlideLeft;
  layer.progress = 0.5f;

  EXPECT_EQ(transition_picture(layer, from, to), to);  // inactive: `to` alone
  EXPECT_EQ(transition_picture(layer, from, nullptr), nullptr);

  layer.active = true;
  const SharedBuffer mixed = transition_picture(layer, from, to);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(frame_rows(*mixed), Rows{"aabb"});  // 14 of 28 steps: an offset of round(4 × 14 / 27) = 2
  EXPECT_EQ(transition_picture(layer, from, nullptr), from);
  EXPECT_EQ(transition_picture(layer, nullptr, to), to);
  EXPECT_EQ(transition_picture(layer, nullptr, nullptr), nullptr);
  layer.progress = 7.0f;  // clamped: the last frame
  EXPECT_EQ(frame_rows(*transition_picture(layer, from, to)), Rows{"bbbb"});
}

}  // namespace
}  // namespace qartore::renderer
