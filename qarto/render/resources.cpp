#include "qarto/render/resources.hpp"

#include "qarto/assets/stores.hpp"
#include "qartore/render/output_color.hpp"

namespace qarto::render {
namespace {

std::shared_ptr<qartore::resources::RenderResources> build() {
  const qartore::render::OutputColorMode mode = qartore::render::detect_terminal_color_mode();
  auto built = std::make_shared<qartore::resources::RenderResources>(
      std::make_unique<qartore::assets::OverlayAssetStore>(assets::default_asset_store()), mode);
  built->with_sprites([mode](qartore::render::SpriteCache& sprites) { sprites.set_mode(mode); });
  return built;
}

}  // namespace

std::shared_ptr<qartore::resources::RenderResources> resources() {
  thread_local const std::shared_ptr<qartore::resources::RenderResources> slot = build();
  return slot;
}

}  // namespace qarto::render
