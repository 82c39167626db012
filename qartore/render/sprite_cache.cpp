#include "qartore/render/sprite_cache.hpp"

namespace qartore::render {

void SpriteCache::clear() {
  version_.bump();
  entries_.clear();
}

void SpriteCache::set_mode(OutputColorMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  clear();
}

}  // namespace qartore::render
