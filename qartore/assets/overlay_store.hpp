// A stack of stores read as one: the first layer that holds a path wins.
// The game lays a folder on disk over its built-in tables this way.
#pragma once

#include <memory>
#include <vector>

#include "qartore/assets/store.hpp"

namespace qartore::assets {

class OverlayAssetStore final : public AssetStore {
 public:
  // `layers` in priority order, the first highest.
  explicit OverlayAssetStore(std::vector<std::unique_ptr<AssetStore>> layers);

  const std::vector<std::unique_ptr<AssetStore>>& layers() const { return layers_; }

  // None as soon as one layer has none. Otherwise the overlay's own stamp,
  // whose revision rises once each time the layers' stamps are seen changed.
  std::optional<core::ContentVersion> version() const override;
  // Invalidates every layer, then raises the overlay's own revision.
  void invalidate() const override;
  // Any failure of a layer passes the path to the next; `Missing` when none has it.
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override;
  bool exists(const AssetPath& path) const override;
  // Every layer's paths, each once; the first layer error is returned instead.
  std::expected<AssetList, AssetError> list_all() const override;
  std::expected<AssetList, AssetError> list_prefix(const AssetPath& prefix) const override;

 private:
  template <typename List>
  std::expected<AssetList, AssetError> merge(List&& list) const;

  std::vector<std::unique_ptr<AssetStore>> layers_;
  mutable core::ContentVersion content_version_;
  mutable std::vector<core::ContentVersion> layer_versions_;
};

}  // namespace qartore::assets
