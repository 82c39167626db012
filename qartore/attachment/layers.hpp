// Composing attached pictures around a base picture: each layer is placed
// relative to the base's top-left cell and ordered by depth (the base sits at
// depth 0; negative depths go beneath it, equal depths keep their order).
#pragma once

#include <expected>
#include <utility>
#include <vector>

#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"

namespace qartore::attachment {

struct AttachmentLayer {
  render::Buffer buffer;
  // Where the buffer's top-left cell goes, relative to the base's top-left.
  core::Vec2i position;
  core::Depth depth;
};

// Stable-sorts the layers by depth and paints them in that order onto
// `target`, clipped to it, a later layer covering an earlier one wherever it
// has content.
void resolve_attachment_layers(render::Buffer& target, std::vector<AttachmentLayer>& layers);

// The layers composed with the base, cut to the base's size; when no blank
// picture of that size can be made the base stays as it was.
void compose_attached_layers(render::Buffer& base, std::vector<AttachmentLayer> layers);

// The layers composed with the base on a picture just large enough for all of
// them, and that picture's origin relative to the base's top-left (so the
// base now lies at -origin).
std::expected<std::pair<render::Buffer, core::Vec2i>, render::BufferError> compose_attached_layers_unclipped(
    const render::Buffer& base, std::vector<AttachmentLayer> layers);

}  // namespace qartore::attachment
