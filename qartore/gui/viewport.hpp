// The viewport `gui.viewport`: a window onto another part of the same scene.
// It names its source by `gui.viewport_source`; the renderer draws the
// source's subtree into the viewport's box through a camera (a target point
// and an offset) over an optional background. The shell shows running games
// through viewports and relies on `resolve_viewport_source` giving exactly
// the node a viewport draws. A source that is the viewport itself, one of its
// ancestors or descendants never resolves, so a viewport cannot draw itself.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId viewport_type();  // gui.viewport

// source "" (a node name), background absent, camera offset (0, 0), camera
// target (−1, −1): a negative coordinate means no target.
std::vector<attributes::AttributeSpec> viewport_attributes();

// The node the viewport's source name designates for it, or none.
std::optional<core::NodeId> resolve_viewport_source(const scene::Scene& scene, core::NodeId viewport);
// `gui.camera_target` (a vec2i converts; unreadable is (0, 0)) when neither
// coordinate is negative, else the centre (width / 2, height / 2).
core::Vec2f viewport_camera_target(const scene::SceneNode& node, std::int32_t width, std::int32_t height);

// A viewport request of the source at the viewport's size; nothing, not even
// the background, without a source.
std::optional<renderer::LayerRequest> render_viewport(const scene::Scene& scene, core::NodeId viewport,
                                                      const renderer::RenderContext& context);
// The source's current size when both sides are positive: a viewport sized to
// content is as large as its source.
std::optional<core::Size2i> viewport_intrinsic_size(const scene::Scene& scene, core::NodeId viewport);
// The resolved source, or nothing.
std::vector<core::NodeId> viewport_render_sources(const scene::Scene& scene, core::NodeId viewport);

scene::NodeTypeRegistration viewport_registration();

}  // namespace qartore::gui
