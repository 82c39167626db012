// The Teletext workspace: a teletext service (its pages, and the manifest it
// was opened from) edited cell by cell, with its own undo history,
// clipboard, drawing tools and views, and the request interface through
// which a program edits the same document (one JSON request line, one
// answer). Its keys, pointer events and toolbar are handled here
// (teletext_input.cpp), and so are its widgets' sync and drawing
// (teletext_view.cpp, teletext_draw.cpp).
//
// May use: the editor's core (`qarto/editor`) and the engine's teletext,
// authoring, rendering and asset modules. Never another workspace: what the
// core needs of it goes through `WorkspaceRoom` (qarto/editor/workspace.hpp).
//
//   teletext_state.hpp  the state: document, history, page, cursor, tools, view
//   teletext_api.hpp    the request record and the helpers its commands share
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qarto/editor/core.hpp"
#include "qarto/editor/serial_worker.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qarto/editor/teletext/teletext_state.hpp"
#include "qarto/editor/workspace.hpp"
#include "qartore/authoring/teletext.hpp"

namespace qarto::editor {

class TeletextWorkspace : public virtual EditorCore, public WorkspaceRoom {
 public:
  // ---- what the core asks of the workspace ----

  EditorResult<> sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) override;
  EditorResult<> render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                          const qartore::renderer::RenderContext& frame, OverrideMap& drawn) override;
  // The manifest's path, else the service's, else the manifest's source.
  std::optional<std::pair<std::string, bool>> workspace_file() const override;
  DocumentResult<> save_workspace_file(const qartore::assets::AssetStore& store) override;
  // Saving, undo, redo and the clipboard act on the open service.
  std::optional<DocumentResult<>> apply_workspace_command(const qartore::assets::AssetStore& store,
                                                          EditorCommand command) override;
  // The teletext service at `path`, shown in the Teletext workspace.
  void open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) override;
  bool cancel_workspace_step(qartore::gui::GuiState& gui) override;
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> workspace_focus_stops() const override;
  std::vector<FocusGroup> workspace_focus_groups() const override;
  // Moving away is what disarms an overwrite waiting for its second click.
  void workspace_focus_moved() override;
  // The toolbar's arrows, then the page's own events.
  bool handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) override;
  // The page takes its events in `handle_workspace_event`, and nothing here
  // paints with a brush.
  std::optional<EditorResult<>> dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::assets::AssetStore& store,
                                                         const qartore::scene::SceneEvent& event) override;
  std::optional<std::optional<qartore::render::Color>> brush_colour(bool background) const override;
  bool set_brush_colour(bool background, std::optional<qartore::render::Color> colour) override;

  // ---- the document ----

  // The teletext service at `path` in the Teletext workspace; every outcome is a status.
  void open_teletext_from_assets(const qartore::assets::AssetStore& store, const std::string& path);


  // Opens a service file or a manifest as the teletext document, keeping
  // the clipboard; refused while the open one has unsaved edits.
  std::expected<void, std::string> load_teletext_asset(const qartore::assets::AssetStore& store,
                                                       std::string_view path);
  // The pages as TTI text, and the manifest when the document was opened
  // from one, under the writable root; without one only the status tells.
  DocumentResult<> save_teletext();
  // One batch of edits to the current page as one undo step (coalesced
  // batches join the step before them); the changed cells and the label as
  // JSON. A batch that changes nothing records nothing.
  std::expected<qartore::json::Value, std::string> teletext_commit(
      std::span<const qartore::authoring::TeletextOperation> operations, std::string_view label, bool coalesce);
  // The byte at the cursor, which then moves right (not past column 39).
  bool teletext_write(std::uint8_t byte);
  void teletext_undo();
  void teletext_redo();
  // One step of the history either way, told on the status line.
  void step_teletext_history(bool forward);
  // "teletext 100/0000 Visual cell 0,0: blank", and the preview's page.
  void teletext_status();
  // A page numbered after the highest (at most 8FF) as an undo step.
  void teletext_add_page();
  // The current page as an undo step; the last page stays.
  void teletext_delete_page();
  // Steps along the page order.
  void teletext_move_page(std::int32_t delta);
  // Page indexes by number and subpage, equal keys in file order.
  std::vector<std::size_t> teletext_page_order() const;
  // Whether an edit of `length` cells from the cursor may go ahead: at once
  // over spaces and control codes, over visible text only when the same
  // request comes twice with no change between.
  bool teletext_confirm_replace(std::uint16_t key, std::size_t length, std::string_view action);
  // Drops the selection, the floating paste and the stroke, so the next
  // stroke is an undo step of its own.
  void end_teletext_pointer_interaction();

  // ---- the Teletext workspace on screen (teletext_view.cpp, teletext_clipboard.cpp, teletext_draw.cpp,
  //      teletext_input.cpp) ----
  // Every outcome is a status line; none of these fails towards its caller.

  // The preview widget's laid-out size; 80 × 25 without the widget.
  qartore::core::Size2i teletext_preview_size() const;
  // Cut to the preview widget where the picture is larger, padded where it
  // is smaller in the other direction.
  // `top_row` rows of the buffer are above the preview's first row.
  qartore::render::Buffer crop_to_teletext_preview(qartore::render::Buffer buffer, std::int32_t top_row = 0) const;
  // Moves `teletext.top_row` so the cursor's row is in the preview, within the page.
  void follow_teletext_cursor();
  // The current page as a receiver shows it (with the floating paste, the
  // clock's fields and the header), with the manifest's live widgets over
  // it when `overlay`; `focus` names the widget drawn focused.
  std::expected<qartore::render::Buffer, std::string> teletext_page_preview(
      bool overlay, const qartore::scene::TypeRegistry& registry, std::optional<std::string_view> focus,
      float flash_time) const;
  // The Draw view: mosaic pixels at the zoom and pan, at least 80 wide; none
  // when the pan lies left of or above the page.
  std::optional<qartore::render::Buffer> teletext_pixel_grid(const qartore::teletext::PageRecord& page,
                                                             std::int32_t width,
                                                             const qartore::scene::TypeRegistry& registry,
                                                             float time) const;
  // "editor.teletext_preview" in the current view, into the frame's override map.
  EditorResult<> render_teletext_widgets(const qartore::scene::TypeRegistry& registry,
                                         const qartore::renderer::RenderContext& frame, OverrideMap& drawn);

  // The selection's cells, else the cursor's.
  qartore::core::Rect2i teletext_selected_rect() const;
  void teletext_copy();
  // Copies, then blanks the cells as one undo step.
  void teletext_cut();
  // Starts a floating paste at the selection (kept on the page) and gives
  // the preview the keys.
  void teletext_paste();
  // Moves (or starts) the floating paste, kept on the page.
  void move_teletext_paste(std::int32_t x, std::int32_t y);
  // Places the floating paste as one undo step and selects it; a refusal
  // keeps it floating.
  void commit_teletext_paste();
  // `page` with the floating paste applied; the document never changes.
  qartore::teletext::PageRecord teletext_preview_page(const qartore::teletext::PageRecord& page) const;
  // Outlines the floating paste, else the selection, in reverse video: two
  // columns a cell, or (`mosaic`) the Draw view's pixels at its zoom and pan.
  void mark_teletext_selection(qartore::render::Buffer& buffer, bool mosaic) const;

  // The largest pan of the Draw view at `zoom` (1, 2 or 4) for the preview's size.
  std::pair<std::int32_t, std::int32_t> teletext_pan_limit(std::int32_t zoom) const;
  // Colour 0-7 as the chip's background, with black or white text on it.
  void style_teletext_chip(qartore::core::NodeId chip, std::uint8_t colour);
  // Every teletext widget from the document and the cell under the cursor.
  EditorResult<> sync_teletext_drawing(const qartore::scene::TypeRegistry& registry);
  void sync_teletext_pages_list();
  // The panel's title and size, and the preview's, from the space around it.
  void sync_teletext_panel();
  // The toolbar's focus groups in order, each the widgets found and its
  // label; groups with no widget are left out.
  std::vector<std::pair<std::vector<qartore::core::NodeId>, std::string_view>> teletext_toolbar_groups() const;
  // The Teletext workspace's Tab stops with their labels: the view tabs,
  // each toolbar group's first widget, the pages list and the page.
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> teletext_focus_stops() const;
  // The arrows, Home and End among the toolbar's chips: within a group, and
  // up and down between groups (the mosaic pixels as a grid of two
  // columns). True when the key was one of them.
  bool handle_teletext_toolbar_key(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event);
  // `handle_teletext_event` within a batch: the Select tool and the
  // clipboard's buttons hand the keys to the page.
  bool handle_teletext_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event);
  // Escape's teletext step: the selection and the floating paste go. False
  // when there was neither, or another workspace is shown.
  bool cancel_teletext_step();

  // A shell event in the Teletext workspace; true when it was taken. While a
  // person holds a stroke (`teletext.stroke_active`), drags a selection
  // (`teletext.selection_drag`) or floats a paste (`teletext.paste`), the
  // document is theirs.
  bool handle_teletext_event(const qartore::scene::SceneEvent& event);
  // The stroke ends; the next one is an undo step of its own.
  void end_teletext_stroke();
  // `teletext.layer` into "editor.teletext_layers".
  void sync_teletext_layer_tab();
  // Flips mosaic pixel `pixel` (0-5, top left to bottom right) of the cursor cell.
  void teletext_toggle_mosaic(std::int32_t pixel);
  // Background colour 0-7 from the cursor, keeping the row's foreground;
  // asks first over visible text.
  void teletext_background(std::int32_t colour);
  // Control code 0-31 at the cursor; asks first over visible text.
  void teletext_control_code(std::uint8_t code);
  // One step of a stroke to mosaic pixel (px, py), joined to the last one.
  void teletext_stroke_step(std::int32_t px, std::int32_t py);
  // Moves the Draw view's pan, kept within 0 and the limit.
  void pan_teletext(std::int32_t dx, std::int32_t dy);

  // ---- the teletext request interface (teletext_api.cpp, teletext_snapshot.cpp) ----
  // A program edits the Teletext workspace's document beside the person at
  // the keyboard; every request gets exactly one answer object.

  // One request line: its answer as compact JSON on one line. A line that is
  // no request is answered {"error": why, "ok": false} and nothing runs.
  std::string answer_teletext_line(const qartore::scene::TypeRegistry& registry,
                                   const qartore::assets::AssetStore& store, std::string_view line);
  // The same for a transport that can wait: a snapshot's cells are drawn
  // now, but its painting and file go to `snapshot_painter`, and the answer
  // comes later (cached for replay once it is given), so one snapshot of a
  // whole workspace never holds a frame for its PNG.
  std::variant<std::string, LaterAnswer> answer_teletext_line_later(const qartore::scene::TypeRegistry& registry,
                                                                    const qartore::assets::AssetStore& store,
                                                                    std::string_view line);
  // Replays a request seen before with the same arguments, answers the
  // id-conflict shape for one seen with others; otherwise runs it, answers
  // success or failure with the document's id and version, and caches that.
  qartore::json::Value teletext_api(const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& store, TeletextRequest request);
  // The checks in order, then the command: its data object or the refusal.
  std::expected<qartore::json::Value, std::string> teletext_api_inner(const qartore::scene::TypeRegistry& registry,
                                                                      const qartore::assets::AssetStore& store,
                                                                      const TeletextRequest& request);
  // The "snapshot" command: a PNG of the page preview or the whole editor;
  // nothing is written while no teletext document is open.
  std::expected<qartore::json::Value, std::string> teletext_snapshot(const qartore::scene::TypeRegistry& registry,
                                                                     const TeletextRequest& request);

  // While set, "snapshot" leaves its painting in `deferred_snapshot_paint`
  // rather than doing it (answer_teletext_line_later).
  bool defer_snapshot_paint = false;
  std::optional<SnapshotPaint> deferred_snapshot_paint;
  SerialWorker snapshot_painter;

  TeletextState teletext;

 protected:
  TeletextWorkspace() {}
  TeletextWorkspace(TeletextWorkspace&&) noexcept = default;
};

}  // namespace qarto::editor
