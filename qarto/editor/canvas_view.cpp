// The canvas's laid-out copy of the document (canvas.hpp), and the core's
// use of it.
#include <algorithm>

#include "qarto/editor/canvas.hpp"
#include "qarto/editor/core.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::Box3i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

// The document's values over the view's; an equal value is left alone, so
// only what differs counts as a change of the view's node.
void copy_node_state(const SceneNode& from, SceneNode& to) {
  const auto copy = [&](const qartore::attributes::AttributeId& id) {
    if (id == qartore::scene::attr_node_type()) return;
    if (auto value = from.get_attribute(id)) (void)to.set_attribute(id, std::move(*value));
  };
  for (const auto& spec : qartore::scene::core_node_attributes()) copy(spec.id);
  for (const auto& spec : from.specs()) copy(spec.id);
  to.set_hidden(from.hidden());
}

}  // namespace

void CanvasView::copy_whole(const Scene& document) {
  scene_ = document;
  source_versions_.assign(document.next_id().value, 0);
  for (const auto& [id, node] : document.nodes()) source_versions_[id.value] = node.version();
  laid_out_.reset();
  copied_ = true;
}

bool CanvasView::copy_changed_node(const Scene& document, qartore::core::NodeId id) {
  const SceneNode* node = document.node(id);
  SceneNode* mine = scene_.node_mut(id);
  if (node == nullptr) return mine == nullptr;
  // A node's version does not count moves of its authored position.
  if (id.value < source_versions_.size() && source_versions_[id.value] == node->version() && mine != nullptr &&
      mine->local_position() == node->local_position()) {
    return true;
  }
  if (mine == nullptr || id.value >= source_versions_.size() || mine->node_type() != node->node_type()) return false;
  copy_node_state(*node, *mine);
  source_versions_[id.value] = node->version();
  return true;
}

bool CanvasView::copy_changed_nodes(const Scene& document) {
  for (const auto& entry : document.nodes()) {
    if (!copy_changed_node(document, entry.first)) return false;
  }
  return true;
}

qartore::scene::SceneResult<qartore::core::Size2i> CanvasView::extent_within(qartore::core::NodeId node) const {
  if (!extent_ || extent_->node != node || extent_->scene != scene_.identity() ||
      extent_->content != scene_.content_version()) {
    extent_ = Extent{node, scene_.identity(), scene_.content_version(), scene_.rendered_extent_within(node)};
  }
  return extent_->size;
}

qartore::scene::SceneResult<void> CanvasView::refresh(const Scene& document,
                                                      const qartore::scene::TypeRegistry& registry, Box3i viewport,
                                                      const ValueEditMark& last_edit) {
  const bool same_scene = copied_ && source_identity_ == document.identity() &&
                          source_structure_ == document.structure_revision();
  if (!same_scene) {
    copy_whole(document);
  } else if (source_content_ != document.content_version()) {
    const bool copied = last_edit.bridges(source_content_, document.content_version())
                            ? copy_changed_node(document, last_edit.node)
                            : copy_changed_nodes(document);
    if (!copied) copy_whole(document);
  }
  source_identity_ = document.identity();
  source_structure_ = document.structure_revision();
  source_content_ = document.content_version();

  // The pass skips itself when nothing it depends on changed; the
  // composites then have nothing new to build either.
  if (auto laid = scene_.apply_layout(registry, viewport); !laid) return laid;
  if (laid_out_ && scene_.layout_stamp() == laid_out_) return {};
  // Composites may add or change nodes, which need laying out in their turn.
  if (auto synced = qartore::scene::sync_composites(scene_, registry); !synced) return synced;
  if (auto laid = scene_.apply_layout(registry, viewport); !laid) return laid;
  laid_out_ = scene_.layout_stamp();
  return {};
}

// The document laid out as the canvas shows it: the core's, since the
// modals place library items and measure the preview with it.
qartore::scene::SceneResult<Box3i> EditorCore::apply_document_layout_for_canvas(
    const qartore::scene::TypeRegistry& registry) {
  Box3i viewport = document.world_bounds();
  if (preview_size) {
    viewport.size.width = std::max(preview_size->width, 1);
    viewport.size.height = std::max(preview_size->height, 1);
    viewport.size.depth = std::max(viewport.size.depth, 1);
  }
  if (auto laid = canvas_view.refresh(document.scene, registry, viewport, document.last_value_edit); !laid) {
    return std::unexpected(std::move(laid.error()));
  }
  return viewport;
}

}  // namespace qarto::editor
