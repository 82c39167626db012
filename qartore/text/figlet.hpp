// The per-thread cache of figlet and TOIlet fonts by asset path. A font is read
// and parsed once between two `clear` calls; a file that cannot be read or
// parsed is remembered as none, so it is not read again.
#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/version.hpp"

namespace qartore::text {

// A parsed figlet or TOIlet font (figlet_font.hpp); immutable and shared.
class FigletFont;

class FontCache {
 public:
  // Empty, with a fresh identity and revision 0.
  FontCache() : version_(core::ContentVersion::fresh()) {}

  // The parsed font, read through `store` on the first request for `path`;
  // none (an empty pointer) when reading or parsing failed, then or before.
  std::shared_ptr<const FigletFont> get(const assets::AssetStore& store, const assets::AssetPath& path);
  // Drops every entry; revision + 1. Fonts live on while callers hold them.
  void clear();

  const core::ContentVersion& version() const { return version_; }
  std::size_t size() const { return fonts_.size(); }

 private:
  std::map<assets::AssetPath, std::shared_ptr<const FigletFont>> fonts_;
  core::ContentVersion version_;
};

}  // namespace qartore::text
