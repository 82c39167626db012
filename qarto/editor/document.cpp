/*
 * Holds one open scene with its selection, undo history and unsaved flag, and keeps these in step
 * as the scene changes. An edit of a single node's values is recorded as a small patch that undo
 * later swaps into the live nodes; other commands, and whole transactions, are recorded as a
 * serialized copy of the document from before the change, which undo rebuilds the scene from. A
 * rebuild makes a new scene, so the selection crosses it as names and child paths instead of node
 * ids. Commands that can change what instances expand to are recognised before they are applied,
 * and the instances are expanded again afterwards.
 */
#include "qarto/editor/document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "qarto/scene/page.hpp"
#include "qartore/core/atomic_write.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeSpec;
using qartore::attributes::NodeTypeId;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
using qartore::scene::SceneRuntime;
using qartore::scene::SerializedNode;
using qartore::scene::TypeRegistry;

namespace {

// The result is a bare std::unexpected, which converts to a DocumentResult of whatever value type
// the caller returns.
std::unexpected<EditorDocumentError> fail(EditorDocumentError::Value value) {
  return std::unexpected(EditorDocumentError{std::move(value)});
}
std::unexpected<EditorDocumentError> document_scene_fail(qartore::scene::SceneError error) {
  return fail(EditorDocumentError::Scene{std::move(error)});
}

// This form is what saving writes, what undo rebuilds from and what the unsaved and no-change
// checks compare, so those all speak of the same representation.
DocumentResult<SerializedScene> serialize(const Scene& scene) {
  auto document = qartore::scene::to_serialized(scene);
  if (!document) return document_scene_fail(std::move(document.error()));
  return std::move(*document);
}

// The node an edit of one node's values changes: setting an attribute
// (other than the node's type, which retypes it), hiding, adding to a number.
std::optional<NodeId> value_edit_target(const SceneCommand& command) {
  if (const auto* set = std::get_if<SceneCommand::SetAttribute>(&command.value)) {
    // Retyping does not fit a one-value patch, so it takes the whole-document way in
    // record_command.
    if (set->id == qartore::scene::attr_node_type()) return std::nullopt;
    return set->node;
  }
  if (const auto* hide = std::get_if<SceneCommand::SetHidden>(&command.value)) return hide->node;
  if (const auto* add = std::get_if<SceneCommand::AddInt>(&command.value)) return add->node;
  return std::nullopt;
}

// What the tree rows show of a node besides the structure: its label and
// whether it lists its children.
bool shows_in_tree_rows(const qartore::attributes::AttributeId& id) {
  return id == qartore::scene::attr_node_name() || id == qartore::scene::attr_node_type() ||
         id == qartore::scene::attr_instance_source() || id == qartore::scene::attr_render_boundary() ||
         id == qarto::scene::attr_page_kind();
}

bool keeps_tree_rows(const NodePatch& patch) {
  // A patch that only hides or shows a node has no values, so none_of is true for it and the rows
  // count as kept.
  return std::none_of(patch.values.begin(), patch.values.end(),
                      [](const auto& value) { return shows_in_tree_rows(value.first); });
}

}  // namespace

// ---- opening and saving -------------------------------------------------------------------

DocumentResult<EditorDocument> EditorDocument::load_asset(const TypeRegistry& registry,
                                                          const qartore::assets::AssetStore& store,
                                                          const qartore::assets::AssetPath& path) {
  auto document = SerializedScene::load(store, path);
  if (!document) {
    return fail(EditorDocumentError::Asset{qartore::scene::SceneLoadError::asset(std::move(document.error()))});
  }
  auto scene = qartore::scene::from_serialized(registry, *document);
  if (!scene) return document_scene_fail(std::move(scene.error()));
  // Instances are expanded from the document as it was read, while the scene is still a local; a
  // failure here returns an error and no half-opened document.
  if (auto expanded = qartore::scene::expand_instances(*scene, registry, document->root); !expanded) {
    return document_scene_fail(std::move(expanded.error()));
  }
  // Compared with what undo restores, so the document as written out (a
  // file may spell out defaults the writer leaves off), not as read: else
  // undoing every edit would still leave it unsaved.
  auto as_saved = serialize(*scene);
  if (!as_saved) return std::unexpected(std::move(as_saved.error()));
  // The writable path is left unset here: a loaded document answers save with ReadOnly until
  // someone gives it one, and reload has to carry the path over itself.
  EditorDocument opened;
  opened.scene = std::move(*scene);
  opened.asset_path = std::string(path.view());
  opened.reload_source = opened.asset_path;
  opened.saved_scene = std::move(*as_saved);
  return opened;
}

DocumentResult<> EditorDocument::save() {
  // Without a writable path nothing is serialized or touched on disk.
  if (!writable_path) return fail(EditorDocumentError::ReadOnly{});
  auto document = serialize(scene);
  if (!document) return std::unexpected(std::move(document.error()));
  // Refuses a document the reader could not take back, before any file is touched.
  auto text = document->to_json_text();
  if (!text) return fail(EditorDocumentError::Json{text.error().message()});
  if (writable_path->has_parent_path()) {
    std::error_code error;
    // With an error code the call reports failure instead of throwing, and directories that
    // already exist are not an error.
    std::filesystem::create_directories(writable_path->parent_path(), error);
    if (error) return fail(EditorDocumentError::Io{qartore::core::IoError::from_code(error)});
  }
  if (auto written = qartore::core::write_file_atomically(*writable_path, *text, qartore::core::document_mode);
      !written) {
    return fail(EditorDocumentError::Io{std::move(written.error())});
  }
  // Reached only after the write succeeded, so a failed save keeps the old saved copy, the
  // history's mark and the dirty flag, and the document still counts as unsaved. The three are
  // updated together because step_history uses both the mark and the copy to work out dirty.
  saved_scene = std::move(*document);
  history.mark_saved();
  dirty = false;
  return {};
}

DocumentResult<> EditorDocument::reload(const TypeRegistry& registry, const qartore::assets::AssetStore& store) {
  if (!reload_source) return fail(EditorDocumentError::ReadOnly{});
  auto path = qartore::assets::AssetPath::make(*reload_source);
  if (!path) return fail(EditorDocumentError::Asset{qartore::scene::SceneLoadError::asset(std::move(path.error()))});
  // Loaded into a separate document first, so a missing or broken file leaves the open one as it
  // was, unsaved edits included.
  auto fresh = load_asset(registry, store, *path);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  // The assignment below replaces the whole document, with its selection, history and any open
  // transaction. The writable path is taken out before it and put back after, since load_asset
  // does not set one.
  std::optional<std::filesystem::path> kept = std::move(writable_path);
  *this = std::move(*fresh);
  writable_path = std::move(kept);
  return {};
}

// ---- selection ----------------------------------------------------------------------------

void EditorDocument::select_node(std::optional<NodeId> node) {
  set_selection(node ? std::vector<NodeId>{*node} : std::vector<NodeId>{});
}

void EditorDocument::set_selection(std::vector<NodeId> nodes) {
  // The last node of the list is the primary one, and an empty list has none. Setting both here
  // keeps them in agreement, so other methods should change the selection through this one.
  selection = std::move(nodes);
  primary_selection = selection.empty() ? std::nullopt : std::optional(selection.back());
}

void EditorDocument::toggle_in_selection(NodeId node) {
  // Works on a copy and hands it to set_selection, so the primary node follows. From [a, b, c],
  // toggling b gives [a, c] with c primary; toggling b again gives [a, c, b] with b primary.
  std::vector<NodeId> next = selection;
  if (const auto it = std::find(next.begin(), next.end(), node); it != next.end()) {
    next.erase(it);
  } else {
    next.push_back(node);
  }
  set_selection(std::move(next));
}

bool EditorDocument::is_selected(NodeId node) const {
  return std::find(selection.begin(), selection.end(), node) != selection.end();
}

// Describes a node so that it can be found again in a rebuilt scene, where its id no longer
// serves. None when the node has no parent chain or a link of that chain is broken.
std::optional<NodeIdentity> EditorDocument::identity_for(NodeId node) const {
  auto chain = scene.parent_chain(node);
  if (!chain) return std::nullopt;
  NodeIdentity identity;
  // The chain runs from the node up; the path runs from the root down.
  for (std::size_t level = chain->size() - 1; level > 0; --level) {
    const SceneNode* parent = scene.node((*chain)[level]);
    if (!parent) return std::nullopt;
    const auto& children = parent->children();
    const auto it = std::find(children.begin(), children.end(), (*chain)[level - 1]);
    if (it == children.end()) return std::nullopt;
    // With the chain [n, p, root], p at place 2 under the root and n at place 0 under p, the path
    // is {2, 0}. The root itself gets an empty path. These places count every child, internal ones
    // too, unlike those of authored_path.
    identity.path.push_back(static_cast<std::size_t>(it - children.begin()));
  }
  if (const SceneNode* found = scene.node(node)) {
    if (std::string name = qartore::scene::node_name(*found); !name.empty()) identity.name = std::move(name);
  }
  return identity;
}

std::optional<NodeId> EditorDocument::resolve_identity(const NodeIdentity& identity) const {
  // The name goes first because it still finds a node whose place among its siblings has shifted.
  // The path serves for unnamed nodes and for names the scene no longer has.
  if (identity.name) {
    if (const auto named = scene.find_by_name(*identity.name)) return named;
  }
  NodeId current = scene.root();
  for (const std::size_t index : identity.path) {
    const SceneNode* node = scene.node(current);
    // An index past the last child means the tree has changed shape; the node is given up rather
    // than replaced by a neighbour.
    if (!node || index >= node->children().size()) return std::nullopt;
    current = node->children()[index];
  }
  if (!scene.node(current)) return std::nullopt;
  return current;
}

std::vector<NodeIdentity> EditorDocument::selection_identities() const {
  std::vector<NodeIdentity> identities;
  for (const NodeId node : selection) {
    if (auto identity = identity_for(node)) identities.push_back(std::move(*identity));
  }
  return identities;
}

// Identities that no longer resolve are dropped and the others keep their order, so the last one
// that survives becomes the primary node.
void EditorDocument::restore_selection(const std::vector<NodeIdentity>& identities) {
  std::vector<NodeId> nodes;
  for (const NodeIdentity& identity : identities) {
    if (const auto node = resolve_identity(identity)) nodes.push_back(*node);
  }
  set_selection(std::move(nodes));
}

// ---- changes ------------------------------------------------------------------------------

std::optional<DocumentResult<>> EditorDocument::record_value_edit(SceneCommand& command, SceneRuntime& events) {
  // Tries to record the command as a patch. An empty result means that the patch way does not fit
  // and the caller must take the whole-document way; it is returned only before the command is
  // moved from, so the caller can still use it. A filled result, success or error, is final.
  const auto target = value_edit_target(command);
  // A patch restores just the edited node. Where an edit also changes what instances expand to,
  // undoing it needs a rebuild, so such edits are turned away here.
  if (!target || expansion_affected(scene, command)) return std::nullopt;
  auto path = authored_path(scene, *target);
  // An internal node, or one below an internal node, has no authored path and so cannot be named
  // by a patch.
  if (!path) return std::nullopt;
  const SceneNode* node = scene.node(*target);
  NodePatch before{std::move(*path), {}, std::nullopt};
  if (std::holds_alternative<SceneCommand::SetHidden>(command.value)) {
    before.hidden = node->hidden();
  } else {
    const auto& id = std::holds_alternative<SceneCommand::SetAttribute>(command.value)
                         ? std::get<SceneCommand::SetAttribute>(command.value).id
                         : std::get<SceneCommand::AddInt>(command.value).id;
    // Read before the command runs: the patch keeps the old value, which is the one undo has to
    // write.
    auto value = node->get_attribute(id);
    // An attribute the node lacks: the command fails as it always did.
    if (!value) return std::nullopt;
    before.values.emplace_back(id, std::move(*value));
  }
  // The mark brackets this one edit between two content versions. The zero is filled in once the
  // command has been applied, and the mark is stored only then, so a failed edit leaves the
  // previous mark in place.
  ValueEditMark mark{scene.content_version(), 0, *target, keeps_tree_rows(before)};
  // Attribute commands change nothing when they fail.
  if (auto applied = qartore::scene::apply_command_inner(scene, nullptr, std::move(command), events); !applied) {
    return fail(EditorDocumentError::Command{std::move(applied.error())});
  }
  mark.after = scene.content_version();
  last_value_edit = mark;
  history.record_patch(ScenePatch{{std::move(before)}}, std::string(scene_edit_label));
  dirty = true;
  return DocumentResult<>{};
}

DocumentResult<> EditorDocument::record_command(SceneCommand command, const TypeRegistry* registry,
                                                SceneRuntime& events) {
  // The command goes in by reference and is still whole if no patch was made.
  if (auto patched = record_value_edit(command, events)) return std::move(*patched);
  // Asked before the command is applied, because the command is moved from and a removed node
  // could no longer be looked up. Without a registry nothing can be expanded, so the answer is
  // then false.
  const bool affected = registry && expansion_affected(scene, command);
  auto before = serialize(scene);
  if (!before) return std::unexpected(std::move(before.error()));
  const std::uint64_t version = scene.content_version();
  if (auto applied = qartore::scene::apply_command_inner(scene, registry, std::move(command), events); !applied) {
    // A subtree that failed half-way stays in the scene; take it out again,
    // so that a failed command neither changes the document nor records.
    if (registry && scene.content_version() != version) (void)rebuild_preserving_selection(*registry, *before);
    return fail(EditorDocumentError::Command{std::move(applied.error())});
  }
  if (affected) {
    if (auto expanded = reexpand_instances(*registry); !expanded) return expanded;
  }
  history.record(DocumentState{std::move(*before)}, std::string(scene_edit_label));
  dirty = true;
  return {};
}

// Passes no registry, so the instances are not expanded again after the command.
DocumentResult<> EditorDocument::apply_command(SceneCommand command, SceneRuntime& events) {
  return record_command(std::move(command), nullptr, events);
}

DocumentResult<> EditorDocument::apply_command_with_registry(SceneCommand command, const TypeRegistry& registry,
                                                             SceneRuntime& events) {
  return record_command(std::move(command), &registry, events);
}

DocumentResult<> EditorDocument::begin_transaction() {
  // Beginning again while a transaction is open does nothing: the first snapshot and its dirty
  // flag stay, and one commit or cancel ends it all.
  if (transaction) return {};
  auto before = serialize(scene);
  if (!before) return std::unexpected(std::move(before.error()));
  // The dirty flag is kept with the snapshot so that a cancelled or empty transaction can put it
  // back. Both false flags are raised by apply_transaction_command.
  transaction = SceneTransaction{std::move(*before), dirty, false, false};
  return {};
}

DocumentResult<> EditorDocument::apply_transaction_command(const TypeRegistry& registry, SceneCommand command) {
  const bool affected = expansion_affected(scene, command);
  SceneRuntime events;
  // Outside a transaction the command becomes an ordinary undo step of its own.
  if (!transaction) return apply_command_with_registry(std::move(command), registry, events);
  // Only noted here, and it stays set until the commit, so many commands in a row cost a single
  // expansion at the end.
  if (affected) transaction->needs_reexpand = true;
  if (auto applied = qartore::scene::apply_command_inner(scene, nullptr, std::move(command), events); !applied) {
    return fail(EditorDocumentError::Command{std::move(applied.error())});
  }
  transaction->changed = true;
  dirty = true;
  return {};
}

// True only when an undo step was recorded; false when no transaction was open or it changed
// nothing in the end.
DocumentResult<bool> EditorDocument::commit_transaction(const TypeRegistry& registry) {
  if (!transaction) return false;
  SceneTransaction open = std::move(*transaction);
  // Closed before anything below can fail, so an error never leaves the transaction open.
  transaction.reset();
  auto current = serialize(scene);
  if (!current) return std::unexpected(std::move(current.error()));
  // Commands that cancel each other out count as no change: a value taken from 10 to 14 and back
  // to 10 serializes as before, so no step is recorded and dirty returns to what it was at the
  // beginning.
  if (!open.changed || *current == open.before) {
    if (auto rebuilt = rebuild_preserving_selection(registry, open.before); !rebuilt) {
      return std::unexpected(std::move(rebuilt.error()));
    }
    dirty = open.was_dirty;
    return false;
  }
  if (open.needs_reexpand) {
    if (auto expanded = reexpand_instances(registry); !expanded) return std::unexpected(std::move(expanded.error()));
  }
  // One step covers the whole transaction, however many commands it had, so a single undo takes
  // all of them back.
  history.record(DocumentState{std::move(open.before)}, std::string(scene_transaction_label));
  dirty = true;
  return true;
}

DocumentResult<bool> EditorDocument::cancel_transaction(const TypeRegistry& registry) {
  if (!transaction) return false;
  SceneTransaction open = std::move(*transaction);
  transaction.reset();
  // Goes back to the snapshot from the beginning of the transaction. Nothing was recorded
  // meanwhile, so the history needs no change.
  if (auto rebuilt = rebuild_preserving_selection(registry, open.before); !rebuilt) {
    return std::unexpected(std::move(rebuilt.error()));
  }
  dirty = open.was_dirty;
  return true;
}

// Undo and redo share this path and differ only in the stack they take from. False means that the
// stack was empty and nothing happened.
DocumentResult<bool> EditorDocument::step_history(const TypeRegistry& registry, bool forward) {
  const auto& from = forward ? history.redo_stack : history.undo_stack;
  if (from.empty()) return false;
  const auto step = [&](DocumentState& state) { forward ? history.redo(state) : history.undo(state); };
  if (from.back().patch) {
    // Swapped into the live nodes: no rebuild, node ids and selection stay.
    const auto& sides = from.back().patch->nodes;
    // Worked out before the step, because sides refers into the history entry that the step takes
    // off its stack. Only a patch of a single node gets a mark, since a mark names one node.
    std::optional<ValueEditMark> mark;
    if (sides.size() == 1) {
      if (const auto node = resolve_authored_path(scene, sides.front().path)) {
        mark = ValueEditMark{scene.content_version(), 0, *node, keeps_tree_rows(sides.front())};
      }
    }
    // Carries a pointer to the live scene instead of a serialized copy; swap_with edits the scene
    // through it.
    DocumentState live{{}, &scene};
    step(live);
    if (mark) {
      mark->after = scene.content_version();
      last_value_edit = *mark;
    }
    dirty = history.is_dirty();
    return true;
  }
  auto serialized = serialize(scene);
  if (!serialized) return std::unexpected(std::move(serialized.error()));
  // Goes into the history holding the present document and comes back holding the one to restore,
  // which the rebuild below then reads.
  DocumentState state{std::move(*serialized)};
  step(state);
  if (auto rebuilt = rebuild_preserving_selection(registry, state.document); !rebuilt) {
    return std::unexpected(std::move(rebuilt.error()));
  }
  // The history may call the document dirty although its content equals what was last saved or
  // loaded; comparing with the saved copy clears the flag in that case.
  dirty = history.is_dirty() && !(saved_scene && *saved_scene == state.document);
  return true;
}

DocumentResult<bool> EditorDocument::undo(const TypeRegistry& registry) { return step_history(registry, false); }
DocumentResult<bool> EditorDocument::redo(const TypeRegistry& registry) { return step_history(registry, true); }

DocumentResult<> EditorDocument::reexpand_instances(const TypeRegistry& registry) {
  // Expansion reads a serialized root, so the scene is written out anew to include the change just
  // made.
  auto document = serialize(scene);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto expanded = qartore::scene::expand_instances(scene, registry, document->root); !expanded) {
    return document_scene_fail(std::move(expanded.error()));
  }
  return {};
}

DocumentResult<> EditorDocument::rebuild_preserving_selection(const TypeRegistry& registry,
                                                              const SerializedScene& document) {
  // Taken while the old scene still exists, since the ids in the selection belong to it.
  const auto identities = selection_identities();
  auto rebuilt = qartore::scene::from_serialized(registry, document);
  if (!rebuilt) return document_scene_fail(std::move(rebuilt.error()));
  // The new scene was built aside, so a document that cannot be turned into a scene leaves the old
  // one in place.
  scene = std::move(*rebuilt);
  if (auto expanded = qartore::scene::expand_instances(scene, registry, document.root); !expanded) {
    return document_scene_fail(std::move(expanded.error()));
  }
  // Must follow the expansion: identity paths count every child, so the expanded nodes have to be
  // there again before the paths are walked.
  restore_selection(identities);
  return {};
}

// ---- patched steps ------------------------------------------------------------------------

void ScenePatch::swap_with(DocumentState& state) {
  // Exchanges the values in the patch with those in the live scene, so one patch serves both
  // directions. If an edit took a value from 3 to 5, the patch holds 3; undo writes 3 and leaves 5
  // in the patch, and redo writes 5 and leaves 3. The state must carry a live scene.
  Scene& scene = *state.live;
  SceneRuntime events;
  for (NodePatch& side : nodes) {
    const auto id = resolve_authored_path(scene, side.path);
    SceneNode* node = id ? scene.node_mut(*id) : nullptr;
    // The path was taken on this very state of the document.
    if (node == nullptr) qartore::core::fatal("a patched undo step names a node the document lacks");
    for (auto& [attribute, value] : side.values) {
      auto current = node->get_attribute(attribute);
      if (!current) qartore::core::fatal("a patched undo step names an attribute the node lacks");
      // As a command, so a moved node asks for layout as an edit's move does.
      // The value was read from this very attribute when the step was taken,
      // so the node takes it back; a refusal would leave the history holding
      // the wrong side of the step.
      if (auto set = qartore::scene::apply_command_inner(
              scene, nullptr, SceneCommand{SceneCommand::SetAttribute{*id, attribute, std::move(value)}}, events);
          !set) {
        qartore::core::fatal(fmt::format("a patched undo step cannot write {} back: {}", attribute.as_str(),
                                         set.error().message()));
      }
      // Looked up again because the command went through the scene, and the pointer from before it
      // should not be relied on.
      node = scene.node_mut(*id);
      value = std::move(*current);
    }
    // Set only when the step was a hide or show; otherwise the node's hidden flag is left alone.
    if (side.hidden) {
      const bool now = node->hidden();
      node->set_hidden(*side.hidden);
      side.hidden = now;
    }
  }
}

// Names a node by its places among the children that are not internal, so the path does not depend
// on how many internal nodes stand beside it. resolve_authored_path is its inverse, and the two
// must skip the same children.
std::optional<std::vector<std::size_t>> authored_path(const Scene& scene, NodeId node) {
  auto chain = scene.parent_chain(node);
  // An empty chain has to be refused here, as size minus one would wrap round to a huge level.
  if (!chain || chain->empty()) return std::nullopt;
  std::vector<std::size_t> path;
  // The chain runs from the node up to the root; the path from the root down.
  for (std::size_t level = chain->size() - 1; level > 0; --level) {
    const SceneNode* parent = scene.node((*chain)[level]);
    if (parent == nullptr) return std::nullopt;
    const NodeId wanted = (*chain)[level - 1];
    std::size_t index = 0;
    bool found = false;
    for (const NodeId child : parent->children()) {
      const SceneNode* sibling = scene.node(child);
      if (sibling == nullptr || sibling->internal()) {
        // The wanted node, or an ancestor on the way to it, is internal and so has no authored
        // place.
        if (child == wanted) return std::nullopt;
        continue;
      }
      if (child == wanted) {
        found = true;
        break;
      }
      // Among the children [a, internal, b], b gets index 1, where identity_for would give 2.
      ++index;
    }
    if (!found) return std::nullopt;
    path.push_back(index);
  }
  return path;
}

std::optional<NodeId> resolve_authored_path(const Scene& scene, const std::vector<std::size_t>& path) {
  // An empty path names the root.
  NodeId current = scene.root();
  for (const std::size_t index : path) {
    const SceneNode* node = scene.node(current);
    if (node == nullptr) return std::nullopt;
    std::size_t seen = 0;
    std::optional<NodeId> next;
    for (const NodeId child : node->children()) {
      const SceneNode* candidate = scene.node(child);
      if (candidate == nullptr || candidate->internal()) continue;
      // The count goes up only for children that are not internal. For index 1 in [a, internal,
      // b], a is 0, the internal node is skipped and b matches as 1.
      if (seen++ == index) {
        next = child;
        break;
      }
    }
    if (!next) return std::nullopt;
    current = *next;
  }
  if (scene.node(current) == nullptr) return std::nullopt;
  return current;
}

// ---- expansion checks ---------------------------------------------------------------------

bool is_instance(const SceneNode& node) { return node.node_type() == qartore::scene::instance_node_type(); }

bool is_library_page(const SceneNode& node) {
  if (node.node_type() != qartore::scene::page_node_type()) return false;
  // A page whose kind is not stored, or is stored as something other than a string, is no library
  // page.
  const auto* kind = node.stored_attribute(qarto::scene::attr_page_kind());
  const auto* text = kind ? kind->get_if<std::string>() : nullptr;
  return text && *text == "library";
}

bool node_in_library_page(const Scene& scene, NodeId node) {
  const auto chain = scene.parent_chain(node);
  if (!chain) return false;
  // The chain begins with the node itself, so a library page counts as being inside one.
  for (const NodeId id : *chain) {
    const SceneNode* found = scene.node(id);
    if (found && is_library_page(*found)) return true;
  }
  return false;
}

bool serialized_contains_instance(const SerializedNode& root) {
  // Walks the tree with its own list instead of recursion, so a deep tree does not use up the call
  // stack. The order of the visits does not matter, as any one instance settles the answer.
  std::vector<const SerializedNode*> pending{&root};
  while (!pending.empty()) {
    const SerializedNode* node = pending.back();
    pending.pop_back();
    if (node->node_type == qartore::scene::instance_node_type()) return true;
    for (const SerializedNode& child : node->children) pending.push_back(&child);
  }
  return false;
}

// Tells whether a command can change which instances there are or what they expand to: it touches
// a library page, or it adds, removes, moves or alters an instance. It reads the scene as it
// stands, so it must be asked before the command is applied.
bool expansion_affected(const Scene& scene, const SceneCommand& command) {
  const auto in_library = [&](NodeId node) { return node_in_library_page(scene, node); };
  const auto holds_instances = [&](NodeId node) {
    return !qartore::scene::subtree_instance_nodes(scene, node).empty();
  };
  const auto instance_type = qartore::scene::instance_node_type();
  // There is one case per command kind and no catch-all, so a new kind does not compile until its
  // effect on instances is decided here.
  return std::visit(
      qartore::core::Overloaded{
          [&](const SceneCommand::AddTypedNode& c) { return c.node_type == instance_type || in_library(c.parent); },
          [&](const SceneCommand::AddSerializedChild& c) {
            return in_library(c.parent) || serialized_contains_instance(c.node);
          },
          [&](const SceneCommand::SetAttribute& c) {
            const SceneNode* node = scene.node(c.node);
            // On an instance only its source and its name matter here; its other attributes count
            // only if it lies in a library page.
            if (node && is_instance(*node) &&
                (c.id == qartore::scene::attr_instance_source() || c.id == qartore::scene::attr_node_name())) {
              return true;
            }
            return in_library(c.node);
          },
          [&](const SceneCommand::SetNodeType& c) {
            const SceneNode* node = scene.node(c.node);
            // Looks at the new type and the old one, so both turning a node into an instance and
            // turning an instance into something else count.
            return c.node_type == instance_type || (node && is_instance(*node)) || in_library(c.node);
          },
          [&](const SceneCommand::SetHidden& c) { return in_library(c.node); },
          [&](const SceneCommand::AddInt& c) { return in_library(c.node); },
          [&](const SceneCommand::Move& c) { return in_library(c.node); },
          [&](const SceneCommand::Reparent& c) {
            // The node stands for the place it leaves and the parent for the place it goes to, so
            // moving something into or out of a library page counts either way.
            return in_library(c.node) || in_library(c.parent) || holds_instances(c.node);
          },
          [](const SceneCommand::EmitEvent&) { return false; },
          [&](const SceneCommand::RemoveSubtree& c) { return in_library(c.node) || holds_instances(c.node); },
      },
      command.value);
}

}  // namespace qarto::editor
