#include "qartore/text/figlet.hpp"

#include <string_view>

namespace qartore::text {
namespace {

// The figlet reader is not part of the engine yet: until it is, every font
// file counts as one that does not parse.
std::shared_ptr<const FigletFont> parse_font(std::string_view) { return nullptr; }

}  // namespace

std::shared_ptr<const FigletFont> FontCache::get(const assets::AssetStore& store, const assets::AssetPath& path) {
  if (const auto it = fonts_.find(path); it != fonts_.end()) return it->second;
  std::shared_ptr<const FigletFont> font;
  if (auto text = assets::read_text(store, path)) font = parse_font(*text);
  fonts_.emplace(path, font);
  return font;
}

void FontCache::clear() {
  fonts_.clear();
  version_.bump();
}

}  // namespace qartore::text
