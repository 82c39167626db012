// One scene document open for editing. Every change of the document goes
// through this type, so that undo, the unsaved flag and instance expansion
// stay right; the editor's views read the live scene and the selection from
// it, and build their rows, labels and lists with its read-only queries.
//
// Sections:
//   SceneTransaction, NodeIdentity, DocumentTreeRow    the records
//   EditorDocument                                     opening and saving, selection,
//                                                      changes, undo, the views' queries
//   expansion checks                                   when a command can change what
//                                                      instances expand to
//
// The history and an open transaction hold the document in its serialized
// form (authored nodes only, values that differ from their defaults); every
// undo, redo, cancel and unchanged commit rebuilds the live scene from it.
// Node ids do not survive a rebuild: the selection is carried over as node
// identities (a child-index path and the node's name).
//
// An edit of one node's values that cannot change what instances expand to
// (the inspector's, a rename, hiding) is recorded as a patch instead: the
// values it changed, as they were. Undo and redo swap them with the live
// node's, so the step costs what it touched whatever the document's size,
// and node ids stay. Whether such a step lands on the saved state is told by
// the history's revisions.
//
// Saving writes the writer's exact text (two spaces per level, no final line
// break) through the engine's atomic write, so a crash or a full disk never
// leaves half a document; the replaced file keeps its permissions.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/errors.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/authoring/history.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::scene::SerializedScene;

template <typename T = void>
using DocumentResult = std::expected<T, EditorDocumentError>;

// The history labels of the two kinds of recorded step.
inline constexpr std::string_view scene_edit_label = "scene edit";
inline constexpr std::string_view scene_transaction_label = "scene transaction";
// How many steps a document can undo.
inline constexpr std::size_t document_history_limit = 100;

// An open transaction: many commands that become one undo step.
struct SceneTransaction {
  SerializedScene before;
  // `dirty` when the transaction began.
  bool was_dirty = false;
  // A command was applied inside it.
  bool changed = false;
  // A command inside it may have changed what instances expand to.
  bool needs_reexpand = false;
};

// One node's side of a patched step: the node, found by its index among
// its parent's authored children at each level below the root (the path
// holds across rebuilds, node ids do not), and the values of what the step
// changed.
struct NodePatch {
  std::vector<std::size_t> path;
  std::vector<std::pair<qartore::attributes::AttributeId, qartore::attributes::AttributeValue>> values;
  std::optional<bool> hidden;
};

// A patched step as views see it: the scene's content version on either
// side of it, the node it changed, and whether every tree row stayed as it
// was (no name, type, instance source, render boundary or page kind changed).
struct ValueEditMark {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  NodeId node;
  bool rows_kept = false;
  // Whether a view made at content version `seen` is, after this step, one
  // node behind the scene at content version `now`.
  bool bridges(std::uint64_t seen, std::uint64_t now) const { return seen == before && now == after && before != after; }
};

// The state the document's history steps between: the whole serialized
// document, or, while a patched step is undone or redone, the live scene the
// patch is swapped into.
struct DocumentState {
  SerializedScene document;
  qartore::scene::Scene* live = nullptr;
};

// The nodes a patched step changed, as they were on its other side.
struct ScenePatch {
  std::vector<NodePatch> nodes;
  // Exchanges the recorded values with the live scene's.
  void swap_with(DocumentState& state);
};

}  // namespace qarto::editor

template <>
struct qartore::authoring::PatchOf<qarto::editor::DocumentState> {
  using type = qarto::editor::ScenePatch;
};

namespace qarto::editor {

// A node found again after a rebuild: its child index at each level below
// the root (empty for the root), and its `node.name` when that is a
// non-empty text, which wins over the path.
struct NodeIdentity {
  std::vector<std::size_t> path;
  std::optional<std::string> name;
  friend bool operator==(const NodeIdentity&, const NodeIdentity&) = default;
};

// One row of the node tree.
struct DocumentTreeRow {
  std::string label;
  NodeId node;
  // 0 for the node the listing starts at.
  std::size_t depth = 0;
  // Listed as expandable, with at least one visible child.
  bool has_children = false;
  // What the caller's collapsed-test answered.
  bool collapsed = false;
  friend bool operator==(const DocumentTreeRow&, const DocumentTreeRow&) = default;
};

// A caller's answer to "are this node's children hidden?".
using CollapsedTest = std::function<bool(NodeId)>;

// A template a library page offers: its name and node type.
using LibraryTemplate = std::pair<std::string, qartore::attributes::NodeTypeId>;

class EditorDocument {
 public:
  // ---- opening and saving ----

  // Reads the document from the store (`Asset`), builds its scene and
  // expands its instances (`Scene`). Clean, nothing selected, no writable path.
  static DocumentResult<EditorDocument> load_asset(const qartore::scene::TypeRegistry& registry,
                                                   const qartore::assets::AssetStore& store,
                                                   const qartore::assets::AssetPath& path);
  void set_writable_path(std::filesystem::path path) { writable_path = std::move(path); }
  // Writes the document to `writable_path`, creating missing folders first.
  // A failure leaves the old file whole and `dirty` and `saved_scene` as they were.
  DocumentResult<> save();
  // Loads `reload_source` again and replaces everything but `writable_path`;
  // a failure changes nothing. `ReadOnly` without a source.
  DocumentResult<> reload(const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& store);

  // ---- selection ----

  // The node alone, or nothing.
  void select_node(std::optional<NodeId> node);
  void set_selection(std::vector<NodeId> nodes);
  void toggle_in_selection(NodeId node);
  bool is_selected(NodeId node) const;
  std::optional<NodeIdentity> identity_for(NodeId node) const;
  std::optional<NodeId> resolve_identity(const NodeIdentity& identity) const;
  // Nodes without an identity (gone ones) are left out.
  std::vector<NodeIdentity> selection_identities() const;
  // Identities that resolve to nothing are left out; two that resolve to one
  // node select it twice.
  void restore_selection(const std::vector<NodeIdentity>& identities);

  // ---- changes ----

  // One recorded step ("scene edit"); `events` numbers the events a command
  // emits, which are dropped. Without the registry, commands that need node
  // types fail. Neither looks at an open transaction. A failed command
  // records nothing and leaves the scene as it was.
  DocumentResult<> apply_command(qartore::scene::SceneCommand command, qartore::scene::SceneRuntime& events);
  // The same, re-expanding instances when the command can change them.
  DocumentResult<> apply_command_with_registry(qartore::scene::SceneCommand command,
                                               const qartore::scene::TypeRegistry& registry,
                                               qartore::scene::SceneRuntime& events);

  // Opens a transaction (a second begin keeps the first).
  DocumentResult<> begin_transaction();
  // Inside a transaction: applied (without the registry), not recorded.
  // Without one: a recorded step of its own.
  DocumentResult<> apply_transaction_command(const qartore::scene::TypeRegistry& registry,
                                             qartore::scene::SceneCommand command);
  // Closes the transaction: true when it recorded a "scene transaction"
  // step; false (and the scene back as it began) when nothing changed or
  // none was open.
  DocumentResult<bool> commit_transaction(const qartore::scene::TypeRegistry& registry);
  // Closes the transaction, putting the scene back as it began; false when none was open.
  DocumentResult<bool> cancel_transaction(const qartore::scene::TypeRegistry& registry);

  // One step back or forward; false when there is none.
  DocumentResult<bool> undo(const qartore::scene::TypeRegistry& registry);
  DocumentResult<bool> redo(const qartore::scene::TypeRegistry& registry);

  DocumentResult<> reexpand_instances(const qartore::scene::TypeRegistry& registry);
  // A new scene from `document` with the selection carried over; history and
  // `dirty` stay.
  DocumentResult<> rebuild_preserving_selection(const qartore::scene::TypeRegistry& registry,
                                                const SerializedScene& document);

  // ---- the views' queries ----

  // The rows of the whole document from the root at depth 0.
  std::vector<DocumentTreeRow> tree_rows(const CollapsedTest& collapsed) const;
  // The rows from a node (a page, to list one page's nodes).
  std::vector<DocumentTreeRow> tree_rows_from(NodeId start, const CollapsedTest& collapsed) const;
  // Appends the node's row at `depth` and, when it is expanded, its visible
  // descendants' rows, depth first. Pages and render boundaries below depth
  // 0 are leaf rows; internal nodes are never listed.
  void push_tree_rows(NodeId node, std::size_t depth, const CollapsedTest& collapsed,
                      std::vector<DocumentTreeRow>& rows) const;
  // Its name (else its type), "name -> source" for an instance; "missing 42".
  std::string node_label(NodeId node) const;
  // "label #7"; "missing 42".
  std::string node_label_with_id(NodeId node) const;
  // The named children of library pages, sorted by name (stable).
  std::vector<LibraryTemplate> library_templates() const;
  // "base.n" with the first free n from 1; the base is the text after its
  // last ".", or "instance".
  std::string unique_instance_name(std::string_view text) const;
  // The node's specs; the layout child attributes only on a layout child.
  std::vector<qartore::attributes::AttributeSpec> inspector_specs(NodeId node) const;
  // The root's bounds; a 1 x 1 x 1 box at the origin without a root.
  qartore::core::Box3i world_bounds() const;

  // ---- the document ----

  qartore::scene::Scene scene;
  std::string asset_path;
  // In the order selected; the primary is the last.
  std::vector<NodeId> selection;
  std::optional<NodeId> primary_selection;
  qartore::authoring::History<DocumentState> history{document_history_limit};
  std::optional<SceneTransaction> transaction;
  std::optional<std::string> reload_source;
  // As last loaded or saved.
  std::optional<SerializedScene> saved_scene;
  // None: read-only.
  std::optional<std::filesystem::path> writable_path;
  bool dirty = false;
  // The last patched step, done, undone or redone, so that a view brought
  // up to date just before it need only look at the one node it changed.
  ValueEditMark last_value_edit;

 private:
  DocumentResult<> record_command(qartore::scene::SceneCommand command, const qartore::scene::TypeRegistry* registry,
                                  qartore::scene::SceneRuntime& events);
  // An edit of one authored node's values that leaves instances as they
  // are, applied and recorded as a patch; none (the command untouched) for
  // any other command.
  std::optional<DocumentResult<>> record_value_edit(qartore::scene::SceneCommand& command,
                                                    qartore::scene::SceneRuntime& events);
  DocumentResult<bool> step_history(const qartore::scene::TypeRegistry& registry, bool forward);
  // `node_label` of a node already looked up (null: missing).
  std::string label_of(NodeId id, const qartore::scene::SceneNode* node) const;
};

// The node's path of authored child indices from the root; none when it or
// an ancestor is internal (expansion makes those, no patch can name them) or
// the node is missing.
std::optional<std::vector<std::size_t>> authored_path(const qartore::scene::Scene& scene, NodeId node);
// The node at such a path; none when the path leads nowhere.
std::optional<NodeId> resolve_authored_path(const qartore::scene::Scene& scene, const std::vector<std::size_t>& path);

// ---- expansion checks ----

// Whether applying the command can change what the scene's instances expand to.
bool expansion_affected(const qartore::scene::Scene& scene, const qartore::scene::SceneCommand& command);
// Whether the node or an ancestor is a `scene.page` whose `page.kind` is the
// text "library"; false for a missing node.
bool node_in_library_page(const qartore::scene::Scene& scene, NodeId node);
// Whether the node or any node below it is a `scene.instance`.
bool serialized_contains_instance(const qartore::scene::SerializedNode& node);
// Whether the node is a `scene.instance`.
bool is_instance(const qartore::scene::SceneNode& node);
// Whether the node is a `scene.page` whose `page.kind` is the text "library".
bool is_library_page(const qartore::scene::SceneNode& node);

}  // namespace qarto::editor
