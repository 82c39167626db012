// The teletext document of the Teletext workspace: opening a service (a TTI
// or T42 file, or a manifest naming one), committing batches of page edits
// as undoable steps, undo and redo, the page list, the question before an
// edit overwrites visible text, the status line, and saving as TTI text with
// the manifest beside it.
//
//   names        control_mnemonic, control_label, describe_cell, page labels, document ids
//   opening      load_teletext_asset
//   editing      teletext_commit, teletext_write, teletext_undo, teletext_redo
//   pages        teletext_page_order, teletext_move_page, teletext_add_page, teletext_delete_page
//   questions    teletext_confirm_replace
//   status       teletext_status
//   saving       save_teletext
#include "qarto/editor/teletext/teletext_state.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <system_error>

#include "qarto/editor/teletext/teletext.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qartore/core/atomic_write.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/sprite_import/files.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/unicode/case.hpp"

namespace qarto::editor {

namespace {

// Edits of cells and pages run through the model's history, which makes them undoable, and raise
// teletext.version, so a replace question asked about an earlier state no longer matches. Loading
// builds a complete new TeletextState and swaps it in only after its checks pass. The current page
// is an index into the stored pages, not into the sorted order, so steps that add, remove or
// restore pages must set or clamp it again. Saving writes the source, then any manifest, and marks
// the history saved only when both succeeded.
constexpr std::array<std::string_view, 32> mnemonics{
    "AK", "AR", "AG", "AY", "AB", "AM", "AC", "AW", "FL", "ST", "EB", "SB", "NH", "DH", "DW", "DS",
    "GK", "GR", "GG", "GY", "GB", "GM", "GC", "GW", "CN", "CG", "SG", "ES", "BK", "NB", "HM", "RM"};

// Capitalised as the workspace's buttons show them; labels lower-case them.
constexpr std::array<std::string_view, 8> colour_names{"Black", "Red",     "Green", "Yellow",
                                                       "Blue",  "Magenta", "Cyan",  "White"};

// 0x08-0x0F, then 0x18-0x1F.
constexpr std::array<std::string_view, 16> attribute_names{
    "Flash",   "Steady", "End box",   "Start box", "Normal height", "Double height", "Double width", "Double size",
    "Conceal", "Joined", "Separated", "Escape",    "Black BG",      "BG = FG",       "Hold mosaic",  "Release"};

}  // namespace

std::string_view teletext_layer_name(TeletextLayer layer) {
  switch (layer) {
    case TeletextLayer::Visual:
      return "Visual";
    case TeletextLayer::Raw:
      return "Raw";
    case TeletextLayer::Overlay:
      return "Overlay";
    case TeletextLayer::Draw:
      return "Draw";
  }
  // Reached only by a value outside the named layers; it reads as the first of them.
  return "Visual";
}

// The byte itself is the index. Anything above 0x1F is clamped to the last entry, so the lookup
// stays inside the table for every byte.
std::string_view control_mnemonic(std::uint8_t byte) { return mnemonics[std::min<std::size_t>(byte, 0x1F)]; }

std::string control_label(std::uint8_t byte) {
  if (byte < 0x08) return "text " + qartore::unicode::to_lower(colour_names[byte]);
  if (byte >= 0x10 && byte < 0x18) return "graphics " + qartore::unicode::to_lower(colour_names[byte - 0x10]);
  // The tests above have taken the two colour ranges, so only 0x08-0x0F is left here: 0x0D gives
  // index 5, "double height".
  if (byte < 0x10) return qartore::unicode::to_lower(attribute_names[byte - 0x08]);
  // The attribute table leaves out the graphics colours between its halves, hence the larger
  // offset: 0x18 gives index 8, "conceal".
  if (byte < 0x20) return qartore::unicode::to_lower(attribute_names[byte - 0x10]);
  return fmt::format("code {}", byte);
}

// Control codes show both names, so 0x01 reads "AR (text red)", while 0x41 reads "'A'". The space
// and 0x7F get words because neither has a glyph to quote.
std::string describe_cell(std::uint8_t byte) {
  if (byte < 0x20) return fmt::format("{} ({})", control_mnemonic(byte), control_label(byte));
  if (byte == 0x20) return "blank";
  if (byte == 0x7F) return "block";
  std::string character;
  qartore::core::append_utf8(character, byte);
  return fmt::format("'{}'", character);
}

// Joins two separate byte ranges into one run of six-bit patterns: 0x20-0x3F give 0-31 and
// 0x60-0x7F give 32-63. Any other byte gives 0, the same answer as the empty pattern 0x20, so 0
// does not tell the two apart.
std::uint8_t sixel_pixels(std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return static_cast<std::uint8_t>(byte - 0x20);
  if (byte >= 0x60 && byte <= 0x7F) return static_cast<std::uint8_t>(byte - 0x40);
  return 0;
}

// Bits 0, 1 and 2 switch red, green and blue fully on, in the same order as colour_names: 3 is red
// plus green, yellow. Higher bits are ignored.
qartore::render::Color teletext_colour(std::uint8_t index) {
  return {static_cast<std::uint8_t>(index & 1 ? 255 : 0), static_cast<std::uint8_t>(index & 2 ? 255 : 0),
          static_cast<std::uint8_t>(index & 4 ? 255 : 0)};
}

// Both numbers are printed in hexadecimal with leading zeros, so page 0x100 with subpage 0 reads
// "100/0000".
std::string teletext_page_label(std::uint16_t page, std::uint16_t subpage) {
  return fmt::format("{:03X}/{:04X}", page, subpage);
}

// The counter is shared by the whole process and starts at 1. Relaxed order is enough, as only the
// uniqueness of the number matters and no other memory is published with it.
std::uint64_t next_teletext_document_id() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

using qartore::teletext::PageRecord;

constexpr std::uint16_t highest_new_page = 0x8FF;

// The header of a page made in the editor: the channel name and the
// placeholders for page number, date and time that receivers fill in.
PageRecord new_page(std::uint16_t code) {
  PageRecord page;
  page.code = code;
  page.subpage = 0;
  // Set last, because the header row is made from the page with its code and subpage already in
  // place.
  page.rows[0] = standard_header_row(page);
  return page;
}

// Orders by page number, then subpage; a missing number counts as 0 and so sorts to the front.
// Insertion and the page list share this key and must agree on it.
std::pair<std::uint16_t, std::uint16_t> page_key(const PageRecord& page) {
  return {page.code.value_or(0), page.subpage.value_or(0)};
}

EditorDocumentError io_error(qartore::core::IoError error) {
  return EditorDocumentError{EditorDocumentError::Io{std::move(error)}};
}

}  // namespace

// Sorts the whole list, so indices held from before may name other pages afterwards. The sort is
// stable: the new page, pushed at the back, lands behind those with an equal key.
void insert_teletext_page(qartore::teletext::TeletextService& service, PageRecord page) {
  service.pages.push_back(std::move(page));
  std::ranges::stable_sort(service.pages, {}, page_key);
}

void TeletextWorkspace::end_teletext_pointer_interaction() {
  teletext.selection.reset();
  teletext.paste.reset();
  teletext.stroke_last.reset();
  teletext.stroke_active = false;
  teletext.selection_drag = false;
  // Without the remembered key, the next coalesced edit has nothing to join and starts an undo
  // step of its own.
  teletext.history.last_coalesce_key.reset();
}

std::expected<void, std::string> TeletextWorkspace::load_teletext_asset(const qartore::assets::AssetStore& store,
                                                                std::string_view path) {
  if (teletext.model && teletext.history.is_dirty()) {
    return std::unexpected("save or undo unsaved teletext edits before opening another document");
  }
  auto loaded = qartore::teletext::load_service(store, path, 2000, 100);
  if (!loaded) return std::unexpected(loaded.error().message());
  // The source path is checked before anything is replaced, since saving later writes to it.
  if (auto source = qartore::assets::AssetPath::make(loaded->manifest.source); !source) {
    return std::unexpected(qartore::core::debug(source.error()));
  }
  // An empty service is refused here, and deletion keeps the last page, so an open document has a
  // page to show.
  if (loaded->service.pages.empty()) return std::unexpected("teletext service contains no pages");

  // A fresh state drops the old history, cursor and pointer work; only the clipboard is carried
  // over. Every check that can refuse the file comes before this point, so a failed load leaves
  // the open document as it was.
  TeletextState opened;
  opened.clipboard = std::move(teletext.clipboard);
  if (path.ends_with(".json")) opened.manifest_path = std::string(path);
  // Must be read before the next statement moves the manifest away.
  opened.source_path = loaded->manifest.source;
  opened.model = TeletextModel{std::move(loaded->manifest), std::move(loaded->service)};
  // The version belongs to the state and starts over with it, so the id is what tells two
  // documents at the same version apart.
  opened.document_id = next_teletext_document_id();
  teletext = std::move(opened);
  return {};
}

// Applies the whole batch to a copy of the current page and stores it only if every operation was
// accepted. The answer lists the changed cells as column and row pairs.
std::expected<qartore::json::Value, std::string> TeletextWorkspace::teletext_commit(
    std::span<const qartore::authoring::TeletextOperation> operations, std::string_view label, bool coalesce) {
  if (!teletext.model) return std::unexpected("no teletext document open");
  const std::size_t index = teletext.page_index;
  if (index >= teletext.model->service.pages.size()) return std::unexpected("page missing");
  const PageRecord& page = teletext.model->service.pages[index];
  auto edited = qartore::authoring::edit_page(page, operations);
  if (!edited) return std::unexpected(edited.error().message());
  const auto changed = qartore::authoring::changed_cells(page, *edited);
  // A batch that changes no cell adds no undo step and keeps the version, but still reports
  // success with an empty list.
  if (!changed.empty()) {
    // Moves the edited page out, so the edit must not be read after this runs; the changed cells
    // were worked out before it for that reason.
    const auto replace = [&](TeletextModel& model) { model.service.pages[index] = std::move(*edited); };
    if (coalesce) {
      // Every coalesced edit passes the same key whatever its label, which lets the parts of one
      // stroke join into a single undo step.
      teletext.history.edit_coalesced("teletext stroke", std::string(label), *teletext.model, replace);
    } else {
      teletext.history.edit(std::string(label), *teletext.model, replace);
    }
    ++teletext.version;
  }
  status = fmt::format("{}: {} cells changed", label, changed.size());
  auto cells = qartore::json::Value::array();
  for (const auto& [column, row] : changed) {
    auto pair = qartore::json::Value::array();
    pair.push(qartore::json::Value::unsigned_integer(column));
    pair.push(qartore::json::Value::unsigned_integer(row));
    cells.push(std::move(pair));
  }
  auto answer = qartore::json::Value::object();
  answer.insert("changed_cells", std::move(cells));
  answer.insert("undo_label", qartore::json::Value::string(label));
  return answer;
}

bool TeletextWorkspace::teletext_write(std::uint8_t byte) {
  const auto [x, y] = teletext.cursor;
  const std::array operation{qartore::authoring::TeletextOperation{
      qartore::authoring::TeletextOperation::Raw{static_cast<std::size_t>(x), static_cast<std::size_t>(y), byte}}};
  if (auto committed = teletext_commit(operation, "teletext cell", false); !committed) {
    status = committed.error();
    return false;
  }
  // The cursor moves on even when the cell already held this byte, and stops at the last column
  // instead of wrapping to the next row. After a refused write it stays put.
  teletext.cursor.first = std::min(x + 1, qartore::teletext::kColumns - 1);
  return true;
}

namespace {

void clamp_page_index(TeletextState& teletext) {
  const std::size_t count = teletext.model ? teletext.model->service.pages.size() : 0;
  teletext.page_index = std::min(teletext.page_index, count > 0 ? count - 1 : 0);
}

}  // namespace

void TeletextWorkspace::teletext_undo() { step_teletext_history(false); }

void TeletextWorkspace::teletext_redo() { step_teletext_history(true); }

void TeletextWorkspace::step_teletext_history(bool forward) {
  // Done before the step, so a stroke under way can't join its later edits to one from before the
  // undo or redo.
  end_teletext_pointer_interaction();
  if (!teletext.model) return;
  const auto label = forward ? teletext.history.redo(*teletext.model) : teletext.history.undo(*teletext.model);
  if (label) {
    // An undo also counts upwards rather than restoring the earlier number, so a version never
    // returns within one document.
    ++teletext.version;
    status = fmt::format("{} {}", forward ? "redo" : "undo", *label);
  } else {
    status = forward ? "nothing to redo" : "nothing to undo";
  }
  // The step may have taken pages away: with index 3 and three pages left, the index becomes 2.
  clamp_page_index(teletext);
}

// Returns indices into the stored pages, sorted by page key, without moving the pages. If 0x200 is
// stored before 0x100, the answer is 1, 0.
std::vector<std::size_t> TeletextWorkspace::teletext_page_order() const {
  if (!teletext.model) return {};
  const auto& pages = teletext.model->service.pages;
  std::vector<std::size_t> order(pages.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return page_key(pages[i]); });
  return order;
}

void TeletextWorkspace::teletext_move_page(std::int32_t delta) {
  const auto order = teletext_page_order();
  if (!order.empty()) {
    const auto found = std::ranges::find(order, teletext.page_index);
    // The step counts places in the sorted order, so the stored index is first turned into its
    // place there. An index not found starts from the first place.
    const std::int64_t position = found == order.end() ? 0 : found - order.begin();
    const std::int64_t last = static_cast<std::int64_t>(order.size()) - 1;
    // The sum is taken in 64 bits, where a negative step can't wrap, and is held at both ends:
    // there is no jump from the last page to the first.
    const std::size_t page = order[static_cast<std::size_t>(std::clamp<std::int64_t>(position + delta, 0, last))];
    // Cursor, selection and open question belong to one page, so they are dropped only when the
    // page really changes; a step stopped at the end keeps them.
    if (page != teletext.page_index) {
      teletext.pending_replace.reset();
      end_teletext_pointer_interaction();
      teletext.cursor = {0, 0};
    }
    teletext.page_index = page;
  }
  teletext_status();
}

void TeletextWorkspace::teletext_add_page() {
  end_teletext_pointer_interaction();
  if (!teletext.model) return;
  std::optional<std::uint16_t> highest;
  for (const PageRecord& page : teletext.model->service.pages) {
    if (page.code) highest = std::max(highest.value_or(0), *page.code);
  }
  // The code is raised as a plain number, so 0x199 is followed by 0x19A. The sum is limited before
  // it is narrowed to 16 bits, so it can't wrap. A service without numbered pages starts at 0x100.
  const std::uint16_t code =
      highest ? static_cast<std::uint16_t>(std::min<std::uint32_t>(*highest + 1u, highest_new_page)) : 0x100;
  ++teletext.version;
  teletext.history.edit("new teletext page", *teletext.model,
                        [&](TeletextModel& model) { insert_teletext_page(model.service, new_page(code)); });
  const auto& pages = teletext.model->service.pages;
  // Insertion sorts the list, so the new page's index is looked up by its code instead of being
  // taken from the back.
  const auto first = std::ranges::find(pages, std::optional<std::uint16_t>(code), &PageRecord::code);
  teletext.page_index = first == pages.end() ? 0 : static_cast<std::size_t>(first - pages.begin());
  teletext_status();
}

void TeletextWorkspace::teletext_delete_page() {
  end_teletext_pointer_interaction();
  if (!teletext.model) return;
  const std::size_t count = teletext.model->service.pages.size();
  if (count <= 1) {
    status = "a service needs at least one page";
    return;
  }
  const std::size_t doomed = std::min(teletext.page_index, count - 1);
  ++teletext.version;
  teletext.history.edit("delete teletext page", *teletext.model, [&](TeletextModel& model) {
    model.service.pages.erase(model.service.pages.begin() + static_cast<std::ptrdiff_t>(doomed));
  });
  // One page fewer remains, so the last valid index is count - 2. Deleting index 2 of three pages
  // shows index 1; deleting index 0 shows the page that followed it. The check for a single page
  // keeps the subtraction from wrapping.
  teletext.page_index = std::min(doomed, count - 2);
  teletext_status();
}

// True means the caller may write. Over visible text the first call stores the question and
// returns false; the same request repeated with nothing changed returns true and uses the question
// up.
bool TeletextWorkspace::teletext_confirm_replace(std::uint16_t key, std::size_t length, std::string_view action) {
  if (!teletext.model || teletext.page_index >= teletext.model->service.pages.size()) return false;
  const auto [x, y] = teletext.cursor;
  const auto& row = teletext.model->service.pages[teletext.page_index].rows[static_cast<std::size_t>(y)];
  const std::size_t start = static_cast<std::size_t>(x);
  // Cuts the length at the row's end: start 38 and length 5 in a 40-byte row end at 40. The cursor
  // must lie within the row, or the subtraction would wrap.
  const std::size_t end = start + std::min<std::size_t>(length, row.size() - start);
  // Spaces and control codes lie below 0x21, so they do not count as visible and are replaced
  // without a question.
  const auto visible = std::find_if(row.begin() + static_cast<std::ptrdiff_t>(start),
                                    row.begin() + static_cast<std::ptrdiff_t>(end), [](std::uint8_t b) { return b >= 0x21; });
  if (visible == row.begin() + static_cast<std::ptrdiff_t>(end)) {
    teletext.pending_replace.reset();
    return true;
  }
  // An edit, a cursor move, another page or another key in between makes this differ from the
  // stored question, so the user is asked afresh.
  const TeletextPendingReplace asked{teletext.document_id, teletext.version, teletext.page_index, x, y, key};
  if (teletext.pending_replace == asked) {
    teletext.pending_replace.reset();
    return true;
  }
  teletext.pending_replace = asked;
  status = fmt::format("cell {},{} holds {}; click {} again to replace it (affects the rest of the row)", x, y,
                       describe_cell(*visible), action);
  return false;
}

// Besides composing the status text, this moves the preview widget to the current page, which is
// why changing, adding and deleting pages end by calling it.
void TeletextWorkspace::teletext_status() {
  const PageRecord* page = nullptr;
  if (teletext.model && teletext.page_index < teletext.model->service.pages.size()) {
    page = &teletext.model->service.pages[teletext.page_index];
  }
  const auto [x, y] = teletext.cursor;
  std::string label = "---/----";
  std::string cell;
  if (page != nullptr) {
    label = teletext_page_label(page->code.value_or(0), page->subpage.value_or(0));
    if (const auto preview = shell.find_by_name("editor.teletext_preview")) {
      // The viewer takes the page as users read it: 0x123 is page 123, and
      // a number with hexadecimal letters falls back to the index page.
      const std::string digits = fmt::format("{:03X}", page->code.value_or(0x100));
      // Kept unless the parse below consumes every digit: "123" gives 123, while "1A0" stops at
      // the A and leaves 100. A page without a number uses 0x100 and so also shows 100, though its
      // label reads 000.
      std::int32_t number = 100;
      if (std::int32_t read = 0;
          std::from_chars(digits.data(), digits.data() + digits.size(), read).ptr == digits.data() + digits.size()) {
        number = read;
      }
      set_node_int(*preview, qartore::teletext::viewer::attr_teletext_page(), number);
      set_node_int(*preview, qartore::teletext::viewer::attr_teletext_subpage(), page->subpage.value_or(0));
    }
    cell = ": " + describe_cell(page->rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  }
  status = fmt::format("teletext {} {} cell {},{}{}{}", label, teletext_layer_name(teletext.layer), x, y, cell,
                       teletext.reveal ? " reveal" : "");
}

namespace {

qartore::core::IoResult<> write_creating_folders(const std::filesystem::path& root, const std::filesystem::path& target,
                                                  std::string_view text) {
  // Checked before any folder is made, so a target outside the root leaves nothing behind on disk.
  if (auto inside = qartore::sprite_import::check_within_root(root, target); !inside) return inside;
  std::error_code failed;
  // Folders that already exist are no error, and the error-code form reports a failure as a result
  // instead of throwing.
  std::filesystem::create_directories(target.parent_path(), failed);
  if (failed) return std::unexpected(qartore::core::IoError::from_code(failed));
  return qartore::core::write_file_atomically(target, text, qartore::core::document_mode);
}

}  // namespace

DocumentResult<> TeletextWorkspace::save_teletext() {
  if (!writable_root) {
    status = "teletext is read-only";
    return {};
  }
  if (!teletext.model || !teletext.source_path) return {};
  const std::string& source = *teletext.source_path;
  // Takes the path as an argument because the source and the manifest can each fail, and the
  // message names the one that did.
  const auto failed = [](std::string_view path, qartore::core::IoError error) {
    return std::unexpected(io_error(std::move(error)).about(fmt::format("save {}", path)));
  };
  // Refused before any text is built or written, so the T42 file on disk stays as it is.
  if (source.ends_with(".t42")) {
    return failed(source,
                  qartore::core::IoError::other("T42 saving is not implemented; open a TTI document for writable editing"));
  }
  // The whole text is built in memory first; a service that can't be expressed as TTI fails before
  // the disk is touched.
  auto text = qartore::teletext::write_tti(teletext.model->service);
  if (!text) return failed(source, qartore::core::IoError::other(text.error().message()));
  // Written whole or not at all: a failed save never leaves half a service
  // (or half a manifest) where the last good one was.
  if (auto written = write_creating_folders(
          *writable_root, qartore::sprite_import::asset_relative_to_fs(*writable_root, source), *text);
      !written) {
    return failed(source, std::move(written.error()));
  }
  // Set only when the document was opened through its manifest. The source is already written by
  // now, so a failure here leaves a new source beside the old manifest.
  if (teletext.manifest_path) {
    const auto target = qartore::sprite_import::asset_relative_to_fs(*writable_root, *teletext.manifest_path);
    const std::string manifest = qartore::teletext::write_manifest(teletext.model->manifest);
    if (auto written = write_creating_folders(*writable_root, target, manifest); !written) {
      return failed(*teletext.manifest_path, std::move(written.error()));
    }
  }
  // Reached only after all writes succeeded. After a failed save the history keeps its unsaved
  // mark, so loading another document is still refused.
  teletext.history.mark_saved();
  status = fmt::format("saved {}", source);
  return {};
}

}  // namespace qarto::editor
