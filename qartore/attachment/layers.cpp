#include "qartore/attachment/layers.hpp"

#include <algorithm>

#include "qartore/core/rect.hpp"
#include "qartore/render/composition.hpp"

namespace qartore::attachment {

namespace {

core::Rect2i rect_of(const AttachmentLayer& layer) { return {layer.position, layer.buffer.size()}; }

}  // namespace

void resolve_attachment_layers(render::Buffer& target, std::vector<AttachmentLayer>& layers) {
  std::ranges::stable_sort(layers, {}, [](const AttachmentLayer& layer) { return layer.depth; });
  const core::Rect2i whole{{0, 0}, target.size()};
  render::Composition composition;
  for (const AttachmentLayer& layer : layers) {
    composition.push(render::CompositionLayer{{{0, 0}, layer.buffer.size()},
                                              layer.position,
                                              layer.buffer,
                                              layer.depth,
                                              render::Material{},
                                              whole});
  }
  composition.resolve(target);
}

void compose_attached_layers(render::Buffer& base, std::vector<AttachmentLayer> layers) {
  auto blank = render::Buffer::make(base.width(), base.height());
  if (!blank) return;
  layers.insert(layers.begin(), AttachmentLayer{std::move(base), {0, 0}, {0}});
  resolve_attachment_layers(*blank, layers);
  base = std::move(*blank);
}

std::expected<std::pair<render::Buffer, core::Vec2i>, render::BufferError> compose_attached_layers_unclipped(
    const render::Buffer& base, std::vector<AttachmentLayer> layers) {
  layers.insert(layers.begin(), AttachmentLayer{base, {0, 0}, {0}});
  core::Rect2i bounds = rect_of(layers.front());
  for (const AttachmentLayer& layer : layers) bounds = bounds.union_with(rect_of(layer));
  auto picture = render::Buffer::make(bounds.size.width, bounds.size.height);
  if (!picture) return std::unexpected(picture.error());
  for (AttachmentLayer& layer : layers) {
    layer.position = {layer.position.x - bounds.origin.x, layer.position.y - bounds.origin.y};
  }
  resolve_attachment_layers(*picture, layers);
  return std::pair{std::move(*picture), bounds.origin};
}

}  // namespace qartore::attachment
