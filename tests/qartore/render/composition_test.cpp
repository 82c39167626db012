#include "qartore/render/composition.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "cell_printing.hpp"

namespace qartore::render {
namespace {

using Rows = std::vector<std::string>;

CompositionLayer whole(const Buffer& b, core::Vec2i dest = {}, std::int32_t depth = 0, Material m = {}) {
  return CompositionLayer{{{0, 0}, b.size()}, dest, b, {depth}, m, std::nullopt};
}

TEST(Composition, LayersPaintInPushOrderWithTheirWindowAndClip) {
  struct Case {
    const char* name;
    core::Rect2i src;
    core::Vec2i dest;
    std::optional<core::Rect2i> clip;
    Rows expected;
    std::uint64_t visited, written;
  };
  // The layer "abc/def" over a 5 by 3 target of dots.
  const Case cases[] = {
      {"whole", {{0, 0}, {3, 2}}, {1, 1}, std::nullopt, {".....", ".abc.", ".def."}, 6, 6},
      {"window", {{1, 1}, {2, 1}}, {0, 0}, std::nullopt, {"ef...", ".....", "....."}, 2, 2},
      // A window starting left of and above the picture: its first real cell lands on dest.
      {"negative src", {{-2, -1}, {4, 2}}, {3, 2}, std::nullopt, {".....", ".....", "...ab"}, 2, 2},
      {"window past the picture", {{2, 0}, {9, 9}}, {0, 0}, std::nullopt, {"c....", "f....", "....."}, 2, 2},
      {"off the target", {{0, 0}, {3, 2}}, {3, 2}, std::nullopt, {".....", ".....", "...ab"}, 6, 2},
      {"clip", {{0, 0}, {3, 2}}, {1, 1}, core::Rect2i{{2, 0}, {9, 2}}, {".....", "..bc.", "....."}, 6, 2},
      {"zero-width clip", {{0, 0}, {3, 2}}, {1, 1}, core::Rect2i{{0, 0}, {0, 9}}, {".....", ".....", "....."}, 6, 0},
      {"src outside", {{5, 0}, {3, 2}}, {0, 0}, std::nullopt, {".....", ".....", "....."}, 0, 0},
      // Far-off destinations are skipped, never wrapped round onto the target.
      {"huge dest", {{0, 0}, {3, 2}}, {std::numeric_limits<std::int32_t>::max() - 1, 0}, std::nullopt,
       {".....", ".....", "....."}, 6, 0},
  };
  const Buffer layer = picture({"abc", "def"});
  for (const auto& c : cases) {
    Buffer target = Buffer::make(5, 3).value();
    Composition comp;
    comp.push(CompositionLayer{c.src, c.dest, layer, {0}, {}, c.clip});
    const CompositionStats stats = comp.resolve_with_stats(target);
    EXPECT_EQ(frame_rows(target), c.expected) << c.name;
    EXPECT_EQ(stats, (CompositionStats{0, c.visited, c.written})) << c.name;
  }

  // Equal depths: the later layer wins where both write.
  Buffer target = Buffer::make(3, 1).value();
  const Buffer first = picture({"xxx"}), second = picture({".y."});
  Composition comp;
  comp.push(whole(first));
  comp.push(whole(second));
  const CompositionStats stats = comp.resolve_with_stats(target);
  EXPECT_EQ(frame_rows(target), Rows{"xyx"});
  // The empty cells of the second layer are shaded too (they write nothing).
  EXPECT_EQ(stats, (CompositionStats{0, 6, 6}));
}

TEST(Composition, WideGlyphsArePaintedWholeOrNotAtAll) {
  const Buffer layer = picture({"aW."});  // a, then 中 over columns 1 and 2
  struct Case {
    const char* name;
    core::Rect2i src;
    core::Vec2i dest;
    std::optional<core::Rect2i> clip;
    const char* expected;
  };
  const Case cases[] = {
      {"fits", {{0, 0}, {3, 1}}, {0, 0}, std::nullopt, "a中+.."},
      {"right half outside the window", {{0, 0}, {2, 1}}, {0, 0}, std::nullopt, "a...."},
      {"window starts on the right half", {{2, 0}, {1, 1}}, {0, 0}, std::nullopt, "....."},
      {"right half outside the clip", {{0, 0}, {3, 1}}, {0, 0}, core::Rect2i{{0, 0}, {2, 1}}, "a...."},
      {"left half outside the clip", {{0, 0}, {3, 1}}, {0, 0}, core::Rect2i{{2, 0}, {3, 1}}, "....."},
      {"right half outside the target", {{0, 0}, {3, 1}}, {3, 0}, std::nullopt, "...a."},
  };
  for (const auto& c : cases) {
    Buffer target = Buffer::make(5, 1).value();
    Composition comp;
    comp.push(CompositionLayer{c.src, c.dest, layer, {0}, {}, c.clip});
    comp.resolve(target);
    EXPECT_EQ(frame_rows(target), Rows{c.expected}) << c.name;
  }
}

TEST(Composition, DepthTestsAgainstTheTarget) {
  // Target depths by column: 5 5 3 5.
  Buffer target = Buffer::make(4, 1).value();
  for (std::int32_t x = 0; x < 4; ++x)
    ASSERT_TRUE(target.write_cell(x, 0, Cell::narrow(".", std::nullopt, std::nullopt, x == 2 ? 3 : 5)));
  struct Case {
    DepthMode mode;
    std::int32_t cell_depth, layer_depth;
    const char* expected;  // after painting "W" at 0 and "W" at 2 (columns 2 and 3)
  };
  const Case cases[] = {
      {DepthMode::Always, 9, 0, "中+中+"},
      // d = 4 + 1 = 5: at most both 5s, but not the 3 under the second glyph.
      {DepthMode::LessOrEqual, 4, 1, "中+.."},
      {DepthMode::LessOrEqual, 2, 1, "中+中+"},
      {DepthMode::Equal, 2, 3, "中+.."},
      {DepthMode::Equal, 3, 0, "...."},  // equal to one half only
      {DepthMode::GreaterOrEqual, 5, 0, "中+中+"},
      {DepthMode::GreaterOrEqual, 4, 0, "...."},  // 4 >= 3, but not >= 5
  };
  const Buffer layer = picture({"W.W."});  // 中 at 0 and at 2
  for (const auto& c : cases) {
    Buffer t = target;
    Buffer l = layer;
    l.stamp_row_depths(0, c.cell_depth);
    Composition comp;
    Material m;
    m.depth_mode = c.mode;
    comp.push(whole(l, {}, c.layer_depth, m));
    comp.resolve(t);
    EXPECT_EQ(frame_rows(t), Rows{c.expected}) << core::debug(c.mode) << " " << c.cell_depth << "+" << c.layer_depth;
  }

  // write_depth: a painted cell records d, and a later layer tests against it.
  Buffer t = Buffer::make(2, 1).value();
  const Buffer near = picture({"nn"}, 1), far = picture({"ff"}, 7);
  Material le;
  le.depth_mode = DepthMode::LessOrEqual;
  Composition comp;
  comp.push(whole(near, {}, 0));
  comp.push(whole(far, {}, 0, le));
  comp.resolve(t);
  EXPECT_EQ(frame_rows(t), Rows{"nn"});
  EXPECT_EQ(t.get(0, 0)->depth, 1);
}

TEST(Composition, DistortReadsTheFrameAsItStoodUnderTheLayer) {
  Buffer target = picture({"abc"});
  const core::ContentVersion before = target.version();
  // Foreground red 126 with the default mid 127: every cell reads one column right.
  Buffer map = Buffer::make(3, 1).value();
  map.fill(Cell{Glyph(), Color{126, 127, 127}, std::nullopt, 0, {}});
  Material distort;
  distort.kind = MaterialKind::Distort;
  Composition comp;
  comp.push(whole(map, {}, 0, distort));
  const CompositionStats stats = comp.resolve_with_stats(target);
  // Wrapping at the footprint's right edge reads the original "a", not the "b"
  // the layer has just written at column 0.
  EXPECT_EQ(frame_rows(target), Rows{"bca"});
  EXPECT_EQ(stats, (CompositionStats{1, 3, 3}));
  ASSERT_TRUE(comp.backdrop().has_value());
  EXPECT_EQ(frame_rows(*comp.backdrop()), Rows{"abc"});
  EXPECT_NE(comp.backdrop()->version().identity, before.identity);
  EXPECT_EQ(comp.backdrop()->version().revision, 0u);

  // A Distort layer with an empty window still takes its copy; other kinds never do.
  Composition empty;
  empty.push(CompositionLayer{{{9, 9}, {1, 1}}, {0, 0}, map, {0}, distort, std::nullopt});
  empty.push(CompositionLayer{{{0, 0}, {3, 1}}, {0, 0}, map, {0}, Material{}, std::nullopt});
  EXPECT_EQ(empty.resolve_with_stats(target), (CompositionStats{1, 3, 3}));
}

// Every combination of layer cell and target cell a Normal layer meets,
// composed, against each cell's shaded write applied one by one: the same
// cells, and the revision moved as far, so caches keyed on it see the same.
TEST(Composition, NormalLayersWriteWhatTheirShadedWritesWrite) {
  const Color red{200, 0, 0}, blue{0, 0, 200};
  const Modifier bold = Modifier::BOLD;
  const std::vector<Cell> layer_cells = {
      Cell{},
      Cell::narrow("a", red, std::nullopt, 3),
      Cell::narrow("b", std::nullopt, blue, -2),
      Cell{Glyph(), std::nullopt, blue, 5, bold},
      Cell{Glyph::narrow("c"), red, blue, 0, bold},
  };
  const std::vector<Cell> target_cells = {Cell{}, Cell::narrow("x", blue, red, 9), Cell{Glyph(), red, std::nullopt, 1, bold}};
  for (const bool write_depth : {true, false}) {
    for (std::size_t t = 0; t < target_cells.size(); ++t) {
      // The layer as one row over a target row of one kind, a wide pair at its end.
      auto picture = Buffer::make(static_cast<std::int32_t>(layer_cells.size()), 1);
      auto target = Buffer::make(static_cast<std::int32_t>(layer_cells.size()) + 2, 1);
      ASSERT_TRUE(picture && target);
      for (std::size_t i = 0; i < layer_cells.size(); ++i) {
        ASSERT_TRUE(picture->write_cell(static_cast<std::int32_t>(i), 0, layer_cells[i]));
        ASSERT_TRUE(target->write_cell(static_cast<std::int32_t>(i), 0, target_cells[t]));
      }
      ASSERT_TRUE(target->write_cell(static_cast<std::int32_t>(layer_cells.size()), 0, Cell::wide("中", red, blue, 0)));
      Buffer expected = *target;
      Buffer composed = *target;
      Material material;
      material.write_depth = write_depth;
      // Over the wide pair too: the layer moved right by one and by two.
      for (const std::int32_t shift : {0, 1, 2}) {
        for (std::size_t i = 0; i < layer_cells.size(); ++i) {
          const auto x = static_cast<std::int32_t>(i) + shift;
          const Cell& under = *expected.get(x, 0);
          const std::int32_t d = layer_cells[i].depth + 4;
          ASSERT_TRUE(expected.apply_write(x, 0, material.shade(ShadeContext{layer_cells[i], under, x, 0, nullptr, {}, d})));
        }
        Composition composition;
        composition.push(whole(*picture, {shift, 0}, 4, material));
        composition.resolve(composed);
        SCOPED_TRACE(testing::Message() << "target " << t << " shift " << shift << " write_depth " << write_depth);
        EXPECT_EQ(composed, expected);
        EXPECT_EQ(composed.version().revision, expected.version().revision);
      }
    }
  }
}

// One composition is reused from surface to surface and resolved in many
// areas: what it paints must follow the layers it holds at each resolve.
TEST(Composition, AReusedCompositionPaintsTheLayersItHoldsNow) {
  const Buffer abc = picture({"abc", "def"});
  const Buffer xy = picture({"xy"});
  const Buffer wide_one = picture({"wxyz", "1234"});
  struct Step {
    const char* name;
    bool clear_first;
    CompositionLayer layer;
  };
  const Step steps[] = {
      {"first layer", true, whole(abc, {1, 1})},
      {"a layer pushed on", false, whole(xy, {2, 1})},
      {"cleared, a wider picture", true, whole(wide_one, {0, 0})},
      {"cleared, a window that moves it", true, CompositionLayer{{{1, 0}, {2, 2}}, {3, 1}, abc, {0}, {}, std::nullopt}},
  };
  Composition reused;
  std::vector<CompositionLayer> held;
  for (const Step& step : steps) {
    if (step.clear_first) {
      reused.clear();
      held.clear();
    }
    reused.push(step.layer);
    held.push_back(step.layer);
    // Painted in two areas by the reused composition, whole by a fresh one.
    Buffer by_areas = Buffer::make(5, 3).value();
    (void)reused.resolve_area_with_stats(by_areas, {{0, 0}, {5, 2}});
    (void)reused.resolve_area_with_stats(by_areas, {{0, 2}, {5, 1}});
    Buffer expected = Buffer::make(5, 3).value();
    Composition fresh;
    for (const CompositionLayer& l : held) fresh.push(l);
    fresh.resolve(expected);
    EXPECT_EQ(frame_rows(by_areas), frame_rows(expected)) << step.name;
    EXPECT_EQ(by_areas, expected) << step.name;
  }
}

TEST(Composition, BlackBuffer) {
  const Buffer b = black_buffer(0, 0);
  ASSERT_EQ(b.size(), (core::Size2i{1, 1}));
  EXPECT_EQ(*b.get(0, 0), Cell::narrow(" ", std::nullopt, Color{0, 0, 0}, 0));
  const Buffer wide = black_buffer(3, -4);
  EXPECT_EQ(wide.size(), (core::Size2i{3, 1}));
  for (const Cell& c : wide.cells()) EXPECT_EQ(c, Cell::narrow(" ", std::nullopt, Color{0, 0, 0}, 0));
  EXPECT_NE(black_buffer(1, 1).version().identity, black_buffer(1, 1).version().identity);
}

}  // namespace
}  // namespace qartore::render
