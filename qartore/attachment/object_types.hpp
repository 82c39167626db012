// The two node types of an attached-object manifest: `object.asset` marks a
// scene document as a manifest, and each `object.variant` is a sprite drawn
// for one facing of the holder at one size, with the handle that goes onto
// the holder's mount point.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::attachment {

attributes::NodeTypeId attachment_asset_type();    // object.asset
attributes::NodeTypeId attachment_variant_type();  // object.variant
attributes::AttributeId attr_object_scale();       // Int, 4
attributes::AttributeId attr_object_handle();      // Vec2f, (0, 0)

// The sprite node's four attributes, then the scale and the handle.
std::vector<attributes::AttributeSpec> attachment_variant_attributes();

// `object.handle` as floats (a Vec2i converts), else (0, 0).
core::Vec2f object_handle(const scene::SceneNode& node);

// The variant drawn as a sprite node, moved by the whole part of its handle.
std::optional<renderer::LayerRequest> render_object_variant(const scene::SceneNode& node,
                                                            const renderer::RenderContext& context);

// `object.asset` ("object asset"), then `object.variant` ("object variant");
// the first failure is returned and stops the rest.
scene::SceneResult<void> register_attachment_types(scene::TypeRegistry& registry);

}  // namespace qartore::attachment
