// The window display on a surface in memory: what each present repaints,
// copies and shows, against the rasteriser's own image of the frame.
#include "qartore/host/window/display.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "qartore/host/window/zoom.hpp"
#include "qartore/perf/perf.hpp"
#include "tests/qartore/host/window/window_fixtures.hpp"

namespace qartore::host::window {
namespace {

using render::Buffer;
using render::Cell;
using render::Color;
using render::OutputColorMode;
using testing::FakeAtlas;
using testing::FakeSurface;

// Text, colours, a wide glyph, an overhanging one, a colour image and a line.
Buffer scene_frame() {
  // At level 0, 12 × 4 cells of 8 × 16 give an image of 96 × 64 pixels. On the 100 × 70 surface
  // used below, that leaves a black border of 2 pixels at the left and right and 3 at the top and
  // bottom, so an image copied to the wrong offset fails the pixel comparison.
  Buffer frame = *Buffer::make(12, 4);
  const Color green{20, 160, 40};
  const Color brown{120, 70, 20};
  frame.fill(Cell{render::Glyph::empty(), std::nullopt, green, 0, {}});
  EXPECT_TRUE(frame.write_cell(1, 1, Cell::narrow("O", Color{250, 240, 10}, green, 0)));
  EXPECT_TRUE(frame.write_cell(4, 1, Cell::wide("W", Color{255, 255, 255}, brown, 0)));
  EXPECT_TRUE(frame.write_cell(8, 2, Cell::narrow("E", std::nullopt, std::nullopt, 0)));
  for (std::int32_t x = 0; x < 12; ++x) EXPECT_TRUE(frame.write_cell(x, 3, Cell::narrow("─", brown, green, 0)));
  return frame;
}

// Differs from scene_frame in cell (10, 0) alone, so presenting one after the other leaves a
// single change to repaint. The tests count on that one-cell difference.
Buffer changed_frame() {
  Buffer frame = scene_frame();
  EXPECT_TRUE(frame.write_cell(10, 0, Cell::narrow("O", Color{255, 0, 0}, std::nullopt, 0)));
  return frame;
}

struct Resize {
  std::uint32_t width, height;
  std::size_t level;
};
// Chooses between the two prepared frames: false presents scene_frame, true changed_frame. Two
// default steps in a row therefore present an unchanged frame.
struct Present {
  bool changed = false;
};
struct SetColor {
  OutputColorMode mode;
};
// Calls exposed() on the display directly. The black window test gives the same step another
// meaning: there it goes through the surface, which also blackens its window.
struct Expose {};
struct Invalidate {};
using Step = std::variant<Resize, Present, SetColor, Expose, Invalidate>;

// Totals over all steps of a case, not the cost of its last step. A second full copy after the
// first present thus reads as fulls = 2.
struct Outcome {
  int makes = 0;
  int acquires = 0;
  int fulls = 0;
  std::size_t rects = 0;
  // Starts at 1 because FakeAtlas sets its first cell size through set_cell_size, which counts it
  // as a change.
  int atlas_sizes = 1;
};

struct DisplayCase {
  std::string name;
  std::vector<Step> steps;
  Outcome expected;
};

// The display owns both fakes; the raw pointers only look into them and are valid no longer than
// the display lives.
struct Harness {
  FakeSurface* surface;
  FakeAtlas* atlas;
  WindowDisplay display;

  static Harness make() {
    auto surface = std::make_unique<FakeSurface>();
    auto atlas = std::make_unique<FakeAtlas>(zoom_levels[0].cell_width, zoom_levels[0].cell_height);
    // The raw pointers have to be taken before the moves below, which leave both unique_ptrs null.
    // The objects themselves stay where they are on the heap.
    FakeSurface* s = surface.get();
    FakeAtlas* a = atlas.get();
    return Harness{s, a, WindowDisplay(std::move(atlas), std::move(surface), 1.0)};
  }
};

// Checks each case in two ways: the counters tell how much work was done, the pixel comparison
// that the result is still right. Either alone would miss something, as a display that always
// copies everything passes the second and one that copies too little can pass the first.
TEST(WindowDisplayPresent, StepsCopyAndShowWhatTheyMust) {
  // Going from 100 × 70 to 101 × 71 keeps 12 × 4 cells and the offset (2, 3), so a new buffer is
  // made only once a present has something to paint. The zoom step keeps the pixel size instead:
  // one buffer serves both presents, while cells of 10 × 20 make the image 120 × 80, larger than
  // the surface.
  const std::vector<DisplayCase> cases = {
      {"the first present copies everything, black around the grid",
       {Resize{100, 70, 0}, Present{}},
       {.makes = 1, .acquires = 1, .fulls = 1}},
      {"the same frame twice leaves the surface alone",
       {Resize{100, 70, 0}, Present{}, Present{}},
       {.makes = 1, .acquires = 1, .fulls = 1}},
      {"a changed cell shows one rectangle",
       {Resize{100, 70, 0}, Present{}, Present{true}},
       {.makes = 1, .acquires = 2, .fulls = 1, .rects = 1}},
      {"a resize keeping the grid, then damage: a new buffer copied whole",
       {Resize{100, 70, 0}, Present{}, Resize{101, 71, 0}, Present{true}},
       {.makes = 2, .acquires = 2, .fulls = 2}},
      {"a resize keeping the grid, no damage: the surface untouched",
       {Resize{100, 70, 0}, Present{}, Resize{101, 71, 0}, Present{}},
       {.makes = 1, .acquires = 1, .fulls = 1}},
      {"a zoom step to another cell size redraws every glyph and copies everything",
       {Resize{100, 70, 0}, Present{}, Resize{100, 70, 1}, Present{}},
       {.makes = 1, .acquires = 2, .fulls = 2, .atlas_sizes = 2}},
      {"a surface smaller than the image shows its top-left part",
       {Resize{50, 30, 0}, Present{}},
       {.makes = 1, .acquires = 1, .fulls = 1}},
      {"the same colour mode keeps the last frame",
       {Resize{100, 70, 0}, Present{}, SetColor{OutputColorMode::Truecolor}, Present{}},
       {.makes = 1, .acquires = 1, .fulls = 1}},
      {"another colour mode repaints everything",
       {Resize{100, 70, 0}, Present{}, SetColor{OutputColorMode::Ansi16}, Present{}},
       {.makes = 1, .acquires = 2, .fulls = 2}},
      {"after an expose the unchanged frame goes out whole",
       {Resize{100, 70, 0}, Present{}, Expose{}, Present{}},
       {.makes = 1, .acquires = 2, .fulls = 2}},
      {"after invalidate the frame goes out whole",
       {Resize{100, 70, 0}, Present{}, Invalidate{}, Present{}},
       {.makes = 1, .acquires = 2, .fulls = 2}},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per case starts the counters at zero and carries no earlier frame over.
    Harness h = Harness::make();
    // Each case needs at least one Present: without it this stays null and the surface has no
    // size, and both are dereferenced after the loop.
    const Buffer* last = nullptr;
    const Buffer first = scene_frame();
    const Buffer second = changed_frame();
    for (const Step& step : c.steps) {
      // get_if answers null for any other alternative, so exactly one of these branches runs for a
      // step.
      if (const auto* r = std::get_if<Resize>(&step)) h.display.resize(r->width, r->height, r->level);
      if (const auto* p = std::get_if<Present>(&step)) {
        last = p->changed ? &second : &first;
        ASSERT_TRUE(h.display.present(*last).has_value());
      }
      if (const auto* m = std::get_if<SetColor>(&step)) h.display.set_color_mode(m->mode);
      if (std::holds_alternative<Expose>(step)) h.display.exposed();
      if (std::holds_alternative<Invalidate>(step)) h.display.invalidate();
    }
    EXPECT_EQ(h.surface->makes, c.expected.makes);
    EXPECT_EQ(h.surface->acquires, c.expected.acquires);
    EXPECT_EQ(h.surface->fulls, c.expected.fulls);
    EXPECT_EQ(h.surface->rects.size(), c.expected.rects);
    // The fake atlas ignores a call with its present cell size, so this counts real changes only,
    // however often the display asks.
    EXPECT_EQ(h.atlas->size_changes, c.expected.atlas_sizes);
    EXPECT_TRUE(h.surface->guards_intact());
    // The size of the buffer last made, not of the last resize. In the case without damage the
    // display was told 101 × 71, yet the buffer is still 100 × 70 and has to be compared as such.
    const SurfaceSize size = *h.surface->size;
    // The expected image is drawn from nothing at the display's current layout and colour mode, so
    // leftovers of an earlier frame, cell size or palette show up as differences.
    EXPECT_EQ(h.surface->visible(),
              testing::expected_surface(*last, h.display.layout(), size.width, size.height, h.display.color_mode()));
  }
}

TEST(WindowDisplayPresent, AChangedCellShowsItsWidenedCellsOnly) {
  Harness h = Harness::make();
  h.display.resize(100, 70, 0);
  // The first present goes out through present_all and records no rectangle, so the list below
  // holds those of the second present alone.
  ASSERT_TRUE(h.display.present(scene_frame()));
  ASSERT_TRUE(h.display.present(changed_frame()));
  // Cell (10, 0) and its neighbours, clipped to the grid: columns 9..11, rows
  // 0..1, in 8 × 16 cells at the grid's offset (2, 3).
  ASSERT_EQ(h.display.layout().offset_x, 2);
  ASSERT_EQ(h.display.layout().offset_y, 3);
  ASSERT_EQ(h.surface->rects.size(), 1u);
  // That is x 74, y 3, 24 wide and 32 high. Two rows and not three, because the cell is in the top
  // row and has no neighbour above.
  EXPECT_EQ(h.surface->rects[0], (FakeSurface::Rect{2 + 9 * 8, 3, 3 * 8, 2 * 16}));
}

// Changes far apart are copied and shown one small rectangle each, never as
// their bounding box: the cell with a glyph inside it alone, the overhanging
// glyph with the neighbours it reaches. The surface ends as a whole present.
TEST(WindowDisplayPresent, ScatteredChangesShowOnlyTheirOwnPixels) {
  Harness h = Harness::make();
  // Gives 100 columns and 12 rows without a border at the sides; the 8 pixels left over in height
  // make the vertical offset 4.
  h.display.resize(800, 200, 0);
  const auto [columns, rows] = *h.display.size();
  ASSERT_GE(columns, 60u);
  ASSERT_GE(rows, 6u);
  Buffer first = *Buffer::make(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows));
  // Row 3 is the same in both frames and has an "O" in every seventh column. The one at (28, 3) is
  // a neighbour of cell (29, 4), which is repainted around the later change at (30, 5), so the
  // final comparison also covers unchanged glyphs beside a repainted area.
  for (std::int32_t x = 0; x < first.width(); ++x) {
    ASSERT_TRUE(first.write_cell(x, 3, Cell::narrow(x % 7 ? "─" : "O", Color{120, 70, 20}, Color{20, 160, 40}, 0)));
  }
  ASSERT_TRUE(h.display.present(first));
  // A copy, so the three cells written below are the only differences between the frames.
  Buffer second = first;
  ASSERT_TRUE(second.write_cell(0, 0, Cell::narrow("█", Color{9, 9, 200}, std::nullopt, 0)));
  ASSERT_TRUE(second.write_cell(50, 0, Cell::narrow("▚", Color{9, 200, 9}, std::nullopt, 0)));
  ASSERT_TRUE(second.write_cell(30, 5, Cell::narrow("O", Color{200, 9, 9}, std::nullopt, 0)));
  ASSERT_TRUE(h.display.present(second));
  // 8 × 16 cells at the grid's offset; the "O" reaches one cell on every side.
  const auto ox = static_cast<std::uint32_t>(h.display.layout().offset_x);
  const auto oy = static_cast<std::uint32_t>(h.display.layout().offset_y);
  // Compared in order, from the top row down. With the offset (0, 4) the last one is x 232, y 68,
  // 24 × 48. Joining the first two would send 408 × 16 = 6528 pixels instead of 2 × 128.
  EXPECT_EQ(h.surface->rects, (std::vector<FakeSurface::Rect>{{ox, oy, 8, 16},
                                                              {ox + 50 * 8, oy, 8, 16},
                                                              {ox + 29 * 8, oy + 4 * 16, 3 * 8, 3 * 16}}));
  EXPECT_TRUE(h.surface->guards_intact());
  EXPECT_EQ(h.surface->visible(), testing::expected_surface(second, h.display.layout(), 800, 200));
}

// Over a window its system fills black, nothing was shown yet: a black
// frame shows nothing, a frame fading in only its runs of cells with a lit
// pixel (joined across a gap cheaper than a rectangle, 16 cells of 8 × 16),
// an expose before anything was shown costs no more, and once something
// was shown an expose shows the whole image again. After every present
// the window shows the frame.
TEST(WindowDisplayPresent, OverABlackWindowOnlyLitCellsAreShown) {
  const Color lit{200, 180, 40};
  Buffer black = *Buffer::make(12, 4);
  black.fill(Cell{render::Glyph::empty(), std::nullopt, Color{0, 0, 0}, 0, {}});
  // Dawn lights columns 2, 3 and 6 of row 1 and column 9 of row 2. Columns 4 and 5 stay black,
  // which makes the short gap a run is joined over.
  Buffer dawn = black;
  ASSERT_TRUE(dawn.write_cell(2, 1, Cell::narrow(" ", std::nullopt, lit, 0)));
  ASSERT_TRUE(dawn.write_cell(3, 1, Cell::narrow(" ", std::nullopt, lit, 0)));
  ASSERT_TRUE(dawn.write_cell(9, 2, Cell::narrow(" ", std::nullopt, lit, 0)));
  ASSERT_TRUE(dawn.write_cell(6, 1, Cell::narrow(" ", std::nullopt, lit, 0)));
  const Buffer day = scene_frame();
  struct Case {
    std::string name;
    // The steps point at the frames above, which must outlive the cases.
    std::vector<std::variant<const Buffer*, Expose>> steps;
    int fulls;
    std::vector<FakeSurface::Rect> rects;  // at the grid's offset (2, 3), cells 8 × 16
  };
  // The same dawn frame goes out in two ways. As the first lit frame over an unlit window it is
  // sent in runs: columns 2 to 6 at x 18, y 19, 40 × 16, and column 9 at x 74, y 35, 8 × 16. As a
  // change from a black frame it is one box over columns 2 to 9 and rows 1 to 2, 64 × 32. In the
  // last case the rectangles come from the first present and the full one from the second.
  const std::vector<Case> cases = {
      {"a black frame shows nothing", {&black, &black}, 0, {}},
      {"a black frame, exposed, shows nothing", {&black, Expose{}, &black}, 0, {}},
      {"a first frame shows its lit cells alone: a run joined over a gap, and a cell",
       {&dawn},
       0,
       {{2 + 2 * 8, 3 + 16, 5 * 8, 16}, {2 + 9 * 8, 3 + 32, 8, 16}}},
      {"after a black frame the lit cells are changes", {&black, &dawn}, 0, {{2 + 2 * 8, 3 + 16, 8 * 8, 2 * 16}}},
      {"an expose before anything lit costs only the lit cells",
       {&black, Expose{}, &dawn},
       0,
       {{2 + 2 * 8, 3 + 16, 5 * 8, 16}, {2 + 9 * 8, 3 + 32, 8, 16}}},
      {"once shown, an expose shows the whole image", {&dawn, Expose{}, &dawn}, 1, {{2 + 2 * 8, 3 + 16, 5 * 8, 16}, {2 + 9 * 8, 3 + 32, 8, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h = Harness::make();
    // Has to come before the first buffer is made, because make_buffer is where the fake creates
    // its copy of the window.
    h.surface->fill_window_black();
    h.display.resize(100, 70, 0);
    ASSERT_EQ(h.display.layout().offset_x, 2);
    ASSERT_EQ(h.display.layout().offset_y, 3);
    const Buffer* last = nullptr;
    for (const auto& step : c.steps) {
      if (std::holds_alternative<Expose>(step)) {
        // Blackens the window copy, which exists only after a present has made a buffer. A case
        // must therefore not begin with an Expose.
        h.surface->expose_black();
        continue;
      }
      last = std::get<const Buffer*>(step);
      ASSERT_TRUE(h.display.present(*last).has_value());
      ASSERT_TRUE(h.surface->window.has_value());
      // Compares the window and not the buffer: a pixel that was painted but never shown would be
      // right in visible() and wrong here.
      EXPECT_EQ(*h.surface->window, testing::expected_surface(*last, h.display.layout(), 100, 70));
    }
    EXPECT_EQ(h.surface->fulls, c.fulls);
    EXPECT_EQ(h.surface->rects, c.rects);
    EXPECT_TRUE(h.surface->guards_intact());
  }
  // From a lit frame to a brighter one, and back to black: only changes.
  Harness h = Harness::make();
  h.surface->fill_window_black();
  h.display.resize(100, 70, 0);
  // The return to black matters: cells lit before must now be shown although they are black. Black
  // cells may be left out only while the window has never shown anything else.
  for (const Buffer* frame : std::vector<const Buffer*>{&black, &dawn, &day, &black}) {
    ASSERT_TRUE(h.display.present(*frame).has_value());
    EXPECT_EQ(*h.surface->window, testing::expected_surface(*frame, h.display.layout(), 100, 70));
  }
  EXPECT_EQ(h.surface->fulls, 0);
}

// Rectangles to show join an earlier one only when their bounding box costs
// no more than the two apart, each counted with the cost of a request.
TEST(WindowDisplayShown, JoinsRectanglesOnlyWhenCheaper) {
  struct Case {
    const char* name;
    std::vector<SurfaceRect> added;
    std::vector<SurfaceRect> shown;
  };
  // The small gap adds 8 × 48 = 384 pixels to the bounding box and saves a request, while the pair
  // 800 pixels apart would grow from 256 pixels to 808 × 16 = 12928. In the last case the sixth
  // rectangle touches the first and would join it at no extra pixels, but four newer ones lie
  // between them in the list.
  const std::vector<Case> cases = {
      {"side by side on the same rows", {{0, 0, 24, 48}, {24, 0, 24, 48}}, {{0, 0, 48, 48}}},
      {"one above the other", {{0, 0, 24, 48}, {0, 48, 24, 16}}, {{0, 0, 24, 64}}},
      {"a small gap is cheaper to send", {{0, 0, 24, 48}, {32, 0, 24, 48}}, {{0, 0, 56, 48}}},
      {"far apart on the same rows", {{0, 0, 8, 16}, {800, 0, 8, 16}}, {{0, 0, 8, 16}, {800, 0, 8, 16}}},
      {"far apart diagonally", {{0, 0, 24, 48}, {300, 400, 24, 48}}, {{0, 0, 24, 48}, {300, 400, 24, 48}}},
      {"beyond the last few, no join",
       {{0, 0, 8, 16}, {500, 0, 8, 16}, {1000, 0, 8, 16}, {1500, 0, 8, 16}, {2000, 0, 8, 16}, {8, 0, 8, 16}},
       {{0, 0, 8, 16}, {500, 0, 8, 16}, {1000, 0, 8, 16}, {1500, 0, 8, 16}, {2000, 0, 8, 16}, {8, 0, 8, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SurfaceRect> shown;
    // add_shown changes the list in place and each call sees what earlier ones joined, so the
    // order of the rectangles is part of the case.
    for (const SurfaceRect& r : c.added) add_shown(shown, r);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(WindowDisplayResize, AnswersWhetherTheGridChanged) {
  Harness h = Harness::make();
  EXPECT_TRUE(h.display.resize(100, 70, 0));   // from the first 1 × 1 grid
  EXPECT_FALSE(h.display.resize(101, 71, 0));  // a few pixels more: 12 × 4 still
  // The pixel size follows every resize, even one that answers false.
  EXPECT_EQ(h.display.physical_size(), (SurfaceSize{101, 71}));
  EXPECT_TRUE(h.display.resize(0, 0, 0));  // a minimised window: one cell on a 1 × 1 surface
  EXPECT_EQ(*h.display.size(), (presentation::DisplaySize{1, 1}));
  // The size is reported as given, although the grid is held at one cell.
  EXPECT_EQ(h.display.physical_size(), (SurfaceSize{0, 0}));
  // The scale factor is capped so that the design grid of 80 × 30 fits.
  Harness g = Harness::make();
  // At level 2 the design grid is 80 × 12 = 960 by 30 × 24 = 720 pixels, exactly this window, so
  // the requested 2.0 is capped to 1.0 and cells stay 12 wide.
  g.display.set_scale_factor(2.0);
  g.display.resize(960, 720, 2);
  EXPECT_EQ(g.display.layout().cell_width, 12u);
  ASSERT_TRUE(g.display.present(scene_frame()));
  // Twice the pixels: cells of twice the size, the same grid. The atlas
  // draws anew and the next present repaints everything.
  EXPECT_FALSE(g.display.resize(1920, 1440, 2));
  EXPECT_EQ(g.display.layout(), (presentation::CellLayout{80, 30, 0, 0, 24, 48}));
  EXPECT_EQ(g.atlas->cell_width(), 24u);
  EXPECT_FALSE(g.display.has_previous());
}

TEST(WindowDisplayPresent, SurfaceFailuresComeBackAsIoErrors) {
  Harness h = Harness::make();
  h.display.resize(100, 70, 0);
  // The fake reports this only from present_all and present_rect, so the error comes from the last
  // stage of a present, after the buffer was made and acquired.
  h.surface->failure = "window lost";
  auto shown = h.display.present(scene_frame());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), core::IoError::other("Platform(\"window lost\")"));

  Harness huge = Harness::make();
  // 0x80000000 is 2147483648, one more than the largest signed 32-bit number.
  huge.display.resize(0x80000000u, 10, 0);
  shown = huge.display.present(scene_frame());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().text, "SizeOutOfRange { width: 2147483648, height: 10 }");
  // The size is refused before the surface is asked for a buffer.
  EXPECT_EQ(huge.surface->makes, 0);
}

// Sums amounts and counts finished scopes by name. Durations are dropped, so the test doesn't
// depend on how fast the machine is.
class CountingRecorder final : public perf::Recorder {
 public:
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override { scopes[std::string(name)] += 1; }
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, int> scopes;
};

TEST(WindowDisplayPresent, CountsAtlasHitsAndMissesAndTimesItsSteps) {
  CountingRecorder recorder;
  perf::install(&recorder);
  Harness h = Harness::make();
  h.display.resize(100, 70, 0);
  // Three equal glyphs need three lookups: the first is new to the fake atlas and misses, the
  // other two hit. The frame is smaller than the 12 × 4 grid, and the cells beyond it cause no
  // lookups.
  Buffer frame = *Buffer::make(3, 1);
  for (std::int32_t x = 0; x < 3; ++x) ASSERT_TRUE(frame.write_cell(x, 0, Cell::narrow("O", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(h.display.present(frame));
  perf::install(nullptr);
  EXPECT_EQ(recorder.counts["atlas.miss"], 1u);
  EXPECT_EQ(recorder.counts["atlas.hit"], 2u);
  // Each stage must end exactly once in a first present. A name that was never recorded reads as 0
  // and fails with its name in the message.
  for (const char* scope : {"present.rasterize", "present.snapshot", "present.acquire", "present.copy", "present.flush"}) {
    EXPECT_EQ(recorder.scopes[scope], 1) << scope;
  }
}

}  // namespace
}  // namespace qartore::host::window
