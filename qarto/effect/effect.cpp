/*
 * Hands the engine's effect code the game's choices and draws its effects with the current
 * thread's render resources. Registration passes the engine one set of options, built afresh on
 * each call. Both render functions go through one helper, which lends the resources and returns
 * the engine's layer request, or none, unchanged.
 */
#include "qarto/effect/effect.hpp"

#include <string>

#include "qarto/render/resources.hpp"
#include "qartore/effect/register.hpp"
#include "qartore/effect/scrolly.hpp"
#include "qartore/effect/transition.hpp"

namespace qarto::effect {

using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;

namespace {

// The context with the thread's resources lent for the call.
template <typename F>
std::optional<LayerRequest> with_game_resources(const RenderContext& context, F&& draw) {
  return render::with_render_resources([&](qartore::resources::RenderResources& resources) {
    // The caller's context is const and may name other resources, so a copy carries the pointer.
    // The copy ends with this call: draw must not keep a reference to it.
    RenderContext own = context;
    own.resources = &resources;
    return draw(own);
  });
}

}  // namespace

qartore::effect::EffectOptions effect_options() {
  return {std::string(scrolly_text), font_choices, style_choices};
}

qartore::scene::SceneResult<void> register_effect_types(qartore::scene::TypeRegistry& registry) {
  return qartore::effect::register_effect_types_with_options(registry, effect_options());
}

std::vector<qartore::attributes::AttributeSpec> effect_scrolly_attributes() {
  return qartore::effect::effect_scrolly_attributes_with_text(scrolly_text);
}

std::optional<LayerRequest> render_scrolly(const qartore::scene::SceneNode& node, const RenderContext& context) {
  return with_game_resources(context,
                             [&](const RenderContext& own) { return qartore::effect::render_scrolly(node, own); });
}

std::optional<LayerRequest> render_transition(const qartore::scene::Scene& scene, qartore::core::NodeId node,
                                              const RenderContext& context) {
  return with_game_resources(
      context, [&](const RenderContext& own) { return qartore::effect::render_transition(scene, node, own); });
}

}  // namespace qarto::effect
