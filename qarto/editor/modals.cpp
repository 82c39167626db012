// The drop-down and context-menu overlays of `EditorCore`. An overlay is a
// full-screen `scene.node` under the shell root holding the list or the menu
// copy, so a click beside the list lands on the overlay and can close it.
// An open that fails takes its overlay away again: a full-screen node left
// behind would swallow every click on the editor under it.
#include <algorithm>

#include "qarto/editor/core.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Size2i;
using qartore::core::Vec3i;

Size2i EditorCore::screen_size() const {
  const auto* root = shell.node(shell.root());
  if (root == nullptr) return Size2i{0, 0};
  const auto size = root->effective_bounds().size;
  return Size2i{size.width, size.height};
}

EditorResult<NodeId> EditorCore::add_overlay_root(const qartore::scene::TypeRegistry& registry) {
  const Size2i screen = screen_size();
  auto root = add_shell_node(registry, shell.root(), qartore::scene::default_node_type());
  if (!root) return root;
  shell.node_mut(*root)->set_bounds(Box3i{{0, 0, 0}, {screen.width, screen.height, 1}});
  return root;
}

void EditorCore::drop_shell_subtree(NodeId node) { (void)shell.remove_node_subtree(node); }

EditorResult<> EditorCore::open_dropdown_for_source(const qartore::scene::TypeRegistry& registry, NodeId source,
                                                   std::vector<ChoiceOption> options) {
  if (options.empty()) return {};
  if (open_dropdown) {
    drop_shell_subtree(open_dropdown->root);
    open_dropdown.reset();
  }
  const Size2i screen = screen_size();
  const auto place = shell.global_bounds(source);
  if (!place) return std::unexpected(EditorError{EditorError::Scene{place.error()}});

  auto root = add_overlay_root(registry);
  if (!root) return std::unexpected(root.error());
  auto list = add_shell_node(registry, *root, qartore::gui::list_type());
  if (!list) {
    drop_shell_subtree(*root);
    return std::unexpected(list.error());
  }

  const auto rows = static_cast<std::int32_t>(
      std::clamp<std::size_t>(options.size(), 1, static_cast<std::size_t>(dropdown_max_rows)));
  std::int32_t width = place->size.width;
  for (const ChoiceOption& option : options) width = std::max(width, qartore::render::text_columns(option.label) + 1);
  const std::int32_t x = place->origin.x;
  const std::int32_t y = place->origin.y;
  const std::int32_t below = y + place->size.height;
  const std::int32_t list_y = below + rows > screen.height && y >= rows ? y - rows : below;

  auto* node = shell.node_mut(*list);
  (void)node->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{x, list_y, 0}));
  node->set_bounds(Box3i{{0, 0, 0}, {width, rows, 1}});
  (void)node->set_attribute(qartore::gui::attr_gui_items(), choice_items(options));
  (void)node->set_attribute(qartore::gui::attr_gui_selected(), AttributeValue(std::int32_t{0}));
  (void)node->set_attribute(qartore::gui::attr_gui_bg(), AttributeValue(qartore::render::OptionalColor(dropdown_bg)));
  (void)node->set_attribute(qartore::gui::attr_gui_fg(), AttributeValue(dropdown_fg));

  open_dropdown = OpenDropdown{std::move(options), *root, *list, source};
  return {};
}

void EditorCore::close_dropdown(qartore::gui::GuiState& gui) {
  if (open_dropdown) {
    drop_shell_subtree(open_dropdown->root);
    open_dropdown.reset();
  }
  gui.set_focused(std::nullopt);
}

EditorResult<> EditorCore::open_menu(const qartore::scene::TypeRegistry& registry, NodeId menu_template,
                                    std::int32_t x, std::int32_t y) {
  // The template is read before the open menu goes: a name lookup can land
  // on the open copy (copies keep their template's names), which closing
  // would remove from under the read.
  auto copy = qartore::scene::serialize_subtree(shell, menu_template);
  if (open_context_menu) {
    drop_shell_subtree(*open_context_menu);
    open_context_menu.reset();
  }
  if (!copy) return std::unexpected(EditorError{EditorError::Scene{copy.error()}});
  auto root = add_overlay_root(registry);
  if (!root) return std::unexpected(root.error());
  auto added = qartore::scene::add_serialized_child(shell, registry, *root, *copy);
  if (!added) {
    drop_shell_subtree(*root);
    return std::unexpected(EditorError{EditorError::Scene{added.error().error}});
  }
  auto* top = shell.node_mut(*added);
  (void)top->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{x, y, 0}));
  (void)top->set_attribute(qartore::scene::attr_render_boundary(), AttributeValue(false));
  open_context_menu = *root;
  return {};
}

}  // namespace qarto::editor
