#include "qartore/scene_renderer/node_space.hpp"

#include <algorithm>

#include "qartore/core/numbers.hpp"

namespace qartore::renderer {

using core::wrapping_add;
using core::wrapping_mul;
using core::wrapping_sub;

namespace {

// The near edge of a span [start, start + length) after scaling by ±1.
std::int32_t mapped_start(std::int32_t scale, std::int32_t offset, std::int32_t start, std::int32_t length) {
  const std::int32_t edge = scale > 0 ? start : wrapping_sub(wrapping_add(start, length), 1);
  return wrapping_add(wrapping_mul(scale, edge), offset);
}

// One axis of a node space, as floats.
struct Axis {
  float origin;
  float scale;
  float offset;
};
Axis x_axis(const NodeSpace& s) {
  return {static_cast<float>(s.origin.x), static_cast<float>(s.transform.scale_x),
          static_cast<float>(s.transform.offset_x)};
}
Axis y_axis(const NodeSpace& s) {
  return {static_cast<float>(s.origin.y), static_cast<float>(s.transform.scale_y),
          static_cast<float>(s.transform.offset_y)};
}

// The cell p of space `a` on one axis, taken at its centre, in space `b`.
// A mirrored axis maps the centre x + 0.5 to −x − 0.5, one cell off its
// mirrored cell's centre; the ±1 puts it back.
std::int32_t map_axis(std::int32_t p, Axis a, Axis b) {
  float u = a.scale * (static_cast<float>(p) + 0.5f + a.origin) + a.offset;
  if (a.scale < 0.0f) u += 1.0f;
  u -= b.offset;
  if (b.scale < 0.0f) u -= 1.0f;
  const float q = b.scale * u - b.origin - 0.5f;
  return core::saturating_cast<std::int32_t>(core::round_half_away(q));
}

}  // namespace

core::Rect2i FlipTransform::map_rect(const core::Rect2i& r) const {
  return {{mapped_start(scale_x, offset_x, r.origin.x, r.size.width),
           mapped_start(scale_y, offset_y, r.origin.y, r.size.height)},
          r.size};
}

core::Size2i node_size(const scene::Scene& scene, core::NodeId node) {
  const scene::SceneNode* n = scene.node(node);
  if (n == nullptr) return {1, 1};
  const core::Size3i size = n->effective_bounds().size;
  return {std::max(size.width, 1), std::max(size.height, 1)};
}

std::optional<NodeSpace> node_space(const scene::Scene& scene, core::NodeId node) {
  // Node first, root last; an error when a node on the way is missing.
  const auto chain = scene.parent_chain(node);
  if (!chain) return std::nullopt;
  core::Vec3i position;
  NodeSpace space;
  for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
    const scene::SceneNode& n = *scene.node(*it);
    position += n.effective_position();
    const core::Box3i bounds = n.effective_bounds();
    space.origin = {wrapping_add(bounds.origin.x, position.x),
                    wrapping_sub(wrapping_add(bounds.origin.y, position.y), wrapping_add(bounds.origin.z, position.z))};
    FlipTransform& t = space.transform;
    if (n.render_flip_x()) {
      const std::int32_t span = wrapping_sub(wrapping_add(wrapping_mul(2, space.origin.x), bounds.size.width), 1);
      t.offset_x = wrapping_add(t.offset_x, wrapping_mul(t.scale_x, span));
      t.scale_x = -t.scale_x;
    }
    if (n.render_flip_y()) {
      const std::int32_t span = wrapping_sub(wrapping_add(wrapping_mul(2, space.origin.y), bounds.size.height), 1);
      t.offset_y = wrapping_add(t.offset_y, wrapping_mul(t.scale_y, span));
      t.scale_y = -t.scale_y;
    }
  }
  return space;
}

std::optional<core::Vec2i> node_point_in(const scene::Scene& scene, core::NodeId from, core::NodeId to,
                                         std::int32_t x, std::int32_t y) {
  const std::optional<NodeSpace> a = node_space(scene, from);
  const std::optional<NodeSpace> b = node_space(scene, to);
  if (!a || !b) return std::nullopt;
  return core::Vec2i{map_axis(x, x_axis(*a), x_axis(*b)), map_axis(y, y_axis(*a), y_axis(*b))};
}

}  // namespace qartore::renderer
