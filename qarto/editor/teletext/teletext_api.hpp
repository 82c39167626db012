// The Teletext workspace driven by a program: one request record in, one JSON
// answer out, over the same document, history, page and view as the person
// at the keyboard. The entry points are `TeletextWorkspace` operations (teletext.hpp:
// `teletext_api`, `teletext_api_inner`, `teletext_snapshot`,
// `answer_teletext_line`); this header holds the record and the pure helpers
// they share.
//
//   TeletextRequest        the sixteen keys, absent ones empty
//   read_teletext_request  a request's JSON text; keys outside the sixteen refused
//   teletext_arguments     the compact text two requests are compared by
//   check_crop, identity   crop rectangles and hexadecimal page numbers
//   standard_header_row    the header every new page and "set_header" writes
//
// Answers are objects whose keys stand in ascending byte order, so a client
// may compare them as text.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/authoring/teletext.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/teletext/service.hpp"

namespace qarto::editor {

struct TeletextRequest {
  // 1 to 128 bytes, checked when the request runs.
  std::string request_id;
  std::string command;
  std::optional<std::uint64_t> document_id;
  std::optional<std::uint64_t> expected_version;
  // Hexadecimal texts such as "804" and "0000".
  std::optional<std::string> page;
  std::optional<std::string> subpage;
  // "open": an asset path; "snapshot": a file to write.
  std::optional<std::string> path;
  std::optional<std::string> label;
  std::vector<qartore::authoring::TeletextOperation> operations;
  // x, y, width, height in cells.
  std::optional<std::array<std::uint32_t, 4>> crop_cells;
  std::optional<bool> overlay;
  std::optional<std::string> focus;
  std::optional<std::string> view;
  std::optional<std::int32_t> zoom;
  std::optional<std::array<std::int32_t, 2>> pan;
  // Columns, rows.
  std::optional<std::array<std::uint32_t, 2>> workspace_size;
  friend bool operator==(const TeletextRequest&, const TeletextRequest&) = default;
};

// The longest request line the socket takes, and the longest id.
inline constexpr std::size_t teletext_request_line_limit = std::size_t{1} << 20;
inline constexpr std::size_t teletext_request_id_limit = 128;

// A request object. "request_id" and "command" are required; every other key
// may be left out or null ("operations" then reads as empty); a key outside
// the sixteen is refused ("unknown field `x`, expected one of ..."). The
// refusal is the JSON layer's message, with its position.
std::expected<TeletextRequest, std::string> read_teletext_request(std::string_view text);

// All sixteen keys in their fixed order, absent values as null, no white space.
std::string teletext_arguments(const TeletextRequest& request);

// Accepts [x, y, w, h] only when it is non-empty and lies inside a grid of
// width × height; else "crop outside page".
std::expected<void, std::string> check_crop(const std::array<std::uint32_t, 4>& crop, std::uint32_t width,
                                            std::uint32_t height);

// A page or subpage number: absent gives `fallback`; a text is an optional
// "+" then hexadecimal digits of any case, leading zeros allowed, at most
// 0xFFFF. Anything else gives the hexadecimal-strings message.
std::expected<std::uint16_t, std::string> identity(const std::optional<std::string>& text, std::uint16_t fallback);

// The channel name and the receiver's placeholders for page number, date and
// time; the same for every page.
qartore::teletext::PageRow standard_header_row(const qartore::teletext::PageRecord& page);

// {"error": error, "ok": false}: the answer when nothing ran and no document
// state is told (a reused id, a line that is no request).
qartore::json::Value teletext_refusal(std::string_view error);

// What a snapshot paints once its cells are drawn: the grid's size in
// cells, the crop and the file to write.
struct SnapshotPaint {
  qartore::render::Buffer cells;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::array<std::uint32_t, 4> crop{};
  std::optional<std::string> path;
};

// The cells painted with the window's fonts (built for this call), cut to
// the crop and written as a PNG, whole or not at all; the error is the
// answer's text. Touches nothing of the editor: any thread may run it.
std::expected<void, std::string> paint_snapshot(SnapshotPaint paint);

// An answer the frame's thread asks for once a frame until it is ready.
using LaterAnswer = std::function<std::optional<std::string>()>;

// "1A0" and "0000": a page number padded to 3 digits, a subpage to 4.
std::string teletext_page_text(std::uint16_t page);
std::string teletext_subpage_text(std::uint16_t subpage);

}  // namespace qarto::editor
