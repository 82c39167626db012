/*
 * Wraps the linked-in asset tables in views and serves reads and listings from them. A read finds
 * its entry by binary search and lends the bytes in place, while a listing walks the entries in
 * table order. The store holds views alone, so the table data must outlive both the store and the
 * bytes it lends.
 */
#include "qarto/assets/embedded.hpp"

#include <algorithm>

// The tables assembled at build time (see tools/asset_table.cpp).
extern "C" {
// Each array comes with an end symbol one past its last element, so the sizes follow from the two
// addresses and no count is needed.
extern const qarto::assets::EmbeddedAssetEntry qarto_main_asset_entries[], qarto_main_asset_entries_end[];
extern const char qarto_main_asset_paths[], qarto_main_asset_paths_end[];
extern const std::uint8_t qarto_main_asset_bytes[], qarto_main_asset_bytes_end[];
extern const qarto::assets::EmbeddedAssetEntry qarto_development_asset_entries[],
    qarto_development_asset_entries_end[];
extern const char qarto_development_asset_paths[], qarto_development_asset_paths_end[];
extern const std::uint8_t qarto_development_asset_bytes[], qarto_development_asset_bytes_end[];
}

namespace qarto::assets {

EmbeddedAssetTable embedded_asset_table() {
  return {{qarto_main_asset_entries, qarto_main_asset_entries_end},
          {qarto_main_asset_paths, qarto_main_asset_paths_end},
          {qarto_main_asset_bytes, qarto_main_asset_bytes_end}};
}

EmbeddedAssetTable development_asset_table() {
  return {{qarto_development_asset_entries, qarto_development_asset_entries_end},
          {qarto_development_asset_paths, qarto_development_asset_paths_end},
          {qarto_development_asset_bytes, qarto_development_asset_bytes_end}};
}

EmbeddedAssetStore::EmbeddedAssetStore(EmbeddedAssetTable table)
    : table_(table), content_version_(qartore::core::ContentVersion::fresh()) {}

const EmbeddedAssetEntry* EmbeddedAssetStore::find(std::string_view path) const {
  const auto entries = table_.entries;
  // Depends on the entries being sorted byte-wise by path. lower_bound stops at the first path not
  // below the wanted one: with "a/b" and "a/d" in the table, "a/c" stops at "a/d", and the
  // comparison after it turns that into null.
  const auto it = std::lower_bound(entries.begin(), entries.end(), path, [&](const EmbeddedAssetEntry& e, std::string_view p) {
    return table_.path(e) < p;
  });
  if (it == entries.end() || table_.path(*it) != path) return nullptr;
  return &*it;
}

std::expected<AssetBytes, AssetError> EmbeddedAssetStore::read(const AssetPath& path) const {
  const EmbeddedAssetEntry* entry = find(path.view());
  if (entry == nullptr) return std::unexpected(AssetError{AssetError::Missing{path}});
  return AssetBytes::borrowed(table_.bytes(*entry));
}

namespace {

template <typename Keep>
std::expected<AssetList, AssetError> listing(const EmbeddedAssetTable& table, Keep&& keep) {
  AssetList out;
  for (const EmbeddedAssetEntry& entry : table.entries) {
    const std::string_view text = table.path(entry);
    if (!keep(text)) continue;
    auto path = AssetPath::make(std::string(text));
    // One malformed path fails the whole listing instead of being left out of it.
    if (!path) return std::unexpected(std::move(path.error()));
    out.push_back(std::move(*path));
  }
  return out;
}

}  // namespace

std::expected<AssetList, AssetError> EmbeddedAssetStore::list_all() const {
  return listing(table_, [](std::string_view) { return true; });
}

std::expected<AssetList, AssetError> EmbeddedAssetStore::list_prefix(const AssetPath& prefix) const {
  return listing(table_, [&](std::string_view text) { return qartore::assets::asset_matches_prefix(text, prefix.view()); });
}

}  // namespace qarto::assets
