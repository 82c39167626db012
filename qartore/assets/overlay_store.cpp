/*
 * Reads and existence tests go down `layers_` in order and stop at the first layer that answers,
 * while listings ask each layer and join the results. Caches see one stamp of the overlay's own,
 * which `version` moves after comparing the layers' stamps with those kept from an earlier call.
 * Those kept stamps and the overlay's own are written from const methods without a lock, so calls
 * of `version` and `invalidate` on one instance must not overlap.
 */
#include "qartore/assets/overlay_store.hpp"

#include <set>

namespace qartore::assets {

OverlayAssetStore::OverlayAssetStore(std::vector<std::unique_ptr<AssetStore>> layers)
    : layers_(std::move(layers)), content_version_(core::ContentVersion::fresh()) {}

// With at least one layer, the first call finds no kept stamps, gathers them and bumps. When a
// layer has no stamp, the kept ones stay untouched, so a later call still compares against the
// last full set.
std::optional<core::ContentVersion> OverlayAssetStore::version() const {
  // Asked for at every world step: the layers' versions are compared in
  // place, and gathered anew only when one has moved.
  if (layer_versions_.size() == layers_.size()) {
    std::size_t same = 0;
    for (; same < layers_.size(); ++same) {
      const auto v = layers_[same]->version();
      if (!v) return std::nullopt;
      if (!(*v == layer_versions_[same])) break;
    }
    if (same == layers_.size()) return content_version_;
  }
  std::vector<core::ContentVersion> seen;
  seen.reserve(layers_.size());
  for (const auto& layer : layers_) {
    auto v = layer->version();
    if (!v) return std::nullopt;
    seen.push_back(*v);
  }
  // Several layers that moved between two calls give a single bump here.
  if (seen != layer_versions_) {
    layer_versions_ = std::move(seen);
    content_version_.bump();
  }
  return content_version_;
}

// The bump covers layers whose `invalidate` does nothing. The kept layer stamps are not refreshed,
// so a layer whose stamp moves here makes the next `version` bump once more.
void OverlayAssetStore::invalidate() const {
  for (const auto& layer : layers_) layer->invalidate();
  content_version_.bump();
}

std::expected<AssetBytes, AssetError> OverlayAssetStore::read(const AssetPath& path) const {
  for (const auto& layer : layers_) {
    auto bytes = layer->read(path);
    if (bytes) return bytes;
  }
  return std::unexpected(AssetError{AssetError::Missing{path}});
}

bool OverlayAssetStore::exists(const AssetPath& path) const {
  for (const auto& layer : layers_) {
    if (layer->exists(path)) return true;
  }
  return false;
}

template <typename List>
std::expected<AssetList, AssetError> OverlayAssetStore::merge(List&& list) const {
  // The set drops paths found in several layers and also yields the ascending order that
  // `AssetStore` promises for listings.
  std::set<AssetPath> paths;
  for (const auto& layer : layers_) {
    auto listed = list(*layer);
    if (!listed) return std::unexpected(std::move(listed.error()));
    for (AssetPath& p : *listed) paths.insert(std::move(p));
  }
  return AssetList(paths.begin(), paths.end());
}

std::expected<AssetList, AssetError> OverlayAssetStore::list_all() const {
  return merge([](const AssetStore& layer) { return layer.list_all(); });
}

std::expected<AssetList, AssetError> OverlayAssetStore::list_prefix(const AssetPath& prefix) const {
  return merge([&](const AssetStore& layer) { return layer.list_prefix(prefix); });
}

}  // namespace qartore::assets
