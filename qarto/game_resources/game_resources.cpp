#include "qarto/game_resources/game_resources.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "qarto/effect/effect.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/render/transition/style.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/teletext/teletext.hpp"
#include "qarto/text/text.hpp"
#include "qartore/core/fatal.hpp"

namespace qarto::game_resources {
namespace {

using qartore::resources::RenderResources;

// After the effect nodes' eleven font choices, every figlet font by its file
// name; a later insertion of a name replaces the earlier one (21 in all).
constexpr std::array<std::string_view, 10> figlet_font_files{
    "rozuzozar", "doviduz", "qart5050", "smblock", "smbraille", "wideterm", "emboss2", "future", "vorla", "letter",
};

// The configuration documents, each under its own type. The GUI's bubble
// catalog, bubble depths and bubble tail presets take their rows here, before
// the teletext options.
void insert_configuration(RenderResources& resources) {
  resources.insert_config(teletext::game_options());
  resources.insert_config(attachment_catalog());
}

void insert_fonts(RenderResources& resources) {
  for (const auto& names : {std::span<const std::string_view>(effect::font_choices),
                            std::span<const std::string_view>(figlet_font_files)}) {
    for (const std::string_view name : names) resources.insert_font(std::string(name), text::font_from_name(name));
  }
}

void insert_transitions(RenderResources& resources) {
  for (const render::transition::TransitionStyle style : render::transition::transition_styles) {
    resources.insert_transition(std::string(style.key()), style.engine_style());
  }
}

}  // namespace

std::shared_ptr<RenderResources> resources() {
  std::shared_ptr<RenderResources> built = render::base_resources();
  insert_configuration(*built);
  insert_fonts(*built);
  insert_transitions(*built);
  return built;
}

void install() { render::set_resources_builder(resources); }

accessory::AttachmentCatalog attachment_catalog() {
  auto core = scene::core_registry_without_resources();
  if (!core) qartore::core::fatal("core schemas");
  auto full = registry::full_registry_from_core(std::move(*core));
  if (!full) qartore::core::fatal("application schemas");
  return accessory::AttachmentCatalog(std::move(*full));
}

}  // namespace qarto::game_resources
