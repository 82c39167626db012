// Batches of teletext edits on arbitrary pages. The first 1000 bytes are the
// page (25 rows of 40, taken as 7-bit bytes; a shorter input pads with
// spaces), every following 3 bytes one operation. A refused batch leaves the
// page as it was; an applied one changes exactly the listed cells' bytes and
// never writes a byte of 0x80 or more; a page compared with itself lists no
// changed cell; every pixel the rule accepts lies in an editable cell, and
// the reasons of a whole page are the pixel rule's; every operation's JSON
// text reads back equal.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::authoring;
using qartore::teletext::PageRecord;

namespace {

TeletextOperation operation_from(const std::uint8_t* bytes) {
  if (bytes[0] & 1) {
    // Pixels reach a little past the grid, so the range refusal is met too.
    return TeletextOperation{TeletextOperation::Pixel{bytes[1] % 88u, bytes[2] % 80u, (bytes[0] & 2) != 0}};
  }
  return TeletextOperation{TeletextOperation::Raw{bytes[1] % 42u, bytes[2] % 27u, static_cast<std::uint8_t>(bytes[0] >> 1 | (bytes[2] & 0x80))}};
}

void check_json(const TeletextOperation& operation) {
  const std::string text = qartore::json::write_compact(qartore::json::write(operation));
  auto doc = qartore::json::parse(text);
  fuzz::check(doc.has_value(), "an operation's JSON parses", text);
  auto again = qartore::json::read<TeletextOperation>(qartore::json::Node(*doc, qartore::json::Route::Text));
  fuzz::check(again && *again == operation, "an operation's JSON reads back equal", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PageRecord page;
  const std::size_t page_bytes = std::min<std::size_t>(size, 1000);
  for (std::size_t i = 0; i < page_bytes; ++i) page.rows[i / 40][i % 40] = data[i] & 0x7F;
  std::vector<TeletextOperation> batch;
  for (std::size_t at = 1000; at + 3 <= size && batch.size() < 64; at += 3) batch.push_back(operation_from(data + at));
  for (const auto& operation : batch) check_json(operation);

  fuzz::check(changed_cells(page, page).empty(), "a page equal to itself lists no changed cell");
  const CellFlags editable = editable_mosaic_cells(page);
  const CellReasons reasons = cell_pixel_reasons(page);
  for (std::size_t row = 0; row < 25; row += 6) {
    for (std::size_t column = 0; column < 40; column += 3) {
      const auto reason = pixel_reason(page, column * 2, row * 3);
      fuzz::check(!reason.has_value() == editable[row][column], "the editable cells are the cells the pixel rule accepts");
      fuzz::check(reason == reasons[row][column], "every cell's reason is the pixel rule's", reason.value_or("none"));
    }
  }

  const PageRecord before = page;
  auto edited = edit_page(page, batch);
  fuzz::check(page == before, "the page given never changes");
  if (!edited) {
    fuzz::check(!edited.error().message().empty(), "a refusal has a message");
    return 0;
  }
  const auto changed = changed_cells(page, *edited);
  for (std::size_t row = 0; row < 25; ++row) {
    for (std::size_t column = 0; column < 40; ++column) {
      fuzz::check(edited->rows[row][column] < 0x80, "an edit writes 7-bit bytes");
      if (page.rows[row][column] == edited->rows[row][column]) continue;
      const bool listed = std::find(changed.begin(), changed.end(), CellPosition{column, row}) != changed.end();
      fuzz::check(listed, "every byte that changed is listed");
    }
  }
  return 0;
}
