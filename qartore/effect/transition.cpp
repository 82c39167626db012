/*
 * Turns a transition node's attributes into a layer request for the renderer and reports what that
 * request depends on. The request and the source list both take their values from the same kept
 * reads and resolve the two names the same way, so they agree on which nodes are involved. The
 * sensitivity hook is given neither scene nor id, so it reads the active flag straight from the
 * node.
 */
#include "qartore/effect/transition.hpp"

#include <string>

#include "qartore/effect/ids.hpp"
#include "qartore/effect/kept_reads.hpp"
#include "qartore/resources/resources.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;

namespace {

// Used when the node gives no colour of its own, so the layer has both colours set.
constexpr render::Color default_fg{0, 128, 128};
constexpr render::Color default_bg{128, 0, 128};

// Everything the hooks read of a transition node.
struct TransitionReads {
  std::string from;
  std::string to;
  float start = 0.0f;
  float duration = 0.0f;
  std::string style;
  bool active = false;
  render::Color fg;
  render::Color bg;
};

const TransitionReads& reads_of(const scene::Scene& scene, core::NodeId id, const scene::SceneNode& node) {
  // The store is per thread, so threads calling the hooks do not share kept reads.
  thread_local KeptReads<TransitionReads> kept;
  return kept.get(scene, id, node, [](const scene::SceneNode& read) {
    return TransitionReads{
        .from = read.attr_name(attr_effect_from()),
        .to = read.attr_name(attr_effect_to()),
        .start = read.attr_float(attr_effect_start_time(), 0.0f),
        .duration = read.attr_float(attr_effect_duration(), 0.0f),
        .style = read.attr_string(attr_effect_style(), ""),
        .active = read.attr_bool(attr_effect_active(), false),
        .fg = read.attr_optional_color(attr_effect_fg()).value_or(default_fg),
        .bg = read.attr_optional_color(attr_effect_bg()).value_or(default_bg),
    };
  });
}

struct Ends {
  std::optional<core::NodeId> from;
  std::optional<core::NodeId> to;
};

// The two names resolve independently, so one end can be empty while the other is set.
Ends resolve_ends(const scene::Scene& scene, core::NodeId id, const TransitionReads& reads) {
  return {scene.resolve_named_source(id, reads.from), scene.resolve_named_source(id, reads.to)};
}

}  // namespace

render::TransitionStyle transition_style(resources::RenderResources* resources, std::string_view key) {
  if (resources != nullptr) {
    if (auto style = resources->transition(key)) return *style;
  }
  return render::TransitionStyle::from_key(key).value_or(render::TransitionStyle::Builtin::VerticalShutter);
}

std::optional<LayerRequest> render_transition(const scene::Scene& scene, core::NodeId id,
                                              const RenderContext& context) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return std::nullopt;
  const TransitionReads& reads = reads_of(scene, id, *node);
  const Ends ends = resolve_ends(scene, id, reads);
  // One resolved end is enough for a layer; the other goes out as an empty optional.
  if (!ends.from && !ends.to) return std::nullopt;

  // With start 10 and duration 2, progress is 0.5 at time 11, 1.5 at time 13 and negative before
  // time 10.
  renderer::TransitionLayer layer;
  layer.from = ends.from;
  layer.to = ends.to;
  // A duration of 0 or less (or NaN) acts as a thousandth of a second.
  layer.progress = (context.time - reads.start) / (reads.duration > 0.001f ? reads.duration : 0.001f);
  layer.style = transition_style(context.resources, reads.style);
  // The low 32 bits of the node's id: the seed stays the same from frame to frame.
  layer.seed = static_cast<std::uint32_t>(id.value);
  layer.active = reads.active;
  layer.fg = reads.fg;
  layer.bg = reads.bg;
  return LayerRequest::transition(layer);
}

scene::RenderContextSensitivity transition_render_context_sensitivity(const scene::SceneNode& node) {
  scene::RenderContextSensitivity sensitivity;
  // The default must match the one in reads_of, or the request and its time dependence would
  // disagree on a node without the attribute.
  sensitivity.time = node.attr_bool(attr_effect_active(), false);
  return sensitivity;
}

std::vector<core::NodeId> transition_render_sources(const scene::Scene& scene, core::NodeId id) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return {};
  const TransitionReads& reads = reads_of(scene, id, *node);
  const Ends ends = resolve_ends(scene, id, reads);
  // The order is from, then to; while active, a node named by both ends is listed twice.
  std::vector<core::NodeId> out;
  // An inactive transition shows its to-node alone: the page it left may
  // still move underneath without changing anything drawn.
  if (ends.from && reads.active) out.push_back(*ends.from);
  if (ends.to) out.push_back(*ends.to);
  return out;
}

}  // namespace qartore::effect
