// The sprites loaded for one output colour mode, keyed by asset path text and
// glyph transform, shared with every caller. A path ending in ".ans" is read
// as a texture: the mode's own file or the truecolour file reduced, merged
// with its mask and overlay (texture.hpp); any other path is one plain file.
// A failed load is kept as an empty entry, so a missing file is not searched
// for again. Entries go only all at once: on `clear` and on a change of mode,
// each raising the revision, so that work drawn with earlier sprites can tell
// it is stale.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qartore/assets/store.hpp"
#include "qartore/core/version.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::render {

struct SpriteKey {
  std::string path;  // exactly as the caller gave it
  glyph::GlyphTransform transform = glyph::GlyphTransform::None;
  friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};

// A key as a caller asks for it: looked up without copying the path.
struct SpriteKeyView {
  std::string_view path;
  glyph::GlyphTransform transform = glyph::GlyphTransform::None;
  SpriteKeyView(std::string_view p, glyph::GlyphTransform t) : path(p), transform(t) {}
  SpriteKeyView(const SpriteKey& key) : path(key.path), transform(key.transform) {}  // NOLINT: implicit by design
  friend bool operator==(const SpriteKeyView&, const SpriteKeyView&) = default;
};

struct SpriteKeyHash {
  using is_transparent = void;
  std::size_t operator()(SpriteKeyView key) const noexcept {
    return std::hash<std::string_view>{}(key.path) * 31 + static_cast<std::size_t>(key.transform);
  }
};

struct SpriteKeyEqual {
  using is_transparent = void;
  bool operator()(SpriteKeyView a, SpriteKeyView b) const noexcept { return a == b; }
};

class SpriteCache {
 public:
  // Empty, for `mode`, with a fresh identity and revision 0.
  explicit SpriteCache(OutputColorMode mode) : version_(core::ContentVersion::fresh()), mode_(mode) {}

  OutputColorMode mode() const { return mode_; }
  const core::ContentVersion& version() const { return version_; }
  std::size_t size() const { return entries_.size(); }

  // get_transformed with None.
  std::shared_ptr<const Sprite> get(const assets::AssetStore& store, std::string_view path);
  // get_transformed with FlipX when `flip` is set, else None.
  std::shared_ptr<const Sprite> get_flipped(const assets::AssetStore& store, std::string_view path, bool flip);
  // The sprite of the key, loaded on the first request (a transform mirrors
  // the glyphs too), or null when nothing could be loaded. A known key never
  // asks the store again. Each key is loaded by itself: a transform of a path
  // already held reads its files again.
  std::shared_ptr<const Sprite> get_transformed(const assets::AssetStore& store, std::string_view path,
                                                glyph::GlyphTransform transform);

  // The sprite of a path for this cache's mode, not kept: for "x.ans" the base
  // x.ans, x.256.ans or x.16.ans (else x.ans reduced), merged with x.mask.ans
  // and the mode's overlay when there are any; for other paths the file alone.
  std::optional<Sprite> load_sprite(const assets::AssetStore& store, std::string_view path) const;

  // Drops every entry; revision + 1.
  void clear();
  // A different mode drops every entry and raises the revision by 1; the
  // current mode changes nothing.
  void set_mode(OutputColorMode mode);

 private:
  // An empty pointer records that nothing could be loaded for the key.
  std::unordered_map<SpriteKey, std::shared_ptr<const Sprite>, SpriteKeyHash, SpriteKeyEqual> entries_;
  core::ContentVersion version_;
  OutputColorMode mode_;
};

}  // namespace qartore::render
