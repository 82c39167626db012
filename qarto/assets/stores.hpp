// The stores the game reads its files through.
#pragma once

#include <filesystem>
#include <memory>

#include "qartore/assets/overlay_store.hpp"

namespace qarto::assets {

// The asset folder laid over the built-in files: the folder named by
// "QARTO_ASSETS_DIR" (empty: the working folder), else "assets" in the
// working folder. Nothing is read here; a missing folder is no error.
qartore::assets::OverlayAssetStore default_asset_store();

// The folder the default store lays over the built-in files: the one named
// by "QARTO_ASSETS_DIR" (empty: the working folder), else "assets".
std::filesystem::path default_asset_folder();

// `folder` laid over the built-in files, and the development files under
// both. Nothing is read here; a missing folder is no error.
qartore::assets::OverlayAssetStore development_asset_store(const std::filesystem::path& folder = default_asset_folder());

}  // namespace qarto::assets
