// The transition effect (`effect.transition`): a page change between two
// other nodes of the scene, named by `effect.from` and `effect.to`, in the
// style named by `effect.style`, over `effect.duration` seconds from
// `effect.start_time`. The hooks only build the request; the renderer
// composes the two pictures. The shell drives a page change by setting the
// attributes.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::effect {

// The style named `key`: the resources' entry when there are resources and
// they hold one, else the engine style of that key, else the vertical shutter.
render::TransitionStyle transition_style(resources::RenderResources* resources, std::string_view key);

// The transition request at the context's time (progress not clamped); no
// layer when the node is missing or neither name resolves.
std::optional<renderer::LayerRequest> render_transition(const scene::Scene& scene, core::NodeId node,
                                                        const renderer::RenderContext& context);

// An inactive transition shows its to-node alone, whatever the time: only an
// active one asks for the time.
scene::RenderContextSensitivity transition_render_context_sensitivity(const scene::SceneNode& node);

// The resolved from-node (only while active), then the resolved to-node, each
// only when it resolves.
std::vector<core::NodeId> transition_render_sources(const scene::Scene& scene, core::NodeId node);

}  // namespace qartore::effect
