/*
 * Declares the two node types of an object manifest and draws a variant by reusing the sprite
 * node. Registration ties the pieces together: the variant gets the sprite's attributes plus two
 * more, the sprite's bounds, and a render function that lets the sprite node draw and then shifts
 * the result by the handle.
 */
#include "qartore/attachment/object_types.hpp"

#include <cmath>
#include <utility>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qartore::attachment {

using attributes::AttributeId;
using attributes::AttributeSpec;
using attributes::NodeTypeId;

NodeTypeId attachment_asset_type() { return NodeTypeId("object.asset"); }
NodeTypeId attachment_variant_type() { return NodeTypeId("object.variant"); }
AttributeId attr_object_scale() { return AttributeId("object.scale"); }
AttributeId attr_object_handle() { return AttributeId("object.handle"); }

std::vector<AttributeSpec> attachment_variant_attributes() {
  // The sprite's list is kept whole because render_object_variant draws the same node as a sprite.
  std::vector<AttributeSpec> specs = sprite_node::sprite_node_attributes();
  specs.push_back(attributes::spec::int_attr(attr_object_scale(), "object scale", 4));
  specs.push_back(AttributeSpec{attr_object_handle(), "object handle", attributes::KindIndex::Vec2f,
                                attributes::AttributeValue(core::Vec2f{}), {}, 0});
  return specs;
}

// Reads the stored value only; the fallback equals the declared default, so an unset handle moves
// nothing.
core::Vec2f object_handle(const scene::SceneNode& node) {
  return attributes::vec2f_or(node.stored_attribute(attr_object_handle()), core::Vec2f{});
}

std::optional<renderer::LayerRequest> render_object_variant(const scene::SceneNode& node,
                                                            const renderer::RenderContext& context) {
  auto request = sprite_node::render_sprite_node(node, context);
  if (!request) return std::nullopt;
  const core::Vec2f handle = object_handle(node);
  // Subtracting puts the handle's cell where the offset pointed. floor rounds down for negatives
  // too: offset (10, 10) with handle (2.7, -0.5) gives (8, 11). The saturating cast bounds handles
  // too large for an int32, and the wrapping subtraction avoids signed overflow.
  request->offset.x = core::wrapping_sub(request->offset.x, core::saturating_cast<std::int32_t>(std::floor(handle.x)));
  request->offset.y = core::wrapping_sub(request->offset.y, core::saturating_cast<std::int32_t>(std::floor(handle.y)));
  return request;
}

// When the variant's registration fails, the asset type added before it is not taken back.
scene::SceneResult<void> register_attachment_types(scene::TypeRegistry& registry) {
  if (auto added = registry.register_type(scene::NodeTypeRegistration(attachment_asset_type(), "object asset"));
      !added) {
    return added;
  }
  scene::NodeTypeRegistration variant(attachment_variant_type(), "object variant");
  variant.specs = attachment_variant_attributes();
  variant.render = render_object_variant;
  variant.intrinsic_bounds = sprite_node::sprite_node_bounds;
  // A variant may show a directional folder, whose frame follows the beat.
  variant.default_sensitivity.beat = true;
  return registry.register_type(std::move(variant));
}

}  // namespace qartore::attachment
