// The tiles and tiler effects, a pair: `effect.tiles` draws one period of a
// striped or chequered colour pattern and sizes itself to it; `effect.tiler`
// repeats another node's picture over its own area, named by
// `effect.source`, scrolling at `effect.tile_velocity` cells per second.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::effect {

enum class TilePattern : std::uint8_t { Diagonal, Horizontal, Vertical, Checker };

// `effect.pattern` matched exactly: "horizontal", "vertical", "checker";
// anything else is diagonal.
TilePattern pattern(const scene::SceneNode& node);

// One period of the pattern: bands of `effect.tile_size` in the palette's
// colours, the period widened so that the velocity's steps meet it again.
// No layer when the period is one no buffer may have.
std::optional<renderer::LayerRequest> render_tiles(const scene::SceneNode& node,
                                                   const renderer::RenderContext& context);

// The drawn period's size at the node's origin (depth at least 1).
std::optional<core::Box3i> tiles_intrinsic_bounds(const scene::SceneNode& node, const renderer::LayerRequest& request);

// A tiled viewport of the source over the node's area, shifted by
// floor(velocity × time); no layer when the source does not resolve.
std::optional<renderer::LayerRequest> render_tiler(const scene::Scene& scene, core::NodeId node,
                                                   const renderer::RenderContext& context);

// A tiler at rest shows the same scroll at any time: only a moving one asks
// for the time.
scene::RenderContextSensitivity tiler_render_context_sensitivity(const scene::SceneNode& node);

// The resolved source, or nothing.
std::vector<core::NodeId> tiler_render_sources(const scene::Scene& scene, core::NodeId node);

}  // namespace qartore::effect
