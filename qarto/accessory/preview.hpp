// `accessory.preview` ("accessory preview"): a sample wide snake drawn across
// the node, its head at a chosen cell, for authoring accessory objects. The
// accessory manifests put their variants under one.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::accessory {

qartore::attributes::NodeTypeId accessory_preview_type();           // accessory.preview
qartore::attributes::AttributeId attr_accessory_width();            // Int, 4
qartore::attributes::AttributeId attr_accessory_preview_head();     // Vec2i, (8, 5)
qartore::attributes::AttributeId attr_accessory_preview_skin();     // String, "blocks"
qartore::attributes::AttributeId attr_accessory_preview_variant();  // Int, 0

// The preview's four attributes in declaration order.
std::vector<qartore::attributes::AttributeSpec> accessory_preview_attributes();

// The sample snake over the node's bounds: heading along the node's
// direction, its head at `accessory.preview_head` (columns, rows), at least
// six cells long. None for a node without area, or one whose canvas would be
// too large to draw.
std::optional<qartore::renderer::LayerRequest> render_preview(const qartore::scene::SceneNode& node,
                                                              const qartore::renderer::RenderContext& context);

// The engine's attachment types, then `accessory.preview`; the first failure
// is returned and stops the rest.
qartore::scene::SceneResult<void> register_accessory_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::accessory
