#include "qartore/text/figlet.hpp"

#include "qartore/text/figlet_font.hpp"

namespace qartore::text {

std::shared_ptr<const FigletFont> FontCache::get(const assets::AssetStore& store, const assets::AssetPath& path) {
  if (const auto it = fonts_.find(path); it != fonts_.end()) return it->second;
  // Why a file cannot be read or parsed is not kept: callers draw nothing.
  std::shared_ptr<const FigletFont> font;
  if (auto text = assets::read_text(store, path)) {
    if (auto parsed = FigletFont::parse(*text)) font = std::make_shared<const FigletFont>(std::move(*parsed));
  }
  fonts_.emplace(path, font);
  return font;
}

void FontCache::clear() {
  fonts_.clear();
  version_.bump();
}

}  // namespace qartore::text
