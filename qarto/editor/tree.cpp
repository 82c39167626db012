#include "qarto/editor/tree.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "qarto/editor/app.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::NodeId;

namespace {

constexpr std::string_view instance_arrow = " -> ";

std::optional<NodeId> node_at_row(const std::vector<TreeRow>& rows, std::int32_t row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return std::nullopt;
  const auto* node = std::get_if<TreeEntryKind::Node>(&rows[static_cast<std::size_t>(row)].entry.value);
  if (node == nullptr) return std::nullopt;
  return node->node;
}

}  // namespace

std::vector<TreeRow> EditorApp::tree_rows() const {
  const auto document_rows =
      document.tree_rows_from(active_page_node(), [this](NodeId node) { return collapsed.contains(node); });
  std::vector<TreeRow> rows;
  rows.reserve(document_rows.size());
  for (const DocumentTreeRow& row : document_rows) {
    TreeRow made{TreeEntryKind{TreeEntryKind::Node{row.node}}, row.label, {}, row.depth, row.has_children,
                 row.collapsed};
    if (const auto arrow = row.label.find(instance_arrow); arrow != std::string::npos) {
      made.label = row.label.substr(0, arrow);
      made.detail = "-> " + row.label.substr(arrow + instance_arrow.size());
    }
    rows.push_back(std::move(made));
  }
  return rows;
}

void EditorApp::push_page_rows(NodeId node, std::size_t depth, std::vector<TreeRow>& rows) const {
  const auto& scene = document.scene;
  const auto page_type = qartore::attributes::NodeTypeId("scene.page");
  // Documents come from data and may be deep: an explicit stack, children
  // pushed last-first so they come off in document order.
  std::vector<std::pair<NodeId, std::size_t>> stack{{node, depth}};
  while (!stack.empty()) {
    const auto [id, level] = stack.back();
    stack.pop_back();
    const auto* current = scene.node(id);
    if (current == nullptr || current->internal()) continue;
    std::size_t child_level = level;
    if (current->node_type() == page_type) {
      std::string label = document.node_label(id);
      if (current->attr_str(qarto::scene::attr_page_kind(), "") == "library") label += " [library]";
      rows.push_back(TreeRow{TreeEntryKind{TreeEntryKind::Node{id}}, std::move(label), {}, level, false, false});
      child_level = level + 1;
    }
    const auto& children = current->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, child_level);
  }
}

NodeId EditorApp::active_page_node() const {
  if (active_page && document.scene.node(*active_page) != nullptr) return *active_page;
  std::vector<TreeRow> pages;
  push_page_rows(document.scene.root(), 0, pages);
  if (const auto first = node_at_row(pages, 0)) return *first;
  return document.scene.root();
}

std::optional<NodeId> EditorApp::page_node_at_row(std::int32_t row) const {
  std::vector<TreeRow> pages;
  push_page_rows(document.scene.root(), 0, pages);
  return node_at_row(pages, row);
}

std::optional<NodeId> EditorApp::tree_node_at_row(std::int32_t row) const { return node_at_row(tree_rows(), row); }

namespace {

// The open transaction put back after a failure inside it, so that a
// half-done gesture is not folded into the next step; the failure is what
// the caller hears about.
EditorDocumentError abandon(EditorDocument& document, const qartore::scene::TypeRegistry& registry,
                            EditorDocumentError error) {
  (void)document.cancel_transaction(registry);
  return error;
}

}  // namespace

DocumentResult<> EditorApp::delete_selected_node(const qartore::scene::TypeRegistry& registry) {
  std::vector<NodeId> doomed = document.selection;
  if (doomed.empty() && document.primary_selection) doomed.push_back(*document.primary_selection);
  if (doomed.empty()) return {};
  if (auto opened = document.begin_transaction(); !opened) return opened;

  std::optional<NodeId> last_parent;
  std::size_t removed = 0;
  for (const NodeId node : doomed) {
    if (node == document.scene.root()) {
      status = "cannot remove root";
      continue;
    }
    const auto* found = document.scene.node(node);
    if (found == nullptr) continue;
    const auto parent = found->parent();
    auto gone = document.apply_transaction_command(registry, qartore::scene::SceneCommand::RemoveSubtree{node});
    if (!gone) return std::unexpected(abandon(document, registry, std::move(gone.error())));
    last_parent = parent;
    ++removed;
    if (active_page == node) active_page.reset();
  }
  if (auto committed = document.commit_transaction(registry); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  document.select_node(last_parent);
  if (removed > 0) status = fmt::format("removed {} node(s)", removed);
  return {};
}

DocumentResult<> EditorApp::delete_context_or_selected_node(const qartore::scene::TypeRegistry& registry) {
  if (const auto target = std::exchange(context_target, std::nullopt)) document.select_node(*target);
  return delete_selected_node(registry);
}

DocumentResult<> EditorApp::add_child_node_of_at(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                 NodeTypeChoice choice, std::optional<qartore::core::Vec2i> position) {
  if (auto opened = document.begin_transaction(); !opened) return opened;
  auto added = document.apply_transaction_command(
      registry, qartore::scene::SceneCommand::AddTypedNode{parent, choice.node_type, choice.attributes});
  if (!added) return std::unexpected(abandon(document, registry, std::move(added.error())));
  const auto* holder = document.scene.node(parent);
  if (holder != nullptr && !holder->children().empty()) {
    const NodeId child = holder->children().back();
    if (position) {
      auto placed = document.apply_transaction_command(
          registry, qartore::scene::SceneCommand::SetAttribute{
                        child, qartore::scene::attr_local_position(),
                        qartore::attributes::AttributeValue(qartore::core::Vec3i{position->x, position->y, 0})});
      if (!placed) return std::unexpected(abandon(document, registry, std::move(placed.error())));
    }
    document.select_node(child);
  }
  if (auto committed = document.commit_transaction(registry); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  status = fmt::format("added {}", choice.label);
  return {};
}

DocumentResult<> EditorApp::add_page(const qartore::scene::TypeRegistry& registry) {
  const auto page_type = qartore::attributes::NodeTypeId("scene.page");
  const auto choice = std::ranges::find(node_type_choices, page_type, &NodeTypeChoice::node_type);
  if (choice == node_type_choices.end()) return {};
  if (auto added = add_child_node_of_at(registry, active_page_node(), *choice, std::nullopt); !added) return added;
  status = "added page";
  return {};
}

}  // namespace qarto::editor
