// The sprite node (`sprite.node`): an ANSI-art sprite drawn at the node's
// position. Its path names one sprite file ("….ans") or a folder of
// directional frames (one sub-folder per facing); the node's facing picks the
// folder and `sprite.frame`, or the beat counter when that is negative, picks
// the frame. The sprite's anchor cell lands on the node's position, and the
// sprite sorts by its ground row (its bottom line) so that sprites lower on
// the screen are drawn in front. Attached-object variants reuse the readers,
// the render hook and the bounds.
//
//   ids and specs      sprite_node_type, attr_sprite_*, sprite_node_attributes
//   readers            sprite_path_value, sprite_anchor, sprite_ground_row
//   lookup             resolve_sprite_path, lookup_node_sprite
//   hooks              render_sprite_node, sprite_node_bounds,
//                      sprite_render_context_sensitivity
//   registration       register_sprite_types
//
// Nothing here fails: unreadable attributes fall back to their defaults and a
// sprite that cannot be found draws nothing for that frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/directional.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::sprite_node {

attributes::NodeTypeId sprite_node_type();           // sprite.node
attributes::AttributeId attr_sprite_path();           // String, empty
attributes::AttributeId attr_sprite_beats_per_frame();  // Int, 3
attributes::AttributeId attr_sprite_frame();          // Int, -1, running state
attributes::AttributeId attr_sprite_anchor();         // Vec2i, (0, 0)

// The four attributes in declaration order.
std::vector<attributes::AttributeSpec> sprite_node_attributes();

// `sprite.path` when it holds text.
std::optional<std::string> sprite_path_value(const scene::SceneNode& node);
// `sprite.anchor` when it is a Vec2i, else (0, 0).
core::Vec2i sprite_anchor(const scene::SceneNode& node);
// The sprite's bottom row relative to its anchor row: (height - 1, or 0 for
// a height below 2) - anchor_row. Sprites sort in depth by it.
std::int32_t sprite_ground_row(std::int32_t height, std::int32_t anchor_row);

// The file a node shows and the transform to draw it with: a ".ans" path as it
// stands (when valid), else the frame of its directional folder for its
// facing, frame and beat. Frame counts go through the context's resources
// when it has them, else the store is probed directly.
std::optional<render::ResolvedSprite> resolve_sprite_path(const scene::SceneNode& node,
                                                          const renderer::RenderContext& context,
                                                          const assets::AssetStore& store);

struct NodeSprite {
  std::shared_ptr<const render::Sprite> sprite;
  glyph::GlyphTransform transform = glyph::GlyphTransform::None;
};
// The node's sprite from the resources' sprite cache in its colour mode, with
// its transform; none when the path resolves to nothing or the file cannot be
// loaded (the cache remembers that). Holds the sprite cache for the call.
std::optional<NodeSprite> lookup_node_sprite(resources::RenderResources& resources,
                                             const renderer::RenderContext& context, const scene::SceneNode& node);

// A Plain request for the sprite, sharing the cached picture: placed so that
// the (mirrored) anchor lands on the node, biased by its ground row in row
// steps, drawn greater-or-equal with depth writing and sorted by row. None
// without resources, without a sprite, or for an empty sprite.
std::optional<renderer::LayerRequest> render_sprite_node(const scene::SceneNode& node,
                                                         const renderer::RenderContext& context);
// (0, 0, z) sized as the request's picture, z and depth from the node's
// effective bounds, the depth at least 1.
std::optional<core::Box3i> sprite_node_bounds(const scene::SceneNode& node, const renderer::LayerRequest& layer);
// The default flags, plus the beat flag unless the node shows a fixed frame
// or a single ".ans" file.
scene::RenderContextSensitivity sprite_render_context_sensitivity(const scene::SceneNode& node);

// Registers `sprite.node` ("sprite"); fails only as the registry does.
scene::SceneResult<void> register_sprite_types(scene::TypeRegistry& registry);

}  // namespace qartore::sprite_node
