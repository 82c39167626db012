/*
 * Builds the layered stores that assets are read through, upper layers first. The development
 * store takes the whole folder-over-tables store as its upper layer, so a development file shows
 * through where neither the folder nor the game's own table has that path.
 */
#include "qarto/assets/stores.hpp"

#include "qartore/core/environment.hpp"
#include "qartore/core/file_open.hpp"

#include "qarto/assets/embedded.hpp"
#include "qartore/assets/file_store.hpp"

namespace qarto::assets {

using qartore::assets::FileAssetStore;
using qartore::assets::OverlayAssetStore;

namespace {

OverlayAssetStore folder_over_tables(const std::filesystem::path& folder) {
  // The fresh versions are taken in this order: folder, table, overlay.
  std::vector<std::unique_ptr<AssetStore>> layers;
  layers.push_back(std::make_unique<FileAssetStore>(folder));
  layers.push_back(std::make_unique<EmbeddedAssetStore>(embedded_asset_table()));
  return OverlayAssetStore(std::move(layers));
}

}  // namespace

std::filesystem::path default_asset_folder() {
  // The value is converted from UTF-8 explicitly, because a path built straight from narrow text
  // would read it in the platform's own encoding.
  if (auto value = qartore::core::environment_value("QARTO_ASSETS_DIR")) return qartore::core::path_from_utf8(*value);
  return "assets";
}

OverlayAssetStore default_asset_store() { return folder_over_tables(default_asset_folder()); }

OverlayAssetStore development_asset_store(const std::filesystem::path& folder) {
  std::vector<std::unique_ptr<AssetStore>> layers;
  layers.push_back(std::make_unique<OverlayAssetStore>(folder_over_tables(folder)));
  layers.push_back(std::make_unique<EmbeddedAssetStore>(development_asset_table()));
  return OverlayAssetStore(std::move(layers));
}

}  // namespace qarto::assets
