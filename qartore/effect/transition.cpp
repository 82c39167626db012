#include "qartore/effect/transition.hpp"

#include "qartore/effect/ids.hpp"
#include "qartore/resources/resources.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;

namespace {

constexpr render::Color default_fg{0, 128, 128};
constexpr render::Color default_bg{128, 0, 128};

struct Ends {
  std::optional<core::NodeId> from;
  std::optional<core::NodeId> to;
};

Ends resolve_ends(const scene::Scene& scene, core::NodeId id, const scene::SceneNode& node) {
  return {scene.resolve_named_source(id, node.attr_name(attr_effect_from())),
          scene.resolve_named_source(id, node.attr_name(attr_effect_to()))};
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
  const Ends ends = resolve_ends(scene, id, *node);
  if (!ends.from && !ends.to) return std::nullopt;

  const float start = node->attr_float(attr_effect_start_time(), 0.0f);
  const float duration = node->attr_float(attr_effect_duration(), 0.0f);
  renderer::TransitionLayer layer;
  layer.from = ends.from;
  layer.to = ends.to;
  // A duration of 0 or less (or NaN) acts as a thousandth of a second.
  layer.progress = (context.time - start) / (duration > 0.001f ? duration : 0.001f);
  layer.style = transition_style(context.resources, node->attr_string(attr_effect_style(), ""));
  layer.seed = static_cast<std::uint32_t>(id.value);
  layer.active = node->attr_bool(attr_effect_active(), false);
  layer.fg = node->attr_optional_color(attr_effect_fg()).value_or(default_fg);
  layer.bg = node->attr_optional_color(attr_effect_bg()).value_or(default_bg);
  return LayerRequest::transition(layer);
}

scene::RenderContextSensitivity transition_render_context_sensitivity(const scene::SceneNode& node) {
  scene::RenderContextSensitivity sensitivity;
  sensitivity.time = node.attr_bool(attr_effect_active(), false);
  return sensitivity;
}

std::vector<core::NodeId> transition_render_sources(const scene::Scene& scene, core::NodeId id) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return {};
  const Ends ends = resolve_ends(scene, id, *node);
  std::vector<core::NodeId> out;
  // An inactive transition shows its to-node alone: the page it left may
  // still move underneath without changing anything drawn.
  if (ends.from && node->attr_bool(attr_effect_active(), false)) out.push_back(*ends.from);
  if (ends.to) out.push_back(*ends.to);
  return out;
}

}  // namespace qartore::effect
