/*
 * Binds the engine's teletext viewer to the game: registration passes the game's options, and
 * drawing lends it the render resources for the length of one call.
 */
#include "qarto/teletext/register.hpp"

#include "qarto/render/resources.hpp"
#include "qarto/teletext/teletext.hpp"
#include "qartore/teletext/viewer/register.hpp"
#include "qartore/teletext/viewer/render.hpp"

namespace qarto::teletext {

qartore::scene::SceneResult<void> register_teletext_types(qartore::scene::TypeRegistry& registry) {
  return qartore::teletext::viewer::register_teletext_types_with_options(registry, game_options());
}

std::optional<qartore::renderer::LayerRequest> render_teletext(const qartore::scene::SceneNode& node,
                                                               const qartore::renderer::RenderContext& context) {
  return render::with_render_resources([&](qartore::resources::RenderResources& resources) {
    // The caller's context is const, so the resources pointer goes into a copy, which ends with
    // the callback, as the loan does.
    qartore::renderer::RenderContext own = context;
    own.resources = &resources;
    return qartore::teletext::viewer::render_teletext(node, own);
  });
}

}  // namespace qarto::teletext
