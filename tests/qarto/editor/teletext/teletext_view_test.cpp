// What the Teletext workspace shows: the raw view, the cut to the preview
// widget, the Draw view's pan limits, the outlines of the selection and the
// floating paste, and golden frames of the preview widget in each view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "qarto/editor/host/app.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/editor/teletext/teletext_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_teletext_test;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;

const std::filesystem::path kTeletextGolden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

std::string glyph_at(const Buffer& buffer, std::int32_t x, std::int32_t y) {
  return std::string(buffer.get(x, y)->glyph.text().value_or(""));
}

TEST(TeletextRawView, ControlCodesLettersAndBlocks) {
  qartore::teletext::PageRecord page;
  page.rows[5][0] = 0x01;
  page.rows[5][1] = 0x41;
  page.rows[5][2] = 0x7F;
  const auto raw = qarto::editor::render_raw_page(page).value();
  ASSERT_EQ(raw.size(), (qartore::core::Size2i{80, 25}));
  const std::vector<std::pair<std::string, Color>> expected{
      {"A", {128, 128, 0}}, {"R", {128, 128, 0}}, {"A", {255, 255, 255}},
      {" ", {255, 255, 255}}, {"█", {255, 255, 255}}, {" ", {255, 255, 255}}};
  for (std::int32_t x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    const Cell* cell = raw.get(x, 5);
    EXPECT_EQ(std::string(cell->glyph.text().value_or("")), expected[static_cast<std::size_t>(x)].first);
    EXPECT_EQ(cell->fg, expected[static_cast<std::size_t>(x)].second);
    EXPECT_EQ(cell->bg, (Color{0, 0, 0}));
    EXPECT_TRUE(cell->modifier.empty());
  }
}

TEST(TeletextPreviewSize, CropsPadsAndKeeps) {
  struct Case {
    std::int32_t width, height;
    qartore::core::Size2i expected;
  };
  for (const Case& c : {Case{60, 30, {60, 30}}, Case{80, 25, {80, 25}}, Case{100, 40, {80, 25}},
                        Case{90, 20, {90, 20}}, Case{0, 10, {80, 25}}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TeletextWorld world;
    world.preview_size(c.width, c.height);
    auto page = qarto::editor::render_raw_page(world.page()).value();
    const Buffer cropped = world.app.crop_to_teletext_preview(page);
    EXPECT_EQ(cropped.size(), c.expected);
    // What stays is the page; what is added is empty.
    EXPECT_EQ(glyph_at(cropped, 0, 1), "H");
    if (c.expected.height > 25) {
      EXPECT_FALSE(cropped.get(0, 27)->has_content());
    }
  }
}

TEST(TeletextPreviewSize, PanLimits) {
  struct Case {
    std::optional<qartore::core::Size2i> preview;
    std::int32_t zoom;
    std::pair<std::int32_t, std::int32_t> limit;
  };
  for (const Case& c : {Case{qartore::core::Size2i{50, 20}, 4, {67, 55}}, Case{std::nullopt, 2, {40, 50}},
                        Case{qartore::core::Size2i{80, 25}, 1, {0, 50}}, Case{qartore::core::Size2i{161, 25}, 2, {40, 50}},
                        Case{qartore::core::Size2i{0, 0}, 4, {79, 74}}}) {
    SCOPED_TRACE(c.zoom);
    TeletextWorld world;
    if (c.preview) {
      world.preview_size(c.preview->width, c.preview->height);
    } else {
      ASSERT_TRUE(world.app.shell.remove_node_subtree(world.shell("editor.teletext_preview")));
    }
    EXPECT_EQ(world.app.teletext_pan_limit(c.zoom), c.limit);
  }
}

TEST(TeletextPreview, FloatingPasteShowsWithoutChangingThePage) {
  TeletextWorld world;
  world.app.teletext.clipboard = qartore::authoring::ByteRows{{'X', 'Y'}};
  world.app.move_teletext_paste(3, 4);
  const auto shown = world.app.teletext_page_preview(false, world.types, std::nullopt, 0.0f).value();
  // The receiver draws letters as wide glyphs, one a cell.
  EXPECT_EQ(glyph_at(shown, 6, 4), "Ｘ");
  EXPECT_EQ(glyph_at(shown, 8, 4), "Ｙ");
  EXPECT_EQ(world.page().rows[4][3], 0x20);
  // Without templates the overlay adds nothing.
  EXPECT_EQ(world.app.teletext_page_preview(true, world.types, std::nullopt, 0.0f).value(), shown);
  world.app.teletext.model.reset();
  EXPECT_EQ(world.app.teletext_page_preview(false, world.types, std::nullopt, 0.0f).error(), "no teletext document open");
}

// The reverse-video border the selection (or the paste) leaves.
// A rendered page's worth of blank cells.
Buffer blank_page() {
  auto buffer = Buffer::make(80, 25).value();
  buffer.fill(Cell::narrow(" ", Color{255, 255, 255}, Color{0, 0, 0}, 0));
  return buffer;
}

std::vector<std::pair<std::int32_t, std::int32_t>> reversed_cells(const Buffer& buffer) {
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    for (std::int32_t x = 0; x < buffer.width(); ++x) {
      if (buffer.get(x, y)->modifier == Modifier::REVERSE) cells.emplace_back(x, y);
    }
  }
  return cells;
}

TEST(TeletextOutline, CellAndPixelViews) {
  TeletextWorld world;
  world.app.teletext.selection = std::array<std::int32_t, 4>{3, 2, 3, 2};
  auto cells = blank_page();
  (void)cells.write_cell(6, 2, Cell{qartore::render::Glyph::narrow("x"), Color{1, 2, 3}, std::nullopt, 0,
                                    Modifier::BOLD | Modifier::DIM});
  world.app.mark_teletext_selection(cells, false);
  EXPECT_EQ(reversed_cells(cells), (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 2}, {7, 2}}));
  EXPECT_EQ(glyph_at(cells, 6, 2), "x");
  EXPECT_EQ(cells.get(6, 2)->fg, (Color{1, 2, 3}));

  auto pixels = blank_page();
  world.app.mark_teletext_selection(pixels, true);
  std::vector<std::pair<std::int32_t, std::int32_t>> border;
  for (std::int32_t y = 6; y <= 8; ++y) {
    for (std::int32_t x = 12; x <= 15; ++x) {
      if (y != 7 || x == 12 || x == 15) border.emplace_back(x, y);
    }
  }
  EXPECT_EQ(reversed_cells(pixels), border);

  // A paste floating takes the outline from the selection; one off the
  // screen's edge is clipped.
  world.app.teletext.clipboard = qartore::authoring::ByteRows{{1, 2}, {3, 4}};
  world.app.teletext.paste = std::pair{39 - 1, 23};
  auto pasted = blank_page();
  world.app.mark_teletext_selection(pasted, false);
  EXPECT_EQ(reversed_cells(pasted).size(), 8u);
  EXPECT_EQ(reversed_cells(pasted).front(), (std::pair<std::int32_t, std::int32_t>{76, 23}));
}

// The preview widget's picture in the frame's override map.
Buffer drawn_preview(TeletextWorld& world) {
  qarto::editor::OverrideMap drawn;
  auto frame = world.types.render_context();
  EXPECT_TRUE(world.app.render_teletext_widgets(world.types, frame, drawn));
  const auto found = drawn.find(world.shell("editor.teletext_preview"));
  if (found == drawn.end()) {
    ADD_FAILURE() << "no preview picture";
    return Buffer::make(1, 1).value();
  }
  return found->second;
}

// A preview shorter than the page (a 100 x 30 terminal leaves it 16 rows)
// scrolls to keep the cursor in sight, and a pointer on it means the page
// row it shows.
TEST(TeletextPreview, AShortPreviewScrollsWithTheCursor) {
  TeletextWorld world;
  world.preview_size(80, 16);
  world.set_bytes(24, 0, {'E', 'n', 'd'});
  // The Visual view draws letters full width.
  EXPECT_EQ(glyph_at(drawn_preview(world), 0, 1), "Ｈ") << "from the top";
  for (int step = 0; step < 24; ++step) world.on_page(named_key("down"));
  ASSERT_EQ(world.app.teletext.cursor.second, 24);
  Buffer shown = drawn_preview(world);
  ASSERT_EQ(shown.size(), (qartore::core::Size2i{80, 16}));
  EXPECT_EQ(world.app.teletext.top_row, 9);
  EXPECT_EQ(glyph_at(shown, 0, 15), "Ｅ") << "row 24 is the last shown";
  // A press on the first row shown is a press on page row 9.
  world.on_page(pointer(PointerPhase::Press, PointerButton::Primary, {4, 0}));
  world.on_page(pointer(PointerPhase::Release, PointerButton::Primary, {4, 0}));
  EXPECT_EQ(world.app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{2, 9}));
  // Going up scrolls back.
  for (int step = 0; step < 9; ++step) world.on_page(named_key("up"));
  shown = drawn_preview(world);
  EXPECT_EQ(world.app.teletext.top_row, 0);
  EXPECT_EQ(glyph_at(shown, 0, 1), "Ｈ");
}

TEST(TeletextPreviewGolden, NoServiceOpen) {
  TeletextWorld world;
  world.app.teletext = {};
  const Buffer picture = drawn_preview(world);
  EXPECT_EQ(glyph_at(picture, 28, 11), "n");
  EXPECT_EQ(glyph_at(picture, 18, 12), "o");
  qartore::render::expect_golden_coloured_frame(kTeletextGolden, "teletext_no_service", picture);

  world.preview_size(60, 2);
  const Buffer short_one = drawn_preview(world);
  EXPECT_EQ(glyph_at(short_one, 18, 0), "n");
  EXPECT_EQ(glyph_at(short_one, 8, 1), "o");
}

// Page 100 with a red headline, a yellow mosaic row and the selection
// over part of it.
void draw_sample_page(TeletextWorld& world) {
  world.set_bytes(2, 0, {0x01, 'Q', 'A', 'R', 'T', 'O', 0x07, 'n', 'e', 'w', 's'});
  world.set_bytes(4, 0, {0x13, 0x7F, 0x23, 0x70, 0x35, 0x6A, 0x1A, 0x7F, 0x7F});
  world.app.teletext.cursor = {2, 2};
}

TEST(TeletextPreviewGolden, VisualWithCursorAndSelection) {
  TeletextWorld world;
  draw_sample_page(world);
  world.app.teletext.selection = std::array<std::int32_t, 4>{1, 4, 5, 5};
  // The header's clock changes by the second; it is not what this shows.
  world.set_bytes(0, 0, std::vector<std::uint8_t>(40, 0x20));
  const Buffer picture = drawn_preview(world);
  EXPECT_EQ(picture.get(4, 2)->bg, (Color{255, 140, 0}));
  qartore::render::expect_golden_coloured_frame(kTeletextGolden, "teletext_visual", picture);
}

TEST(TeletextPreviewGolden, Raw) {
  TeletextWorld world;
  draw_sample_page(world);
  world.app.teletext.layer = TeletextLayer::Raw;
  qartore::render::expect_golden_coloured_frame(kTeletextGolden, "teletext_raw", drawn_preview(world));
}

TEST(TeletextPreviewGolden, PixelGridAtZoomTwo) {
  TeletextWorld world;
  draw_sample_page(world);
  world.app.teletext.layer = TeletextLayer::Draw;
  world.app.teletext.zoom = 2;
  world.app.teletext.grid = true;
  world.app.teletext.pan = {0, 9};
  const Buffer picture = drawn_preview(world);
  // Pixel column 0 fills buffer columns 0 and 1; a cell's left edge is
  // marked every fourth column.
  EXPECT_EQ(glyph_at(picture, 0, 1), "▏");
  EXPECT_EQ(glyph_at(picture, 4, 1), "▏");
  EXPECT_EQ(glyph_at(picture, 1, 1), " ");
  EXPECT_EQ(picture.get(0, 1)->bg, picture.get(1, 1)->bg);
  qartore::render::expect_golden_coloured_frame(kTeletextGolden, "teletext_pixel_grid", picture);

  // A pan left of the page leaves the widget its own drawing.
  world.app.teletext.pan = {-1, 0};
  qarto::editor::OverrideMap drawn;
  EXPECT_TRUE(world.app.render_teletext_widgets(world.types, world.types.render_context(), drawn));
  EXPECT_TRUE(drawn.empty());
}

}  // namespace

namespace {

TEST(TeletextPreviewNode, TellsTheServiceAndPageItShows) {
  TeletextWorld world;
  world.app.teletext.page_index = 1;
  world.app.open_teletext_from_assets(world.store, "t/news.tti");
  world.app.teletext_move_page(1);
  const auto* preview = world.app.shell.node(world.shell("editor.teletext_preview"));
  namespace viewer = qartore::teletext::viewer;
  EXPECT_EQ(*preview->stored_attribute(viewer::attr_teletext_source())->get_if<std::string>(), "t/news.tti");
  EXPECT_EQ(*preview->stored_attribute(viewer::attr_teletext_page())->get_if<std::int32_t>(), 101);
  EXPECT_EQ(*preview->stored_attribute(viewer::attr_teletext_subpage())->get_if<std::int32_t>(), 0);
}

}  // namespace

namespace {

// Rows 1 to 24: the header's clock moves with the second.
std::vector<std::string> page_body(const Buffer& buffer) {
  auto rows = qartore::render::frame_rows(buffer);
  rows.erase(rows.begin());
  return rows;
}

TEST(TeletextPreview, OverlayDrawsTheManifestsWidgets) {
  TeletextWorld world;
  for (const std::string name : {"qarto.json", "qarto.tti"}) {
    std::ifstream in(std::filesystem::path(QARTO_SOURCE_DIR) / "assets/teletext" / name, std::ios::binary);
    world.store.files["teletext/" + name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  auto opened = world.app.load_teletext_asset(world.store, "teletext/qarto.json");
  ASSERT_TRUE(opened) << opened.error();
  const auto& pages = world.app.teletext.model->service.pages;
  const auto settings = std::ranges::find(pages, std::optional<std::uint16_t>(0x801), &qartore::teletext::PageRecord::code);
  ASSERT_NE(settings, pages.end());
  world.app.teletext.page_index = static_cast<std::size_t>(settings - pages.begin());
  const auto plain = world.app.teletext_page_preview(false, world.types, std::nullopt, 0.0f);
  const auto overlaid = world.app.teletext_page_preview(true, world.types, std::nullopt, 0.0f);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(overlaid) << overlaid.error();
  EXPECT_EQ(overlaid->size(), plain->size());
  EXPECT_NE(page_body(*overlaid), page_body(*plain));
}

}  // namespace
