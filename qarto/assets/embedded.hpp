// The files built into the program, and the store that serves them.
// A table is static data made at build time (tools/asset_table): an entry
// list sorted byte-wise by path, the path texts back to back, and the blob of
// all files' bytes back to back in entry order. Reads hand out views into the
// blob; nothing is copied or allocated.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qartore/assets/store.hpp"

namespace qarto::assets {

using qartore::assets::AssetBytes;
using qartore::assets::AssetError;
using qartore::assets::AssetList;
using qartore::assets::AssetPath;
using qartore::assets::AssetStore;

// One file of a table: where its path lies in the path text and where its
// bytes lie in the blob.
struct EmbeddedAssetEntry {
  std::uint64_t path_offset = 0;
  std::uint64_t path_length = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAssetEntry> entries;
  std::string_view paths;
  std::span<const std::uint8_t> data;

  std::string_view path(const EmbeddedAssetEntry& entry) const { return paths.substr(entry.path_offset, entry.path_length); }
  std::span<const std::uint8_t> bytes(const EmbeddedAssetEntry& entry) const {
    return data.subspan(entry.offset, entry.length);
  }
};

// The game's files (the folder "assets" of the source tree).
EmbeddedAssetTable embedded_asset_table();
// Files for development only (the folder "assets-dev"); the game never reads them.
EmbeddedAssetTable development_asset_table();

class EmbeddedAssetStore final : public AssetStore {
 public:
  explicit EmbeddedAssetStore(EmbeddedAssetTable table);

  const EmbeddedAssetTable& table() const { return table_; }

  // Fixed for the store's life: a table never changes.
  std::optional<qartore::core::ContentVersion> version() const override { return content_version_; }
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override;
  bool exists(const AssetPath& path) const override { return find(path.view()) != nullptr; }
  std::expected<AssetList, AssetError> list_all() const override;
  std::expected<AssetList, AssetError> list_prefix(const AssetPath& prefix) const override;

  // The entry whose path is byte-for-byte `path`, or null.
  const EmbeddedAssetEntry* find(std::string_view path) const;

 private:
  EmbeddedAssetTable table_;
  qartore::core::ContentVersion content_version_;
};

}  // namespace qarto::assets
