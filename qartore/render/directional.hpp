// Directional sprites: a sprite stored as a folder with one subfolder per
// facing ("up", "down", "left", "right"), each holding the frames 0.ans,
// 1.ans, ... A facing without frames is served by mirroring its opposite.
// Turns a sprite path, a facing and a frame or beat count into the asset
// path of one frame file and the glyph transform to draw it with.
//
//   probe_frame_count            count a folder's frames through a store
//   frame_for_beat               the frame shown at a beat
//   resolve_directional_sprite   resolution without a cache
//   FrameCountCache              the same with counts kept per store version
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qartore/assets/store.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/version.hpp"
#include "qartore/glyph/transform.hpp"

namespace qartore::render {

// At most this many frames (0 to 63) are counted per folder.
inline constexpr std::uint32_t max_directional_frames = 64;

struct DirectionalSpriteRequest {
  // A sprite file ending in ".ans", or the base folder of a directional sprite.
  std::string path;
  core::Direction2 direction = core::Direction2::Right;
  // A fixed frame number; none lets the beat choose.
  std::optional<std::uint64_t> frame;
  std::uint64_t beat = 0;
  // How many beats each frame shows; 0 counts as 1.
  std::uint64_t beats_per_frame = 1;
};

struct ResolvedSprite {
  assets::AssetPath path;
  glyph::GlyphTransform transform = glyph::GlyphTransform::None;
  friend bool operator==(const ResolvedSprite&, const ResolvedSprite&) = default;
};

// The consecutive frame files folder/0.ans, folder/1.ans, ... the store holds,
// stopping at the first missing one (or one whose name is no valid asset path)
// and at 64.
std::uint32_t probe_frame_count(const assets::AssetStore& store, std::string_view folder);

// (beat / beats_per_frame) mod count when count is at least 2, else 0.
std::uint64_t frame_for_beat(std::uint64_t beat, std::uint64_t beats_per_frame, std::uint64_t count);

std::optional<ResolvedSprite> resolve_directional_sprite(const assets::AssetStore& store,
                                                         const DirectionalSpriteRequest& request);

// Frame counts of the folders asked about, valid while the store reports the
// version they were counted under; folders without frames are kept too.
class FrameCountCache {
 public:
  // The same answer as `resolve_directional_sprite`, counting each folder once
  // per store version. A store without a version is asked every time.
  std::optional<ResolvedSprite> resolve(const assets::AssetStore& store, const DirectionalSpriteRequest& request);

  const std::optional<core::ContentVersion>& version() const { return version_; }
  std::size_t size() const { return counts_.size(); }

 private:
  std::optional<core::ContentVersion> version_;
  std::unordered_map<std::string, std::uint32_t> counts_;
};

}  // namespace qartore::render
