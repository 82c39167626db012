// Scene positions and boxes, clip settings, screen extents and picking.
// Arithmetic on positions wraps in 32 bits, as the core vectors do.
#include "qartore/scene/geometry.hpp"

#include <algorithm>

#include "qartore/core/numbers.hpp"
#include "qartore/scene/graph.hpp"

namespace qartore::scene {

using core::Box3i;
using core::NodeId;
using core::Rect2i;
using core::Size2i;
using core::Vec2i;
using core::Vec3i;
using core::wrapping_add;
using core::wrapping_sub;

namespace {

// The screen top of a box at scene position `at`: y - z of its origin.
std::int32_t projected_top(Vec3i at, const Box3i& box) {
  return wrapping_sub(wrapping_add(at.y, box.origin.y), wrapping_add(at.z, box.origin.z));
}

}  // namespace

std::optional<Rect2i> intersect_clip(const std::optional<Rect2i>& a, const std::optional<Rect2i>& b) {
  if (!a) return b;
  if (!b) return a;
  const Rect2i empty{a->origin, {0, 0}};
  const std::int32_t x = std::max(a->origin.x, b->origin.x);
  const std::int32_t width = wrapping_sub(std::min(a->right(), b->right()), x);
  if (width <= 0) return empty;
  const std::int32_t y = std::max(a->origin.y, b->origin.y);
  const std::int32_t height = wrapping_sub(std::min(a->bottom(), b->bottom()), y);
  if (height <= 0) return empty;
  return Rect2i{{x, y}, {width, height}};
}

Rect2i viewport_source_rect(std::int32_t source_w, std::int32_t source_h, std::int32_t view_w, std::int32_t view_h,
                            float focus_x, float focus_y, std::int32_t origin_x, std::int32_t origin_y) {
  const auto axis = [](std::int32_t source, std::int32_t view, float focus, std::int32_t origin,
                       std::int32_t& start, std::int32_t& length) {
    length = std::max(std::min(source, view), 1);
    const float centred = static_cast<float>(origin) + focus - static_cast<float>(length) * 0.5f;
    const auto rounded = core::saturating_cast<std::int32_t>(core::round_half_away(centred));
    start = std::clamp(rounded, 0, std::max(wrapping_sub(source, length), 0));
  };
  Rect2i rect;
  axis(source_w, view_w, focus_x, origin_x, rect.origin.x, rect.size.width);
  axis(source_h, view_h, focus_y, origin_y, rect.origin.y, rect.size.height);
  return rect;
}

SceneResult<Vec3i> Scene::global_position(NodeId id) const {
  Vec3i sum;
  auto walked = walk_up(id, [&](const SceneNode& node) { sum += node.effective_position(); });
  if (!walked) return scene_fail(walked.error());
  return sum;
}

SceneResult<Box3i> Scene::global_bounds(NodeId id) const {
  const auto position = global_position(id);
  if (!position) return scene_fail(position.error());
  Box3i box = slot(id)->effective_bounds();
  box.origin += *position;
  return box;
}

SceneResult<Box3i> Scene::projected_bounds(NodeId id) const {
  auto box = global_bounds(id);
  if (box) box->origin.y = wrapping_sub(box->origin.y, box->origin.z);
  return box;
}

SceneResult<std::int32_t> Scene::global_layer(NodeId id) const {
  std::int32_t sum = 0;
  auto walked = walk_up(id, [&](const SceneNode& node) { sum = wrapping_add(sum, node.layer()); });
  if (!walked) return scene_fail(walked.error());
  return sum;
}

SceneResult<Vec2i> Scene::local_point_for(NodeId id, std::int32_t x, std::int32_t y) const {
  const auto position = global_position(id);
  if (!position) return scene_fail(position.error());
  const Box3i box = slot(id)->effective_bounds();
  return Vec2i{wrapping_sub(x, wrapping_add(position->x, box.origin.x)), wrapping_sub(y, projected_top(*position, box))};
}

SceneResult<Box3i> Scene::rendered_rect_within(NodeId ancestor, NodeId id) const {
  Vec3i sum;
  const SceneNode* target = nullptr;
  NodeId current = id;
  for (std::size_t visited = 1;; ++visited) {
    const auto it = nodes_.find(current);
    if (it == nodes_.end()) return scene_fail(SceneError::missing_node(current));
    if (!target) target = &it->second;
    if (current == ancestor) break;
    sum += it->second.effective_position();
    const auto parent = it->second.parent();
    if (!parent) return scene_fail(SceneError::missing_node(ancestor));
    if (visited == max_parent_walk) return scene_fail(SceneError::invalid_reparent(*parent));
    current = *parent;
  }
  const Box3i box = target->effective_bounds();
  return Box3i{{wrapping_add(sum.x, box.origin.x), projected_top(sum, box), wrapping_add(sum.z, box.origin.z)},
               {std::max(box.size.width, 0), std::max(box.size.height, 0), box.size.depth}};
}

SceneResult<Size2i> Scene::rendered_extent_within(NodeId id) const {
  const SceneNode* root = slot(id);
  if (!root) return scene_fail(SceneError::missing_node(id));
  const Box3i own = root->effective_bounds();
  Size2i extent{std::max(own.size.width, 1), std::max(own.size.height, 1)};

  struct Visit {
    NodeId id;
    Vec3i offset;
  };
  std::vector<Visit> stack{{id, {}}};
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    // By the id table: on a page of thousands of nodes the map's searches
    // were most of the walk.
    const SceneNode* found = slot(visit.id);
    if (!found) return scene_fail(SceneError::missing_node(visit.id));
    const SceneNode& node = *found;
    const bool below = visit.id != id;
    if (node.hidden() || node.deck_hidden() || (below && node.render_boundary())) continue;
    Vec3i offset = visit.offset;
    if (below) {
      offset += node.effective_position();
      const Box3i box = node.effective_bounds();
      extent.width = std::max(extent.width, wrapping_add(wrapping_add(offset.x, box.origin.x), box.size.width));
      extent.height = std::max(extent.height, wrapping_add(projected_top(offset, box), box.size.height));
    }
    // Reversed, so that children are visited in order.
    for (auto child = node.children().rbegin(); child != node.children().rend(); ++child) {
      stack.push_back({*child, offset});
    }
  }
  return extent;
}

SceneResult<void> Scene::set_clip_offset(NodeId id, std::int32_t x, std::int32_t y) {
  SceneNode* target = node_mut(id);
  if (!target) return scene_fail(SceneError::missing_node(id));
  target->set_clip_offset({x, y});
  return {};
}

SceneResult<void> Scene::set_clip_inset(NodeId id, std::int32_t x, std::int32_t y) {
  SceneNode* target = node_mut(id);
  if (!target) return scene_fail(SceneError::missing_node(id));
  target->set_clip_inset({x, y});
  return {};
}

SceneResult<void> Scene::set_clip_children(NodeId id, bool clip) {
  SceneNode* target = node_mut(id);
  if (!target) return scene_fail(SceneError::missing_node(id));
  target->set_clip_children(clip);
  return {};
}

struct Scene::PickHit {
  std::int32_t layer = 0;
  NodeId id;
};

struct Scene::PickStart {
  Vec3i origin;                  // the sum of the picking root's ancestors' positions
  std::int32_t layer_above = 0;  // the scene layer of the picking root's parent
  std::size_t depth = 0;         // the picking root's ancestors
  bool layer_known = true;       // false when the walk up from the root failed
};

std::optional<NodeId> Scene::pick_at(std::int32_t x, std::int32_t y) const { return pick_at_within(root_, x, y); }

std::optional<NodeId> Scene::pick_at_within(NodeId subtree_root, std::int32_t x, std::int32_t y) const {
  // One upward walk gives the picking root's parent origin and the scene
  // layer above it; the descent carries both down.
  PickStart start;
  Vec3i position;
  std::int32_t layer = 0;
  std::size_t chain = 0;
  if (walk_up(subtree_root, [&](const SceneNode& node) {
        position += node.effective_position();
        layer = wrapping_add(layer, node.layer());
        ++chain;
      })) {
    const SceneNode& root = nodes_.at(subtree_root);
    start.origin = position - root.effective_position();
    start.layer_above = wrapping_sub(layer, root.layer());
    start.depth = chain - 1;
  } else {
    start.layer_known = false;
  }
  if (const SceneNode* root = node(subtree_root)) {
    // Heights are measured from the bottom of the picking root's box.
    start.origin.z = wrapping_sub(0, wrapping_add(root->effective_position().z, root->effective_bounds().origin.z));
  }
  std::optional<PickHit> best;
  pick_node_at(subtree_root, start, x, y, best);
  if (!best) return std::nullopt;
  return best->id;
}

// One pre-order descent from the picking root; a subtree is pruned as soon as
// the point leaves the clip in force. Explicit stack: no depth limit applies
// to downward walks, so recursion could overflow on a deep chain. Each step
// carries the scene layer of its parent and its depth below the scene's top,
// so that a hit knows its layer without walking up again: the layer is what
// `global_layer` gives, 0 where that walk would fail (a chain of more than
// `max_parent_walk` nodes).
void Scene::pick_node_at(NodeId subtree_root, const PickStart& start, std::int32_t px, std::int32_t py,
                         std::optional<PickHit>& best) const {
  struct Step {
    NodeId id;
    Vec3i origin;
    std::optional<Rect2i> clip;
    std::int32_t layer_above;
    std::size_t depth;  // ancestors above the node, up to the scene's top
  };
  std::vector<Step> stack{{subtree_root, start.origin, std::nullopt, start.layer_above, start.depth}};
  while (!stack.empty()) {
    const Step step = std::move(stack.back());
    stack.pop_back();
    if (const auto& clip = step.clip) {
      if (clip->size.width < 1 || clip->size.height < 1 || !clip->contains({px, py})) continue;
    }
    const auto it = nodes_.find(step.id);
    if (it == nodes_.end()) continue;
    const SceneNode& node = it->second;
    if (node.hidden() || node.deck_hidden() || (step.id != subtree_root && node.render_boundary())) continue;

    const Vec3i at = step.origin + node.effective_position();
    const Box3i box = node.effective_bounds();
    const std::int32_t left = wrapping_add(at.x, box.origin.x);
    const std::int32_t bottom_z = wrapping_add(at.z, box.origin.z);
    const std::int32_t top = wrapping_sub(wrapping_add(at.y, box.origin.y), bottom_z);
    const bool solid = box.size.width > 0 && box.size.height > 0 && box.size.depth > 0 &&
                       wrapping_add(bottom_z, box.size.depth) > bottom_z;
    const std::int32_t layer = wrapping_add(step.layer_above, node.layer());
    if (solid && left <= px && px < wrapping_add(left, box.size.width) && top <= py &&
        py < wrapping_add(top, box.size.height)) {
      const bool layer_known = start.layer_known && step.depth < max_parent_walk;
      const std::int32_t hit_layer = layer_known ? layer : 0;
      if (!best || hit_layer >= best->layer) best = PickHit{hit_layer, step.id};
    }

    std::optional<Rect2i> own = step.clip;
    std::optional<Rect2i> inner = step.clip;
    if (node.clip_children()) {
      const Vec2i offset = node.clip_offset();
      const Vec2i inset = node.clip_inset();
      own = intersect_clip(step.clip, Rect2i{{left, top}, {box.size.width, box.size.height}});
      inner = intersect_clip(
          step.clip, Rect2i{{wrapping_add(left, offset.x), wrapping_add(top, offset.y)},
                            {wrapping_sub(wrapping_sub(box.size.width, offset.x), inset.x),
                             wrapping_sub(wrapping_sub(box.size.height, offset.y), inset.y)}});
    }
    for (auto child = node.children().rbegin(); child != node.children().rend(); ++child) {
      // Only a clipping parent treats its internal parts differently.
      const SceneNode* child_node = node.clip_children() ? this->node(*child) : nullptr;
      const bool internal_part = child_node && child_node->internal();
      stack.push_back({*child, at, internal_part ? own : inner, layer, step.depth + 1});
    }
  }
}

}  // namespace qartore::scene
