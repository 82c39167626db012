// Composition leaves out cells that opaque layers above cover: the same
// picture as painting everything, with fewer cells visited.
#include <gtest/gtest.h>

#include <random>

#include "cell_printing.hpp"
#include "qartore/render/composition.hpp"

namespace qartore::render {
namespace {

using Rows = std::vector<std::string>;

constexpr Color red{200, 0, 0}, blue{0, 0, 200}, grey{90, 90, 90};

// Text rows as `picture` reads them, every text cell given both colours.
Buffer opaque(const Rows& rows) {
  Buffer b = picture(rows);
  for (std::int32_t y = 0; y < b.height(); ++y)
    for (std::int32_t x = 0; x < b.width(); ++x) {
      Cell cell = *b.get(x, y);
      if (!cell.glyph.has_text()) continue;
      cell.fg = red;
      cell.bg = blue;
      EXPECT_TRUE(b.write_cell(x, y, cell));
    }
  return b;
}

CompositionLayer over(const Buffer& b, core::Vec2i dest, Material m = {}) {
  return CompositionLayer{{{0, 0}, b.size()}, dest, b, {0}, m, std::nullopt};
}

struct Composed {
  Buffer frame;
  CompositionStats stats;
};

Composed compose(const std::vector<CompositionLayer>& layers, const Buffer& start, bool occlusion,
                 std::optional<core::Rect2i> area = std::nullopt) {
  Composed out{start, {}};
  Composition comp;
  comp.set_occlusion(occlusion);
  for (const CompositionLayer& l : layers) comp.push(l);
  out.stats = area ? comp.resolve_area_with_stats(out.frame, *area) : comp.resolve_with_stats(out.frame);
  return out;
}

// A backdrop of "-" over a 7 by 3 target, then a 5 by 3 card at column 1
// that covers it; what the card is decides how much of the backdrop is
// left out. The card's edge columns always keep the backdrop under them:
// a glyph painted there may clear the half of a wide pair beside it.
TEST(CompositionOcclusion, OnlyWholeCoverOfANormalLayerThatAlwaysWritesLeavesCellsOut) {
  const Buffer backdrop = opaque({"-------", "-------", "-------"});
  Material tested;
  tested.depth_mode = DepthMode::LessOrEqual;
  Material no_depth;
  no_depth.write_depth = false;
  Material dim;
  dim.kind = MaterialKind::Brightness;
  Buffer text_only = picture({"ccccc", "ccccc", "ccccc"});
  Buffer holed = opaque({"ccccc", "cc.cc", "ccccc"});
  struct Case {
    const char* name;
    const Buffer* card;
    Material material;
    std::uint64_t left_out;  // backdrop cells not visited
  };
  const Buffer card = opaque({"ccccc", "ccccc", "ccccc"});
  const Case cases[] = {
      {"opaque card", &card, {}, 3 * 3},
      // The hole and the cells on either side of it stay.
      {"card with a hole", &holed, {}, 3 * 3 - 3},
      {"text without colours", &text_only, {}, 0},
      {"depth-tested card", &card, tested, 0},
      {"card that keeps the depth beneath", &card, no_depth, 0},
      {"colour material", &card, dim, 0},
  };
  for (const Case& c : cases) {
    const std::vector<CompositionLayer> layers{over(backdrop, {0, 0}), over(*c.card, {1, 0}, c.material)};
    const Buffer start = Buffer::make(7, 3).value();
    const Composed cut = compose(layers, start, true);
    const Composed whole = compose(layers, start, false);
    EXPECT_EQ(cut.frame, whole.frame) << c.name;
    EXPECT_EQ(whole.stats.cells_visited - cut.stats.cells_visited, c.left_out) << c.name;
  }
}

// Cases where leaving a covered cell out would change what is left beside
// or above it; each is also among the random stacks below, but here they
// fail by name.
TEST(CompositionOcclusion, CoveredCellsThatOthersStillReadArePainted) {
  // A narrow glyph painted onto the right half of a wide pair clears the
  // pair's left half, which the cover does not reach.
  {
    Buffer start = Buffer::make(6, 1).value();
    ASSERT_TRUE(start.write_cell(0, 0, Cell::wide("中", grey, grey, 0)));
    const Buffer letter = opaque({"x"});
    const Buffer cover = opaque({"cccc"});
    const std::vector<CompositionLayer> layers{over(letter, {1, 0}), over(cover, {1, 0})};
    const Composed cut = compose(layers, start, true);
    EXPECT_EQ(cut.frame, compose(layers, start, false).frame);
    EXPECT_EQ(frame_rows(cut.frame), Rows{".cccc."});
  }
  // A depth-tested wide glyph between the two: the depth under its left half
  // decides whether its right half, outside the cover, is painted.
  {
    const Buffer start = Buffer::make(6, 1).value();
    Buffer near = opaque({"nnn"});
    near.stamp_row_depths(0, -5);
    Buffer wide = opaque({"W."});
    Material le;
    le.depth_mode = DepthMode::LessOrEqual;
    const Buffer cover = opaque({"ccc"});
    const std::vector<CompositionLayer> layers{over(near, {0, 0}), over(wide, {2, 0}, le), over(cover, {0, 0})};
    const Composed cut = compose(layers, start, true);
    EXPECT_EQ(cut.frame, compose(layers, start, false).frame);
    EXPECT_EQ(frame_rows(cut.frame), Rows{"ccc..."});
  }
  // A wide glyph whose colours are not all its own: its right half, outside
  // the cover, copies the background its left half keeps from beneath.
  {
    const Buffer start = Buffer::make(6, 1).value();
    const Buffer under = opaque({"uuu"});
    Buffer wide = Buffer::make(2, 1).value();
    ASSERT_TRUE(wide.write_cell(0, 0, Cell::wide("中", red, std::nullopt, 0)));
    const Buffer cover = opaque({"ccc"});
    const std::vector<CompositionLayer> layers{over(under, {0, 0}), over(wide, {2, 0}), over(cover, {0, 0})};
    const Composed cut = compose(layers, start, true);
    EXPECT_EQ(cut.frame, compose(layers, start, false).frame);
    EXPECT_EQ(cut.frame.get(3, 0)->bg, blue);
  }
}

// --- random stacks -----------------------------------------------------------

struct Dice {
  std::mt19937 rng;
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  std::optional<Color> color() {
    if (chance(25)) return std::nullopt;
    return Color{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  }
};

// Mostly opaque cells, with every kind of cell that lets what is beneath show:
// blanks, colours without a glyph, glyphs missing a colour, and wide glyphs.
Buffer random_picture(Dice& d, std::int32_t w, std::int32_t h, int opaque_percent) {
  Buffer b = Buffer::make(w, h).value();
  static const char* const letters[] = {"a", "b", "c", "d"};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const bool whole = d.chance(opaque_percent);
      const std::optional<Color> fg = whole ? std::optional<Color>(red) : d.color();
      const std::optional<Color> bg = whole ? std::optional<Color>(Color{0, 0, static_cast<std::uint8_t>(x)}) : d.color();
      Glyph glyph;
      if (d.chance(15) && x + 1 < w) glyph = Glyph::wide("中");
      else if (whole || d.chance(50)) glyph = Glyph::narrow(letters[d.below(4)]);
      const Cell cell{glyph, fg, bg, d.between(-3, 3), d.chance(20) ? Modifier::BOLD : Modifier()};
      (void)b.write_cell(x, y, cell);
      if (glyph.is_wide()) ++x;  // its right half is written with it
    }
  return b;
}

// A random stack of up to seven layers of every material, depth mode, window,
// clip and destination over a 12 by 4 start, and sometimes an area.
struct Stack {
  Buffer start;
  std::vector<Buffer> pictures;
  std::vector<CompositionLayer> layers;
  std::optional<core::Rect2i> area;
};

Stack random_stack(std::uint32_t seed) {
  constexpr std::int32_t width = 12, height = 4;
  static const MaterialKind kinds[] = {MaterialKind::Normal, MaterialKind::Normal,     MaterialKind::Normal,
                                       MaterialKind::Normal, MaterialKind::Desaturate, MaterialKind::Brightness,
                                       MaterialKind::Invert, MaterialKind::Distort};
  Dice d{std::mt19937(seed)};
  Stack stack{random_picture(d, width, height, 40), {}, {}, std::nullopt};
  const int count = d.between(2, 7);
  stack.pictures.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Often a backdrop at the bottom; above it, layers of any size.
    const bool backdrop = i == 0 && d.chance(50);
    const std::int32_t w = backdrop ? width : d.between(1, width + 2);
    const std::int32_t h = backdrop ? height : d.between(1, height + 1);
    // Some layers are cards that cover nearly all they reach.
    const bool card = d.chance(40);
    stack.pictures.push_back(random_picture(d, w, h, card ? 95 : 50));
    Material m;
    if (!card) {
      m.kind = kinds[d.below(d.chance(10) ? 8 : 7)];
      m.depth_mode = d.chance(65) ? DepthMode::Always : all_depth_modes[static_cast<std::size_t>(d.below(4))];
      m.write_depth = d.chance(85);
    }
    if (m.kind == MaterialKind::Distort) m.displace = Displace{127, 1, WrapMode::Clamp, WrapMode::Wrap};
    core::Rect2i src{{0, 0}, {w, h}};
    if (d.chance(30)) src = {{d.between(-1, 1), d.between(-1, 1)}, {d.between(1, w + 1), d.between(1, h + 1)}};
    std::optional<core::Rect2i> clip;
    if (d.chance(20)) clip = core::Rect2i{{d.between(-1, 6), d.between(-1, 2)}, {d.between(0, 10), d.between(0, 4)}};
    const core::Vec2i dest = backdrop ? core::Vec2i{} : core::Vec2i{d.between(-3, width - 4), d.between(-2, height - 2)};
    stack.layers.push_back({src, dest, stack.pictures.back(), {d.between(-2, 2)}, m, clip});
  }
  if (d.chance(30)) stack.area = core::Rect2i{{d.between(-1, 6), d.between(0, 2)}, {d.between(1, 9), d.between(1, 4)}};
  return stack;
}

TEST(CompositionOcclusion, RandomStacksComposeAsWithoutTheCut) {
  std::uint64_t left_out = 0;
  int stacks_with_cut = 0;
  for (std::uint32_t seed = 1; seed <= 6000; ++seed) {
    const Stack stack = random_stack(seed);
    const Buffer& start = stack.start;
    const std::vector<CompositionLayer>& layers = stack.layers;
    const std::optional<core::Rect2i>& area = stack.area;

    const Composed cut = compose(layers, start, true, area);
    const Composed whole = compose(layers, start, false, area);
    ASSERT_EQ(cut.frame, whole.frame) << "seed " << seed << "\n"
                                      << testing::PrintToString(frame_rows(cut.frame)) << "\n"
                                      << testing::PrintToString(frame_rows(whole.frame));
    ASSERT_EQ(cut.stats.backdrop_clones, whole.stats.backdrop_clones) << "seed " << seed;
    ASSERT_LE(cut.stats.cells_visited, whole.stats.cells_visited) << "seed " << seed;
    left_out += whole.stats.cells_visited - cut.stats.cells_visited;
    if (cut.stats.cells_visited < whole.stats.cells_visited) ++stacks_with_cut;
  }
  // The stacks exercise the cut, not only the cases it declines.
  EXPECT_GT(stacks_with_cut, 500);
  EXPECT_GT(left_out, 5000u);
}

// Every wide glyph of `b` made narrow, so that no pair crosses an area's edge.
void narrow_every_glyph(Buffer& b) {
  for (std::int32_t y = 0; y < b.height(); ++y)
    for (std::int32_t x = 0; x < b.width(); ++x) {
      Cell cell = *b.get(x, y);
      if (!cell.glyph.is_wide()) continue;
      cell.glyph = Glyph::narrow("w");
      ASSERT_TRUE(b.write_cell(x, y, cell));
    }
}

// A small area is painted through the layers that reach it alone: whatever
// the layers elsewhere, below or above, the cells inside it come out as
// painting the whole target leaves them, and no cell outside it changes.
TEST(CompositionOcclusion, AnAreaPaintsAsTheWholeTargetThere) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    Stack stack = random_stack(seed);
    narrow_every_glyph(stack.start);
    for (Buffer& p : stack.pictures) narrow_every_glyph(p);
    // A Distort layer reads cells away from its own: only whole targets.
    for (CompositionLayer& l : stack.layers) {
      if (l.material.kind == MaterialKind::Distort) l.material = Material{};
    }
    const bool occlusion = seed % 2 == 0;
    const Composed whole = compose(stack.layers, stack.start, occlusion);
    Dice d{std::mt19937(seed * 7919u)};
    for (int a = 0; a < 4; ++a) {
      const core::Rect2i area{{d.between(-2, 11), d.between(-1, 3)}, {d.between(1, 4), d.between(1, 2)}};
      const Composed part = compose(stack.layers, stack.start, occlusion, area);
      for (std::int32_t y = 0; y < stack.start.height(); ++y)
        for (std::int32_t x = 0; x < stack.start.width(); ++x) {
          const bool inside = x >= area.origin.x && x < area.origin.x + area.size.width && y >= area.origin.y &&
                              y < area.origin.y + area.size.height;
          const Cell& expected = inside ? *whole.frame.get(x, y) : *stack.start.get(x, y);
          ASSERT_EQ(*part.frame.get(x, y), expected)
              << "seed " << seed << " area " << area.origin.x << "," << area.origin.y << " " << area.size.width << "x"
              << area.size.height << " cell " << x << "," << y << "\n"
              << testing::PrintToString(frame_rows(part.frame)) << "\n"
              << testing::PrintToString(frame_rows(whole.frame));
        }
    }
  }
}

// The cells painted straight into the target (Normal glyphs over cells with
// no wide pair, wide glyphs among them, colour materials) against every cell
// shaded and written one by one: the same cells, the same revision, the
// same counts, with the cut and without.
TEST(CompositionOcclusion, RandomStacksComposeAsThroughShadedWrites) {
  for (std::uint32_t seed = 1; seed <= 6000; ++seed) {
    const Stack stack = random_stack(seed);
    const bool occlusion = seed % 2 == 0;
    const auto compose_with = [&](bool fast) {
      Composed out{stack.start, {}};
      Composition comp;
      comp.set_occlusion(occlusion);
      comp.set_fast_paths(fast);
      for (const CompositionLayer& l : stack.layers) comp.push(l);
      out.stats = stack.area ? comp.resolve_area_with_stats(out.frame, *stack.area) : comp.resolve_with_stats(out.frame);
      return out;
    };
    const Composed fast = compose_with(true);
    const Composed shaded = compose_with(false);
    ASSERT_EQ(fast.frame, shaded.frame) << "seed " << seed << "\n"
                                        << testing::PrintToString(frame_rows(fast.frame)) << "\n"
                                        << testing::PrintToString(frame_rows(shaded.frame));
    ASSERT_EQ(fast.frame.version().revision, shaded.frame.version().revision) << "seed " << seed;
    ASSERT_EQ(fast.stats, shaded.stats) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qartore::render
