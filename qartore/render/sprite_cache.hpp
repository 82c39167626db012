// The sprites loaded for one output colour mode, keyed by asset path text and
// glyph transform, shared with every caller. A failed load is kept as an empty
// entry, so a missing file is not searched for again. Entries go only all at
// once: on `clear` and on a change of mode, each raising the revision, so that
// work drawn with earlier sprites can tell it is stale.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "qartore/core/version.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::render {

class Sprite;

struct SpriteKey {
  std::string path;  // exactly as the caller gave it
  glyph::GlyphTransform transform = glyph::GlyphTransform::None;
  friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};

struct SpriteKeyHash {
  std::size_t operator()(const SpriteKey& key) const noexcept {
    return std::hash<std::string>{}(key.path) * 31 + static_cast<std::size_t>(key.transform);
  }
};

class SpriteCache {
 public:
  // Empty, for `mode`, with a fresh identity and revision 0.
  explicit SpriteCache(OutputColorMode mode) : version_(core::ContentVersion::fresh()), mode_(mode) {}

  OutputColorMode mode() const { return mode_; }
  const core::ContentVersion& version() const { return version_; }
  std::size_t size() const { return entries_.size(); }

  // Drops every entry; revision + 1.
  void clear();
  // A different mode drops every entry and raises the revision by 1; the
  // current mode changes nothing.
  void set_mode(OutputColorMode mode);

 private:
  // An empty pointer records that nothing could be loaded for the key.
  std::unordered_map<SpriteKey, std::shared_ptr<const Sprite>, SpriteKeyHash> entries_;
  core::ContentVersion version_;
  OutputColorMode mode_;
};

}  // namespace qartore::render
