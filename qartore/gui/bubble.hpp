// The speech bubble `gui.bubble`: its children framed in a speech bubble, a
// cloud, a wooden sign or a portrait frame, drawn from a bubble set of nine
// part sprites tiled over any size.
//
//   sets and parts     BubbleCatalog, BubbleDepth, BubbleParts, load_parts,
//                      frame_colour (the two catalogues are the application's
//                      render-resource configuration)
//   drawing            bubble_aperture, blit_sprite, tile_sprite, draw_bubble_frame
//   hooks              the bubble draws its filling (the centre over the
//                      aperture); its internal `gui.bubble_overlay` child the
//                      frame; a tail child (bubble_tail.hpp) the tail
//   composite sync     clip settings, overlay and default tail in step with
//                      the bubble's size and set
//   child visuals      which tail shows, and every child's layer
//
// A set's parts are kept per thread while the resources' version stays (the
// catalog and the sprite cache move it); every sync and render resolves the
// set again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/child_visual.hpp"

namespace qartore::gui {

// --- sets and parts ---

// The nine part names, in the order of `BubbleParts`.
inline constexpr std::string_view bubble_part_names[] = {
    "center",          "edge_top",         "edge_bottom",        "edge_left",           "edge_right",
    "corner_top_left", "corner_top_right", "corner_bottom_left", "corner_bottom_right",
};

struct BubbleCatalog {
  // Used when a name is neither a set nor an alias.
  std::string default_set;
  // Set name to part name to sprite path; keys other than the nine are ignored.
  std::map<std::string, std::map<std::string, assets::AssetPath, std::less<>>, std::less<>> sets;
  // Followed once, never chained.
  std::map<std::string, std::string, std::less<>> aliases;

  // The set the name stands for: through an alias, then a set, else the default.
  std::string resolve(std::string_view name) const;
};

// Layers of a bubble's overlay and tail, and the lift of its other children.
struct BubbleDepth {
  std::int32_t overlay = 1;
  std::int32_t tail = 2;
  std::int32_t content = 3;
  friend bool operator==(const BubbleDepth&, const BubbleDepth&) = default;
};

using SharedSprite = std::shared_ptr<const render::Sprite>;

// A whole set, never part of one.
struct BubbleParts {
  SharedSprite center;
  SharedSprite edge_top;
  SharedSprite edge_bottom;
  SharedSprite edge_left;
  SharedSprite edge_right;
  SharedSprite corner_top_left;
  SharedSprite corner_top_right;
  SharedSprite corner_bottom_left;
  SharedSprite corner_bottom_right;
};

attributes::NodeTypeId bubble_type();          // gui.bubble
attributes::NodeTypeId bubble_overlay_type();  // gui.bubble_overlay
attributes::AttributeId attr_bubble_tail_target();  // bubble.tail_target
attributes::AttributeId attr_bubble_tail();         // bubble.tail

// set "" (a choice), tail target and tail override the empty name.
std::vector<attributes::AttributeSpec> bubble_attributes();

// `bubble.set` when it holds a String, else "".
std::string bubble_set(const scene::SceneNode& node);
// Resolved through the resources' catalog; the raw text without one.
std::string resolved_bubble_set(const scene::SceneNode& node, const resources::RenderResources* resources);
// The nine parts of a set named exactly (no alias or default lookup), in one
// borrow of the sprite cache; none on any miss.
std::optional<BubbleParts> load_parts(std::string_view set, resources::RenderResources* resources);
// The background of the first cell of the node's set's centre part.
render::OptionalColor frame_colour(const scene::SceneNode& node, resources::RenderResources* resources);
// The stored depths, or (1, 2, 3).
BubbleDepth bubble_depth(const resources::RenderResources* resources);

// --- drawing ---

// Inside the edges: (left width, top height), the rest never negative.
core::Rect2i bubble_aperture(std::int32_t width, std::int32_t height, const BubbleParts& parts);
// The whole sprite at (x, y), clipped to the buffer and the rectangle.
void blit_sprite(render::Buffer& buffer, const render::Sprite& sprite, std::int32_t x, std::int32_t y,
                 const std::optional<core::Rect2i>& clip);
// Whole copies from the top-left, the last ones cut; never scaled.
void tile_sprite(render::Buffer& buffer, const render::Sprite& sprite, const core::Rect2i& rect);
// Edges tiled between the corners, then the corners over them.
void draw_bubble_frame(render::Buffer& buffer, std::int32_t width, std::int32_t height, const BubbleParts& parts);

// --- hooks ---

std::optional<renderer::LayerRequest> render_bubble(const scene::Scene& scene, core::NodeId node,
                                                    const renderer::RenderContext& context);
std::optional<renderer::LayerRequest> render_bubble_overlay(const scene::Scene& scene, core::NodeId node,
                                                            const renderer::RenderContext& context);
// The overlay's parent, its only input.
std::vector<core::NodeId> bubble_frame_dependencies(const scene::Scene& scene, core::NodeId node);

scene::SceneResult<void> sync_bubble_composite(scene::Scene& scene, core::NodeId node,
                                               const scene::TypeRegistry& registry);
scene::SceneResult<void> sync_internal_overlay(scene::Scene& scene, core::NodeId bubble,
                                               const scene::TypeRegistry& registry, std::int32_t width,
                                               std::int32_t height);
std::optional<core::NodeId> find_internal_overlay(const scene::Scene& scene, core::NodeId bubble);
scene::SceneResult<void> remove_internal_overlay(scene::Scene& scene, core::NodeId bubble);

// The shown tail on the tail layer at the bubble's origin, the overlay as it
// is, every other child lifted by the content layer.
renderer::ChildVisual resolve_bubble_child(const scene::Scene& scene, const scene::SceneNode& bubble,
                                           const scene::SceneNode& child, const renderer::ChildRenderState& state);

scene::NodeTypeRegistration bubble_registration();
scene::NodeTypeRegistration bubble_overlay_registration();

}  // namespace qartore::gui
