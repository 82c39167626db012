// The editor's core: the application object (`EditorCore`) every editor
// operation acts on. It owns the open scene document with its undo history
// and the view state its commands carry across a reload (the active page,
// the folded nodes, the clipboard), a shell scene of its own built from
// "editor/editor_shell.json" (menu bar, workspace tabs, the workspaces with
// their panels, the status bar), two renderers (the shell's and the document
// canvas's), the actions and commands, the overlays (modals, menus,
// drop-downs), focus and the dispatch of events, and the store's listing
// with the selected asset.
//
// Every workspace lives in a folder of its own (qarto/editor/page,
// qarto/editor/assets, …), derives from this class and is reached only
// through `WorkspaceRoom` (workspace.hpp) and the hooks below ("what the
// core asks of the document's views"); the core never names one. `EditorApp`
// (qarto/editor/host/app.hpp) is the editor with all of them.
//
// May use: the engine and the game's scene, registry, sprite import and
// glyph modules. Never a workspace's folder, nor the host.
//
// Nothing in the game builds one: a driving host loads it once, hands input
// to the shell scene's runtime, and asks for frames with `sync_and_render`.
// The host passes the node-type registry (the game's full registry with
// `register_editor_types` after it) and the asset store to every operation
// that needs them; the editor keeps neither.
//
// Sections of the object: document and scenes · interface state · document
// view state · assets · pictures carried between frames. Shell-scene and
// document-scene node ids are both `NodeId`; each field says which scene it
// belongs to.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "qarto/editor/actions.hpp"
#include "qarto/editor/canvas.hpp"
#include "qarto/editor/choice.hpp"
#include "qarto/editor/document.hpp"
#include "qarto/editor/errors.hpp"
#include "qarto/editor/modals.hpp"
#include "qarto/editor/serial_worker.hpp"
#include "qarto/editor/tree.hpp"
#include "qarto/editor/widgets.hpp"
#include "qarto/editor/workspace.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::editor {

// Where the shell document is built into the development table.
inline constexpr std::string_view editor_shell_asset = "editor/editor_shell.json";

// The view state carried across a rebuild of the document scene.
struct EditorNodeRemap {
  std::vector<NodeIdentity> collapsed;
  std::optional<NodeIdentity> active_page;
  friend bool operator==(const EditorNodeRemap&, const EditorNodeRemap&) = default;
};

class EditorCore {
 public:
  // What `load` reads before any field is set.
  struct Loaded {
    EditorDocument document;
    qartore::scene::Scene shell;
    std::vector<NodeTypeChoice> node_type_choices;
    std::vector<qartore::assets::AssetPath> assets;
  };
  // Builds the shell scene from the shell document and opens the scene
  // document. The first failure is returned and nothing of the editor is
  // kept. An editor (`EditorApp`) starts from it with every other field at
  // its initial value; nothing is laid out or synced: the first frame does that.
  static EditorResult<Loaded> load(const qartore::scene::TypeRegistry& registry,
                                   const qartore::assets::AssetStore& store,
                                   const qartore::assets::AssetPath& shell_path,
                                   const qartore::assets::AssetPath& document_path);

  EditorCore(EditorCore&&) noexcept = default;
  EditorCore& operator=(EditorCore&&) noexcept = default;
  virtual ~EditorCore() = default;

  // The workspace behind a tab when it lives in a room of its own; none
  // for the workspaces the core still holds itself.
  virtual WorkspaceRoom* workspace_room(Workspace workspace) = 0;
  virtual const WorkspaceRoom* workspace_room(Workspace workspace) const = 0;
  // Every workspace's room, in the order of the tabs.
  std::vector<WorkspaceRoom*> rooms() {
    std::vector<WorkspaceRoom*> found;
    for (std::uint32_t tab = 0; tab < workspace_count; ++tab) {
      if (auto* room = workspace_room(static_cast<Workspace>(tab))) found.push_back(room);
    }
    return found;
  }
  std::vector<const WorkspaceRoom*> rooms() const {
    std::vector<const WorkspaceRoom*> found;
    for (std::uint32_t tab = 0; tab < workspace_count; ++tab) {
      if (const auto* room = workspace_room(static_cast<Workspace>(tab))) found.push_back(room);
    }
    return found;
  }
  // The shown workspace's room, or none.
  WorkspaceRoom* active_room() { return workspace_room(static_cast<Workspace>(active_workspace)); }
  const WorkspaceRoom* active_room() const { return workspace_room(static_cast<Workspace>(active_workspace)); }

  // ---- frames ----

  // A frame at width × height with no focus, no hovered node, no caret and
  // the context of tick 1 at time 0.
  EditorResult<qartore::render::Buffer> sync_and_render(const qartore::scene::TypeRegistry& registry,
                                                        std::int32_t width, std::int32_t height);
  // Lays the shell out, marks the panels on the focus chain, lays out and
  // syncs composites again and renders the shell scene with the frame
  // context, flagging `focus` as focused, `second` as hovered and every node
  // with `caret`. A frame the renderer refuses is `InvalidRenderSize`.
  EditorResult<qartore::render::Buffer> sync_and_render_focused(const qartore::scene::TypeRegistry& registry,
                                                                std::int32_t width, std::int32_t height,
                                                                std::optional<qartore::core::NodeId> focus,
                                                                std::optional<qartore::core::NodeId> second, bool caret,
                                                                const qartore::renderer::RenderContext& frame);
  // Empties both renderers' caches.
  void clear_render_caches();

  // ---- widget sync and drawing (sync.cpp, widgets.cpp) ----

  // Writes the active workspace's dynamic widgets from the editor's state:
  // its room's steps, run in order; the first error ends it.
  EditorResult<> sync_dynamic_widgets(const qartore::scene::TypeRegistry& registry);

  // The status bar, then the active workspace's widgets, each drawn into a
  // buffer of its laid-out size; a widget that is missing or has no area
  // keeps its own drawing.
  EditorResult<OverrideMap> render_dynamic_widgets(const qartore::scene::TypeRegistry& registry,
                                                   const qartore::renderer::RenderContext& frame);
  EditorResult<> render_status_bar(const qartore::scene::TypeRegistry& registry,
                                   const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The named shell widget when it exists and has area.
  std::optional<qartore::core::NodeId> drawable_widget(std::string_view name) const;
  // An empty buffer of the widget's laid-out size.
  EditorResult<qartore::render::BufferBuilder> widget_canvas(qartore::core::NodeId widget) const;
  // The file the status bar names for the active workspace, and whether it
  // has unsaved changes; none when the workspace has nothing open.
  std::optional<std::pair<std::string, bool>> workspace_file_label() const;

  // ---- shell nodes ----

  // Write through `SceneNode::set_attribute`; a missing node or a refused
  // value is ignored (a widget that lacks the attribute still works).
  void set_node_value(qartore::core::NodeId node, const qartore::attributes::AttributeId& id,
                      qartore::attributes::AttributeValue value);
  void set_node_int(qartore::core::NodeId node, const qartore::attributes::AttributeId& id, std::int32_t value);
  void set_node_string(qartore::core::NodeId node, const qartore::attributes::AttributeId& id, std::string_view text);
  // A node of a registered type, unnamed, 1 × 1 × 1 at the origin, as the parent's last child.
  EditorResult<qartore::core::NodeId> add_shell_node(const qartore::scene::TypeRegistry& registry,
                                                     qartore::core::NodeId parent,
                                                     const qartore::attributes::NodeTypeId& node_type);
  // The panel's scroll pane (its first child, added when missing), placed at
  // (1, 1) inside the border and sized to the inside, and the pane's first
  // child: the content node, added with the type and name when missing.
  EditorResult<qartore::core::NodeId> ensure_panel_content(const qartore::scene::TypeRegistry& registry,
                                                           qartore::core::NodeId panel,
                                                           const qartore::attributes::NodeTypeId& content_type,
                                                           std::optional<std::string_view> name);
  // Below `node`, depth first in child order, a node before its descendants.
  std::optional<qartore::core::NodeId> first_descendant_of_type(qartore::core::NodeId node,
                                                                const qartore::attributes::NodeTypeId& node_type) const;
  // The stops whose nodes the shell has, in the order given.
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> named_stops(std::span<const NamedStop> names) const;
  // The first `gui.context_menu` child: a menu bar button's menu template.
  std::optional<qartore::core::NodeId> menu_child_of(qartore::core::NodeId node) const;
  // The node exists and its current box has area.
  bool can_render_node(qartore::core::NodeId node) const;

  // ---- the document as a whole (app_document.cpp) ----

  // Shows workspace `index` in the deck and the tabs; a negative index is ignored.
  void select_workspace(std::int32_t index);
  // Saves and has the assets read again; a document without a writable path
  // is told on the status line, not returned.
  DocumentResult<> save_document();
  // The document, the open texture and the open teletext service, in that
  // order, each when it has unsaved changes.
  std::vector<std::string> unsaved_names() const;
  // Asks what to do with unsaved work before `action`: save, discard or cancel.
  void open_confirm(ChoiceTarget::Confirmation action, const std::vector<std::string>& names);
  // Reads the document again from `store`, keeping the active page and the
  // folded nodes by identity.
  DocumentResult<> reload_document_keeping_view(const qartore::scene::TypeRegistry& registry,
                                                const qartore::assets::AssetStore& store);
  // The selected subtrees into the clipboard; false when nothing was copied.
  bool copy_selection();
  // A copy of the clipboard beside the selection; the clipboard stays.
  DocumentResult<> paste_clipboard(const qartore::scene::TypeRegistry& registry);
  // The selected subtrees again beside the selection; the clipboard is not touched.
  DocumentResult<> duplicate_selection(const qartore::scene::TypeRegistry& registry);
  // Adds each subtree as its own edit under the selection's parent when that
  // lies in the active page, else under the page; the last one added
  // becomes the selection. The first failure ends it.
  DocumentResult<> add_serialized_beside_selection(const qartore::scene::TypeRegistry& registry,
                                                   std::vector<qartore::scene::SerializedNode> subtrees);
  EditorNodeRemap capture_node_remap() const;
  void restore_node_remap(EditorNodeRemap remap);
  // Lists the store again; a failed listing leaves no assets.
  void rescan_assets(const qartore::assets::AssetStore& store);

  // ---- tree rows (tree.cpp) ----

  // The node tree: the document's rows from the active page, an instance's
  // " -> source" split off as the row's detail.
  std::vector<TreeRow> tree_rows() const;
  // Appends the rows of the pages at and below `node` in document order, a
  // page inside a page one level deeper; internal nodes are passed over.
  void push_page_rows(qartore::core::NodeId node, std::size_t depth, std::vector<TreeRow>& rows) const;
  // The node tree's rows and the page tree's (the pages from the root), as
  // every frame shows them: listed again only when the document, the page
  // shown or the folded nodes changed since they were last listed, and the
  // same shared rows otherwise.
  SharedTreeRows listed_tree_rows() const;
  SharedTreeRows listed_page_rows() const;
  // Rows as listed for one state of the document and the view.
  struct ListedRows {
    qartore::core::ContentVersion scene;
    std::uint64_t content = 0;
    qartore::core::NodeId page;
    std::unordered_set<qartore::core::NodeId> collapsed;
    SharedTreeRows rows;
  };
  // The remembered page while it exists, else the page tree's first page,
  // else the document root.
  qartore::core::NodeId active_page_node() const;
  // The node of a row of the page tree or of the node tree; none past the
  // rows, before them, or on a row that is not a node.
  std::optional<qartore::core::NodeId> page_node_at_row(std::int32_t row) const;
  std::optional<qartore::core::NodeId> tree_node_at_row(std::int32_t row) const;
  // The rows drawn over the tree widget's size: indent, fold marker, label,
  // then the detail dimmed; the selected and the document-selected rows in
  // black on cyan, the drop target in black on yellow. With a window, only
  // its rows, in a buffer of its height.
  EditorResult<qartore::render::Buffer> render_tree_rows(qartore::core::NodeId tree, const std::vector<TreeRow>& rows,
                                                         std::optional<TreeRowWindow> window = std::nullopt) const;
  // The rows of the tree widget its scroll pane shows; none when it sits in
  // no scroll pane (then it is drawn whole).
  std::optional<TreeRowWindow> tree_row_window(qartore::core::NodeId tree) const;
  // Keeps the widget's selection (the wanted row, else the current one)
  // among `count` rows and its pane's scrolling in range, scrolling the
  // selection into view when forced or when it moved.
  void sync_tree_node(qartore::core::NodeId tree, std::int32_t count, std::optional<std::int32_t> wanted, bool force);
  // Moves the pane's offset as little as it takes to show the row.
  void scroll_tree_selection_into_view(qartore::core::NodeId pane, std::int32_t row);

  // ---- tree edits (tree.cpp) ----

  // Removes the selected subtrees (else the primary) as one undo step; the
  // root is refused ("cannot remove root"). The last removed node's parent
  // becomes the selection. A failure cancels the step: nothing is removed.
  DocumentResult<> delete_selected_node(const qartore::scene::TypeRegistry& registry);
  // The node a context menu was opened on, else the selection.
  DocumentResult<> delete_context_or_selected_node(const qartore::scene::TypeRegistry& registry);
  // A child of the chosen type under `parent`, at the position when one is
  // given, as one undo step; it becomes the selection. A failure cancels the step.
  DocumentResult<> add_child_node_of_at(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId parent,
                                        NodeTypeChoice choice, std::optional<qartore::core::Vec2i> position);
  // A "scene.page" under the active page.
  DocumentResult<> add_page(const qartore::scene::TypeRegistry& registry);

  // ---- assets: listing and opening (app_document.cpp) ----

  // Replaces the document without asking; a file that is not a scene
  // document is only told on the status line.
  EditorResult<> open_document_asset(const qartore::scene::TypeRegistry& registry,
                                     const qartore::assets::AssetStore& store, std::string_view path);
  // The node tree's actions with the store the asset browser needs: "open"
  // A command every workspace may run, whichever is shown (auditioning,
  // importing, opening the selected asset): the first room that takes it
  // runs it; nothing when none does.
  EditorResult<> run_global_command(const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& store, EditorCommand command);
  // Shows the Assets workspace with only the assets of one kind tab (0 all,
  // 1 img, 2 spr, 3 aud, 4 doc), no search, and the focus on the filter.
  void browse_assets_of_kind(std::int32_t kind_tab);

  // ---- commands (app_commands.cpp) ----

  // Carries out one command; true when the editor should quit now.
  EditorResult<bool> apply_editor_command(const qartore::scene::TypeRegistry& registry,
                                          const qartore::assets::AssetStore& store, EditorCommand command);

  // ---- events, focus and widget outcomes (dispatch.cpp, outcome.cpp) ----

  // Turns one shell event into editor actions: the shortcuts, the typed
  // canvas shortcuts, tree and canvas pointers, the actions of tabs,
  // buttons, menus and selects, and the changes of the text inputs. An event
  // that no rule takes succeeds and changes nothing; the first failing
  // callee's error is returned, and what it changed before stays changed.
  EditorResult<> handle_editor_event(const qartore::scene::TypeRegistry& registry,
                                     const qartore::assets::AssetStore& store, const qartore::scene::SceneEvent& event);
  // Moves the focus to the workspace's next stop (the previous one when
  // `backward`) and says where it went on the status line. Nothing moves
  // while a modal, a menu, a drop-down is open, or a room holds the focus
  // (the import sheet).
  void cycle_focus(qartore::gui::GuiState& gui, bool backward);
  // Runs every event of one drain of the shell scene's runtime through the
  // overlays, the workspaces, the dispatch and the action registry, then
  // mounts what the batch asked for and applies its focus request. True when
  // the editor should quit now. A failing callee ends the batch with its
  // error; what the events before it changed stays changed.
  EditorResult<bool> handle_runtime_outcome(const qartore::scene::TypeRegistry& registry,
                                            const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                                            const qartore::scene::RuntimeOutcome& outcome);

  // ---- what the core asks of the document's views (nothing by default) ----

  // The Page workspace shows the document in views the core drives but does
  // not hold (the inspector, the canvas): these hooks are where the core's
  // event chain, Escape, commands and document changes reach them. Its room
  // overrides them; a core without that room leaves them doing nothing.

  // An edit typed into a view and not yet written to the document: commits
  // it; false when it cannot be (the user stays on its field).
  virtual bool finish_open_edit() { return true; }
  // The widget of the open edit, if any.
  virtual std::optional<qartore::core::NodeId> open_edit_widget() const { return std::nullopt; }
  // Escape's first step while no modal and no context menu is open: the
  // open edit is put back; false when none was open.
  virtual bool put_back_open_edit() { return false; }
  // First of every event of a batch, before the overlays: a press or an
  // action elsewhere commits the open edit; false ends the batch.
  virtual bool finish_open_edit_before(qartore::gui::GuiState&, const qartore::scene::SceneEvent&) { return true; }
  // After the overlays and before the rooms: the views' own widgets (the
  // inspector's section headers and fields); true when the event was theirs.
  virtual EditorResult<bool> handle_view_event(const qartore::scene::TypeRegistry&, qartore::gui::GuiState&,
                                               const qartore::scene::SceneEvent&) {
    return false;
  }
  // A drop-down's pick written into its source widget: a view whose widget
  // edits a document value writes it to the document too.
  virtual void view_dropdown_picked(qartore::core::NodeId, const qartore::attributes::AttributeValue&) {}
  // The document changed under the views (a command, undo, a rename): they
  // are built again at the next sync.
  virtual void rebuild_views() {}
  // A value written from a picker: the views' buttons show the document again at once.
  virtual void reseed_views() {}
  // The document was read again (`reloaded`) or another one opened: what the
  // views held or followed of the old one is dropped.
  virtual void document_replaced(bool /*reloaded*/) {}
  // A gesture on a view in progress inside the document's open transaction
  // (a canvas drag), and Escape's cancel of it, which puts the document back.
  virtual bool gesture_in_progress() const { return false; }
  virtual DocumentResult<> cancel_gesture(const qartore::scene::TypeRegistry&) { return {}; }

  // ---- the document as the canvas lays it out (canvas_view.cpp) ----

  // Brings the canvas's view of the document up to date, laid out for the
  // root's bounds, or the preview size when one is set; returns the viewport used.
  qartore::scene::SceneResult<qartore::core::Box3i> apply_document_layout_for_canvas(
      const qartore::scene::TypeRegistry& registry);
  // The document as the canvas last laid it out: where every geometric
  // question about the document (picking, frames, computed placements) is
  // answered. Its node ids are the document's.
  const qartore::scene::Scene& canvas_scene() const { return canvas_view.scene(); }

  // ---- drop-downs and menus (modals.cpp) ----

  // Replaces the open drop-down with a list of the options under the source
  // widget (above it when it would leave the screen and there is room),
  // at most 8 rows, as wide as the source or the widest label and a cell.
  // No options: nothing changes. A failure leaves no drop-down nodes behind.
  EditorResult<> open_dropdown_for_source(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId source,
                                          std::vector<ChoiceOption> options);
  // Removes the open drop-down, if any, and clears the focus.
  void close_dropdown(qartore::gui::GuiState& gui);
  // Replaces the open context menu with a copy of the template at (x, y),
  // over a full-screen overlay that receives the clicks outside it. A
  // failure leaves no menu nodes behind.
  EditorResult<> open_menu(const qartore::scene::TypeRegistry& registry, qartore::core::NodeId menu_template,
                           std::int32_t x, std::int32_t y);

  // ---- modals, prompts and Escape (modal_mount.cpp, modal_commit.cpp, modal_events.cpp, modal_back.cpp) ----

  // Mounts the pending request, if any, centred over the shell, and focuses
  // its input, list filter or picker. The slot is empty afterwards, also on
  // failure. A modal already open is replaced once the new one stands; a
  // failure removes what it added and leaves the open one as it was.
  EditorResult<> flush_pending_modal(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui);
  // A titled `editor.panel` of (width + 2) × (height + 2) under `parent`
  // holding a `layout.column` of width × height inside its border; returns
  // the column, which stacks what is added to it.
  EditorResult<qartore::core::NodeId> mount_modal_frame(const qartore::scene::TypeRegistry& registry,
                                                        qartore::core::NodeId parent, std::string_view title,
                                                        std::int32_t width, std::int32_t height);
  // A one-row label, grey when `dim`.
  EditorResult<qartore::core::NodeId> add_modal_label(const qartore::scene::TypeRegistry& registry,
                                                      qartore::core::NodeId parent, std::int32_t width,
                                                      std::string_view text, bool dim);
  // A frame holding the prompt, a text input with `initial` and the caret at
  // its end, and the "enter: apply  esc: cancel" hint; returns the input.
  EditorResult<qartore::core::NodeId> mount_text_prompt(const qartore::scene::TypeRegistry& registry,
                                                        qartore::core::NodeId parent, std::string_view title,
                                                        std::string_view prompt, std::string_view initial,
                                                        std::int32_t width);
  // Removes the open modal, if any, and lets the focus go. The status stays.
  void close_modal(qartore::gui::GuiState& gui);
  // Escape: cancels the innermost thing in progress, one per press. True
  // only when there was nothing to cancel.
  EditorResult<bool> handle_back(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui);
  // One attribute of a document node (one item of a list attribute when
  // `list_index` is given) as one undo step, told on the status line: "set
  // {label}", or why it was refused. True when the value was written.
  bool commit_attribute_value(qartore::core::NodeId node, const qartore::attributes::AttributeId& attribute,
                              std::optional<std::size_t> list_index, qartore::attributes::AttributeValue value);
  // Applies the option at `index` (negative counts as 0; past the end does
  // nothing) of the open choice modal's shown options to its target. The
  // modal stays open; the caller closes it once this succeeded.
  EditorResult<> commit_choice_modal_index(const qartore::scene::TypeRegistry& registry,
                                           const qartore::assets::AssetStore& store, std::int32_t index);
  // Moves the choice modal's highlight by `delta` within its options,
  // scrolling the list as little as it takes to keep it in view.
  void move_choice_modal_selection(std::int32_t delta);
  // Shows the choice modal's options whose label contains `filter` (any
  // case), highlight and scrolling back at the top.
  void refilter_choice_modal(std::string_view filter);
  // The open modal's share of an event batch: an event aimed at the modal's
  // root or anything below it is the modal's, and true says it was taken.
  // Commits, picks, filters and cancels as its widgets ask; only a failing
  // choice commit is an error, and the modal then stays open.
  EditorResult<bool> handle_modal_event(const qartore::scene::TypeRegistry& registry,
                                        const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                                        const qartore::scene::SceneEvent& event);
  // The host's quit: nothing while a modal is open; otherwise the quit
  // command, with what it asked for (the unsaved-changes question) mounted at
  // once. True when the editor may close now.
  EditorResult<bool> request_quit(const qartore::scene::TypeRegistry& registry,
                                  const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui);

  // ---- document and scenes ----

  EditorDocument document;
  // Widgets come and go at run time: modals, menus, drop-downs, panel contents.
  qartore::scene::Scene shell;
  qartore::renderer::Renderer shell_renderer;
  // Draws the document inside the shell; cleared when the document is replaced.
  qartore::renderer::Renderer canvas_renderer;
  EditorActionRegistry actions = EditorActionRegistry::with_defaults();

  // ---- interface state ----

  // Every message replaces it whole.
  std::string status = "ready";
  // The index of `Workspace`.
  std::uint32_t active_workspace = 0;
  // Shell node to focus once the current event batch is handled.
  std::optional<qartore::core::NodeId> pending_focus;
  // Writing it drops a request not yet mounted.
  std::optional<ModalRequest> pending_modal;
  std::optional<OpenModal> open_modal;
  // The shell node at the root of the open menu.
  std::optional<qartore::core::NodeId> open_context_menu;
  std::optional<OpenDropdown> open_dropdown;
  bool quit_confirmed = false;

  // ---- document view state (document-scene nodes) ----

  // What the document's commands, modals and reopening read and write; the
  // views' own state is the Page workspace's (qarto/editor/page).

  // The page being edited; falls back to the first page, or the root.
  std::optional<qartore::core::NodeId> active_page;
  // Nodes whose children the trees hide.
  std::unordered_set<qartore::core::NodeId> collapsed;
  // A tree row pressed, and the row dragged onto (drawn in black on yellow).
  std::optional<qartore::core::NodeId> tree_drag_source;
  std::optional<qartore::core::NodeId> tree_drop_target;
  // The node a context menu was opened on.
  std::optional<qartore::core::NodeId> context_target;
  // Where the context menu's "New" adds: the parent, and a canvas position.
  std::optional<std::pair<qartore::core::NodeId, std::optional<qartore::core::Vec2i>>> context_add_target;
  // Copied subtrees.
  std::vector<qartore::scene::SerializedNode> clipboard;
  // None is "off".
  std::optional<qartore::core::Size2i> preview_size;
  // The document laid out for the canvas; layout never writes into the document.
  CanvasView canvas_view;

  // One per registration of the registry `load` was given, ascending by id.
  std::vector<NodeTypeChoice> node_type_choices;

  // ---- assets ----

  // The store's listing.
  std::vector<qartore::assets::AssetPath> assets;
  // The asset that opening, editing as a texture and auditioning act on:
  // chosen in the asset browser, set when a document is opened, and
  // forgotten when a node-tree row is chosen.
  std::optional<std::string> selected_asset;
  // Where saves write; none keeps the editor read-only.
  std::optional<std::filesystem::path> writable_root;

  // The dynamic widgets' pictures of the last frame, kept while they stay
  // the same so the shell renderer sees the same pictures and replays its cache.
  std::unordered_map<qartore::core::NodeId, qartore::renderer::LayerRequest> drawn_widgets;
  // Widgets whose picture this frame would be the one kept in
  // `drawn_widgets`: the drawing skipped them, and the frame shows the kept
  // request. Emptied at the start of every drawing pass.
  std::unordered_set<qartore::core::NodeId> widgets_as_before;
  // Where this frame's pictures that cover only part of their widget (a
  // tree's rows on screen) start within it. Emptied with `widgets_as_before`.
  std::unordered_map<qartore::core::NodeId, qartore::core::Vec2i> drawn_offsets;
  // What each tree picture in `drawn_widgets` was drawn from, and what the
  // page canvas picture was made of, so an unchanged one is not drawn again.
  std::unordered_map<qartore::core::NodeId, TreePictureInputs> tree_picture_inputs;
  std::optional<CanvasPictureInputs> canvas_picture_inputs;

 protected:
  explicit EditorCore(Loaded loaded);
  // Removes a shell subtree whose removal nobody needs to hear about.
  void drop_shell_subtree(qartore::core::NodeId node);

 private:
  mutable std::optional<ListedRows> listed_tree_rows_;
  mutable std::optional<ListedRows> listed_page_rows_;
  // The size of the shell's root: the screen the overlays cover.
  qartore::core::Size2i screen_size() const;
  // Adds a full-screen `scene.node` under the shell root.
  EditorResult<qartore::core::NodeId> add_overlay_root(const qartore::scene::TypeRegistry& registry);
};

}  // namespace qarto::editor
