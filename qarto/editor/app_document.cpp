// What the editor shell does around the open document: workspaces, saving
// and reloading with the view kept, unsaved work, the node clipboard and
// the asset list.
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "qarto/editor/core.hpp"
#include "qartore/sprite_import/files.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::scene::SerializedNode;

namespace {

// Indexed by the workspace number given to select_workspace, so the order has to follow the tabs,
// and the clamp to 3 there has to follow the number of entries here.
constexpr std::array<std::string_view, 4> workspace_names{"assets", "page", "texture", "teletext"};

// Tests for quit and reload only; whatever else the variant holds reads as "open", so a new kind
// of action needs its own test here.
std::string_view verb_of(const ChoiceTarget::Confirmation& action) {
  if (std::holds_alternative<ChoiceTarget::Confirmation::Quit>(action.action)) return "quit";
  if (std::holds_alternative<ChoiceTarget::Confirmation::Reload>(action.action)) return "reload";
  return "open";
}

// A separator goes in only once there is text before it: "a" and "b" give "a, b", a single name
// stands alone, and no names give an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

// A negative index changes nothing, not even the status. Otherwise the number is stored first,
// then copied to the deck and the tab strip, each looked up by name and passed over when the shell
// has no such node.
void EditorCore::select_workspace(std::int32_t index) {
  if (index < 0) return;
  active_workspace = static_cast<std::uint32_t>(index);
  if (const auto deck = shell.find_by_name("editor.workspaces")) {
    set_node_int(*deck, qartore::scene::attr_layout_selected(), index);
  }
  if (const auto tabs = shell.find_by_name("editor.tabs")) set_node_int(*tabs, qartore::gui::attr_gui_selected(), index);
  // The clamp keeps the lookup inside the four names: an index of 5 would read "teletext tab".
  status = fmt::format("{} tab", workspace_names[std::min<std::size_t>(static_cast<std::size_t>(index), 3)]);
}

// A read-only document counts as success and is told only through the status, so a caller that
// needs to know whether anything was written can't go by the result alone. Other failures come
// back prefixed with "save" and the asset path.
DocumentResult<> EditorCore::save_document() {
  const std::string failed = fmt::format("save {}", document.asset_path);
  // The target is checked against the writable root before anything is written. With either path
  // unset there is nothing to compare, and document.save() decides the outcome.
  if (writable_root && document.writable_path) {
    if (auto inside = qartore::sprite_import::check_within_root(*writable_root, *document.writable_path); !inside) {
      return std::unexpected(EditorDocumentError{EditorDocumentError::Io{std::move(inside.error())}}.about(failed));
    }
  }
  auto saved = document.save();
  if (!saved) {
    if (!saved.error().is<EditorDocumentError::ReadOnly>()) return std::unexpected(std::move(saved.error()).about(failed));
    status = fmt::format("{} is read-only", document.asset_path);
    return {};
  }
  // Done only after a successful save, since resources read earlier may still hold the file's
  // former contents.
  if (const auto resources = qarto::render::resources()) resources->invalidate();
  status = fmt::format("saved {}", document.asset_path);
  return {};
}

// The document comes first, then the rooms in the order of rooms(). A room is named only if it has
// a file and that file's flag is set; an empty result means nothing is unsaved.
std::vector<std::string> EditorCore::unsaved_names() const {
  std::vector<std::string> names;
  if (document.dirty) names.push_back(document.asset_path);
  for (const WorkspaceRoom* room : rooms()) {
    if (auto file = room->workspace_file(); file && file->second) names.push_back(std::move(file->first));
  }
  return names;
}

// Only queues the question, replacing a modal that was already pending. The choice comes back as
// "save", "discard" or "cancel", so the code that handles the answer depends on these exact
// strings.
void EditorCore::open_confirm(ChoiceTarget::Confirmation action, const std::vector<std::string>& names) {
  // Read before the action is moved into the request below. The view points at a string literal,
  // so it stays valid after that move.
  const std::string_view verb = verb_of(action);
  const std::string title = fmt::format("unsaved changes in {}", joined(names));
  std::vector<ChoiceOption> options{
      {fmt::format("save and {}", verb), qartore::attributes::AttributeValue::string("save")},
      {fmt::format("{} without saving", verb), qartore::attributes::AttributeValue::string("discard")},
      {"cancel", qartore::attributes::AttributeValue::string("cancel")},
  };
  pending_modal = ModalRequest{ModalRequest::Choice{ChoicePickerRequest{ChoiceTarget{std::move(action)}, title,
                                                                        std::move(options)}}};
  status = title;
}

// Node ids are not relied on across a reload: the page and the collapsed nodes are turned into
// identities beforehand and looked up again in the new scene.
DocumentResult<> EditorCore::reload_document_keeping_view(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::assets::AssetStore& store) {
  // Has to come before the reload, because identities are worked out from the scene that is about
  // to be replaced. If the reload fails, this copy is dropped and the current view stays as it
  // was.
  EditorNodeRemap view = capture_node_remap();
  if (auto reloaded = document.reload(registry, store); !reloaded) {
    return std::unexpected(std::move(reloaded.error()).about(fmt::format("reload {}", document.asset_path)));
  }
  canvas_renderer.clear_cache();
  status = fmt::format("reloaded {}", document.asset_path);
  restore_node_remap(std::move(view));
  // Called after the view is restored, so that it finds the page and collapsed set already
  // pointing into the new scene.
  document_replaced(true);
  return {};
}

// Nodes for which the document gives no identity are left out, so the result can hold fewer
// collapsed nodes than the set does.
EditorNodeRemap EditorCore::capture_node_remap() const {
  EditorNodeRemap remap;
  if (active_page) remap.active_page = document.identity_for(*active_page);
  for (const NodeId node : collapsed) {
    if (auto identity = document.identity_for(node)) remap.collapsed.push_back(std::move(*identity));
  }
  return remap;
}

// An identity that no longer resolves is dropped: the page becomes unset and a collapsed node is
// forgotten. The set is cleared first because its ids belong to the former scene.
void EditorCore::restore_node_remap(EditorNodeRemap remap) {
  active_page = remap.active_page ? document.resolve_identity(*remap.active_page) : std::nullopt;
  collapsed.clear();
  for (const NodeIdentity& identity : remap.collapsed) {
    if (const auto node = document.resolve_identity(identity)) collapsed.insert(*node);
  }
}

namespace {

// The selected subtrees in selection order; those that cannot be written are left out.
std::vector<SerializedNode> selected_subtrees(const EditorDocument& document) {
  std::vector<SerializedNode> subtrees;
  for (const NodeId node : document.selection) {
    if (auto subtree = qartore::scene::serialize_subtree(document.scene, node)) subtrees.push_back(std::move(*subtree));
  }
  return subtrees;
}

}  // namespace

// The clipboard is replaced only when at least one subtree was written, so a failed copy keeps the
// earlier contents. With three nodes selected and one unwritable, the status says "copied 2".
bool EditorCore::copy_selection() {
  if (document.selection.empty()) {
    status = "nothing to copy";
    return false;
  }
  auto subtrees = selected_subtrees(document);
  if (subtrees.empty()) {
    status = "copy failed";
    return false;
  }
  status = fmt::format("copied {}", subtrees.size());
  clipboard = std::move(subtrees);
  return true;
}

// The clipboard is passed by value, so the insertion consumes a copy and the same contents can be
// pasted again. An empty clipboard is reported in the status, not as an error.
DocumentResult<> EditorCore::paste_clipboard(const qartore::scene::TypeRegistry& registry) {
  if (clipboard.empty()) {
    status = "clipboard empty";
    return {};
  }
  if (auto added = add_serialized_beside_selection(registry, clipboard); !added) return added;
  status = "pasted";
  return {};
}

// Serializes the selection straight into the insertion and leaves the clipboard alone.
DocumentResult<> EditorCore::duplicate_selection(const qartore::scene::TypeRegistry& registry) {
  auto subtrees = selected_subtrees(document);
  if (subtrees.empty()) {
    status = "nothing selected to duplicate";
    return {};
  }
  // Counted now because the vector is moved away on the next line.
  const std::size_t count = subtrees.size();
  if (auto added = add_serialized_beside_selection(registry, std::move(subtrees)); !added) return added;
  status = fmt::format("duplicated {}", count);
  return {};
}

// Inserts under the parent of the primary selection if that parent lies below the active page,
// otherwise under the page itself. This keeps new nodes on the page being viewed even when the
// selection is elsewhere.
DocumentResult<> EditorCore::add_serialized_beside_selection(const qartore::scene::TypeRegistry& registry,
                                                            std::vector<SerializedNode> subtrees) {
  const NodeId page = active_page_node();
  NodeId target = page;
  if (document.primary_selection) {
    const auto* selected = document.scene.node(*document.primary_selection);
    if (selected != nullptr && selected->parent() && document.scene.is_descendant_of(*selected->parent(), page)) {
      target = *selected->parent();
    }
  }
  bool added_any = false;
  // Each subtree is a command of its own, applied in order. The first failure is returned at once,
  // before the selection is moved.
  for (SerializedNode& subtree : subtrees) {
    qartore::scene::SceneRuntime events;
    auto added = document.apply_command_with_registry(
        qartore::scene::SceneCommand::AddSerializedChild{target, std::move(subtree)}, registry, events);
    if (!added) return added;
    added_any = true;
  }
  if (added_any) {
    // The parent is looked up afresh because the commands have changed the scene since the target
    // was chosen.
    const auto* parent = document.scene.node(target);
    if (parent != nullptr && !parent->children().empty()) document.select_node(parent->children().back());
  }
  return {};
}

// A failed listing is treated as an empty one, which also clears the selected asset.
void EditorCore::rescan_assets(const qartore::assets::AssetStore& store) {
  auto listed = store.list_all();
  assets = listed ? std::move(*listed) : qartore::assets::AssetList{};
  const bool selection_gone =
      selected_asset &&
      std::ranges::find_if(assets, [&](const auto& path) { return path.str() == *selected_asset; }) == assets.end();
  if (selection_gone) selected_asset.reset();
  // Told last, so the rooms see the new list and the updated selection.
  for (WorkspaceRoom* room : rooms()) room->assets_listed(selection_gone);
}

// The current document is untouched until the new one has loaded. An asset that is no scene is a
// success with a status message; only real load failures are returned.
EditorResult<> EditorCore::open_document_asset(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& store, std::string_view path) {
  const auto asset = qartore::assets::AssetPath::make(std::string(path));
  if (!asset) {
    return std::unexpected(document_error(
        EditorDocumentError{EditorDocumentError::Asset{qartore::scene::SceneLoadError::asset(asset.error())}}));
  }
  auto loaded = EditorDocument::load_asset(registry, store, *asset);
  if (!loaded) {
    const EditorDocumentError& error = loaded.error();
    // Two errors mean "not a scene": content that the scene loader rejects, and an asset error
    // caused by JSON that doesn't parse. An unreadable file is neither and is returned as an
    // error.
    bool not_a_scene = error.is<EditorDocumentError::Scene>();
    if (const auto* unreadable = error.get_if<EditorDocumentError::Asset>()) {
      const auto* store_error = std::get_if<qartore::scene::SceneLoadError::Asset>(&unreadable->error.value);
      not_a_scene =
          store_error != nullptr && std::holds_alternative<qartore::assets::AssetError::Json>(store_error->error.value);
    }
    if (!not_a_scene) return std::unexpected(document_error(std::move(loaded.error())));
    status = fmt::format("no scene editor for {}", path);
    return {};
  }
  if (writable_root) loaded->set_writable_path(qartore::sprite_import::asset_relative_to_fs(*writable_root, path));
  document = std::move(*loaded);
  canvas_renderer.clear_cache();
  // These ids belong to the former document, and unlike a reload nothing is carried over to the
  // new one.
  active_page.reset();
  collapsed.clear();
  document_replaced(false);
  selected_asset = std::string(path);
  select_workspace(static_cast<std::int32_t>(Workspace::Page));
  // Set last because select_workspace writes its own tab message to the status.
  status = fmt::format("opened {}", path);
  return {};
}

}  // namespace qarto::editor
