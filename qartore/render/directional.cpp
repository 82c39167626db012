/*
 * Turns a sprite path, a direction and a beat or frame number into one asset path plus the glyph
 * transform to draw it with. Both public routes share the same resolution steps and differ only in
 * how a folder's frames are counted: probed in the store on every call, or remembered in the cache
 * while the store's version stays the same.
 */
#include "qartore/render/directional.hpp"

namespace qartore::render {
namespace {

using glyph::GlyphTransform;

std::string frame_name(std::string_view folder, std::uint64_t frame) {
  std::string name(folder);
  name += '/';
  name += std::to_string(frame);
  name += ".ans";
  return name;
}

std::string direction_folder(std::string_view path, core::Direction2 direction) {
  std::string folder(path);
  folder += '/';
  folder += core::direction_text(direction);
  return folder;
}

// The resolution steps, with frame counts from `count(folder)`.
template <typename Count>
std::optional<ResolvedSprite> resolve_with(const DirectionalSpriteRequest& request, Count&& count) {
  const std::string_view path = request.path;
  // A path that already names a file is taken as it is: direction, beat and frame play no part,
  // and the store is not asked whether it exists.
  if (path.size() >= 4 && path.ends_with(".ans")) {
    if (!assets::is_valid_asset_path(path)) return std::nullopt;
    return ResolvedSprite{assets::AssetPath::unchecked(request.path), GlyphTransform::None};
  }
  std::string folder = direction_folder(path, request.direction);
  GlyphTransform transform = GlyphTransform::None;
  std::uint64_t frames = count(folder);
  // With no frames of its own, a direction borrows the opposite one's, transformed. If that is
  // empty too, the requested folder stays and frame 0 is named, so a result does not prove that
  // the file exists.
  if (frames == 0) {
    const core::Direction2 partner = core::opposite(request.direction);
    std::string partner_folder = direction_folder(path, partner);
    if (const std::uint64_t partner_frames = count(partner_folder); partner_frames != 0) {
      folder = std::move(partner_folder);
      frames = partner_frames;
      const bool vertical = request.direction == core::Direction2::Up || request.direction == core::Direction2::Down;
      transform = vertical ? GlyphTransform::Both : GlyphTransform::FlipX;
    }
  }
  std::uint64_t frame = 0;
  // An explicit frame wraps, so 5 of 3 frames gives 2; the zero test keeps the remainder from
  // dividing by zero.
  if (request.frame) frame = frames == 0 ? 0 : *request.frame % frames;
  else frame = frame_for_beat(request.beat, request.beats_per_frame, frames);
  std::string file = frame_name(folder, frame);
  if (!assets::is_valid_asset_path(file)) return std::nullopt;
  return ResolvedSprite{assets::AssetPath::unchecked(std::move(file)), transform};
}

}  // namespace

// Counts up from 0 to the first missing name, so files 0, 1 and 3 count as 2.
std::uint32_t probe_frame_count(const assets::AssetStore& store, std::string_view folder) {
  for (std::uint32_t n = 0; n < max_directional_frames; ++n) {
    std::string name = frame_name(folder, n);
    if (!assets::is_valid_asset_path(name)) return n;
    if (!store.exists(assets::AssetPath::unchecked(std::move(name)))) return n;
  }
  return max_directional_frames;
}

std::uint64_t frame_for_beat(std::uint64_t beat, std::uint64_t beats_per_frame, std::uint64_t count) {
  if (count < 2) return 0;
  // Beat 7 at 2 beats per frame is step 3, which wraps to frame 0 of 3.
  return (beat / (beats_per_frame == 0 ? 1 : beats_per_frame)) % count;
}

std::optional<ResolvedSprite> resolve_directional_sprite(const assets::AssetStore& store,
                                                         const DirectionalSpriteRequest& request) {
  return resolve_with(request, [&](const std::string& folder) { return probe_frame_count(store, folder); });
}

std::optional<ResolvedSprite> FrameCountCache::resolve(const assets::AssetStore& store,
                                                       const DirectionalSpriteRequest& request) {
  const std::optional<core::ContentVersion> store_version = store.version();
  // Without a version there is no telling when counts go stale, so nothing is cached.
  if (!store_version) return resolve_directional_sprite(store, request);
  if (version_ != store_version) {
    counts_.clear();
    version_ = store_version;
  }
  return resolve_with(request, [&](const std::string& folder) {
    if (const auto it = counts_.find(folder); it != counts_.end()) return it->second;
    const std::uint32_t n = probe_frame_count(store, folder);
    // Zero is kept too, which spares an absent folder another probe.
    counts_.emplace(folder, n);
    return n;
  });
}

}  // namespace qartore::render
