/*
 * Fills in the window's fixed title and size, its font loader, log, frame rate and icons. The
 * icons are read from a store and decoded one size at a time; a failure is logged and costs only
 * that icon, so the list can come back short or empty.
 */
#include "qarto/fb/window_options.hpp"

#include <fmt/format.h>

#include "qarto/assets/embedded.hpp"
#include "qarto/fb/fonts.hpp"
#include "qarto/platform/diagnostics.hpp"

namespace qarto::fb {

std::string window_icon_path(std::uint32_t size) { return fmt::format("icons/grassy-{}.png", size); }

std::vector<qartore::image::RgbaImage> window_icons(const qartore::assets::AssetStore& store,
                                                    const std::function<void(std::string_view)>& log) {
  std::vector<qartore::image::RgbaImage> icons;
  // Icons keep the order of window_icon_sizes but leave no gap for a failed one: if the second of
  // three fails, the third sits at index 1, so an index does not tell the size.
  for (const std::uint32_t size : window_icon_sizes) {
    const std::string path = window_icon_path(size);
    auto bytes = store.read(qartore::assets::AssetPath::unchecked(path));
    if (!bytes) {
      log(fmt::format("qarto: window icon {}: {}", path, bytes.error().message()));
      continue;
    }
    auto icon = qartore::image::decode_png(bytes->chars());
    if (!icon) {
      log(fmt::format("qarto: window icon {}: {}", path, icon.error().message()));
      continue;
    }
    icons.push_back(std::move(*icon));
  }
  return icons;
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
  options.icons = window_icons(store, platform::log::info);
  return options;
}

}  // namespace qarto::fb
