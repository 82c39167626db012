// Sections: loading · frames · shell nodes.
#include "qarto/editor/core.hpp"

#include <algorithm>
#include <unordered_map>

#include "qarto/editor/node_types.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Size2i;
using qartore::core::Vec3i;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::scene::SceneLoadError;

namespace {

EditorError scene_error(qartore::scene::SceneError error) { return EditorError{EditorError::Scene{std::move(error)}}; }

// The store's own error, told as the document reader tells it.
EditorError asset_error(qartore::assets::AssetError error) {
  return EditorError{EditorError::Document{
      EditorDocumentError{EditorDocumentError::Asset{SceneLoadError{SceneLoadError::Asset{std::move(error)}}}}}};
}

// The requests for this frame's pictures; a picture equal to the last
// frame's, or one the drawing found unchanged without drawing it
// (`as_before`), keeps the last one's request, and with it its version. A
// picture of part of its widget lands at its offset.
std::unordered_map<NodeId, LayerRequest> kept_requests(std::unordered_map<NodeId, LayerRequest>& kept,
                                                       OverrideMap drawn,
                                                       const std::unordered_set<NodeId>& as_before,
                                                       const std::unordered_map<NodeId, qartore::core::Vec2i>& offsets) {
  // Built afresh from this frame's nodes, so a widget that was neither drawn nor found unchanged
  // drops out, and its old request is forgotten when the map replaces the kept one.
  std::unordered_map<NodeId, LayerRequest> requests;
  for (const NodeId node : as_before) {
    // A node reported as unchanged but with no kept request gets no entry, and so no override in
    // this frame.
    if (const auto old = kept.find(node); old != kept.end()) requests.emplace(node, old->second);
  }
  for (auto& [node, picture] : drawn) {
    const auto at = offsets.find(node);
    const qartore::core::Vec2i offset = at != offsets.end() ? at->second : qartore::core::Vec2i{};
    const auto old = kept.find(node);
    // The offset must match as well as the picture: the same cells moved to another place need a
    // new request. The pictures are compared by content, after the check that the old request has
    // a buffer at all.
    if (old != kept.end() && old->second.buffer != nullptr && old->second.offset == offset &&
        *old->second.buffer == picture) {
      requests.emplace(node, old->second);
    } else {
      auto request = LayerRequest::make(std::move(picture));
      request.offset = offset;
      requests.emplace(node, std::move(request));
    }
  }
  // Copied, not moved: the caller needs the requests now, and the next frame compares against the
  // kept ones.
  kept = requests;
  return requests;
}

}  // namespace

// --- loading -----------------------------------------------------------------

EditorCore::EditorCore(Loaded loaded)
    : document(std::move(loaded.document)),
      shell(std::move(loaded.shell)),
      node_type_choices(std::move(loaded.node_type_choices)),
      assets(std::move(loaded.assets)) {}

// Gathers all that the constructor takes over: the shell scene, the open document, the node type
// choices and the asset listing. The steps run in order and the first failure ends the load with
// its error, so no half-filled Loaded is returned.
EditorResult<EditorCore::Loaded> EditorCore::load(const qartore::scene::TypeRegistry& registry,
                                                  const qartore::assets::AssetStore& store,
                                                  const qartore::assets::AssetPath& shell_path,
                                                  const qartore::assets::AssetPath& document_path) {
  auto shell_document = qartore::scene::SerializedScene::load(store, shell_path);
  if (!shell_document) return std::unexpected(asset_error(std::move(shell_document.error())));
  auto shell_scene = qartore::scene::from_serialized(registry, *shell_document);
  if (!shell_scene) return std::unexpected(scene_error(std::move(shell_scene.error())));
  auto opened = EditorDocument::load_asset(registry, store, document_path);
  if (!opened) return std::unexpected(EditorError{EditorError::Document{std::move(opened.error())}});
  auto listing = store.list_all();
  if (!listing) return std::unexpected(asset_error(std::move(listing.error())));
  return Loaded{std::move(*opened), std::move(*shell_scene), qarto::editor::node_type_choices(registry),
                std::move(*listing)};
}

// --- frames ------------------------------------------------------------------

EditorResult<qartore::render::Buffer> EditorCore::sync_and_render(const qartore::scene::TypeRegistry& registry,
                                                                 std::int32_t width, std::int32_t height) {
  // A frame with fixed inputs: beat 1, time 0, no camera target, no focused or hovered node and no
  // caret. The rest comes from the registry's own context.
  RenderContext frame = registry.render_context();
  frame.beat = 1;
  frame.time = 0.0f;
  frame.camera_target.reset();
  return sync_and_render_focused(registry, width, height, std::nullopt, std::nullopt, false, frame);
}

// Brings the shell up to date and draws it, in a fixed order: layout, widget sync, focus marks,
// layout again, composites, the editor's own widget pictures, then the whole scene with those
// pictures as overrides. A failure before the drawing returns at once, and the changes already
// made to the shell stay.
EditorResult<qartore::render::Buffer> EditorCore::sync_and_render_focused(const qartore::scene::TypeRegistry& registry,
                                                                         std::int32_t width, std::int32_t height,
                                                                         std::optional<NodeId> focus,
                                                                         std::optional<NodeId> second, bool caret,
                                                                         const RenderContext& frame) {
  const Box3i viewport{{0, 0, 0}, {width, height, 1}};
  // Laid out before the sync, so that code reading effective bounds there finds sizes for this
  // viewport and not for the last one.
  if (auto laid = shell.apply_layout(registry, viewport); !laid) return std::unexpected(scene_error(laid.error()));
  if (auto synced = sync_dynamic_widgets(registry); !synced) return std::unexpected(std::move(synced.error()));

  // A panel is framed in cyan while the focus is inside it. Written only on
  // a change, so a still frame leaves the scene's version, and the
  // renderer's caches, alone.
  std::vector<NodeId> chain;
  if (focus) {
    // When the chain cannot be found, as for a focus whose node has gone, it stays empty and every
    // panel counts as unfocused.
    if (auto found = shell.parent_chain(*focus)) chain = std::move(*found);
  }
  const auto focus_within = attr_editor_focus_within();
  for (const auto& type : {panel_type(), inspector_type()}) {
    for (const NodeId id : shell.nodes_of_type(type)) {
      auto* node = shell.node_mut(id);
      const bool wanted = std::ranges::find(chain, id) != chain.end();
      const auto* stored = node->stored_attribute(focus_within);
      // A missing value, or one that is not a bool, counts as false, so a panel that has never
      // held the focus is not written to.
      const bool* current = stored != nullptr ? stored->get_if<bool>() : nullptr;
      if ((current != nullptr && *current) != wanted) (void)node->set_attribute(focus_within, AttributeValue(wanted));
    }
  }

  // The sync may have added nodes or changed their bounds, and the focus marks are attributes too;
  // this second pass places the result before composites and pictures are made from it.
  if (auto laid = shell.apply_layout(registry, viewport); !laid) return std::unexpected(scene_error(laid.error()));
  if (auto synced = qartore::scene::sync_composites(shell, registry); !synced) {
    return std::unexpected(scene_error(synced.error()));
  }

  // The widgets the editor draws itself, by shell node.
  auto drawn = render_dynamic_widgets(registry, frame);
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  // Compared with the last frame's requests, so an unchanged widget hands the renderer the same
  // request again.
  const std::unordered_map<NodeId, LayerRequest> overrides = kept_requests(drawn_widgets, std::move(*drawn), widgets_as_before, drawn_offsets);
  const auto context_of = [&](NodeId node) {
    RenderContext made = frame;
    // An empty focus or second node equals no id, so both flags are then false for every node.
    made.focused = focus == node;
    made.hovered = second == node;
    made.caret_visible = caret;
    return made;
  };
  // A node without an override gives nullopt and is left to the renderer's ordinary drawing.
  const auto override_of = [&](NodeId node) -> std::optional<LayerRequest> {
    const auto found = overrides.find(node);
    if (found == overrides.end()) return std::nullopt;
    return found->second;
  };
  shell_renderer.begin_frame();
  const auto picture =
      shell_renderer.render_scene_with_overrides(shell, registry, shell.root(), width, height, context_of, override_of);
  // The picture is copied into the result before end_frame is called. No picture becomes an error
  // carrying the size asked for, and since nothing returns between begin_frame and end_frame, the
  // two stay paired on failure as well.
  EditorResult<qartore::render::Buffer> result =
      picture ? EditorResult<qartore::render::Buffer>(qartore::render::Buffer(*picture))
              : std::unexpected(EditorError{EditorError::InvalidRenderSize{Size2i{width, height}}});
  shell_renderer.end_frame();
  return result;
}

// Two renderers keep caches of their own, one for the shell and one for the canvas; both must be
// dropped together or one would go on showing old pictures.
void EditorCore::clear_render_caches() {
  shell_renderer.clear_cache();
  canvas_renderer.clear_cache();
}

// --- shell nodes -------------------------------------------------------------

void EditorCore::set_node_value(NodeId node, const qartore::attributes::AttributeId& id, AttributeValue value) {
  // A node that is no longer in the shell is passed over, and a refused value is dropped without
  // an error, so callers cannot tell from here whether the value was stored.
  if (auto* found = shell.node_mut(node)) (void)found->set_attribute(id, std::move(value));
}

void EditorCore::set_node_int(NodeId node, const qartore::attributes::AttributeId& id, std::int32_t value) {
  set_node_value(node, id, AttributeValue(value));
}

void EditorCore::set_node_string(NodeId node, const qartore::attributes::AttributeId& id, std::string_view text) {
  set_node_value(node, id, AttributeValue::string(std::string(text)));
}

// The type is looked up first, so an unknown one fails before the shell is touched. The node
// starts at the origin with a size of one cell, and its real place and size come from the caller
// or a later layout.
EditorResult<NodeId> EditorCore::add_shell_node(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                               const qartore::attributes::NodeTypeId& node_type) {
  const auto registration = registry.node_type_or_err(node_type);
  if (!registration) return std::unexpected(scene_error(registration.error()));
  auto added = shell.add_typed_node(parent, node_type, Vec3i{0, 0, 0}, Box3i{{0, 0, 0}, {1, 1, 1}},
                                    (*registration)->specs);
  if (!added) return std::unexpected(scene_error(added.error()));
  return *added;
}

// Makes sure that a panel holds a scroll pane and the pane a content node, and returns the
// content. Calling it again reuses both and only fits the pane to the panel's present size.
EditorResult<NodeId> EditorCore::ensure_panel_content(const qartore::scene::TypeRegistry& registry, NodeId panel,
                                                     const qartore::attributes::NodeTypeId& content_type,
                                                     std::optional<std::string_view> name) {
  const auto* panel_node = shell.node(panel);
  std::optional<NodeId> pane;
  // The first child is taken as the pane without a look at its type, so nothing else may be put
  // before it in a panel.
  if (panel_node != nullptr && !panel_node->children().empty()) pane = panel_node->children().front();
  if (!pane) {
    auto added = add_shell_node(registry, panel, qartore::gui::scroll_pane_type());
    if (!added) return added;
    pane = *added;
    // Looked up again because the shell has just gained a node, and a pointer from before the add
    // may no longer hold.
    panel_node = shell.node(panel);
  }
  Size2i inner{0, 0};
  if (panel_node != nullptr) {
    const auto size = panel_node->effective_bounds().size;
    // One cell is left free on each side: a panel of 40 by 10 gives a pane of 38 by 8. A width or
    // height of 2 or less gives 0, never a negative size.
    inner = Size2i{size.width > 2 ? size.width - 2 : 0, size.height > 2 ? size.height - 2 : 0};
  }
  auto* pane_node = shell.node_mut(*pane);
  (void)pane_node->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{1, 1, 0}));
  // Set on every call, not only when the pane is new, so the pane follows a panel that was
  // resized.
  pane_node->set_bounds(Box3i{{0, 0, 0}, {inner.width, inner.height, 1}});
  // Existing content is returned as it is: its type is not compared with content_type, and the
  // name is not applied to it.
  if (!pane_node->children().empty()) return pane_node->children().front();

  auto content = add_shell_node(registry, *pane, content_type);
  if (!content) return content;
  // The name is given once, when the content is made, so a later change to it is not overwritten.
  if (name) set_node_string(*content, qartore::scene::attr_node_name(), *name);
  return *content;
}

// Searches below the node, which is itself not a candidate, depth first and in child order. With
// children A and B, where A holds C, the order is A, C, B, so a match deep under A wins over B.
std::optional<NodeId> EditorCore::first_descendant_of_type(NodeId node,
                                                          const qartore::attributes::NodeTypeId& node_type) const {
  const auto* start = shell.node(node);
  if (start == nullptr) return std::nullopt;
  // Children pushed last-first so that the first child comes off the stack first.
  std::vector<NodeId> stack(start->children().rbegin(), start->children().rend());
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const auto* current = shell.node(id);
    if (current == nullptr) continue;
    if (current->node_type() == node_type) return id;
    // Pushed reversed for the same reason as the first children, which keeps the whole walk in
    // document order.
    stack.insert(stack.end(), current->children().rbegin(), current->children().rend());
  }
  return std::nullopt;
}

// Looks at direct children alone and returns the first menu, so a menu that belongs to a nested
// widget is not taken for this node's own.
std::optional<NodeId> EditorCore::menu_child_of(NodeId node) const {
  const auto* parent = shell.node(node);
  if (parent == nullptr) return std::nullopt;
  const auto menu = qartore::gui::context_menu_type();
  for (const NodeId child : parent->children()) {
    const auto* found = shell.node(child);
    if (found != nullptr && found->node_type() == menu) return child;
  }
  return std::nullopt;
}

// False for a node that is gone, and for one whose width or height is 0, since there would be no
// cell to draw.
bool EditorCore::can_render_node(NodeId node) const {
  const auto* found = shell.node(node);
  if (found == nullptr) return false;
  const auto size = found->effective_bounds().size;
  return size.width > 0 && size.height > 0;
}

}  // namespace qarto::editor
