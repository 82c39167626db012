// The rows of the editor's tree panels: the page tree (every page of the
// document, nested pages indented), the node tree (the active page's nodes)
// and the asset tree share one row type. Rows are never stored: every call
// that needs them forms them anew from the document and the editor's state,
// so they always match the document. Listing and drawing rows are
// `EditorCore` methods (core.hpp), shared by the trees of every workspace;
// the page and node trees' actions are `PageWorkspace`'s (qarto/editor/page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qartore/core/ids.hpp"

namespace qarto::editor {

// What a tree row stands for.
struct TreeEntryKind {
  struct AssetDirectory {
    std::string path;
    friend bool operator==(const AssetDirectory&, const AssetDirectory&) = default;
  };
  struct AssetFile {
    std::string path;
    friend bool operator==(const AssetFile&, const AssetFile&) = default;
  };
  struct Node {
    qartore::core::NodeId node;
    friend bool operator==(const Node&, const Node&) = default;
  };
  std::variant<AssetDirectory, AssetFile, Node> value;
  friend bool operator==(const TreeEntryKind&, const TreeEntryKind&) = default;
};

struct TreeRow {
  TreeEntryKind entry;
  std::string label;
  // Drawn dimmed after the label; empty for most rows.
  std::string detail;
  // Indentation, 0 at the left.
  std::size_t depth = 0;
  // The row shows a fold marker.
  bool has_children = false;
  // "▸" (children hidden) rather than "▾".
  bool collapsed = false;
  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// The rows of a tree panel on screen: the pane above the tree scrolls it,
// and only the rows it shows are drawn, so a tree of thousands of rows costs
// what a screenful costs.
struct TreeRowWindow {
  std::int32_t first = 0;
  std::int32_t count = 0;
  friend bool operator==(const TreeRowWindow&, const TreeRowWindow&) = default;
};

// Rows listed once and shared by whoever shows them; never changed after.
using SharedTreeRows = std::shared_ptr<const std::vector<TreeRow>>;

}  // namespace qarto::editor
