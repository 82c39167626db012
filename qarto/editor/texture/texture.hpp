// The Texture workspace: a layered texture (its truecolour base, mask, hits
// and overlay) painted cell by cell with a brush, with its own undo history,
// clipboard, glyph composer and picker, and the frames of a frame set. Its
// keys, pointer events and toolbar are handled here (texture_input.cpp), and
// so are its widgets' sync and drawing (texture_view.cpp).
//
// May use: the editor's core (`qarto/editor`) and the engine's rendering,
// authoring, glyph and asset modules. Never another workspace: what the core
// needs of it goes through `WorkspaceRoom` (qarto/editor/workspace.hpp).
//
//   texture_state.hpp  the state and the pure pieces around it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/core.hpp"
#include "qarto/editor/texture/texture_state.hpp"
#include "qarto/editor/workspace.hpp"

namespace qarto::editor {

class TextureWorkspace : public virtual EditorCore, public WorkspaceRoom {
 public:
  // ---- what the core asks of the workspace ----

  EditorResult<> sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) override;
  EditorResult<> render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                          const qartore::renderer::RenderContext& frame, OverrideMap& drawn) override;
  // The open texture's stem.
  std::optional<std::pair<std::string, bool>> workspace_file() const override;
  DocumentResult<> save_workspace_file(const qartore::assets::AssetStore& store) override;
  // Saving, undo, redo, the clipboard and the four frame commands.
  std::optional<DocumentResult<>> apply_workspace_command(const qartore::assets::AssetStore& store,
                                                          EditorCommand command) override;
  // The texture a layer file belongs to.
  void open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) override;
  bool cancel_workspace_step(qartore::gui::GuiState& gui) override;
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> workspace_focus_stops() const override;
  std::vector<FocusGroup> workspace_focus_groups() const override;
  void workspace_focus_moved() override;
  bool handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) override;
  // The canvas's and the glyph picker's keys, typed text and pointer, the
  // toolbar's actions and the glyph input's text.
  std::optional<EditorResult<>> dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::assets::AssetStore& store,
                                                         const qartore::scene::SceneEvent& event) override;
  std::optional<std::optional<qartore::render::Color>> brush_colour(bool background) const override;
  // A new colour also stops the frame preview.
  bool set_brush_colour(bool background, std::optional<qartore::render::Color> colour) override;

  // ---- editing (texture_commands.cpp) ----
  // Every outcome is a status line; none of these fails towards its caller.
  // Positions are texture cells.

  // Opens the stem's layers with a fresh history and the view reset, and
  // shows the Texture workspace; "no truecolour base for {}" changes nothing.
  void open_texture(const qartore::assets::AssetStore& store, std::string_view stem);
  // The texture a layer file belongs to; "not a texture: {}" for other paths.
  void open_texture_asset(const qartore::assets::AssetStore& store, std::string_view path);
  // Writes the layers that changed (the bases only after they changed) under
  // the writable root, then refreshes caches and the asset list.
  void save_texture(const qartore::assets::AssetStore& store);
  void texture_copy();
  void texture_stamp_cell(std::int32_t x, std::int32_t y);
  // In hits mode the hit mark only; else the cell and its hit mark.
  void texture_erase_cell(std::int32_t x, std::int32_t y);
  // `marker` (else the current marker) becomes the marker and is stamped.
  void texture_stamp_hit(std::int32_t x, std::int32_t y, std::optional<std::string_view> marker);
  void texture_erase_hit(std::int32_t x, std::int32_t y);
  void texture_erase_rect(const qartore::core::Rect2i& rect);
  // One segment of a pointer stroke from the previous cell; a drag's segments are one step.
  void paint_texture_pointer(std::int32_t x, std::int32_t y);
  void texture_clear_channel_rect(const qartore::core::Rect2i& rect, bool clear_foreground);
  // Inverts the selection or the cursor cell as one step.
  void texture_invert_selection();
  void commit_floating_paste();
  void apply_texture_resize(std::int32_t width, std::int32_t height);
  void move_texture_cursor(std::int32_t dx, std::int32_t dy);
  // Opens the next or previous frame of the frame set, wrapping; refused with unsaved edits.
  void texture_frame_nav(const qartore::assets::AssetStore& store, std::int32_t step);
  // Starts the preview of the saved frames, or stops it.
  void texture_frame_play(const qartore::assets::AssetStore& store);
  // Writes a copy of the open frame as the frame set's next frame and opens it.
  void texture_frame_add(const qartore::assets::AssetStore& store);
  // True without unsaved edits; otherwise says to save or undo first.
  bool texture_clean_for_frame_switch();
  void set_glyph_composer_family(std::int32_t family);
  void toggle_glyph_composer_cell();
  void sync_glyph_composer_from_cursor();
  void sync_texture_glyph_input();
  // The Texture workspace's column of `apply_editor_command`: save, undo,
  // redo, copy, cut, paste and the four frame commands.
  void apply_texture_command(const qartore::assets::AssetStore& store, EditorCommand command);

  // Input (texture_input.cpp). Pointer positions are texture cells on the
  // canvas, local cells on the glyph picker.
  void handle_texture_canvas_pointer(qartore::scene::PointerButton button, qartore::scene::PointerPhase phase,
                                     std::int32_t x, std::int32_t y);
  void handle_texture_key(std::string_view key, bool shift);
  // A typed one-byte shortcut on the canvas.
  void handle_texture_typed(const qartore::assets::AssetStore& store, std::string_view text);
  void handle_glyph_picker_key(std::string_view key, bool shift);
  // A left-button release on the picker.
  void handle_glyph_picker_click(std::int32_t x, std::int32_t y);
  // A new text of "editor.texture_glyph".
  void handle_texture_glyph_input(std::string_view text);
  // The toolbar: "Open texture...", the tool and palette tabs (item index),
  // and the layer button of that name.
  void texture_open_prompt();
  void choose_texture_tool(std::int32_t index);
  void choose_texture_palette(std::int32_t index);
  void toggle_texture_layer(std::string_view button);
  // Escape's texture steps: a floating paste (any workspace), then in the
  // Texture workspace a pending resize, then the selection. False when none applied.
  bool cancel_texture_step();

  // Drawing and sync (texture_view.cpp).
  // The canvas at frame time `time`; a playing preview takes its start from
  // the first frame that shows it.
  EditorResult<qartore::render::Buffer> render_texture_canvas(float time);
  EditorResult<qartore::render::Buffer> render_glyph_picker(std::int32_t width, std::int32_t height) const;
  // The canvas and the glyph picker into the frame's override map.
  EditorResult<> render_texture_widgets(const qartore::scene::TypeRegistry& registry,
                                        const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The Texture workspace's widgets from the state.
  EditorResult<> sync_texture_widgets(const qartore::scene::TypeRegistry& registry);

  TextureEditorState texture;

 protected:
  TextureWorkspace() {}
  TextureWorkspace(TextureWorkspace&&) noexcept = default;
};

}  // namespace qarto::editor
