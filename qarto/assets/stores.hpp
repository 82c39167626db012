// The stores the game reads its files through.
#pragma once

#include <memory>

#include "qartore/assets/overlay_store.hpp"

namespace qarto::assets {

// The asset folder laid over the built-in files: the folder named by
// "QARTO_ASSETS_DIR" (empty: the working folder), else "assets" in the
// working folder. Nothing is read here; a missing folder is no error.
qartore::assets::OverlayAssetStore default_asset_store();

// A default store with the development files under it.
qartore::assets::OverlayAssetStore development_asset_store();

}  // namespace qarto::assets
