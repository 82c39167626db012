// Shared by the audio tests: the fixture and game asset folders, asset
// paths, and environment variables set for one test and restored after it.
#pragma once

#include "qartore/assets/file_store.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace qarto::audio::testing {

inline qartore::assets::FileAssetStore fixture_store() {
  return qartore::assets::FileAssetStore(QARTO_SOURCE_DIR "/tests/qarto/audio/fixtures");
}
inline qartore::assets::FileAssetStore game_store() { return qartore::assets::FileAssetStore(QARTO_SOURCE_DIR "/assets"); }

inline qartore::assets::AssetPath path(const char* text) { return *qartore::assets::AssetPath::make(text); }

using qartore::testing_env::ScopedEnv;

}  // namespace qarto::audio::testing
