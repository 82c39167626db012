/*
 * Paints layers and a base picture into one buffer by handing them to a composition in ascending
 * depth. The clipped form makes the base an ordinary layer and shares the sort-and-paint routine.
 * The unclipped form first grows a rectangle around everything, shifts all positions into it and
 * slots the base in by hand, since it may only read the base.
 */
#include "qartore/attachment/layers.hpp"

#include <algorithm>

#include "qartore/core/rect.hpp"
#include "qartore/render/composition.hpp"

namespace qartore::attachment {

namespace {

core::Rect2i rect_of(const AttachmentLayer& layer) { return {layer.position, layer.buffer.size()}; }

void push(render::Composition& composition, const render::Buffer& buffer, core::Vec2i position, core::Depth depth,
          const core::Rect2i& clip) {
  composition.push(
      render::CompositionLayer{{{0, 0}, buffer.size()}, position, buffer, depth, render::Material{}, clip});
}

}  // namespace

// The caller's vector is left in sorted order.
void resolve_attachment_layers(render::Buffer& target, std::vector<AttachmentLayer>& layers) {
  std::ranges::stable_sort(layers, {}, [](const AttachmentLayer& layer) { return layer.depth; });
  const core::Rect2i whole{{0, 0}, target.size()};
  render::Composition composition;
  for (const AttachmentLayer& layer : layers) push(composition, layer.buffer, layer.position, layer.depth, whole);
  composition.resolve(target);
}

void compose_attached_layers(render::Buffer& base, std::vector<AttachmentLayer> layers) {
  // Made before the base is moved from, so that a failure can still return with the base intact.
  auto blank = render::Buffer::make(base.width(), base.height());
  if (!blank) return;
  // From the front, the stable sort keeps the base ahead of other depth-0 layers: layers of depth
  // 0, -1 and 2 end up as -1, base, 0, 2.
  layers.insert(layers.begin(), AttachmentLayer{std::move(base), {0, 0}, {0}});
  resolve_attachment_layers(*blank, layers);
  base = std::move(*blank);
}

std::expected<std::pair<render::Buffer, core::Vec2i>, render::BufferError> compose_attached_layers_unclipped(
    const render::Buffer& base, std::vector<AttachmentLayer> layers) {
  // Starting from the base keeps it in the picture even with no layers. A 10x10 base with a 4x4
  // layer at (-3, 2) gives origin (-3, 0) and size 13x10; `moved` then puts the base at (3, 0) and
  // the layer at (0, 2).
  core::Rect2i bounds{{0, 0}, base.size()};
  for (const AttachmentLayer& layer : layers) bounds = bounds.union_with(rect_of(layer));
  auto picture = render::Buffer::make(bounds.size.width, bounds.size.height);
  if (!picture) return std::unexpected(picture.error());
  const auto moved = [&](core::Vec2i p) { return core::Vec2i{p.x - bounds.origin.x, p.y - bounds.origin.y}; };
  // The base is painted where a depth-0 layer at the front of the list would
  // sort (after the layers beneath it, before all others), without a copy.
  std::ranges::stable_sort(layers, {}, [](const AttachmentLayer& layer) { return layer.depth; });
  // Relies on the sort above; finds the first layer of depth 0 or more, or the end when all lie
  // beneath the base.
  const auto above = std::ranges::partition_point(layers, [](const AttachmentLayer& layer) {
    return layer.depth < core::Depth{0};
  });
  const core::Rect2i whole{{0, 0}, picture->size()};
  render::Composition composition;
  for (auto it = layers.begin(); it != above; ++it) push(composition, it->buffer, moved(it->position), it->depth, whole);
  push(composition, base, moved({0, 0}), {0}, whole);
  for (auto it = above; it != layers.end(); ++it) push(composition, it->buffer, moved(it->position), it->depth, whole);
  composition.resolve(*picture);
  return std::pair{std::move(*picture), bounds.origin};
}

}  // namespace qartore::attachment
