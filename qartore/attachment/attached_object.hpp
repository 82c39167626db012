// Attached objects: a small picture a figure carries at a mount point, loaded
// from an object manifest (a scene document with one `object.asset` node and
// any number of `object.variant` nodes). An object picks the variant for a
// size and a facing and renders it into an image with its handle point, the
// point the caller puts on its mount point.
//
//   AttachmentError   why a manifest gives no object, with its display text
//   ObjectVariant     one variant as read from the object's scene
//   RenderedObject    a rendered variant: picture, handle point, depth
//   AttachedObject    from_scene, variant_for, render
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/resources/borrow.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qartore::attachment {

struct AttachmentError {
  // The manifest could not be read or built: the load error's own text.
  struct Load {
    std::string text;
    friend bool operator==(const Load&, const Load&) = default;
  };
  struct NoAssetNode {
    friend bool operator==(const NoAssetNode&, const NoAssetNode&) = default;
  };
  struct InvalidScale {
    friend bool operator==(const InvalidScale&, const InvalidScale&) = default;
  };
  struct InvalidSourceDirection {
    core::Direction2 direction = core::Direction2::Right;
    friend bool operator==(const InvalidSourceDirection&, const InvalidSourceDirection&) = default;
  };
  std::variant<Load, NoAssetNode, InvalidScale, InvalidSourceDirection> value;

  // "object manifest has no object.asset node", "invalid object variant
  // scale", "invalid object variant source direction Up", or the load text.
  std::string message() const;
  friend bool operator==(const AttachmentError&, const AttachmentError&) = default;
};

struct ObjectVariant {
  // `object.handle`: the point of the sprite that goes onto the mount point.
  core::Vec2f handle;
  core::NodeId node;
  // `object.scale`, at least 1.
  std::int32_t scale = 1;
  std::int32_t layer = 0;
  // The holder's facing this variant is drawn for.
  core::Direction2 direction = core::Direction2::Right;
  friend bool operator==(const ObjectVariant&, const ObjectVariant&) = default;
};

struct RenderedObject {
  render::Buffer buffer;
  // The exact handle point inside `buffer`, mirrored with it.
  core::Vec2f handle;
  core::Depth depth;
};

class AttachedObject {
 public:
  // Reads the variants of a built manifest scene (ascending node id), stably
  // sorted by scale and then facing (right, up, left, down). Fails without an
  // `object.asset` node, for a scale below 1, and for a facing outside
  // `accepted`.
  static std::expected<AttachedObject, AttachmentError> from_scene(scene::Scene scene,
                                                                   std::span<const core::Direction2> accepted);

  const scene::Scene& scene() const { return scene_; }
  const std::vector<ObjectVariant>& variants() const { return variants_; }

  // Of the variants facing `direction`, the one whose scale is nearest to
  // `scale`; the smaller scale on a tie. None when none faces that way.
  std::optional<ObjectVariant> variant_for(float scale, core::Direction2 direction) const;

  // The variant's node rendered with the object's own renderer, the handle
  // point found in the picture, both mirrored by `transform`, at the layer
  // depth of the registry. None when the node draws nothing. Rendering the
  // same object from inside its own render stops the program.
  std::optional<RenderedObject> render(const ObjectVariant& variant, glyph::GlyphTransform transform,
                                       const scene::TypeRegistry& registry,
                                       const renderer::RenderContext& context) const;

 private:
  AttachedObject(scene::Scene scene, std::vector<ObjectVariant> variants);

  scene::Scene scene_;
  std::vector<ObjectVariant> variants_;
  // The object is shared read-only; only its renderer's caches change. Held
  // by pointer so that the object can be moved while it is built.
  std::unique_ptr<resources::BorrowCell<renderer::Renderer>> renderer_;
};

}  // namespace qartore::attachment
