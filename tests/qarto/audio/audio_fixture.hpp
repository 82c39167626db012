// Shared by the audio tests: the fixture and game asset folders, asset
// paths, and environment variables set for one test and restored after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "qartore/assets/file_store.hpp"

namespace qarto::audio::testing {

inline qartore::assets::FileAssetStore fixture_store() {
  return qartore::assets::FileAssetStore(QARTO_SOURCE_DIR "/tests/qarto/audio/fixtures");
}
inline qartore::assets::FileAssetStore game_store() { return qartore::assets::FileAssetStore(QARTO_SOURCE_DIR "/assets"); }

inline qartore::assets::AssetPath path(const char* text) { return *qartore::assets::AssetPath::make(text); }

// Sets (or, with none, unsets) one environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace qarto::audio::testing
