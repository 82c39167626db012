// Bubble tails: a `gui.bubble_tail` node under a bubble, which draws nothing
// itself, and under it one visual node that does (a `gui.bubble_pointer` or
// a `sprite.node`), pointing from the bubble's edge at the node named by the
// bubble's `bubble.tail_target`.
//
//   presets            BubbleTailPresets (the application's tail per set,
//                      read from "gui/bubble_tail_defaults.json"),
//                      default_tail, default_sprite
//   geometry           TailSide, tail_attachment, tail_geometry
//   the default tail   sync_default_tail keeps the generated tail of a
//                      bubble in step with its set's preset
//   hooks              resolve_tail_visual places and turns the visual,
//                      render_pointer draws the speech pointer
//
// The bubble's own child hook (bubble.hpp) decides which tail shows at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/json/error.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/child_visual.hpp"

namespace qartore::gui {

// --- presets ---

struct SpriteTailDefault {
  std::string path;
  core::Vec2i anchor;
  friend bool operator==(const SpriteTailDefault&, const SpriteTailDefault&) = default;
};

struct TailDefault {
  // The visual's node type: "gui.bubble_pointer" or "sprite.node".
  std::string node_type;
  // By direction name: "up", "right", "down", "left".
  std::map<std::string, SpriteTailDefault, std::less<>> directions;
  friend bool operator==(const TailDefault&, const TailDefault&) = default;
};

struct BubbleTailPresets {
  std::map<std::string, TailDefault, std::less<>> sets;

  // An object of set names; records also as arrays in field order; a later
  // set or direction of the same name wins, a repeated field is an error.
  static json::Result<BubbleTailPresets> from_json(std::string_view text);
  friend bool operator==(const BubbleTailPresets&, const BubbleTailPresets&) = default;
};

// The preset of a set named exactly (no alias lookup).
std::optional<TailDefault> default_tail(std::string_view set, const resources::RenderResources* resources);
std::optional<SpriteTailDefault> default_sprite(std::string_view set, std::string_view direction,
                                                const resources::RenderResources* resources);

// --- geometry ---

enum class TailSide : std::uint8_t { Top, Right, Bottom, Left };
// "up", "right", "down", "left".
std::string_view direction_text(TailSide side);

struct TailAttachment {
  core::Vec2i point;
  TailSide side = TailSide::Top;
  friend bool operator==(const TailAttachment&, const TailAttachment&) = default;
};

// In the bubble's cell space.
struct TailGeometry {
  core::NodeId bubble;
  core::Vec2i attach;
  TailSide side = TailSide::Top;
  core::Vec2i target;
};

attributes::NodeTypeId bubble_tail_type();     // gui.bubble_tail
attributes::NodeTypeId bubble_pointer_type();  // gui.bubble_pointer
attributes::AttributeId default_marker();      // bubble_tail.generated_default

// Bool, true, running state: only the generated tail carries it.
attributes::AttributeSpec default_marker_spec();
// The node's marker holds the Bool true.
bool is_generated_tail(const scene::SceneNode& node);

// The node itself when it is a bubble, else its nearest bubble ancestor.
std::optional<core::NodeId> owning_bubble(const scene::Scene& scene, core::NodeId node);
// None for a bubble without size or a target inside it. Sideways only when
// the target is more than twice as far out sideways as vertically.
std::optional<TailAttachment> tail_attachment(std::int32_t width, std::int32_t height, std::int32_t target_x,
                                              std::int32_t target_y);
// For a tail node or any node below one: none without a bubble, a target
// found by name (not the bubble) and an attachment.
std::optional<TailGeometry> tail_geometry(const scene::Scene& scene, core::NodeId node);

// The bubble and its ancestors, then the target and its ancestors.
std::vector<core::NodeId> tail_dependencies(const scene::Scene& scene, core::NodeId node);

// The generated tail of the bubble as its set's preset asks: added, its
// visual retyped, or removed when the set has no preset.
scene::SceneResult<void> sync_default_tail(scene::Scene& scene, core::NodeId bubble,
                                           const scene::TypeRegistry& registry);

// The visual turned to the side, given the preset sprite (generated tails
// only) and moved onto the attach cell; none without geometry.
renderer::ChildVisual resolve_tail_visual(const scene::Scene& scene, const scene::SceneNode& tail,
                                          const scene::SceneNode& child, const renderer::ChildRenderState& state);

// The speech pointer in the bubble's frame colour; never cached.
std::optional<renderer::LayerRequest> render_pointer(const scene::Scene& scene, core::NodeId node,
                                                     const renderer::RenderContext& context);

// `gui.bubble_tail`, then `gui.bubble_pointer`; the first error.
scene::SceneResult<void> register_bubble_tail_types(scene::TypeRegistry& registry);

}  // namespace qartore::gui
