// The request interface: reading and writing requests, the replay cache, the
// checks every request passes in a fixed order (id, the held stroke, "open",
// the mutation gate, page selection), and the commands themselves. Snapshots
// are teletext_snapshot.cpp's.
//
//   request text    read_teletext_request, teletext_arguments
//   helpers         check_crop, identity, standard_header_row, page texts
//   entry points    answer_teletext_line, teletext_api, teletext_api_inner
//   commands        status, view, inspect, add_page, headers
#include "qarto/editor/teletext/teletext_api.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <variant>

#include "qarto/editor/teletext/teletext.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"
#include "qartore/teletext/decode.hpp"
#include "qartore/teletext/present.hpp"

namespace qarto::editor {

namespace {

using qartore::json::Node;
using qartore::json::Result;
using qartore::json::Value;
using qartore::teletext::PageRecord;

// The names a request may use, in the order the unknown-field refusal lists them. It has to hold
// the same names as `request_fields`: a name missing here is refused before the record is read.
constexpr std::array<std::string_view, 16> request_keys{
    "request_id", "command", "document_id", "expected_version", "page",  "subpage", "path", "label",
    "operations", "crop_cells", "overlay", "focus", "view", "zoom", "pan", "workspace_size"};

// An entry's position here is the index the switch in `read_teletext_request` receives, so
// inserting or moving one shifts the cases after it. The two entries marked true are the ones
// TeletextRequest holds as plain strings rather than as optionals.
constexpr std::array<qartore::json::FieldSpec, 16> request_fields{{
    {"request_id", true}, {"command", true},      {"document_id", false}, {"expected_version", false},
    {"page", false},      {"subpage", false},     {"path", false},        {"label", false},
    {"operations", false}, {"crop_cells", false}, {"overlay", false},     {"focus", false},
    {"view", false},      {"zoom", false},        {"pan", false},         {"workspace_size", false},
}};

// The general case reads into a value of its own and assigns at the end, so a failed read leaves
// `out` as it was. The overloads below take arrays and optionals.
template <typename T>
Result<void> read_into(const Node& node, T& out) {
  auto read = qartore::json::read<T>(node);
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

// Takes exactly N items: a pan of three numbers is refused, not cut. Items before a bad one are
// already written to `out` when the error returns; the optional overload hides that by reading
// into a temporary. This overload must stay declared above the optional one, whose call would
// otherwise fall to the general template for arrays.
template <typename T, std::size_t N>
Result<void> read_into(const Node& node, std::array<T, N>& out) {
  const std::string expected = fmt::format("an array of length {}", N);
  auto items = node.read_seq(expected);
  if (!items) return std::unexpected(std::move(items.error()));
  if (items->size() != N) return std::unexpected(node.error(fmt::format("invalid length {}, expected {}", items->size(), expected)));
  for (std::size_t i = 0; i < N; ++i) {
    if (auto read = read_into((*items)[i], out[i]); !read) return read;
  }
  return {};
}

// Null reads as absent, as a left-out key does.
template <typename T>
Result<void> read_into(const Node& node, std::optional<T>& out) {
  if (node.value().is_null()) {
    out.reset();
    return {};
  }
  // `out` is assigned only after the whole read succeeded, so a half-filled array never reaches
  // the request.
  T read{};
  if (auto done = read_into(node, read); !done) return done;
  out = std::move(read);
  return {};
}

// Null gives an empty list, as a left-out key does. The first bad operation ends the read with the
// ones before it still in `out`, which does no harm because the caller then drops the whole
// request.
Result<void> read_operations(const Node& node, std::vector<qartore::authoring::TeletextOperation>& out) {
  out.clear();
  if (node.value().is_null()) return {};
  auto items = node.read_seq("a sequence");
  if (!items) return std::unexpected(std::move(items.error()));
  for (const Node& item : *items) {
    auto operation = qartore::json::read<qartore::authoring::TeletextOperation>(item);
    if (!operation) return std::unexpected(std::move(operation.error()));
    out.push_back(std::move(*operation));
  }
  return {};
}

// An absent value is written as null instead of being left out, so the argument text has the same
// keys for every request.
template <typename T>
Value optional_value(const std::optional<T>& value) {
  return value ? qartore::json::write(*value) : Value::null();
}

template <typename T, std::size_t N>
Value array_value(const std::array<T, N>& items) {
  auto out = Value::array();
  for (const T& item : items) out.push(qartore::json::write(item));
  return out;
}

template <typename T, std::size_t N>
Value optional_array(const std::optional<std::array<T, N>>& items) {
  return items ? array_value(*items) : Value::null();
}

// Parameters called `text` in some functions below hide this helper there.
Value text(std::string_view s) { return Value::string(s); }

}  // namespace

// --- request text --------------------------------------------------------------

std::expected<TeletextRequest, std::string> read_teletext_request(std::string_view text) {
  // Two passes over one object: first the member names, then the values. A request with both an
  // unknown name and a badly typed value is therefore refused for the name.
  auto document = qartore::json::parse(text);
  if (!document) return std::unexpected(document.error().message());
  const Node root(*document, qartore::json::Route::Text);
  constexpr std::string_view expected = "struct TeletextRequest";
  auto members = root.read_map(expected);
  if (!members) return std::unexpected(members.error().message());
  for (const auto& member : *members) {
    if (std::ranges::find(request_keys, member.key) == request_keys.end()) {
      return std::unexpected(
          qartore::json::Error{fmt::format("unknown field `{}`, expected {}", member.key,
                                           qartore::json::expected_one_of(request_keys)),
                               member.member->key_end}
              .message());
    }
  }
  // Fields that the request leaves out keep the defaults of this object, which is how an absent
  // optional stays empty.
  TeletextRequest request;
  auto read = qartore::json::read_record(
      root, qartore::json::RecordShape{expected, request_fields, false},
      [&](std::size_t index, const Node& field) -> Result<void> {
        // The index counts along `request_fields`, and `default` stands for 15, `workspace_size`.
        // A field appended to the table without a case of its own would be read into
        // `workspace_size` as well.
        switch (index) {
          case 0: return read_into(field, request.request_id);
          case 1: return read_into(field, request.command);
          case 2: return read_into(field, request.document_id);
          case 3: return read_into(field, request.expected_version);
          case 4: return read_into(field, request.page);
          case 5: return read_into(field, request.subpage);
          case 6: return read_into(field, request.path);
          case 7: return read_into(field, request.label);
          case 8: return read_operations(field, request.operations);
          case 9: return read_into(field, request.crop_cells);
          case 10: return read_into(field, request.overlay);
          case 11: return read_into(field, request.focus);
          case 12: return read_into(field, request.view);
          case 13: return read_into(field, request.zoom);
          case 14: return read_into(field, request.pan);
          default: return read_into(field, request.workspace_size);
        }
      });
  if (!read) return std::unexpected(read.error().message());
  return request;
}

// The text by which a replay is told from a reused id. It is built from the request as read, not
// from the line, so spacing, member order and null against a left-out key make no difference. A
// new request field must be added here too, or two requests differing only in it would count as
// the same and the second would get the first one's answer.
std::string teletext_arguments(const TeletextRequest& request) {
  auto operations = Value::array();
  for (const auto& operation : request.operations) operations.push(qartore::json::write(operation));
  auto out = Value::object();
  out.insert("request_id", text(request.request_id));
  out.insert("command", text(request.command));
  out.insert("document_id", optional_value(request.document_id));
  out.insert("expected_version", optional_value(request.expected_version));
  out.insert("page", optional_value(request.page));
  out.insert("subpage", optional_value(request.subpage));
  out.insert("path", optional_value(request.path));
  out.insert("label", optional_value(request.label));
  out.insert("operations", std::move(operations));
  out.insert("crop_cells", optional_array(request.crop_cells));
  out.insert("overlay", optional_value(request.overlay));
  out.insert("focus", optional_value(request.focus));
  out.insert("view", optional_value(request.view));
  out.insert("zoom", optional_value(request.zoom));
  out.insert("pan", optional_array(request.pan));
  out.insert("workspace_size", optional_array(request.workspace_size));
  return qartore::json::write_compact(out);
}

// --- helpers -------------------------------------------------------------------

std::expected<void, std::string> check_crop(const std::array<std::uint32_t, 4>& crop, std::uint32_t width,
                                            std::uint32_t height) {
  // Empty crops are refused along with those reaching outside. On a 40-wide grid x = 38 with w = 2
  // passes, as 2 <= 40 - 38, and w = 3 fails. Testing x < width first keeps the unsigned
  // subtraction from going below zero.
  const auto [x, y, w, h] = crop;
  // Subtractions, never sums: a crop near 2^32 must not wrap into the grid.
  if (w > 0 && h > 0 && x < width && y < height && w <= width - x && h <= height - y) return {};
  return std::unexpected(std::string("crop outside page"));
}

// Absent text gives the fallback, but text that is present and unreadable is an error and never
// falls back. "804" and "+804" both give 0x804.
std::expected<std::uint16_t, std::string> identity(const std::optional<std::string>& text, std::uint16_t fallback) {
  if (!text) return fallback;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // An unsigned reading takes no sign of its own, so "+-1" and "++1" fail here.
  std::uint32_t value = 0;
  // All the text has to be used up: "0x804" stops at the x after reading 0 and is refused. "10000"
  // reads as 65536 and fails the range test, which has to come before the cast to 16 bits would
  // cut it to 0.
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || failed != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFF) {
    return std::unexpected(std::string("page/subpage must be hexadecimal strings, e.g. 804/0000"));
  }
  return static_cast<std::uint16_t>(value);
}

// The page passed in is not used: every page gets the same row. Each escape is one byte and one
// cell, which the assertion below counts. A hexadecimal escape takes in all the hex digits after
// it, so text starting with 0-9 or A-F cannot directly follow one in the same literal.
qartore::teletext::PageRow standard_header_row(const PageRecord&) {
  constexpr std::string_view header = "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___";
  static_assert(header.size() == qartore::teletext::kColumns);
  qartore::teletext::PageRow row{};
  std::ranges::copy(header, row.begin());
  return row;
}

// The short shape, without request id, document id or version. It answers lines that do not read
// and reused ids; a command that refuses goes through `written_response` instead.
Value teletext_refusal(std::string_view error) {
  auto out = Value::object();
  out.insert("error", text(error));
  out.insert("ok", Value::boolean(false));
  return out;
}

// Hexadecimal, padded to at least three digits, in the form `identity` reads back: 0x804 gives
// "804" and 0 gives "000".
std::string teletext_page_text(std::uint16_t page) { return fmt::format("{:03X}", page); }

std::string teletext_subpage_text(std::uint16_t subpage) { return fmt::format("{:04X}", subpage); }

// --- entry points --------------------------------------------------------------

namespace {

// A command listed here must pass the gate in `teletext_api_inner`: no human selection, paste or
// stroke, and a matching document id and version. A new command that edits the document has to be
// added, or it would run against a stale version. "open" and "view" are not listed and make their
// own checks.
bool is_mutation(std::string_view command) {
  constexpr std::array<std::string_view, 8> mutations{"batch",    "undo",       "redo",       "save",
                                                      "add_page", "remove_page", "set_header", "set_all_headers"};
  return std::ranges::find(mutations, command) != mutations.end();
}

// Null without a document or when the index lies past the last page. The pointer leads into the
// service's own page storage, so it must not be kept across an edit that adds or removes pages.
const PageRecord* current_page(const TeletextWorkspace& app) {
  if (!app.teletext.model || app.teletext.page_index >= app.teletext.model->service.pages.size()) return nullptr;
  return &app.teletext.model->service.pages[app.teletext.page_index];
}

// The caller must have checked that a document is open, since the model is read without a test.
// Pages are listed in the order the service holds them, and a missing number or subpage shows as
// 0.
Value status_object(const TeletextWorkspace& app) {
  const PageRecord* page = current_page(app);
  auto pages = Value::array();
  for (const PageRecord& listed : app.teletext.model->service.pages) {
    pages.push(text(teletext_page_label(listed.code.value_or(0), listed.subpage.value_or(0))));
  }
  auto out = Value::object();
  out.insert("dirty", Value::boolean(app.teletext.history.is_dirty()));
  out.insert("open", Value::boolean(true));
  out.insert("page", text(teletext_page_text(page != nullptr ? page->code.value_or(0) : 0)));
  out.insert("pages", std::move(pages));
  out.insert("stroke_active", Value::boolean(app.teletext.stroke_active));
  out.insert("subpage", text(teletext_subpage_text(page != nullptr ? page->subpage.value_or(0) : 0)));
  return out;
}

// Asking for the status with no document open is a success with this object, not a refusal.
Value closed_status() {
  auto out = Value::object();
  out.insert("open", Value::boolean(false));
  return out;
}

Value message_object(std::string_view message) {
  auto out = Value::object();
  out.insert("message", text(message));
  return out;
}

// A count of 0 is a success too: the headers were already the standard ones.
Value changed_pages_object(std::uint64_t count) {
  auto out = Value::object();
  out.insert("changed_pages", Value::unsigned_integer(count));
  return out;
}

// The page becomes current; moving to another page ends what the pointer
// was doing, so the next stroke is an undo step of its own.
void make_current(TeletextWorkspace& app, std::size_t index, bool another_page) {
  // Naming the page already shown keeps its cursor, selection and waiting overwrite. On another
  // page a waiting overwrite is dropped, so a first request made on the old page cannot count as
  // the first of two on the new one.
  if (!another_page) return;
  app.teletext.pending_replace.reset();
  app.end_teletext_pointer_interaction();
  app.teletext.page_index = index;
  app.teletext.cursor = {0, 0};
}

// The defaults are page 100 and subpage 0000, with 0x100 because page numbers are hexadecimal. A
// request with page "1F0" alone therefore means 1F0/0000.
std::expected<std::pair<std::uint16_t, std::uint16_t>, std::string> requested_page(const TeletextRequest& request) {
  auto number = identity(request.page, 0x100);
  if (!number) return std::unexpected(std::move(number.error()));
  auto subpage = identity(request.subpage, 0);
  if (!subpage) return std::unexpected(std::move(subpage.error()));
  return std::pair{*number, *subpage};
}

// Needs an open document. The index is the distance of the found record from the start of the page
// storage, so it holds only until pages are next added or removed.
std::optional<std::size_t> page_index_of(const TeletextWorkspace& app, std::pair<std::uint16_t, std::uint16_t> key) {
  const auto& service = app.teletext.model->service;
  const PageRecord* found = qartore::teletext::find_page(service, key.first, key.second);
  if (found == nullptr) return std::nullopt;
  return static_cast<std::size_t>(found - service.pages.data());
}

// Key, document and page are checked before anything moves, so a refusal leaves the current page
// alone. The last argument of `make_current` tells whether this is really another page.
std::expected<void, std::string> select_page(TeletextWorkspace& app, const TeletextRequest& request) {
  auto key = requested_page(request);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!app.teletext.model) return std::unexpected(std::string("no teletext document open"));
  const auto index = page_index_of(app, *key);
  if (!index) return std::unexpected(std::string("page/subpage not found"));
  make_current(app, *index, *index != app.teletext.page_index);
  return {};
}

std::expected<Value, std::string> run_view(TeletextWorkspace& app, const TeletextRequest& request) {
  // Every check in this function comes before the first assignment to the view, so a refused
  // request leaves layer, zoom and pan as they were.
  if (app.teletext.stroke_active) return std::unexpected(std::string("finish the human drawing stroke before changing view"));
  // The position of a name is cast to TeletextLayer below, so this order has to match the order of
  // its enumerators.
  constexpr std::array<std::string_view, 4> views{"visual", "raw", "overlay", "draw"};
  // A left-out view means "visual", not the view now shown, whereas a left-out zoom or pan keeps
  // its present value.
  const auto chosen = std::ranges::find(views, request.view.value_or("visual"));
  if (chosen == views.end()) return std::unexpected(std::string("view must be visual/raw/overlay/draw"));
  const std::uint32_t zoom = request.zoom ? static_cast<std::uint32_t>(*request.zoom) : app.teletext.zoom;
  if (request.zoom && *request.zoom != 1 && *request.zoom != 2 && *request.zoom != 4) {
    return std::unexpected(std::string("zoom must be 1, 2 or 4"));
  }
  auto pan = app.teletext.pan;
  if (request.pan) {
    // The limit is taken at the zoom being asked for, not the one on screen, so zoom and pan can
    // change together in one request. Both ends are allowed: 0 and the limit itself pass.
    const auto [limit_x, limit_y] = app.teletext_pan_limit(static_cast<std::int32_t>(zoom));
    const auto [x, y] = *request.pan;
    if (x < 0 || y < 0 || x > limit_x || y > limit_y) return std::unexpected(std::string("pan outside drawing viewport"));
    pan = {x, y};
  }
  // The layer is set before the tab is synced, because the sync copies `teletext.layer` into the
  // widget.
  app.teletext.layer = static_cast<TeletextLayer>(chosen - views.begin());
  app.sync_teletext_layer_tab();
  app.teletext.zoom = zoom;
  app.teletext.pan = pan;
  app.teletext_status();
  auto panned = Value::array();
  panned.push(Value::integer(pan.first));
  panned.push(Value::integer(pan.second));
  auto out = Value::object();
  out.insert("pan", std::move(panned));
  // The view as the request gave it, so null when it was left out, although the layer is then
  // visual. Zoom and pan are answered as they now stand.
  out.insert("view", optional_value(request.view));
  out.insert("zoom", Value::unsigned_integer(zoom));
  return out;
}

// The names are part of the answer format and differ from the enumerators: UpperHalf is sent as
// "DoubleTop". The return after the switch covers a value outside the enumeration.
std::string_view size_name(qartore::teletext::CharSize size) {
  switch (size) {
    case qartore::teletext::CharSize::Normal:
      return "Normal";
    case qartore::teletext::CharSize::UpperHalf:
      return "DoubleTop";
    case qartore::teletext::CharSize::LowerHalf:
      return "DoubleBottom";
  }
  return "Normal";
}

std::expected<Value, std::string> run_inspect(const TeletextWorkspace& app, const TeletextRequest& request) {
  const PageRecord* page = current_page(app);
  if (page == nullptr) return std::unexpected(std::string("no teletext document open"));
  constexpr auto columns = static_cast<std::uint32_t>(qartore::teletext::kColumns);
  constexpr auto rows = static_cast<std::uint32_t>(qartore::teletext::kRows);
  // Without a crop the whole page is answered. The crop is x, y, width and height in cells.
  const auto crop = request.crop_cells.value_or(std::array<std::uint32_t, 4>{0, 0, columns, rows});
  if (auto inside = check_crop(crop, columns, rows); !inside) return std::unexpected(std::move(inside.error()));
  // The whole page is decoded even for a small crop, because in teletext a cell's colours and
  // mosaic state follow from control codes earlier in its row. The workspace's reveal setting is
  // passed on, so the answer depends on it.
  const auto decoded = qartore::teletext::decode_page(page->rows, app.teletext.reveal);
  const auto reasons = qartore::authoring::cell_pixel_reasons(*page);
  Value::Items cells;
  cells.reserve(std::size_t{crop[2]} * crop[3]);
  // Cells come row by row: the crop 2, 1, 3, 2 gives six, from x 2 to 4 on row 1 and then on row
  // 2. The sums cannot wrap, as `check_crop` has kept them within the page.
  for (std::uint32_t y = crop[1]; y < crop[1] + crop[3]; ++y) {
    for (std::uint32_t x = crop[0]; x < crop[0] + crop[2]; ++x) {
      const auto& cell = decoded[y][x];
      std::string glyph;
      // A mosaic cell is given as the character that draws its six blocks, so the glyph is text in
      // either case. The page's own byte goes out beside it as "raw".
      qartore::core::append_utf8(glyph, cell.mosaic ? qartore::teletext::sextant_character(cell.sextants, cell.separated)
                                                    : cell.character);
      // Built whole rather than member by member: a page is a thousand of these.
      Value::Members members;
      members.reserve(9);
      members.push_back({"bg", Value::unsigned_integer(cell.background), {}});
      members.push_back({"fg", Value::unsigned_integer(cell.foreground), {}});
      members.push_back({"glyph", text(glyph), {}});
      members.push_back({"pixel_conflict", optional_value(reasons[y][x]), {}});
      members.push_back({"raw", Value::unsigned_integer(page->rows[y][x]), {}});
      members.push_back({"separated", Value::boolean(cell.separated), {}});
      members.push_back({"size", text(size_name(cell.size)), {}});
      members.push_back({"x", Value::unsigned_integer(x), {}});
      members.push_back({"y", Value::unsigned_integer(y), {}});
      cells.push_back(Value::object(std::move(members)));
    }
  }
  auto out = Value::object();
  out.insert("cells", Value::array(std::move(cells)));
  out.insert("coordinate_space", text("cell"));
  return out;
}

std::expected<Value, std::string> run_add_page(TeletextWorkspace& app, const TeletextRequest& request) {
  // The key is read here because `teletext_api_inner` skips page selection for this command: the
  // page named must not exist yet.
  auto key = requested_page(request);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!app.teletext.model) return std::unexpected(std::string("no teletext document open"));
  // The document test above has to come first, as the lookup reads the model without one.
  if (page_index_of(app, *key)) return std::unexpected(std::string("page/subpage already exists"));
  PageRecord page;
  page.code = key->first;
  page.subpage = key->second;
  page.rows[0] = standard_header_row(page);
  // The page is moved into the model inside the edit, so `page` is spent afterwards and only `key`
  // still names it.
  app.teletext.history.edit("add teletext page", *app.teletext.model,
                            [&](TeletextModel& model) { insert_teletext_page(model.service, std::move(page)); });
  // The higher version makes any request prepared against the old state fail the gate's version
  // test.
  ++app.teletext.version;
  // The new page is another page even where it took the current one's index.
  make_current(app, page_index_of(app, *key).value_or(0), true);
  app.teletext_status();
  return message_object("page added");
}

// One undo step over the pages whose header row differs, when there are any;
// the number of pages it changed.
std::uint64_t write_headers(TeletextWorkspace& app, std::string_view label, std::optional<std::size_t> only) {
  // Differing pages are gathered before any edit, so a request that would change nothing adds no
  // undo step and leaves the version alone. With five pages of which two already have the standard
  // row, one step changes three and 3 is returned. Needs an open document.
  auto& pages = app.teletext.model->service.pages;
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if ((!only || *only == i) && pages[i].rows[0] != standard_header_row(pages[i])) differing.push_back(i);
  }
  if (differing.empty()) return 0;
  // Indexes are kept rather than pointers, and they stay right because this edit changes rows
  // without adding or removing pages.
  app.teletext.history.edit(std::string(label), *app.teletext.model, [&](TeletextModel& model) {
    for (const std::size_t i : differing) model.service.pages[i].rows[0] = standard_header_row(model.service.pages[i]);
  });
  ++app.teletext.version;
  return differing.size();
}

}  // namespace

namespace {

// A request's answer as the cache keeps it and the socket sends it, with the
// document's id and version as they stood when the command ran.
std::string written_response(std::expected<Value, std::string> result, const std::string& request_id,
                             std::uint64_t document_id, std::uint64_t version) {
  // The answer holds either "data" or "error", never both. Moving the data out leaves `result`
  // still holding a value, so the "ok" written later is right.
  auto response = Value::object();
  if (result) response.insert("data", std::move(*result));
  response.insert("document_id", Value::unsigned_integer(document_id));
  if (!result) response.insert("error", text(result.error()));
  response.insert("ok", Value::boolean(result.has_value()));
  response.insert("request_id", text(request_id));
  response.insert("version", Value::unsigned_integer(version));
  return qartore::json::write_compact(response);
}

// The answer written and kept for replay under its id and arguments.
std::string remembered_response(TeletextWorkspace& app, std::expected<Value, std::string> result,
                                std::string request_id, std::string arguments, std::uint64_t document_id,
                                std::uint64_t version) {
  // Refusals are kept as well as successes, so repeating a refused request under its id gives the
  // refusal again; a real retry needs a fresh id. The text is written before the id is moved into
  // the cache. The oldest answers go first, and an id that has dropped out runs again as new.
  std::string written = written_response(std::move(result), request_id, document_id, version);
  auto& cache = app.teletext.api_cache;
  cache.push_back(TeletextCachedResponse{std::move(request_id), std::move(arguments), written});
  while (cache.size() > teletext_cache_limit) cache.pop_front();
  return written;
}

// The replay check, the run and the caching that every entry point shares,
// giving the answer's compact text: what the cache keeps and the socket
// sends. With `defer` a snapshot's painting is handed to the editor's
// painter and the answer comes later, once it is done.
std::variant<std::string, LaterAnswer> answer_request(TeletextWorkspace& app, const qartore::scene::TypeRegistry& registry,
                                                      const qartore::assets::AssetStore& store,
                                                      TeletextRequest request, bool defer) {
  // Taken before the run, while the request is still whole; its id is moved away at the end.
  std::string arguments = teletext_arguments(request);
  auto& cache = app.teletext.api_cache;
  const auto seen = std::ranges::find(cache, request.request_id, &TeletextCachedResponse::request_id);
  if (seen != cache.end()) {
    // A replay gives back the stored text with the document id and version of the first run, and
    // nothing is executed. An id conflict is answered but not cached, so the first answer stays
    // available.
    if (seen->arguments == arguments) return seen->response;
    return qartore::json::write_compact(teletext_refusal("request_id reused with different arguments"));
  }
  // The flag is up only around this one run, so a later snapshot that cannot wait paints at once.
  app.defer_snapshot_paint = defer;
  auto result = app.teletext_api_inner(registry, store, request);
  app.defer_snapshot_paint = false;
  // Read after the run, so the answer to an edit carries the version it produced, ready to be the
  // next request's expected version. A later answer keeps these numbers even if the document is
  // edited while the painting goes on.
  const std::uint64_t document_id = app.teletext.document_id;
  const std::uint64_t version = app.teletext.version;
  // Taking the painting out leaves the member empty, so the next request does not find it again.
  if (auto paint = std::exchange(app.deferred_snapshot_paint, std::nullopt)) {
    auto painted = app.snapshot_painter.run([paint = std::move(*paint)]() mutable { return paint_snapshot(std::move(paint)); });
    // The future sits behind a shared pointer so that the callable can be copied and can call
    // `get`, although its captures are const.
    auto shared = std::make_shared<decltype(painted)>(std::move(painted));
    // The callable keeps a reference to the workspace, which must therefore stay alive and in
    // place until the answer has been given.
    return LaterAnswer([&app, shared, result = std::move(result), request_id = std::move(request.request_id),
                        arguments = std::move(arguments), document_id, version]() -> std::optional<std::string> {
      // A poll that never blocks: an empty result means ask again later. With a std::future `get`
      // works once, so the callable must not be asked again after it has answered.
      if (shared->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
      auto painted = shared->get();
      std::expected<Value, std::string> answered = result;
      // The cells were drawn with success, but a failed painting or file turns the whole answer
      // into a refusal, and that is what gets cached.
      if (!painted) answered = std::unexpected(std::move(painted.error()));
      return remembered_response(app, std::move(answered), request_id, arguments, document_id, version);
    });
  }
  return remembered_response(app, std::move(result), std::move(request.request_id), std::move(arguments), document_id,
                             version);
}

// A request line read and answered. A line that does not read is refused:
// nothing ran and there is no id to answer to, the shape of an id conflict.
std::variant<std::string, LaterAnswer> answer_line(TeletextWorkspace& app, const qartore::scene::TypeRegistry& registry,
                                                   const qartore::assets::AssetStore& store, std::string_view line,
                                                   bool defer) {
  auto request = read_teletext_request(line);
  if (!request) return qartore::json::write_compact(teletext_refusal(request.error()));
  return answer_request(app, registry, store, std::move(*request), defer);
}

}  // namespace

std::string TeletextWorkspace::answer_teletext_line(const qartore::scene::TypeRegistry& registry,
                                            const qartore::assets::AssetStore& store, std::string_view line) {
  // Without deferral the answer is always text, so this `get` finds its alternative; a later
  // answer here would throw.
  return std::get<std::string>(answer_line(*this, registry, store, line, false));
}

std::variant<std::string, LaterAnswer> TeletextWorkspace::answer_teletext_line_later(
    const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& store, std::string_view line) {
  // Only a snapshot with painting left to do comes back as a later answer. Other commands, replays
  // and refusals give their text at once.
  return answer_line(*this, registry, store, line, true);
}

Value TeletextWorkspace::teletext_api(const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& store,
                              TeletextRequest request) {
  // The answer goes through its text and back, so a caller in the process sees the same object for
  // a first run and for a replay.
  auto answer =
      qartore::json::parse(std::get<std::string>(answer_request(*this, registry, store, std::move(request), false)));
  if (!answer) qartore::core::fatal("a teletext answer does not read back: " + answer.error().message());
  return std::move(*answer);
}

std::expected<Value, std::string> TeletextWorkspace::teletext_api_inner(const qartore::scene::TypeRegistry& registry,
                                                                const qartore::assets::AssetStore& store,
                                                                const TeletextRequest& request) {
  using Refusal = std::unexpected<std::string>;
  // The length counts bytes, not characters. The message spells the limit out, so it has to change
  // together with the constant.
  if (request.request_id.empty() || request.request_id.size() > teletext_request_id_limit) {
    return Refusal("request_id must contain 1..128 bytes");
  }
  const std::string_view command = request.command;
  // Selecting another page ends the pointer's work, so while a stroke is held any request naming a
  // page is refused, even one that only reads.
  if (teletext.stroke_active && (request.page || command == "open")) {
    return Refusal("human drawing stroke is active; page navigation is deferred until release");
  }
  if (command == "open") {
    if (teletext.model && teletext.history.is_dirty()) {
      return Refusal("save or undo unsaved teletext edits before opening another document");
    }
    if (!request.path) return Refusal("open needs an asset-relative path");
    // The path is checked as text before the store is asked for anything.
    if (auto checked = qartore::assets::AssetPath::make(*request.path); !checked) {
      return Refusal(qartore::core::debug(checked.error()));
    }
    if (auto opened = load_teletext_asset(store, *request.path); !opened) return Refusal(std::move(opened.error()));
    // Reached only when the load succeeded, so a failed "open" does not switch workspaces. Control
    // then runs on: an "open" that names a page selects it below, and the answer is the status
    // object.
    select_workspace(static_cast<std::int32_t>(Workspace::Teletext));
  }
  // Comes before page selection, so a status request naming a page still gets this answer when
  // nothing is open.
  if (command == "status" && !teletext.model) return closed_status();
  if (is_mutation(command)) {
    if (teletext.selection_drag || teletext.paste) return Refusal("finish the human selection/paste before editing");
    if (teletext.stroke_active) {
      return Refusal("human drawing stroke is active; retry after pointer release with a fresh request ID");
    }
    // An absent optional never equals a number, so leaving either field out is refused like a
    // wrong one. With version 7 current, an expected 6 is stale.
    if (request.document_id != teletext.document_id || request.expected_version != teletext.version) {
      return Refusal("stale or missing document_id/expected_version; inspect current state before editing");
    }
    // Setting all headers is the one mutation without a target page. Undo, redo and save need page
    // and subpage too.
    if (command != "set_all_headers" && (!request.page || !request.subpage)) {
      return Refusal("mutations require explicit page and subpage");
    }
  }
  // Runs after the gate, so a refused mutation does not move the person to another page. A subpage
  // without a page selects nothing.
  if (request.page && command != "add_page") {
    if (auto selected = select_page(*this, request); !selected) return Refusal(std::move(selected.error()));
  }

  if (command == "open" || command == "status" || command == "page") {
    if (!teletext.model) return Refusal("no teletext document open");
    teletext_status();
    return status_object(*this);
  }
  if (command == "view") return run_view(*this, request);
  if (command == "inspect") return run_inspect(*this, request);
  if (command == "batch") {
    // Not coalesced: each batch is an undo step of its own.
    return teletext_commit(request.operations, request.label.value_or("API batch"), false);
  }
  if (command == "undo" || command == "redo") {
    // The step returns nothing, so the answer is a success either way and its message is the
    // status line the step left.
    step_teletext_history(command == "redo");
    return message_object(status);
  }
  if (command == "save") {
    // Without a writable root `save_teletext` tells only the status line, so the refusal has to be
    // made here.
    if (!writable_root) return Refusal("document is read-only");
    if (auto saved = save_teletext(); !saved) return Refusal(document_error(std::move(saved.error())).debug());
    return message_object(status);
  }
  if (command == "add_page") return run_add_page(*this, request);
  if (command == "remove_page") {
    // The gate made the request name a page and the selection found it, so a document is surely
    // open. Deleting the last page would quietly keep it, hence the refusal here.
    if (teletext.model->service.pages.size() < 2) return Refusal("a service needs at least one page");
    teletext_delete_page();
    return message_object("page removed");
  }
  if (command == "set_header") return changed_pages_object(write_headers(*this, "set teletext header", teletext.page_index));
  if (command == "set_all_headers") {
    // This command may come without a page and so without the document test in `select_page`; it
    // makes its own.
    if (!teletext.model) return Refusal("no teletext document open");
    return changed_pages_object(write_headers(*this, "set all teletext headers", std::nullopt));
  }
  if (command == "snapshot") return teletext_snapshot(registry, request);
  return Refusal("unknown command; use open/status/page/add_page/remove_page/set_header/set_all_headers/inspect/batch/snapshot/undo/redo/save/view");
}

}  // namespace qarto::editor
