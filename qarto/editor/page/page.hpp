// The Page workspace: the scene document seen as pages. It holds the page
// tree and the node tree (their rows' actions, drags and drops), the page
// canvas (picking, moving and resizing, the frames and overlays drawn over
// the page, the preview size and library shortcuts), the inspector (a row of
// widgets per attribute of the selected node, typed edits and their
// commits) and the animation timeline (its rows, playhead and playback).
//
// May use: the editor's core (`qarto/editor`): the document, its history and
// commands, the document's view state the commands carry (the active page,
// the folded nodes, the clipboard, the canvas's laid-out copy), the shell
// scene and its overlays; and the engine's scene, rendering, animator and
// GUI modules. Never another workspace. The core reaches the room through
// `WorkspaceRoom` (qarto/editor/workspace.hpp) and through the hooks it
// declares for the document's views (an open inspector edit, the
// inspector's stages in the event chain, a canvas drag, the document
// replaced or changed under them).
//
//   inspector.hpp          the inspector's rows and what they edit
//   timeline.hpp           the timeline's rows and playback state
//   page_room.cpp          the core's questions and hooks answered
//   page_sync.cpp          the widgets' sync, once a frame
//   page_draw.cpp          the canvas, timeline and tree pictures
//   page_dispatch.cpp      the keys, pointers and actions of its widgets
//   tree_panel.cpp         the trees' actions, drags and moves
//   canvas_pick.cpp        what a pointer on the canvas designates, context menus
//   canvas_drag.cpp        moving and resizing, and the overlays
//   gestures.cpp           the pointer on the canvas and on the timeline
//   inspector.cpp          the inspector's rows built
//   inspector_widgets.cpp  its widgets seeded, synced and committed
//   inspector_events.cpp   what its widgets do when used
//   timeline.cpp           the timeline's rows
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/canvas.hpp"
#include "qarto/editor/core.hpp"
#include "qarto/editor/page/inspector.hpp"
#include "qarto/editor/page/timeline.hpp"
#include "qarto/editor/tree.hpp"
#include "qarto/editor/workspace.hpp"

namespace qarto::editor {

class PageWorkspace : public virtual EditorCore, public WorkspaceRoom {
 public:
  // ---- what the core asks of the workspace (page_room.cpp) ----

  // The steps of page_sync.cpp, in order.
  EditorResult<> sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) override;
  // The canvas, the timeline, then the trees.
  EditorResult<> render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                          const qartore::renderer::RenderContext& frame, OverrideMap& drawn) override;
  // None: the status bar names the scene document, as the core does.
  std::optional<std::pair<std::string, bool>> workspace_file() const override;
  DocumentResult<> save_workspace_file(const qartore::assets::AssetStore& store) override;
  // None: the document's commands are the core's.
  std::optional<DocumentResult<>> apply_workspace_command(const qartore::assets::AssetStore& store,
                                                          EditorCommand command) override;
  // The core opens scene documents itself.
  void open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) override;
  // While the workspace is shown, the timeline's preview.
  bool cancel_workspace_step(qartore::gui::GuiState& gui) override;
  // The page tree, the node tree, the canvas, then the inspector's fields and buttons.
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> workspace_focus_stops() const override;
  std::vector<FocusGroup> workspace_focus_groups() const override;
  void workspace_focus_moved() override;
  // The inspector row Tab landed on is scrolled into view.
  void workspace_focus_arrived(qartore::core::NodeId node, std::string_view label) override;
  // None: the inspector's stages are the core's hooks, before every room.
  bool handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) override;
  // F2 and Delete on the trees and the canvas, the canvas's typed
  // shortcuts and its left button (page_dispatch.cpp).
  std::optional<EditorResult<>> dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::assets::AssetStore& store,
                                                         const qartore::scene::SceneEvent& event) override;
  // The trees' actions and pointers, the timeline's pointer and the context
  // menus (page_dispatch.cpp).
  std::optional<EditorResult<>> dispatch_late_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                              const qartore::assets::AssetStore& store,
                                                              const qartore::scene::SceneEvent& event) override;
  std::optional<std::optional<qartore::render::Color>> brush_colour(bool background) const override;
  bool set_brush_colour(bool background, std::optional<qartore::render::Color> colour) override;

  // ---- the core's hooks for the document's views (page_room.cpp) ----

  bool finish_open_edit() override;
  std::optional<qartore::core::NodeId> open_edit_widget() const override;
  bool put_back_open_edit() override;
  bool finish_open_edit_before(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) override;
  // The section headers, then the fields.
  EditorResult<bool> handle_view_event(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui,
                                       const qartore::scene::SceneEvent& event) override;
  // An inspector row's list edits the selected node, not only its widget.
  void view_dropdown_picked(qartore::core::NodeId source, const qartore::attributes::AttributeValue& value) override;
  void rebuild_views() override;
  void reseed_views() override;
  // A drag is dropped; a reload rebuilds the inspector, an opened document
  // has the trees follow its selection afresh.
  void document_replaced(bool reloaded) override;
  bool gesture_in_progress() const override;
  DocumentResult<> cancel_gesture(const qartore::scene::TypeRegistry& registry) override;

  // ---- widget sync (page_sync.cpp) ----

  // The side column's and the inspector's widths from the screen's.
  EditorResult<> sync_page_column_widths(const qartore::scene::TypeRegistry& registry);
  // The document laid out as the canvas shows it, before anything measures it.
  EditorResult<> sync_document_layout(const qartore::scene::TypeRegistry& registry);
  // The page tree's rows and height, the active page's row selected and
  // scrolled to when the page changed.
  EditorResult<> sync_page_tree(const qartore::scene::TypeRegistry& registry);
  // The shell laid out again at the size of the frame's first pass, so
  // heights written since (the page panel's, the timeline's) hold when the
  // trees below scroll to their selection.
  EditorResult<> lay_out_shell_again(const qartore::scene::TypeRegistry& registry);
  // The node tree's rows; the way to the primary selection unfolded and its
  // row scrolled to when the selection changed.
  EditorResult<> sync_node_tree(const qartore::scene::TypeRegistry& registry);
  // The canvas panel's title, and the scroll extent of the page, the
  // selection's handle and the part already on screen.
  EditorResult<> sync_page_canvas(const qartore::scene::TypeRegistry& registry);
  // The active page's size as rendered, else its bounds, else the root's.
  qartore::core::Size2i active_page_extent() const;

  // ---- drawing (page_draw.cpp) ----

  // The active page with the selection's frames, the geometry overlays and
  // the resize handle; while the timeline previews, the page posed at the
  // preview time instead, without marks.
  EditorResult<> render_page_canvas(const qartore::scene::TypeRegistry& registry,
                                    const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  EditorResult<> render_page_trees(const qartore::scene::TypeRegistry& registry,
                                   const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  EditorResult<> render_timeline_canvas(const qartore::scene::TypeRegistry& registry,
                                        const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The timeline's length, at least a millisecond.
  float timeline_span() const;
  // The time the preview shows at `frame_time`: while playing, the time
  // since the first played frame, wrapped to the span, and kept as the
  // current time; otherwise the current time.
  std::optional<float> advance_timeline_preview(float frame_time);
  // One tree panel's rows into the override map, or into `widgets_as_before`
  // when they would draw the picture it already shows.
  EditorResult<> render_tree_picture(qartore::core::NodeId tree, SharedTreeRows rows, OverrideMap& drawn);

  // ---- canvas and timeline gestures (gestures.cpp) ----


  // A left-button press, move or release on "editor.canvas": select,
  // toggle, move the selection or resize by a handle, one transaction per
  // drag. Ctrl or Shift on a press does nothing; on a release it toggles.
  EditorResult<> handle_canvas_pointer(const qartore::scene::TypeRegistry& registry,
                                       const qartore::scene::SceneEventKind::Pointer& pointer);
  // Play and stop, scrubbing and row selection on "editor.timeline_canvas".
  void handle_timeline_pointer(const qartore::scene::SceneEventKind::Pointer& pointer);
  // The canvas cell as a document cell: the active page's origin added.
  qartore::core::Vec2i canvas_point(qartore::core::Vec2i position) const;
  // The node's rendered rectangle within the active page, in document cells.
  qartore::scene::SceneResult<qartore::core::Box3i> canvas_rect_of(qartore::core::NodeId node) const;
  // The node a click at the point selects; none for the page itself or nothing.
  std::optional<qartore::core::NodeId> canvas_pick(qartore::core::Vec2i point) const;
  EditorResult<> press_canvas(const qartore::scene::TypeRegistry& registry, qartore::core::Vec2i point);
  EditorResult<> release_canvas(const qartore::scene::TypeRegistry& registry, qartore::core::Vec2i point,
                                qartore::scene::EventModifiers modifiers);
  // Opens the transaction and records the drag; "moving …" or "resizing …".
  EditorResult<> start_canvas_drag(qartore::core::NodeId node, std::uint8_t handle,
                                   std::vector<std::pair<qartore::core::NodeId, qartore::core::Vec3i>> moves,
                                   qartore::core::Vec2i point);
  // The timeline's current time for a pointer at column `x` of its canvas.
  void set_timeline_time_from(std::int32_t x);

  // ---- the trees as panels (tree_panel.cpp, page_dispatch.cpp) ----

  // Asks to rename the page tree's active page or the node tree's selection.
  void request_rename_from_tree(qartore::core::NodeId tree);
  // Selects the node's row in the named tree widget and shows it.
  void follow_document_tree_selection(std::string_view tree_name, const std::vector<TreeRow>& rows,
                                      qartore::core::NodeId node);
  // "select", "move_up" or "move_down" on a page-tree row.
  DocumentResult<> apply_page_action(const qartore::scene::TypeRegistry& registry, std::string_view action,
                                     std::int32_t row);
  // A node-tree row becomes the selection, then "delete", "expand",
  // "collapse", "move_up", "move_down" or "add_child" acts on it.
  DocumentResult<> apply_tree_action(const qartore::scene::TypeRegistry& registry, std::string_view action,
                                     std::int32_t row);
  // Press, drag and release over a tree: select (Ctrl toggles, Shift
  // extends), or drop the pressed row's node under the released row's.
  DocumentResult<> handle_tree_pointer(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId tree,
                                       qartore::scene::PointerPhase phase, std::int32_t row,
                                       qartore::scene::EventModifiers modifiers);
  // Moves the node to the end of the new parent's children as one step;
  // "can't drop there" when the scene refuses.
  void reparent_into_node(qartore::core::NodeId node, qartore::core::NodeId parent);
  // One place up (-1) or down (+1) among its siblings; nothing at the ends.
  DocumentResult<> move_node_within_parent(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId node,
                                           std::int32_t step);
  DocumentResult<> move_selected_within_parent(const qartore::scene::TypeRegistry& registry, std::int32_t step);
  void follow_page_selection_after_move(qartore::core::NodeId page);
  // Selects the node tree's rows from the primary selection to the target.
  void select_tree_range_to(qartore::core::NodeId target);
  // on the node tree opens the selected asset.
  EditorResult<> apply_tree_action(const qartore::scene::TypeRegistry& registry,
                                   const qartore::assets::AssetStore& store, std::string_view action, std::int32_t row);

  // ---- canvas picking (canvas_pick.cpp), over the document scene ----

  // The document node exists and is a "scene.instance".
  bool is_instance_node(qartore::core::NodeId node) const;
  // What a pick of the document node selects: the nearest instance at or
  // above it, else the parent of the highest internal node on the way up,
  // else the node. A missing node comes back unchanged.
  qartore::core::NodeId redirect_editor_pick(qartore::core::NodeId picked) const;
  // The node's rectangle as rendered within `root`; an instance's is the
  // union of its parts that have area (its own when none has). None when the
  // scene cannot tell.
  std::optional<qartore::core::Box3i> selection_rect_within(qartore::core::NodeId root,
                                                            qartore::core::NodeId node) const;

  // (`open_context_menu` names the open menu, so the opening has its own name.)
  // Opens the context menu of the page canvas, the page tree or the node
  // tree for a secondary press at (x, y) on `widget` (on a tree, over `row`).
  // The canvas first selects the node under the pointer (the page itself
  // leaves the selection as it is); a tree takes the press as a click on
  // the row. A missing menu template opens nothing and is no error.
  EditorResult<> open_context_menu_at(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId widget,
                                      std::int32_t x, std::int32_t y, std::int32_t row);

  // ---- inspector (inspector*.cpp), canvas drag and overlays (canvas_drag.cpp), timeline (timeline.cpp) ----

  // Rebuilds the rows under the inspector's content node for the primary
  // selection: title, feedback line, then per section its header (not for
  // Common), unless folded its attributes' rows and its information rows.
  // The first widget that cannot be added ends it with that error.
  EditorResult<> rebuild_inspector(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId content);
  // A shell node under `parent` with "layout.fixed_main" and "layout.grow"
  // written when positive.
  EditorResult<qartore::core::NodeId> add_inspector_node(const qartore::scene::TypeRegistry& registry,
                                                         qartore::core::NodeId parent,
                                                         const qartore::attributes::NodeTypeId& node_type,
                                                         std::int32_t fixed_main, std::int32_t grow);
  // The rows of one attribute: a list's header and items, a compound's
  // components three to a row, or one labelled widget.
  EditorResult<> add_inspector_attribute_rows(const qartore::scene::TypeRegistry& registry,
                                              qartore::core::NodeId content,
                                              const qartore::attributes::AttributeSpec& spec,
                                              const qartore::attributes::AttributeValue& value);
  // "computed pos" and "computed size" after Layout, "sort row" of a sprite after Advanced.
  EditorResult<> add_inspector_info_rows(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId content,
                                         std::size_t section, qartore::core::NodeId selected);
  // A grey "· label:" of 16 columns and the value beside it.
  EditorResult<> add_readonly_inspector_row(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId parent,
                                            std::string_view label, std::string_view value);
  // Writes the value into the widget as its editor shows it.
  void seed_inspector_widget(qartore::core::NodeId widget, const InspectorEditor& editor,
                             const qartore::attributes::AttributeValue& value);
  // The normal background of a text field.
  void tint_inspector_field(qartore::core::NodeId widget);
  // What the field edits now: the whole value (also for a component), or
  // its list item; none without a selection or a readable value.
  std::optional<qartore::attributes::AttributeValue> field_value(const InspectorField& field) const;
  // Rebuilds the rows when the selection's key changed, else re-seeds the
  // buttons; then the feedback line and the pane's content height.
  EditorResult<> sync_inspector_widget(const qartore::scene::TypeRegistry& registry);
  // Every field but the text fields, from the document.
  void reseed_inspector_buttons();
  // Parses and commits the text; false, with the message on the feedback
  // and status lines and a red field, when it does not parse. A value the
  // document refuses puts the document's value back into the field.
  bool commit_inspector_text(const InspectorField& field, std::string text);
  // Commits the open edit, if any; false when it cannot be committed.
  bool finish_inspector_edit();
  // The field's text from the document, caret at its end, normal tint.
  void reset_inspector_text(const InspectorField& field);
  // Escape on an open edit: the field shows the document's value again and
  // the status says so. False when no edit was open.
  bool cancel_inspector_edit();
  // Every node below, depth first, a node before its children.
  std::vector<qartore::core::NodeId> inspector_focus_order(qartore::core::NodeId node) const;
  // A click or action elsewhere first commits the open edit; false (focus
  // back on the field) when it cannot be, and the batch ends there.
  bool finish_inspector_edit_before(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event);
  // An action on a section header folds or unfolds it and rebuilds at once;
  // true when the event was a header's.
  EditorResult<bool> handle_inspector_section_event(const qartore::scene::TypeRegistry& registry,
                                                    qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event);
  // The first field whose widget this is.
  std::optional<InspectorField> inspector_field_of(qartore::core::NodeId widget) const;
  // An event on a field's widget: typing opens an edit, Enter commits it;
  // an action toggles, opens a picker or drop-down, or adds or removes a
  // list item.
  EditorResult<> handle_inspector_field_event(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui,
                                              const qartore::scene::SceneEvent& event, InspectorField field);

  // The drag at the pointer (document cells), inside the open transaction;
  // the first refused command is returned with the transaction left open.
  // The canvas's pane scrolls after the pointer.
  DocumentResult<> update_canvas_drag(const qartore::scene::TypeRegistry& registry, qartore::core::Vec2i pointer);
  // Puts the document back as at the press; nothing without a transaction.
  DocumentResult<> cancel_canvas_drag(const qartore::scene::TypeRegistry& registry);
  // The selected nodes that still exist and no other selected node carries,
  // with their local positions, in selection order.
  std::vector<std::pair<qartore::core::NodeId, qartore::core::Vec3i>> selected_move_starts() const;
  void toggle_canvas_geometry_overlay();
  // Asks for the preview size: off, three sizes, or a custom one.
  void open_preview_size_picker();
  // The selection frame of one node in page cells.
  std::optional<CanvasOverlay> selection_overlay_of(qartore::core::NodeId node) const;
  // The computed-geometry frame of one node (the primary one always, others
  // only when layout placed them), with a sprite primary's sort line; none
  // outside the visible area of `area` cells from `area_origin`.
  std::optional<CanvasOverlay> computed_geometry_overlay_of(qartore::core::NodeId primary, qartore::core::Size2i area,
                                                            qartore::core::Vec2i area_origin,
                                                            qartore::core::NodeId node) const;

  // The rows of the selected node's animators (the selected animator's
  // siblings); the panel is resized and the rows replaced only when they changed.
  EditorResult<> sync_timeline(const qartore::scene::TypeRegistry& registry);
  // Stops playback and scrubbing and drops the preview time; false when
  // there was no preview.
  bool stop_timeline_preview();
  // A sprite primary's sort line where it falls outside the sprite's own
  // box (a ground row raised above or sunk below it): a one-row overlay as
  // wide as the box at the sort row, none when the line lies inside the box
  // or misses the `area` cells of the page picture.
  std::optional<CanvasOverlay> sort_line_outside_box(qartore::core::NodeId primary, qartore::core::Size2i area) const;

  // ---- view state (document-scene nodes) ----

  // What the node tree and the page tree last showed selected.
  std::optional<qartore::core::NodeId> followed_tree_node;
  std::optional<qartore::core::NodeId> followed_page;
  std::optional<CanvasDrag> canvas_drag;
  bool geometry_overlay = false;
  TimelineState timeline;

  // ---- inspector state ----

  std::vector<InspectorField> inspector_fields;
  // The field whose text is being edited.
  std::optional<InspectorField> inspector_edit;
  // The "editor.inspector.feedback" line.
  std::string inspector_feedback;
  // What the rows were built for; none rebuilds them at the next sync.
  std::optional<InspectorKey> inspector_built_for;
  // Collapse flags of Common, Layout, Animation, Advanced.
  std::array<bool, 4> inspector_sections{false, false, true, true};

 protected:
  PageWorkspace() {}
  PageWorkspace(PageWorkspace&&) noexcept = default;
};

}  // namespace qarto::editor
