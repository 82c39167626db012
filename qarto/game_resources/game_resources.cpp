#include "qarto/game_resources/game_resources.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "qarto/assets/embedded.hpp"
#include "qarto/effect/effect.hpp"
#include "qarto/gui/gui.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/render/transition/style.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/teletext/teletext.hpp"
#include "qarto/text/text.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_tail.hpp"

namespace qarto::game_resources {
namespace {

using qartore::resources::RenderResources;

// After the effect nodes' eleven font choices, every figlet font by its file
// name; a later insertion of a name replaces the earlier one (21 in all).
constexpr std::array<std::string_view, 10> figlet_font_files{
    "rozuzozar", "doviduz", "qart5050", "smblock", "smbraille", "wideterm", "emboss2", "future", "vorla", "letter",
};

// The configuration documents, each under its own type, in the order the
// game's resources promise: bubble catalog, depths and tail presets, the
// teletext options, then the attachment catalog.
void insert_configuration(RenderResources& resources) {
  resources.insert_config(bubble_catalog());
  resources.insert_config(qartore::gui::BubbleDepth{1000, 1001, 1002});
  resources.insert_config(bubble_tail_presets());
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

qartore::gui::BubbleCatalog bubble_catalog() {
  qartore::gui::BubbleCatalog catalog;
  catalog.default_set = std::string(gui::default_bubble_set);
  catalog.aliases.emplace("default", gui::default_bubble_set);
  for (const std::string_view set : gui::bubble_sets) {
    auto& parts = catalog.sets[std::string(set)];
    for (const std::string_view part : qartore::gui::bubble_part_names) {
      auto path = qartore::assets::AssetPath::make(fmt::format("sprites/ui/text_bubble/{}/{}/right/0.ans", set, part));
      if (!path) qartore::core::fatal("application bubble asset path");
      parts.emplace(std::string(part), std::move(*path));
    }
  }
  return catalog;
}

qartore::gui::BubbleTailPresets bubble_tail_presets() {
  const auto table = assets::embedded_asset_table();
  const assets::EmbeddedAssetStore store(table);
  const assets::EmbeddedAssetEntry* entry = store.find(bubble_tail_presets_path);
  if (entry == nullptr) qartore::core::fatal("application bubble tail presets");
  const std::span<const std::uint8_t> bytes = table.bytes(*entry);
  auto presets = qartore::gui::BubbleTailPresets::from_json(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!presets) qartore::core::fatal("application bubble tail presets");
  return std::move(*presets);
}

accessory::AttachmentCatalog attachment_catalog() {
  auto core = scene::core_registry_without_resources();
  if (!core) qartore::core::fatal("core schemas");
  auto full = registry::full_registry_from_core(std::move(*core));
  if (!full) qartore::core::fatal("application schemas");
  return accessory::AttachmentCatalog(std::move(*full));
}

}  // namespace qarto::game_resources
