// The page tree and the node tree as panels: their rows' actions, a press,
// drag and release over them, moving a node among its siblings or into
// another, and following the moved node with the selection.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "qarto/editor/page/page.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::NodeId;

// Resolves row numbers to nodes first, then turns them into changes of the document's selection,
// the active page or the scene. Press, move and release share tree_drag_source and
// tree_drop_target: a release on another node reparents the dragged one, otherwise it ends in the
// select action of the tree it happened on. Structural moves go through Reparent commands. After a
// sibling move the rows are listed anew, so the tree widget's selected index points at the node's
// new row.
void PageWorkspace::follow_document_tree_selection(std::string_view tree_name, const std::vector<TreeRow>& rows,
                                               NodeId node) {
  const auto tree = shell.find_by_name(tree_name);
  if (!tree) return;
  // The whole entry is compared, so a row of another kind can't match. A node without a row leaves
  // the widget's selection and scroll position as they were.
  const auto found = std::ranges::find(rows, TreeEntryKind{TreeEntryKind::Node{node}}, &TreeRow::entry);
  if (found == rows.end()) return;
  const auto index = static_cast<std::int32_t>(found - rows.begin());
  set_node_int(*tree, qartore::gui::attr_gui_selected(), index);
  if (const auto parent = shell.node(*tree)->parent()) scroll_tree_selection_into_view(*parent, index);
}

void PageWorkspace::request_rename_from_tree(NodeId tree) {
  std::optional<NodeId> target;
  // With no page tree in the shell the lookup is empty and equals no id, so the request falls to
  // the node tree's branch.
  if (tree == shell.find_by_name("editor.page_tree")) {
    const NodeId page = active_page_node();
    // The scene root can stand as the active page but is not renamed from here; the target stays
    // empty and neither modal nor status changes.
    if (page != document.scene.root()) target = page;
  } else {
    target = document.primary_selection;
  }
  if (!target) return;
  pending_modal = ModalRequest{ModalRequest::Rename{*target}};
  status = "rename";
}

namespace {

// Rows that are not nodes are dropped, so a position in this list is not a row number; only the
// order carries over.
std::vector<NodeId> row_nodes(const std::vector<TreeRow>& rows) {
  std::vector<NodeId> nodes;
  for (const TreeRow& row : rows) {
    if (const auto* node = std::get_if<TreeEntryKind::Node>(&row.entry.value)) nodes.push_back(node->node);
  }
  return nodes;
}

}  // namespace

DocumentResult<> PageWorkspace::apply_page_action(const qartore::scene::TypeRegistry& registry, std::string_view action,
                                              std::int32_t row) {
  const auto page = page_node_at_row(row);
  if (!page) return {};
  if (action == "select") {
    active_page = *page;
    document.select_node(std::nullopt);
    status = fmt::format("page {}", document.node_label(*page));
  } else if (action == "move_up" || action == "move_down") {
    // A move at either end of the siblings also counts as success, so the page becomes active even
    // when it stays in place. The selection is cleared afterwards because a successful move
    // selects the moved node.
    if (auto moved = move_node_within_parent(registry, *page, action == "move_up" ? -1 : 1); !moved) return moved;
    active_page = *page;
    document.select_node(std::nullopt);
    follow_page_selection_after_move(*page);
  }
  return {};
}

DocumentResult<> PageWorkspace::apply_tree_action(const qartore::scene::TypeRegistry& registry, std::string_view action,
                                              std::int32_t row) {
  // The row's node is selected before the action runs, since the actions below work on the
  // selection. If the row gives no node, they act on whatever was selected before.
  if (const auto node = tree_node_at_row(row)) {
    selected_asset.reset();
    document.select_node(*node);
    status = fmt::format("selected {}", document.node_label(*node));
  }
  if (action == "delete") return delete_selected_node(registry);
  if (action == "expand" && document.primary_selection) collapsed.erase(*document.primary_selection);
  if (action == "collapse" && document.primary_selection) collapsed.insert(*document.primary_selection);
  if (action == "move_up" || action == "move_down") {
    return move_selected_within_parent(registry, action == "move_up" ? -1 : 1);
  }
  if (action == "add_child") {
    // Only the choice is requested here; no node is added yet. With nothing selected, the parent
    // offered is the scene root.
    const ChoiceTarget::AddChild target{document.primary_selection.value_or(document.scene.root()), std::nullopt};
    pending_modal = ModalRequest{ModalRequest::Choice{
        ChoicePickerRequest{ChoiceTarget{target}, "add child", node_type_options(node_type_choices)}}};
    status = "pick node type";
  }
  return {};
}

DocumentResult<> PageWorkspace::handle_tree_pointer(const qartore::scene::TypeRegistry& registry, NodeId tree,
                                                qartore::scene::PointerPhase phase, std::int32_t row,
                                                qartore::scene::EventModifiers modifiers) {
  using qartore::scene::PointerPhase;
  // Any tree that is neither the page tree nor the asset tree is handled as the node tree.
  const bool pages = tree == shell.find_by_name("editor.page_tree");
  if (!pages && tree == shell.find_by_name("editor.asset_tree")) return {};
  const auto node_at = [&](std::int32_t at) { return pages ? page_node_at_row(at) : tree_node_at_row(at); };
  switch (phase) {
    case PointerPhase::Press:
      // Assigned even when the row has no node, so a press on empty space clears a source left
      // from an earlier gesture.
      tree_drag_source = node_at(row);
      return {};
    case PointerPhase::Move:
      if (tree_drag_source) tree_drop_target = node_at(row);
      return {};
    case PointerPhase::Scroll:
      return {};
    case PointerPhase::Release:
      break;
  }
  // Both drag fields are cleared before any branch can return, so no release leaves a drag
  // running.
  tree_drop_target.reset();
  const auto dragged = std::exchange(tree_drag_source, std::nullopt);
  const auto target = node_at(row);
  // Press and release on the same node fail this test and count as a click, handled below.
  if (dragged && target && *dragged != *target) {
    reparent_into_node(*dragged, *target);
    if (pages && document.scene.node(*dragged) != nullptr) {
      active_page = *dragged;
      document.select_node(std::nullopt);
    }
    return {};
  }
  if (pages) return apply_page_action(registry, "select", row);
  // Ctrl is tested before shift, so holding both toggles. With no node under the pointer both are
  // passed over, and the plain select below changes nothing.
  if (target && modifiers.ctrl) {
    document.toggle_in_selection(*target);
    status = fmt::format("{} selected", document.selection.size());
    return {};
  }
  if (target && modifiers.shift) {
    select_tree_range_to(*target);
    return {};
  }
  return apply_tree_action(registry, "select", row);
}

void PageWorkspace::reparent_into_node(NodeId node, NodeId parent) {
  const auto* holder = document.scene.node(parent);
  // The child count as index asks for the place after the parent's last child.
  const std::size_t index = holder != nullptr ? holder->children().size() : 0;
  qartore::scene::SceneRuntime events;
  // A refusal is reported through the status line only; the caller gets no result to test.
  if (!document.apply_command(qartore::scene::SceneCommand::Reparent{node, parent, index}, events)) {
    status = "can't drop there";
    return;
  }
  document.select_node(node);
  status = fmt::format("moved into {}", document.node_label(parent));
}

// A missing node, a node without a parent and a step past either end all return success with
// nothing changed, so success does not prove that the node moved.
DocumentResult<> PageWorkspace::move_node_within_parent(const qartore::scene::TypeRegistry& registry, NodeId node,
                                                    std::int32_t step) {
  const auto* moved = document.scene.node(node);
  if (moved == nullptr || !moved->parent()) return {};
  const NodeId parent = *moved->parent();
  const auto* holder = document.scene.node(parent);
  if (holder == nullptr) return {};
  const auto& siblings = holder->children();
  const auto at = std::ranges::find(siblings, node) - siblings.begin();
  const auto to = static_cast<std::ptrdiff_t>(at) + step;
  // With three siblings, the node at 2 and step 1 give 3, which equals the size, so the move stops
  // here; position 0 with step -1 gives -1 and stops too.
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(siblings.size())) return {};
  qartore::scene::SceneRuntime events;
  auto applied = document.apply_command_with_registry(
      qartore::scene::SceneCommand::Reparent{node, parent, static_cast<std::size_t>(to)}, registry, events);
  if (!applied) return applied;
  document.select_node(node);
  status = fmt::format("moved {}", document.node_label(node));
  return {};
}

DocumentResult<> PageWorkspace::move_selected_within_parent(const qartore::scene::TypeRegistry& registry,
                                                        std::int32_t step) {
  if (!document.primary_selection) return {};
  if (auto moved = move_node_within_parent(registry, *document.primary_selection, step); !moved) return moved;
  if (const auto primary = document.primary_selection) {
    // The rows must be listed after the move, or the index would be that of the old position.
    follow_document_tree_selection("editor.tree", *listed_tree_rows(), *primary);
    followed_tree_node = *primary;
  }
  return {};
}

void PageWorkspace::follow_page_selection_after_move(NodeId page) {
  follow_document_tree_selection("editor.page_tree", *listed_page_rows(), page);
  followed_page = page;
}

// Replaces the selection with the listed nodes from the primary one to the target, both included.
// If either has no row, only the target is selected.
void PageWorkspace::select_tree_range_to(NodeId target) {
  const std::vector<NodeId> listed = row_nodes(*listed_tree_rows());
  const auto t = std::ranges::find(listed, target);
  const auto a = document.primary_selection ? std::ranges::find(listed, *document.primary_selection) : listed.end();
  if (t == listed.end() || a == listed.end()) {
    document.select_node(target);
    return;
  }
  // Ordering the two positions lets the range run upwards as well: with A B C D listed, primary D
  // and target B select B, C and D.
  const auto [first, last] = std::minmax(a, t);
  document.set_selection(std::vector<NodeId>(first, last + 1));
}

EditorResult<> PageWorkspace::apply_tree_action(const qartore::scene::TypeRegistry& registry,
                                            const qartore::assets::AssetStore& store, std::string_view action,
                                            std::int32_t row) {
  // Runs first so that "open" finds the row's node already selected; that overload does nothing
  // more for "open" itself.
  if (auto acted = apply_tree_action(registry, action, row); !acted) {
    return std::unexpected(document_error(std::move(acted.error())));
  }
  if (action == "open") return run_global_command(registry, store, EditorCommand::OpenAsset);
  return {};
}

}  // namespace qarto::editor
