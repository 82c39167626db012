// The Teletext workspace's state: the open service (its manifest and pages)
// as the document its undo history snapshots whole, the page, cursor,
// selection and floating paste being worked on, the drawing tools, the view,
// and the request interface's replay cache; and the names of single page
// bytes that the status line and the workspace's questions use. Opening,
// editing and saving the document are `TeletextWorkspace` operations
// (teletext.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/workspace.hpp"
#include "qartore/authoring/history.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/service.hpp"

namespace qarto::editor {

// The teletext document: what an undo step restores.
struct TeletextModel {
  qartore::teletext::TeletextManifest manifest;
  qartore::teletext::TeletextService service;
  friend bool operator==(const TeletextModel&, const TeletextModel&) = default;
};

// The workspace's view; its debug form is the variant name.
enum class TeletextLayer : std::uint8_t { Visual, Raw, Overlay, Draw };
// "Visual", "Raw", "Overlay", "Draw".
std::string_view teletext_layer_name(TeletextLayer layer);

// The two letters of a spacing attribute ("AR" text red, "HM" hold mosaic);
// bytes from 0x1F up share 0x1F's "RM".
std::string_view control_mnemonic(std::uint8_t byte);
// "text red", "graphics cyan", "double height", "bg = fg"; "code 32" for a
// byte that is no control code.
std::string control_label(std::uint8_t byte);
// A page byte in words: "AR (text red)", "blank", "block" or "'A'".
std::string describe_cell(std::uint8_t byte);

// The page's bytes, two cells each: control codes as their mnemonic in
// olive, characters as themselves, 0x7F and up as a block. None only when
// the buffer cannot be made.
std::optional<qartore::render::Buffer> render_raw_page(const qartore::teletext::PageRecord& page);

// The six mosaic pixels a page byte shows, bit 0 top left to bit 5 bottom
// right: 0x20-0x3F and 0x60-0x7F are mosaics (0x40 the sixth pixel); any
// other byte shows none.
std::uint8_t sixel_pixels(std::uint8_t byte);
// Teletext colour 0-7: red, green and blue from bits 0, 1 and 2.
qartore::render::Color teletext_colour(std::uint8_t index);

// Page labels: "1A0/0000", the page number and subpage in hexadecimal.
std::string teletext_page_label(std::uint16_t page, std::uint16_t subpage);

// Keeps the pages sorted by number and subpage; a new page lands after any
// page with the same key.
void insert_teletext_page(qartore::teletext::TeletextService& service, qartore::teletext::PageRecord page);

// The next teletext document id, from 1 up for the whole process: every
// open gets a new one, so a client can tell documents apart.
std::uint64_t next_teletext_document_id();

// An overwrite waiting for a second click on the same cell of the same page
// of the same document version.
struct TeletextPendingReplace {
  std::uint64_t document_id = 0;
  std::uint64_t version = 0;
  std::size_t page_index = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Chosen by the caller to tell pending edits apart.
  std::uint16_t key = 0;
  friend bool operator==(const TeletextPendingReplace&, const TeletextPendingReplace&) = default;
};

// One answered request, replayed when the same request comes again.
struct TeletextCachedResponse {
  std::string request_id;
  std::string arguments;
  // The response object as its compact JSON text: a whole page's "inspect"
  // is a thousand objects, and 256 of them as value trees would hold
  // hundreds of megabytes.
  std::string response;
};

// The most answered requests the replay cache keeps.
inline constexpr std::size_t teletext_cache_limit = 256;

// The fields are as they stand right after a service is opened.
struct TeletextState {
  qartore::authoring::History<TeletextModel> history{workspace_history_limit};
  std::optional<TeletextPendingReplace> pending_replace;
  // Oldest first.
  std::deque<TeletextCachedResponse> api_cache;
  // Rows of bytes; survives opening another service.
  std::optional<std::vector<std::vector<std::uint8_t>>> clipboard;
  // None until a service has been opened.
  std::optional<TeletextModel> model;
  // Where the manifest is saved: the opened path when it ends in ".json".
  std::optional<std::string> manifest_path;
  // Where the pages are saved.
  std::optional<std::string> source_path;
  // Changes made to this document; 0 when it is opened.
  std::uint64_t version = 0;
  // Tells documents apart in requests.
  std::uint64_t document_id = 0;
  // Pan of the zoomed Draw view, in mosaic pixels.
  std::pair<std::int32_t, std::int32_t> pan{0, 0};
  std::size_t page_index = 0;
  // Column 0..39, row 0..24.
  std::pair<std::int32_t, std::int32_t> cursor{0, 0};
  // The page row at the top of the Visual, Overlay and Raw views: a preview
  // shorter than the page scrolls to keep the cursor in sight.
  std::int32_t top_row = 0;
  // Anchor x, anchor y, other x, other y.
  std::optional<std::array<std::int32_t, 4>> selection;
  // The floating paste's origin cell.
  std::optional<std::pair<std::int32_t, std::int32_t>> paste;
  bool stroke_active = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> stroke_last;
  // True paints, false erases.
  bool stroke_paint = true;
  bool selection_drag = false;
  // 1, 2 or 4.
  std::uint32_t zoom = 2;
  bool select_tool = false;
  // True the pencil, false the eraser.
  bool paint = true;
  bool grid = false;
  bool reveal = false;
  TeletextLayer layer = TeletextLayer::Visual;
};

}  // namespace qarto::editor
