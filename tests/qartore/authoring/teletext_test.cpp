/*
 * Tests editing of a 40x25 teletext page in which a cell holds 2x3 mosaic pixels, so pixel x,y
 * falls in column x/2 and row y/3. The batch tests hand a page and a list of operations to
 * edit_page, which returns an edited page or an error, and compare the outcome with a page built
 * by hand. The read-only probes are held to the same rules: why a pixel is refused, which cells
 * can be edited, where a held mosaic comes from. Region copy and paste, lists of changed cells and
 * the JSON form of operations follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "qartore/authoring/teletext.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::authoring;
using qartore::core::Rect2i;
using qartore::teletext::PageRecord;

namespace {

// These texts are compared in full with what the library returns, so a change of wording there has
// to be made here too.
constexpr const char* kTextCellReason = "text cell, not a mosaic; insert graphics controls explicitly";
constexpr const char* kControlReason = "control-code cell; use an explicit raw operation";
constexpr const char* kSuppressedReason =
    "row is suppressed by double-height text above; edit its source row or raw controls";
constexpr const char* kDoubleReason = "double-height source cell; use raw editing for now";

PageRecord blank_page() {
  PageRecord page;
  page.code = 0x100;
  page.subpage = 0;
  return page;
}

// The row's first bytes replaced, the rest left as spaces.
PageRecord with_row(PageRecord page, std::size_t row, std::initializer_list<std::uint8_t> bytes) {
  // The page arrives by value, so the caller's page stays as it was and calls can be nested to
  // fill several rows. The length is not checked here: a list must fit the row's 40 columns.
  std::size_t column = 0;
  for (const std::uint8_t byte : bytes) page.rows[row][column++] = byte;
  return page;
}

// x and y count mosaic pixels, up to 79 and 74, whereas raw below counts cells: pixel(2, 3) and
// raw(1, 1, ...) touch the same cell.
TeletextOperation pixel(std::size_t x, std::size_t y, bool set = true) {
  return TeletextOperation{TeletextOperation::Pixel{x, y, set}};
}
TeletextOperation raw(std::size_t x, std::size_t y, std::uint8_t byte) {
  return TeletextOperation{TeletextOperation::Raw{x, y, byte}};
}

// A successful edit reads as "applied", so a test that expects a refusal fails with a clear text
// instead of asking for an error that is not there.
std::string error_text(const std::expected<PageRecord, TeletextEditError>& result) {
  return result ? std::string("applied") : result.error().message();
}

// Graphics white in column 0 of row 1, spaces after it.
PageRecord mosaic_row_page() { return with_row(blank_page(), 1, {0x17}); }

}  // namespace

TEST(TeletextEdit, BatchSizeIsOneTo1024) {
  const PageRecord page = mosaic_row_page();
  EXPECT_EQ(error_text(edit_page(page, {})), "a batch needs 1..1024 operations");
  // The repeated operation is valid on its own, so the count alone must cause the refusal.
  const std::vector<TeletextOperation> too_many(1025, raw(0, 2, 0x41));
  const auto refused = edit_page(page, too_many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), TeletextEditError{TeletextEditError::BatchSize{1025}});

  std::vector<TeletextOperation> full;
  PageRecord expected = page;
  for (std::size_t i = 0; i < 1024; ++i) {
    const std::size_t x = i % 40;
    // Rows 2 to 21 hold 800 cells, so the last 224 operations write over earlier ones: i = 0 puts
    // 0x41 in column 0 of row 2 and i = 800 replaces it with 0x55. The expected page is filled in
    // the same order, so the later write has to win.
    const std::size_t y = 2 + i / 40 % 20;
    const auto byte = static_cast<std::uint8_t>(0x41 + i % 26);
    full.push_back(raw(x, y, byte));
    expected.rows[y][x] = byte;
  }
  const auto applied = edit_page(page, full);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(*applied, expected);
}

TEST(TeletextEdit, PixelsSetAndClearSixelBits) {
  struct Case {
    const char* name;
    std::vector<TeletextOperation> operations;
    std::uint8_t byte;  // of row 1, column 1 afterwards
  };
  // Column 1 starts as 0x20, a mosaic with no sixel lit. Going left to right and down, the sixels
  // add 0x01, 0x02, 0x04, 0x08, 0x10 and 0x40; 0x20 is skipped because it stays set in a mosaic
  // byte. Bottom right alone is therefore 0x60, and the six together 0x7F.
  const std::vector<Case> cases = {
      {"top left set", {pixel(2, 3)}, 0x21},
      {"set then cleared", {pixel(2, 3), pixel(2, 3, false)}, 0x20},
      {"bottom right alone", {pixel(3, 5)}, 0x60},
      {"all six", {pixel(2, 3), pixel(3, 3), pixel(2, 4), pixel(3, 4), pixel(2, 5), pixel(3, 5)}, 0x7F},
      {"clearing an empty sixel", {pixel(3, 4, false)}, 0x20},
  };
  for (const Case& c : cases) {
    const auto edited = edit_page(mosaic_row_page(), c.operations);
    ASSERT_TRUE(edited) << c.name << ": " << edited.error().message();
    // Whole pages are compared, so a stray change to another cell fails as well.
    PageRecord expected = mosaic_row_page();
    expected.rows[1][1] = c.byte;
    EXPECT_EQ(*edited, expected) << c.name;
  }
}

TEST(TeletextEdit, PixelRuleReasons) {
  const PageRecord mosaic = mosaic_row_page();
  // Row 3: graphics white, a capital letter, conceal, a sixel.
  const PageRecord mixed = with_row(blank_page(), 3, {0x17, 0x41, 0x18, 0x7F});
  // Row 5: graphics, a sixel, double height (after itself), sixels; row 6 lies under it.
  const PageRecord tall = with_row(blank_page(), 5, {0x17, 0x7F, 0x0D, 0x7F, 0x20});
  // Graphics white, full block, hold mosaics (shows the held block), space.
  const PageRecord held = with_row(blank_page(), 4, {0x17, 0x7F, 0x1E, 0x20});
  // Magenta graphics in the receiver's header column 7, a sixel byte after it.
  const PageRecord header = with_row(blank_page(), 0, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x15, 0x70});
  struct Case {
    const char* name;
    const PageRecord* page;
    std::size_t x, y;
    // Empty when the pixel may be edited.
    std::optional<std::string> reason;
  };
  // Halve x and divide y by 3 to find the cell: 6,9 is column 3 of row 3, the sixel byte behind
  // the conceal code, and 2,18 is column 1 of row 6, beneath the double-height row. 80 and 75 are
  // the first values past the grid. The header case expects text mode in column 8 although column
  // 7 holds a graphics code.
  const std::vector<Case> cases = {
      {"right of the pixel grid", &mosaic, 80, 0, "mosaic coordinate outside 80x75 page"},
      {"below the pixel grid", &mosaic, 0, 75, "mosaic coordinate outside 80x75 page"},
      {"graphics row, column 1", &mosaic, 2, 3, std::nullopt},
      {"graphics row, column 39", &mosaic, 79, 5, std::nullopt},
      {"the graphics code itself", &mosaic, 0, 3, kControlReason},
      {"a row of spaces in text mode", &mosaic, 2, 6, kTextCellReason},
      {"a capital letter in mosaic mode", &mixed, 2, 9, kTextCellReason},
      {"a concealed sixel", &mixed, 6, 9, "concealed cell; use raw editing"},
      {"a normal cell of a double-height row", &tall, 2, 15, std::nullopt},
      {"a double-height cell", &tall, 6, 15, kDoubleReason},
      {"the row below double height", &tall, 2, 18, kSuppressedReason},
      {"the row header is never suppressed", &tall, 2, 0, kTextCellReason},
      {"header column 8 after a graphics code in column 7", &header, 16, 1, kTextCellReason},
      {"a held copy", &held, 4, 12, "held copy of cell 1,4; edit that source mosaic to update its copies "
                                    "(coordinates start at 0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel_reason(*c.page, c.x, c.y), c.reason) << c.name;
  }
  // Row comes before column here, the reverse of the x, y order used for pixels. The hold code in
  // column 2 shows the block from column 1, and that column is the answer.
  EXPECT_EQ(held_mosaic_source(held, 4, 2), 1u);
  EXPECT_EQ(held_mosaic_source(held, 4, 3), std::nullopt);  // not a control code
  // A control code with no hold in force shows no copy, so it has no source.
  EXPECT_EQ(held_mosaic_source(mosaic, 1, 0), std::nullopt);
}

TEST(TeletextEdit, ModeProbeAndSuppression) {
  const PageRecord tall = with_row(with_row(blank_page(), 1, {0x17}), 5, {0x0D, 0x41});
  // The probe also takes row, then column. Mosaic mode ends with the row, so row 2 is back in text
  // mode. An empty result differs from false: the row is suppressed, or the position lies past the
  // 25 rows or 40 columns.
  EXPECT_EQ(mosaic_mode_at(tall, 1, 5), true);
  EXPECT_EQ(mosaic_mode_at(tall, 2, 5), false);
  EXPECT_EQ(mosaic_mode_at(tall, 6, 5), std::nullopt);  // under double height
  EXPECT_EQ(mosaic_mode_at(tall, 25, 0), std::nullopt);
  EXPECT_EQ(mosaic_mode_at(tall, 0, 40), std::nullopt);
  const auto decoded = qartore::teletext::decode_page(tall.rows, true);
  EXPECT_FALSE(row_suppressed(decoded, 0));
  EXPECT_FALSE(row_suppressed(decoded, 5));
  EXPECT_TRUE(row_suppressed(decoded, 6));
  // Double height covers just the one row beneath it.
  EXPECT_FALSE(row_suppressed(decoded, 7));
}

TEST(TeletextEdit, EditableCellsAgreeWithThePixelRule) {
  PageRecord page = blank_page();
  // Each of these rows changes state partway: an alpha code ends mosaics in row 1, a colour code
  // follows conceal in row 3, row 5 returns to normal height and row 8 releases held mosaics. A
  // page-wide scan that carried state wrongly would disagree with the pixel rule there.
  page = with_row(page, 1, {0x17, 0x20, 0x41, 0x7F, 0x01, 0x7F});
  page = with_row(page, 3, {0x12, 0x18, 0x7F, 0x11, 0x7F});
  page = with_row(page, 5, {0x17, 0x7F, 0x0D, 0x7F, 0x0C, 0x20});
  page = with_row(page, 8, {0x17, 0x7F, 0x1E, 0x20, 0x1F, 0x20});
  const CellFlags flags = editable_mosaic_cells(page);
  const CellReasons reasons = cell_pixel_reasons(page);
  for (std::size_t row = 0; row < 25; ++row) {
    for (std::size_t column = 0; column < 40; ++column) {
      // This asks about the bottom right pixel of the cell and the reasons check below about the
      // top left, so the answer may not depend on which sixel is touched.
      EXPECT_EQ(flags[row][column], !pixel_reason(page, column * 2 + 1, row * 3 + 2).has_value())
          << "cell " << column << "," << row;
      EXPECT_EQ(reasons[row][column], pixel_reason(page, column * 2, row * 3)) << "cell " << column << "," << row;
    }
  }
  EXPECT_EQ(reasons[8][2], "held copy of cell 1,8; edit that source mosaic to update its copies (coordinates start at 0)");
  EXPECT_TRUE(flags[1][1]);
  EXPECT_FALSE(flags[1][2]);  // capital letter
  EXPECT_FALSE(flags[1][5]);  // after the alpha code
  EXPECT_FALSE(flags[6][1]);  // suppressed
}

TEST(TeletextEdit, BatchesApplyWholeOrNotAtAll) {
  const PageRecord spaces = blank_page();
  // An operation sees the effect of those before it: the raw write puts row 1 into mosaic mode,
  // and the pixel can then light the top left sixel of column 1, giving 0x21. The same pixel alone
  // is refused below.
  const std::vector<TeletextOperation> colour_then_pixel = {raw(0, 1, 0x11), pixel(2, 3)};
  const auto drawn = edit_page(spaces, colour_then_pixel);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(*drawn, with_row(spaces, 1, {0x11, 0x21}));

  const std::vector<TeletextOperation> pixel_alone = {pixel(2, 3)};
  const auto refused = edit_page(spaces, pixel_alone);
  ASSERT_FALSE(refused);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(refused.error(), (TeletextEditError{TeletextEditError::PixelRefused{0, 2, 3, kTextCellReason}}));
  EXPECT_EQ(refused.error().message(), std::string("operation 0, pixel 2,3: ") + kTextCellReason);

  // The first two operations succeed in the batch above, yet here the result carries just the
  // error, with the failing operation counted from 0.
  const std::vector<TeletextOperation> third_refused = {raw(0, 1, 0x11), pixel(2, 3), raw(40, 0, 0x20)};
  const auto third = edit_page(spaces, third_refused);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message(), "operation 2: raw byte/cell out of range");
  EXPECT_EQ(spaces, blank_page());

  // In turn a byte above 0x7F, a column past 39 and a row past 24. A valid write goes first, so
  // the reported index has to be 1.
  for (const TeletextOperation& bad : {raw(0, 0, 0x80), raw(40, 0, 0x20), raw(0, 25, 0x20)}) {
    const std::vector<TeletextOperation> batch = {raw(1, 1, 0x41), bad};
    EXPECT_EQ(error_text(edit_page(spaces, batch)), "operation 1: raw byte/cell out of range");
  }
}

TEST(TeletextEdit, RegionsCopyAndPaste) {
  const PageRecord page = with_row(blank_page(), 2, {0x41, 0x42, 0x43, 0x44});
  // Origin x, y, then width and height: columns 1 and 2 of rows 2 and 3, the second of which is
  // spaces.
  const auto copied = copy_region(page, Rect2i{{1, 2}, {2, 2}});
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, (ByteRows{{0x42, 0x43}, {0x20, 0x20}}));

  const char* out_of_bounds = "region must be nonempty and inside the 40x25 page";
  // A region that reaches over the edge is refused, not clipped: column 39 with width 2 would need
  // column 40. Zero and negative sizes get the same text.
  for (const Rect2i& rect : {Rect2i{{0, 0}, {0, 1}}, Rect2i{{0, 0}, {1, 0}}, Rect2i{{39, 0}, {2, 1}},
                             Rect2i{{0, 24}, {1, 2}}, Rect2i{{-1, 0}, {1, 1}}, Rect2i{{0, 0}, {-1, 1}},
                             Rect2i{{40, 0}, {1, 1}}}) {
    const auto refused = copy_region(page, rect);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), out_of_bounds) << rect.origin.x << "," << rect.size.width;
  }

  const char* shape = "region must be rectangular and contain 7-bit display bytes";
  struct Paste {
    std::int32_t x, y;
    ByteRows rows;
    const char* error;  // null: pasted
  };
  // Bounds and shape fail with different texts. The last column takes one byte but not two, while
  // uneven rows or a byte above 0x7F fail on shape. Control codes such as 0x01 and 0x1F are 7-bit
  // and are pasted unchanged.
  const std::vector<Paste> pastes = {
      {39, 0, {{0x41}}, nullptr},
      {39, 0, {{0x41, 0x42}}, out_of_bounds},
      {0, 0, {}, out_of_bounds},
      {0, 0, {{}}, out_of_bounds},
      {0, 24, {{0x41}, {0x41}}, out_of_bounds},
      {-1, 0, {{0x41}}, out_of_bounds},
      {0, 0, {{0x41, 0x42}, {0x41}}, shape},
      {0, 0, {{0x41, 0x80}}, shape},
      {0, 0, {{0x01, 0x1F}}, nullptr},
  };
  for (const Paste& p : pastes) {
    const auto pasted = paste_region(page, p.x, p.y, p.rows);
    if (p.error) {
      ASSERT_FALSE(pasted);
      EXPECT_EQ(pasted.error().message(), p.error);
      continue;
    }
    ASSERT_TRUE(pasted) << pasted.error().message();
    PageRecord expected = page;
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      for (std::size_t c = 0; c < p.rows[r].size(); ++c) expected.rows[p.y + r][p.x + c] = p.rows[r][c];
    }
    EXPECT_EQ(*pasted, expected);
  }
  // Operations run along a row before moving down; 3, 4 is the column and row of the top left
  // byte.
  const auto operations = region_operations(3, 4, ByteRows{{0x41, 0x42}, {0x43, 0x44}});
  ASSERT_TRUE(operations);
  EXPECT_EQ(*operations, (std::vector<TeletextOperation>{raw(3, 4, 0x41), raw(4, 4, 0x42), raw(3, 5, 0x43),
                                                         raw(4, 5, 0x44)}));
}

TEST(TeletextEdit, ChangedCellsFollowTheDecodedPage) {
  // Red alpha, "AB", white alpha, "C": the colour change reaches the white code's own cell.
  const PageRecord before = with_row(blank_page(), 3, {0x01, 0x41, 0x42, 0x07, 0x43});
  EXPECT_TRUE(changed_cells(before, before).empty());
  const PageRecord after = with_row(before, 3, {0x02});
  // Positions are column, then row. The "C" in column 4 is white on both pages and so is left out.
  EXPECT_EQ(changed_cells(before, after), (std::vector<CellPosition>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // A byte change that shows the same (a control code for another) is still listed.
  const PageRecord other_code = with_row(before, 10, {0x09});
  EXPECT_EQ(changed_cells(before, other_code), (std::vector<CellPosition>{{0, 10}}));
}

TEST(TeletextEdit, OperationJsonForm) {
  const std::vector<TeletextOperation> operations = {pixel(79, 74, false), raw(3, 24, 0x7F)};
  qartore::json::Value list = qartore::json::Value::array();
  for (const auto& operation : operations) list.push(qartore::json::write(operation));
  const std::string text = qartore::json::write_compact(list);
  // The exact text fixes the field order and shows the byte in decimal, 0x7F as 127.
  EXPECT_EQ(text, R"([{"op":"pixel","x":79,"y":74,"set":false},{"op":"raw","x":3,"y":24,"byte":127}])");

  auto parsed = qartore::json::parse(text);
  ASSERT_TRUE(parsed);
  const qartore::json::Node node(*parsed, qartore::json::Route::Text);
  std::vector<TeletextOperation> read_back;
  const auto items = node.read_seq("a sequence");
  ASSERT_TRUE(items);
  for (const auto& item : *items) {
    auto operation = qartore::json::read<TeletextOperation>(item);
    ASSERT_TRUE(operation) << operation.error().message();
    read_back.push_back(*operation);
  }
  EXPECT_EQ(read_back, operations);

  struct Bad {
    const char* text;
    const char* message_start;
  };
  // 256 is one more than a byte holds. In the case with x of -1, `op` stands after `y` and the
  // complaint is still about the value, so the tag need not come first.
  for (const Bad& bad : std::vector<Bad>{
           {R"({"x":1,"y":2,"set":true})", "missing field `op`"},
           {R"({"op":"line","x":1})", "unknown variant `line`, expected `pixel` or `raw`"},
           {R"({"op":"raw","x":1,"y":2})", "missing field `byte`"},
           {R"({"op":"raw","x":1,"y":2,"byte":256})", "invalid value"},
           {R"({"y":2,"op":"pixel","x":-1,"set":true})", "invalid value"},
           {R"([1,2])", "invalid type: sequence"},
       }) {
    auto doc = qartore::json::parse(bad.text);
    ASSERT_TRUE(doc);
    auto result = qartore::json::read<TeletextOperation>(qartore::json::Node(*doc, qartore::json::Route::Value));
    ASSERT_FALSE(result) << bad.text;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(result.error().message().rfind(bad.message_start, 0), 0u) << result.error().message();
  }
}
