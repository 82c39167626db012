#include "qarto/fb/window_options.hpp"

#include <fmt/format.h>

#include "qarto/assets/embedded.hpp"
#include "qarto/fb/fonts.hpp"
#include "qarto/platform/diagnostics.hpp"

namespace qarto::fb {

std::optional<qartore::image::RgbaImage> window_icon(const qartore::assets::AssetStore& store,
                                                    const std::function<void(std::string_view)>& log) {
  auto bytes = store.read(qartore::assets::AssetPath::unchecked(std::string(window_icon_path)));
  if (!bytes) {
    log(fmt::format("qarto: window icon {}: {}", window_icon_path, bytes.error().message()));
    return std::nullopt;
  }
  auto icon = qartore::image::decode_png(bytes->chars());
  if (!icon) {
    log(fmt::format("qarto: window icon {}: {}", window_icon_path, icon.error().message()));
    return std::nullopt;
  }
  return std::move(*icon);
}

qartore::host::window::WindowOptions window_options(std::uint32_t target_fps) {
  qartore::host::window::WindowOptions options;
  options.title = "qarto";
  options.width = 960.0;
  options.height = 720.0;
  options.font_loader = fonts::load_fonts;
  options.log = platform::log::info;
  options.target_fps = target_fps;
  // From the built-in table, so the window has its icon wherever the game starts.
  const assets::EmbeddedAssetStore store(assets::embedded_asset_table());
  options.icon = window_icon(store, platform::log::info);
  return options;
}

}  // namespace qarto::fb
