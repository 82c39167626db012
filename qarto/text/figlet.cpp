/*
 * Turns a font name into an asset path and asks the render resources for the font; a name that
 * makes no valid path returns null before they are touched.
 */
#include "qarto/text/figlet.hpp"

#include <string>

#include "qartore/assets/path.hpp"

namespace qarto::text {

std::shared_ptr<const qartore::text::FigletFont> load_font(std::string_view name) {
  auto path = qartore::assets::AssetPath::make("fonts/" + std::string(name) + ".tlf");
  if (!path) return nullptr;
  return render::with_render_resources(
      [&](qartore::resources::RenderResources& resources) { return resources.figlet_font(*path); });
}

}  // namespace qarto::text
