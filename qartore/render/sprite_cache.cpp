/*
 * Every lookup funnels into get_transformed, which answers from the map or has load_sprite read
 * the files and then stores the outcome. The keys don't hold the colour mode, so entries are right
 * only for the current one, and set_mode has to empty the map when it changes.
 */
#include "qartore/render/sprite_cache.hpp"

#include "qartore/render/texture.hpp"

namespace qartore::render {

std::shared_ptr<const Sprite> SpriteCache::get(const assets::AssetStore& store, std::string_view path) {
  return get_transformed(store, path, glyph::GlyphTransform::None);
}

std::shared_ptr<const Sprite> SpriteCache::get_flipped(const assets::AssetStore& store, std::string_view path,
                                                       bool flip) {
  return get_transformed(store, path, flip ? glyph::GlyphTransform::FlipX : glyph::GlyphTransform::None);
}

std::shared_ptr<const Sprite> SpriteCache::get_transformed(const assets::AssetStore& store, std::string_view path,
                                                           glyph::GlyphTransform transform) {
  // The test is on the iterator, not the pointer: a hit may be null and is returned as it is.
  if (const auto found = entries_.find(SpriteKeyView(path, transform)); found != entries_.end()) return found->second;
  std::shared_ptr<const Sprite> sprite;
  if (std::optional<Sprite> loaded = load_sprite(store, path)) {
    sprite = std::make_shared<const Sprite>(transform == glyph::GlyphTransform::None
                                                ? std::move(*loaded)
                                                : transform_sprite(*loaded, transform));
  }
  // Reached with a null sprite too, which records the failure. The key needs its own string
  // because the caller's view may not outlive the call.
  entries_.emplace(SpriteKey{std::string(path), transform}, sprite);
  return sprite;
}

std::optional<Sprite> SpriteCache::load_sprite(const assets::AssetStore& store, std::string_view path) const {
  // "hero.ans" goes on with the stem "hero"; "hero.txt" is read as it stands.
  if (path.size() < 4 || !path.ends_with(".ans")) return read_layer(store, path);
  const std::string_view stem = path.substr(0, path.size() - 4);
  std::optional<Sprite> base = mode_or_reduced_truecolor(
      mode_, [&](OutputColorMode mode) { return read_layer(store, base_layer_path(stem, mode)); });
  // Without a base, the mask and overlay are not looked for.
  if (!base) return std::nullopt;
  // The mask path takes no mode, so all modes share one mask.
  const std::optional<Sprite> mask = read_layer(store, mask_layer_path(stem));
  const std::optional<Sprite> overlay = mode_or_reduced_truecolor(
      mode_, [&](OutputColorMode mode) { return read_layer(store, overlay_layer_path(stem, mode)); });
  if (!mask && !overlay) return base;
  return collapse_layers(*base, mask ? &*mask : nullptr, overlay ? &*overlay : nullptr);
}

void SpriteCache::clear() {
  // Callers' sprites outlive this, being shared pointers.
  version_.bump();
  entries_.clear();
}

void SpriteCache::set_mode(OutputColorMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  clear();
}

}  // namespace qartore::render
