// The document's answers to what its views ask: the tree's rows, the nodes'
// labels, the library's templates, a free instance name, the inspector's
// attributes and the document's bounds.
#include <fmt/format.h>

#include <algorithm>

#include "qarto/editor/document.hpp"
#include "qartore/scene/instance.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeSpec;
using qartore::scene::SceneNode;

// ---- the views' queries -------------------------------------------------------------------

std::vector<DocumentTreeRow> EditorDocument::tree_rows(const CollapsedTest& collapsed) const {
  return tree_rows_from(scene.root(), collapsed);
}

std::vector<DocumentTreeRow> EditorDocument::tree_rows_from(NodeId start, const CollapsedTest& collapsed) const {
  std::vector<DocumentTreeRow> rows;
  // Depth 0 makes the start node expandable whatever its type, so a page listed from here shows
  // its children, while the same page met deeper in a listing is a leaf row.
  push_tree_rows(start, 0, collapsed, rows);
  return rows;
}

void EditorDocument::push_tree_rows(NodeId start, std::size_t start_depth, const CollapsedTest& collapsed,
                                    std::vector<DocumentTreeRow>& rows) const {
  // An explicit stack, children pushed last first, gives the depth-first
  // order of a recursive listing without its depth limit. Each entry carries
  // its node, so every node is looked up once.
  struct Pending {
    NodeId id;
    const SceneNode* node;
    std::size_t depth;
  };
  // The start node is queued even when the lookup finds nothing, so a missing id still yields one
  // row, labelled as missing.
  std::vector<Pending> pending{{start, scene.node(start), start_depth}};
  while (!pending.empty()) {
    // A copy, not a reference: the pop and the pushes below would leave a reference into the
    // vector dangling.
    const Pending next = pending.back();
    pending.pop_back();
    const SceneNode* node = next.node;
    const bool expandable = next.depth == 0 || !node ||
                            (!node->render_boundary() && node->node_type() != qartore::scene::page_node_type());
    // Asked once for each listed row, leaf rows included, because the row stores the answer. The
    // function must not be empty, since calling an empty `std::function` throws.
    const bool is_collapsed = collapsed(next.id);
    const bool expand = expandable && !is_collapsed;
    bool any_visible = false;
    if (node) {
      const auto& children = node->children();
      // Children a, b, c are pushed as c, b, a. Then a is popped first, and its own children land
      // above b, so a's whole subtree is listed before b.
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const SceneNode* child = scene.node(*it);
        if (!child || child->internal()) continue;
        // Set before the break, so a collapsed node still learns that it has a visible child; one
        // is enough, and the rest need no lookup.
        any_visible = true;
        if (!expand) break;
        pending.push_back({*it, child, next.depth + 1});
      }
    }
    // The children are only queued at this point, so the parent's row still precedes theirs.
    rows.push_back(DocumentTreeRow{label_of(next.id, node), next.id, next.depth, expandable && any_visible, is_collapsed});
  }
}

std::string EditorDocument::node_label(NodeId id) const { return label_of(id, scene.node(id)); }

std::string EditorDocument::label_of(NodeId id, const SceneNode* node) const {
  if (!node) return fmt::format("missing {}", id.value);
  static const qartore::attributes::AttributeId name_id = qartore::scene::attr_node_name();
  // `base` is only a view; both returns below build a new string from it, so the label does not
  // depend on the node afterwards.
  std::string_view base = node->attr_str(name_id, "");
  if (base.empty()) base = node->node_type().as_str();
  if (is_instance(*node)) {
    // An instance with an empty source falls through to the plain label, without an arrow.
    if (const std::string source = qartore::scene::instance_source(*node); !source.empty()) {
      return fmt::format("{} -> {}", base, source);
    }
  }
  return std::string(base);
}

std::string EditorDocument::node_label_with_id(NodeId id) const {
  // Checked here so that a missing node gives "missing 42" and not "missing 42 #42".
  if (!scene.node(id)) return fmt::format("missing {}", id.value);
  return fmt::format("{} #{}", node_label(id), id.value);
}

std::vector<LibraryTemplate> EditorDocument::library_templates() const {
  std::vector<LibraryTemplate> templates;
  for (const auto& [id, node] : scene.nodes()) {
    if (!is_library_page(node)) continue;
    // Only direct children are offered; deeper named nodes are part of a template, and unnamed
    // children are skipped.
    for (const NodeId child_id : node.children()) {
      const SceneNode* child = scene.node(child_id);
      if (!child) continue;
      if (std::string name = qartore::scene::node_name(*child); !name.empty()) {
        templates.emplace_back(std::move(name), child->node_type());
      }
    }
  }
  // Templates with equal names are all kept, in the order they were collected.
  std::stable_sort(templates.begin(), templates.end(),
                   [](const LibraryTemplate& a, const LibraryTemplate& b) { return a.first < b.first; });
  return templates;
}

std::string EditorDocument::unique_instance_name(std::string_view text) const {
  const auto dot = text.rfind('.');
  // "ui.button" gives "button", text without a dot is used whole, and "ui." leaves nothing, so it
  // becomes "instance".
  std::string_view base = dot == std::string_view::npos ? text : text.substr(dot + 1);
  if (base.empty()) base = "instance";
  const auto used = scene.named_nodes();
  // With "button.1" and "button.3" in use, this returns "button.2": gaps are filled. The name is
  // not reserved, so a second call before the scene changes returns the same one.
  for (std::int32_t n = 1;; ++n) {
    std::string candidate = fmt::format("{}.{}", base, n);
    if (!used.contains(candidate)) return candidate;
  }
}

std::vector<AttributeSpec> EditorDocument::inspector_specs(NodeId id) const {
  const SceneNode* node = scene.node(id);
  if (!node) return {};
  std::vector<AttributeSpec> specs = node->attribute_specs();
  if (node->row_column_member()) return specs;
  const auto layout_child = qartore::scene::layout_child_attributes();
  // Matched by attribute id alone, so a spec is dropped even if its other fields differ from the
  // layout list's.
  std::erase_if(specs, [&](const AttributeSpec& spec) {
    return std::any_of(layout_child.begin(), layout_child.end(),
                       [&](const AttributeSpec& child_spec) { return child_spec.id == spec.id; });
  });
  return specs;
}

qartore::core::Box3i EditorDocument::world_bounds() const {
  if (const SceneNode* root = scene.node(scene.root())) return root->bounds();
  return qartore::core::Box3i{{0, 0, 0}, {1, 1, 1}};
}

}  // namespace qarto::editor
