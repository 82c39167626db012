/*
 * Lists a document's nodes and pages as rows, draws such rows, keeps a tree widget's selection and
 * scroll in range, and adds or removes nodes. Listings go through a memo that is rebuilt when the
 * scene, its content version, the page or the folded set changes. Turning a row number back into a
 * node reads the same memo, so a row means the same node in both. Edits run inside a document
 * transaction that is cancelled when a command fails, and the selection moves to the parent of
 * what was removed or to the node just added.
 */
#include "qarto/editor/tree.hpp"

#include <algorithm>
#include <utility>

#include <fmt/core.h>

#include "qarto/editor/core.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::NodeId;

namespace {

// The text that splits a row's label from its detail; tree_rows cuts at its first occurrence.
constexpr std::string_view instance_arrow = " -> ";

// Gives nothing for a negative row, a row past the end, or a row that stands for something other
// than a scene node, so callers may pass a raw pointer position.
std::optional<NodeId> node_at_row(const std::vector<TreeRow>& rows, std::int32_t row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return std::nullopt;
  const auto* node = std::get_if<TreeEntryKind::Node>(&rows[static_cast<std::size_t>(row)].entry.value);
  if (node == nullptr) return std::nullopt;
  return node->node;
}

}  // namespace

std::vector<TreeRow> EditorCore::tree_rows() const {
  // Every frame lists the page anew; the listing's storage is kept between
  // calls, since growing a vector of thousands of rows from nothing each time
  // cost more than forming the rows.
  thread_local std::vector<DocumentTreeRow> document_rows;
  document_rows.clear();
  // The walk is told which nodes are folded through the callback, and starts at the active page
  // with depth 0.
  document.push_tree_rows(active_page_node(), 0, [this](NodeId node) { return collapsed.contains(node); },
                          document_rows);
  std::vector<TreeRow> rows;
  rows.reserve(document_rows.size());
  for (DocumentTreeRow& row : document_rows) {
    // The label is moved out of the kept listing, which is harmless because that listing is
    // cleared before its next use.
    TreeRow made{TreeEntryKind{TreeEntryKind::Node{row.node}}, std::move(row.label), {}, row.depth, row.has_children,
                 row.collapsed};
    if (const auto arrow = made.label.find(instance_arrow); arrow != std::string::npos) {
      // "hero -> base" becomes label "hero" and detail "-> base". The detail must be copied before
      // the label is cut, or its text would be gone.
      made.detail = "-> " + made.label.substr(arrow + instance_arrow.size());
      made.label.resize(arrow);
    }
    rows.push_back(std::move(made));
  }
  return rows;
}

namespace {

// The memo's rows when they were listed for this state, else `list()`'s,
// kept for the next call.
template <typename List>
SharedTreeRows rows_for(std::optional<EditorCore::ListedRows>& memo, const EditorDocument& document, NodeId page,
                        const std::unordered_set<NodeId>& collapsed, List list) {
  const qartore::scene::Scene& scene = document.scene;
  // Identity and page are compared first, and the folded set, which may be large, last.
  if (memo && memo->scene == scene.identity() && memo->page == page && memo->collapsed == collapsed) {
    // An edit that changed no row since the listing keeps it.
    if (document.last_value_edit.rows_kept &&
        document.last_value_edit.bridges(memo->content, scene.content_version())) {
      // Moving the memo's version forward lets the next such edit be bridged from here; otherwise
      // its starting version would no longer match.
      memo->content = scene.content_version();
    }
    if (memo->content == scene.content_version()) return memo->rows;
  }
  // The memo gets a new shared list rather than having the old one changed, so a caller still
  // holding the earlier rows keeps them intact.
  memo = EditorCore::ListedRows{scene.identity(), scene.content_version(), page, collapsed,
                               std::make_shared<const std::vector<TreeRow>>(list())};
  return memo->rows;
}

}  // namespace

SharedTreeRows EditorCore::listed_tree_rows() const {
  // The lambda runs only when the memo does not match, so asking again for an unchanged state does
  // not list the page again.
  return rows_for(listed_tree_rows_, document, active_page_node(), collapsed, [this] { return tree_rows(); });
}

SharedTreeRows EditorCore::listed_page_rows() const {
  // Folding does not hide pages from the page tree.
  static const std::unordered_set<NodeId> none;
  // The key is the root and a set that stays empty, so folding a node or switching the active page
  // leaves this memo valid.
  return rows_for(listed_page_rows_, document, document.scene.root(), none, [this] {
    std::vector<TreeRow> rows;
    push_page_rows(document.scene.root(), 0, rows);
    return rows;
  });
}

// Walks the whole subtree but adds a row for pages only. Other nodes pass their own level on to
// their children, so a page inside a group inside a page at depth 0 is listed at depth 1, as
// though the group were not there.
void EditorCore::push_page_rows(NodeId node, std::size_t depth, std::vector<TreeRow>& rows) const {
  const auto& scene = document.scene;
  const auto page_type = qartore::attributes::NodeTypeId("scene.page");
  // Documents come from data and may be deep: an explicit stack, children
  // pushed last-first so they come off in document order.
  std::vector<std::pair<NodeId, std::size_t>> stack{{node, depth}};
  while (!stack.empty()) {
    const auto [id, level] = stack.back();
    stack.pop_back();
    const auto* current = scene.node(id);
    // Skipping an internal node skips everything below it too, since its children are not pushed.
    if (current == nullptr || current->internal()) continue;
    std::size_t child_level = level;
    if (current->node_type() == page_type) {
      std::string label = document.node_label(id);
      if (current->attr_str(qarto::scene::attr_page_kind(), "") == "library") label += " [library]";
      // Pages are listed as having no children and not folded, so the page tree draws no fold
      // marker even for nested pages.
      rows.push_back(TreeRow{TreeEntryKind{TreeEntryKind::Node{id}}, std::move(label), {}, level, false, false});
      child_level = level + 1;
    }
    const auto& children = current->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, child_level);
  }
}

// Falls back in steps: the chosen page while its node exists, then the first page in document
// order, then the root when there is no page. The result is therefore a usable starting point for
// a listing.
NodeId EditorCore::active_page_node() const {
  if (active_page && document.scene.node(*active_page) != nullptr) return *active_page;
  // The page tree's first row, found without listing (and labelling) every
  // page: every frame asks, and the walk stops at the first page.
  const auto& scene = document.scene;
  const auto page_type = qartore::attributes::NodeTypeId("scene.page");
  std::vector<NodeId> stack{scene.root()};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const auto* current = scene.node(id);
    if (current == nullptr || current->internal()) continue;
    if (current->node_type() == page_type) return id;
    const auto& children = current->children();
    // Children go on in reverse, as in push_page_rows, so both walks meet the same page first. A
    // change to one order needs the same change in the other.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return scene.root();
}

std::optional<NodeId> EditorCore::page_node_at_row(std::int32_t row) const {
  return node_at_row(*listed_page_rows(), row);
}

std::optional<NodeId> EditorCore::tree_node_at_row(std::int32_t row) const {
  return node_at_row(*listed_tree_rows(), row);
}

namespace {

using qartore::render::Color;

constexpr Color tree_white{255, 255, 255};
constexpr Color tree_black{0, 0, 0};
constexpr Color tree_cyan{0, 255, 255};
constexpr Color tree_yellow{255, 255, 0};
constexpr Color detail_on_marked{0, 96, 96};
constexpr Color detail_grey{128, 128, 128};

// An attribute that is absent or holds another type reads as 0, which callers take as the first
// row or an unscrolled pane.
std::int32_t stored_int_or_zero(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& id) {
  const auto* value = node.stored_attribute(id);
  const auto* number = value != nullptr ? value->get_if<std::int32_t>() : nullptr;
  return number != nullptr ? *number : 0;
}

// At least one row, so the scroll sums below still work for a pane whose laid-out height is zero.
std::int32_t visible_height(const qartore::scene::SceneNode& node) {
  return std::max(node.effective_bounds().size.height, 1);
}

}  // namespace

// Makes a buffer as high as the window, not the list, so the cost follows what is visible. With a
// window starting at 40, row 42 is drawn at y 2.
EditorResult<qartore::render::Buffer> EditorCore::render_tree_rows(NodeId tree, const std::vector<TreeRow>& rows,
                                                                  std::optional<TreeRowWindow> window) const {
  const auto* widget = shell.node(tree);
  if (widget == nullptr) {
    return std::unexpected(EditorError{EditorError::Scene{qartore::scene::SceneError::missing_node(tree)}});
  }
  const auto size = widget->effective_bounds().size;
  // Without a window the full height of the widget is drawn from row 0.
  const TreeRowWindow shown = window.value_or(TreeRowWindow{0, size.height});
  auto builder = qartore::render::BufferBuilder::make(size.width, shown.count);
  if (!builder) return std::unexpected(EditorError{EditorError::InvalidRenderSize{{size.width, shown.count}}});
  builder->fill(qartore::render::Cell::narrow(" ", tree_white, tree_black, 0));
  const std::int32_t selected = stored_int_or_zero(*widget, qartore::gui::attr_gui_selected());

  // Stops at the end of the rows; lines left over keep the blank fill.
  for (std::int32_t i = shown.first; i < shown.first + shown.count && static_cast<std::size_t>(i) < rows.size(); ++i) {
    const TreeRow& row = rows[static_cast<std::size_t>(i)];
    const std::int32_t y = i - shown.first;
    const auto* node = std::get_if<TreeEntryKind::Node>(&row.entry.value);
    Color fg = std::holds_alternative<TreeEntryKind::AssetDirectory>(row.entry.value) ? tree_cyan : tree_white;
    Color bg = tree_black;
    bool marked = false;
    // A row is marked when it is the widget's own selected row or when its node is in the
    // document's selection, so several rows can be marked at once.
    if (i == selected || (node != nullptr && document.is_selected(node->node))) {
      fg = tree_black;
      bg = tree_cyan;
      marked = true;
    }
    // Tested after the selection so that a drop target shows yellow even when it is selected too.
    if (node != nullptr && tree_drop_target == node->node) {
      fg = tree_black;
      bg = tree_yellow;
      marked = true;
    }
    // Rows without children get two blanks in place of the marker, so labels at the same depth
    // line up.
    const std::string_view marker = !row.has_children ? "  " : row.collapsed ? "▸ " : "▾ ";
    // Two columns for each level plus two for the marker: at depth 2 the label starts at column 6.
    const std::string text = std::string(row.depth * 2, ' ') + std::string(marker) + row.label;
    const auto end = builder->write_text(0, y, qartore::render::fit_text(text, size.width),
                                         qartore::render::TextStyle{fg, bg, 0, {}});
    // One column is kept as a gap before the detail. In a width of 30 with the label ending at 20,
    // the detail has 9 columns; with 3 or fewer it is dropped.
    const std::int32_t room = size.width - end.x - 1;
    if (!row.detail.empty() && room > 3) {
      builder->write_text(end.x + 1, y, qartore::render::fit_text(row.detail, room),
                          qartore::render::TextStyle{marked ? detail_on_marked : detail_grey, bg, 0, {}});
    }
  }
  return std::move(*builder).into_buffer();
}

// Finds the rows visible through the scrolling parent. It gives nothing when the parent has no
// stored scroll offset or the tree has no height, and render_tree_rows then draws the full height.
std::optional<TreeRowWindow> EditorCore::tree_row_window(NodeId tree) const {
  const auto* widget = shell.node(tree);
  if (widget == nullptr || !widget->parent()) return std::nullopt;
  const auto* pane = shell.node(*widget->parent());
  if (pane == nullptr || pane->stored_attribute(qartore::scene::attr_layout_scroll_offset()) == nullptr) {
    return std::nullopt;
  }
  const std::int32_t height = widget->effective_bounds().size.height;
  if (height <= 0) return std::nullopt;
  const std::int32_t first = std::clamp(stored_int_or_zero(*pane, qartore::scene::attr_layout_scroll_offset()), 0,
                                        std::max(height - 1, 0));
  // The count is cut at the tree's end: height 100, offset 95 and a pane 20 high give 5 rows from
  // 95.
  return TreeRowWindow{first, std::clamp(visible_height(*pane), 1, std::max(height - first, 1))};
}

// Brings the widget in line with a list of count rows: the selected index is clamped, then the
// content length, and last the scroll offset. An empty list gives index 0.
void EditorCore::sync_tree_node(NodeId tree, std::int32_t count, std::optional<std::int32_t> wanted, bool force) {
  const auto* widget = shell.node(tree);
  if (widget == nullptr) return;
  const std::int32_t current = stored_int_or_zero(*widget, qartore::gui::attr_gui_selected());
  const std::int32_t index = std::clamp(wanted.value_or(current), 0, std::max(count - 1, 0));
  set_node_int(tree, qartore::gui::attr_gui_content_len(), count);
  set_node_int(tree, qartore::gui::attr_gui_selected(), index);
  const auto parent = widget->parent();
  if (!parent || shell.node(*parent) == nullptr) return;
  set_node_int(*parent, qartore::scene::attr_layout_content_main(), count);
  const auto* pane = shell.node(*parent);
  const std::int32_t offset = stored_int_or_zero(*pane, qartore::scene::attr_layout_scroll_offset());
  // After the list shrinks, the offset is pulled back to the last full view: 50 rows in a pane 20
  // high allow at most 30, so 40 becomes 30.
  const std::int32_t clamped = std::clamp(offset, 0, std::max(count - visible_height(*pane), 0));
  if (clamped != offset) set_node_int(*parent, qartore::scene::attr_layout_scroll_offset(), clamped);
  // Scrolls to the selection only when it moved or the caller insists; otherwise each sync would
  // undo scrolling away from the selected row.
  if (force || index != current) scroll_tree_selection_into_view(*parent, index);
}

// Moves the pane by the least that shows the row. With offset 10 and height 5, rows 10 to 14 are
// visible: row 17 gives offset 13, row 8 gives 8, and row 12 changes nothing.
void EditorCore::scroll_tree_selection_into_view(NodeId pane, std::int32_t row) {
  const auto* node = shell.node(pane);
  if (node == nullptr) return;
  const std::int32_t offset = stored_int_or_zero(*node, qartore::scene::attr_layout_scroll_offset());
  const std::int32_t height = visible_height(*node);
  std::int32_t moved = offset;
  if (row < offset) {
    moved = row;
  } else if (row >= offset + height) {
    moved = row - height + 1;
  }
  moved = std::max(moved, 0);
  if (moved != offset) set_node_int(pane, qartore::scene::attr_layout_scroll_offset(), moved);
}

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

DocumentResult<> EditorCore::delete_selected_node(const qartore::scene::TypeRegistry& registry) {
  // A copy, so the list being walked stays fixed while the removals run. The primary selection
  // stands in when the list is empty.
  std::vector<NodeId> doomed = document.selection;
  if (doomed.empty() && document.primary_selection) doomed.push_back(*document.primary_selection);
  if (doomed.empty()) return {};
  // All removals share one transaction, so they are committed together or, when one fails,
  // cancelled together.
  if (auto opened = document.begin_transaction(); !opened) return opened;

  std::optional<NodeId> last_parent;
  std::size_t removed = 0;
  for (const NodeId node : doomed) {
    // The root is passed over and the rest are still removed; a later count message then replaces
    // this status.
    if (node == document.scene.root()) {
      status = "cannot remove root";
      continue;
    }
    const auto* found = document.scene.node(node);
    // A node selected along with its ancestor may already have gone with it. It is skipped and not
    // counted, so a parent followed by its child reports one removal.
    if (found == nullptr) continue;
    // Read before the removal, because the node it comes from does not outlive the command.
    const auto parent = found->parent();
    auto gone = document.apply_transaction_command(registry, qartore::scene::SceneCommand::RemoveSubtree{node});
    if (!gone) return std::unexpected(abandon(document, registry, std::move(gone.error())));
    last_parent = parent;
    ++removed;
    // Covers the page being removed itself; when it goes with an ancestor, active_page_node
    // ignores the id that no longer resolves.
    if (active_page == node) active_page.reset();
  }
  if (auto committed = document.commit_transaction(registry); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  document.select_node(last_parent);
  if (removed > 0) status = fmt::format("removed {} node(s)", removed);
  return {};
}

DocumentResult<> EditorCore::delete_context_or_selected_node(const qartore::scene::TypeRegistry& registry) {
  // The exchange clears the context target as it is read, so the next delete goes by the selection
  // even if this one fails.
  if (const auto target = std::exchange(context_target, std::nullopt)) document.select_node(*target);
  return delete_selected_node(registry);
}

// Adds the node and, when a position is given, places it in the same transaction, so a failed
// placement takes the new node back out as well.
DocumentResult<> EditorCore::add_child_node_of_at(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                 NodeTypeChoice choice, std::optional<qartore::core::Vec2i> position) {
  if (auto opened = document.begin_transaction(); !opened) return opened;
  auto added = document.apply_transaction_command(
      registry, qartore::scene::SceneCommand::AddTypedNode{parent, choice.node_type, choice.attributes});
  if (!added) return std::unexpected(abandon(document, registry, std::move(added.error())));
  const auto* holder = document.scene.node(parent);
  if (holder != nullptr && !holder->children().empty()) {
    // The command's result is not used to find the new node; this relies on a new child being
    // placed last among its parent's children.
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
  // Set after the commit, so a failed one does not report an added node.
  status = fmt::format("added {}", choice.label);
  return {};
}

DocumentResult<> EditorCore::add_page(const qartore::scene::TypeRegistry& registry) {
  const auto page_type = qartore::attributes::NodeTypeId("scene.page");
  const auto choice = std::ranges::find(node_type_choices, page_type, &NodeTypeChoice::node_type);
  // Without a page entry in the table of node types, nothing is added and the call still succeeds.
  if (choice == node_type_choices.end()) return {};
  // The new page becomes a child of the active page, or of whatever active_page_node falls back
  // to, and is selected once added.
  if (auto added = add_child_node_of_at(registry, active_page_node(), *choice, std::nullopt); !added) return added;
  status = "added page";
  return {};
}

}  // namespace qarto::editor
