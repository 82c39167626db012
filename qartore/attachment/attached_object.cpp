/*
 * Turns a manifest scene into a sorted list of variants, then picks and draws one of them.
 * `from_scene` checks the whole scene before an object exists, so `variant_for` and `render` can
 * rely on scales of at least 1 and on accepted facings. A caller passes the variant chosen by
 * `variant_for` to `render`, which draws its node from the kept scene and works out the handle
 * point and depth. The renderer sits in a borrow cell, which lets the const `render` use it
 * mutably for one call at a time.
 */
#include "qartore/attachment/attached_object.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qartore/attachment/object_types.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/text/transform_buffer.hpp"

namespace qartore::attachment {

namespace {

// The second sort key in `from_scene`. A value outside the enum ranks 4, after the four facings.
int direction_rank(core::Direction2 d) {
  switch (d) {
    case core::Direction2::Right: return 0;
    case core::Direction2::Up: return 1;
    case core::Direction2::Left: return 2;
    case core::Direction2::Down: return 3;
  }
  return 4;
}

std::string_view direction_name(core::Direction2 d) {
  switch (d) {
    case core::Direction2::Up: return "Up";
    case core::Direction2::Down: return "Down";
    case core::Direction2::Left: return "Left";
    case core::Direction2::Right: return "Right";
  }
  return "Right";
}

}  // namespace

std::string AttachmentError::message() const {
  return std::visit(core::Overloaded{
                        [](const Load& load) { return load.text; },
                        [](const NoAssetNode&) { return std::string("object manifest has no object.asset node"); },
                        [](const InvalidScale&) { return std::string("invalid object variant scale"); },
                        [](const InvalidSourceDirection& invalid) {
                          return "invalid object variant source direction " +
                                 std::string(direction_name(invalid.direction));
                        },
                    },
                    value);
}

AttachedObject::AttachedObject(scene::Scene scene, std::vector<ObjectVariant> variants)
    : scene_(std::move(scene)), variants_(std::move(variants)), renderer_(std::make_unique<resources::BorrowCell<renderer::Renderer>>("attached object renderer",
                                                                          renderer::Renderer{})) {}

// The asset node is tested first, and the first bad variant ends the reading. A scene with an
// asset node but no variants succeeds; `variant_for` then gives none for any request.
std::expected<AttachedObject, AttachmentError> AttachedObject::from_scene(
    scene::Scene scene, std::span<const core::Direction2> accepted) {
  if (scene.nodes_of_type(attachment_asset_type()).empty()) return std::unexpected(AttachmentError{{AttachmentError::NoAssetNode{}}});
  std::vector<ObjectVariant> variants;
  for (const core::NodeId id : scene.nodes_of_type(attachment_variant_type())) {
    const scene::SceneNode& node = *scene.node(id);
    const attributes::AttributeValue* scale_value = node.stored_attribute(attr_object_scale());
    const auto* scale = scale_value ? scale_value->get_if<std::int32_t>() : nullptr;
    // A missing scale, one stored as another type and one below 1 all end here. Scale is tested
    // before facing, so a variant wrong in both reports `InvalidScale`.
    if (scale == nullptr || *scale < 1) return std::unexpected(AttachmentError{{AttachmentError::InvalidScale{}}});
    const core::Direction2 direction = node.attr_direction(scene::attr_node_direction(), core::Direction2::Right);
    if (std::ranges::find(accepted, direction) == accepted.end()) {
      return std::unexpected(AttachmentError{{AttachmentError::InvalidSourceDirection{direction}}});
    }
    variants.push_back(ObjectVariant{object_handle(node), id, *scale, node.layer(), direction});
  }
  // `variant_for` relies on ascending scales to settle ties. Scale 2 Left, 1 Down, 1 Right becomes
  // 1 Right, 1 Down, 2 Left; variants equal in both keys keep their scene order.
  std::ranges::stable_sort(variants, [](const ObjectVariant& a, const ObjectVariant& b) {
    return std::pair{a.scale, direction_rank(a.direction)} < std::pair{b.scale, direction_rank(b.direction)};
  });
  return AttachedObject(std::move(scene), std::move(variants));
}

// With scales 1 and 3, a request for 2.0 is 1.0 away from both and keeps 1, while 2.5 is 1.5 and
// 0.5 away and takes 3.
std::optional<ObjectVariant> AttachedObject::variant_for(float scale, core::Direction2 direction) const {
  const ObjectVariant* best = nullptr;
  float best_distance = 0.0f;
  for (const ObjectVariant& variant : variants_) {
    if (variant.direction != direction) continue;
    const float distance = std::fabs(static_cast<float>(variant.scale) - scale);
    // Strictly nearer only: on a tie the earlier, smaller scale stays.
    if (best == nullptr || distance < best_distance) {
      best = &variant;
      best_distance = distance;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<RenderedObject> AttachedObject::render(const ObjectVariant& variant, glyph::GlyphTransform transform,
                                                     const scene::TypeRegistry& registry,
                                                     const renderer::RenderContext& context) const {
  // The write borrow lasts for the whole lambda, so nothing called from it may render this same
  // object again.
  return renderer_->write([&](renderer::Renderer& renderer) -> std::optional<RenderedObject> {
    auto rendered = renderer.render_object(scene_, registry, variant.node, context);
    if (!rendered) return std::nullopt;
    auto& [buffer, origin] = *rendered;
    // Only the handle's fraction is added to the origin, which supplies the whole cells. Taking
    // `floor` keeps that fraction from 0 up to 1 for negative handles too: with origin 4, a handle
    // of 2.25 gives 4.25 and one of -0.25 gives 4.75.
    core::Vec2f handle{static_cast<float>(origin.x) + (variant.handle.x - std::floor(variant.handle.x)),
                       static_cast<float>(origin.y) + (variant.handle.y - std::floor(variant.handle.y))};
    if (transform != glyph::GlyphTransform::None) {
      const auto width = static_cast<float>(buffer.width());
      const auto height = static_cast<float>(buffer.height());
      const auto bits = static_cast<std::uint8_t>(transform);
      // The handle is a point between the edges 0 and `width`, not a cell index, so it mirrors as
      // `width - x` without a further 1: in a width of 10, 4.25 becomes 5.75. Each axis has its
      // own bit, so a transform with both bits set mirrors both.
      if (bits & static_cast<std::uint8_t>(glyph::GlyphTransform::FlipX)) handle.x = width - handle.x;
      if (bits & static_cast<std::uint8_t>(glyph::GlyphTransform::FlipY)) handle.y = height - handle.y;
      buffer = text::transform_buffer(buffer, transform);
    }
    // Multiplied in 64 bits because the product can leave the 32-bit range: a weight of 100000 and
    // layer 30000 give 3000000000, above the limit of 2147483647. The clamp then holds it at that
    // limit, so a far layer does not wrap round to a negative depth.
    const std::int64_t depth = std::int64_t{registry.context_pair().layer_weight} * std::int64_t{variant.layer};
    return RenderedObject{std::move(buffer), handle, core::Depth{core::clamp_cast<std::int32_t>(depth)}};
  });
}

}  // namespace qartore::attachment
