// The one interface every content file is read through, and the documents
// read out of it. A store is read-only for its users; its only changing state
// is a version stamp that caches of work made from its files compare.
//
//   AssetBytes        what `read` gives: a view of static bytes, or an owned buffer
//   AssetStore        the interface (stores are owned through unique_ptr)
//   EmptyAssetStore   holds nothing
//   read_text         an asset as UTF-8 text
//   read_json         an asset as one JSON document of a record type
// Folder and overlay stores: file_store.hpp, overlay_store.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/core/version.hpp"
#include "qartore/json/codec.hpp"

namespace qartore::assets {

// The bytes of one asset: borrowed from storage that lives as long as the
// program (the built-in tables; no copy is made) or owned (a file from disk).
class AssetBytes {
 public:
  static AssetBytes borrowed(std::span<const std::uint8_t> bytes) { return AssetBytes(bytes); }
  static AssetBytes owned(std::vector<std::uint8_t> bytes) { return AssetBytes(std::move(bytes)); }

  std::span<const std::uint8_t> bytes() const;
  // The same bytes seen as characters (not checked for UTF-8).
  std::string_view chars() const;
  std::size_t size() const { return bytes().size(); }
  bool is_borrowed() const { return std::holds_alternative<std::span<const std::uint8_t>>(storage_); }

 private:
  explicit AssetBytes(std::span<const std::uint8_t> bytes) : storage_(bytes) {}
  explicit AssetBytes(std::vector<std::uint8_t> bytes) : storage_(std::move(bytes)) {}
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> storage_;
};

using AssetList = std::vector<AssetPath>;

class AssetStore {
 public:
  virtual ~AssetStore() = default;

  // The stamp caches compare; a store without one gives none.
  virtual std::optional<core::ContentVersion> version() const { return std::nullopt; }
  // Tells the store its files may have changed.
  virtual void invalidate() const {}
  virtual std::expected<AssetBytes, AssetError> read(const AssetPath& path) const = 0;
  // True exactly when `read` of the path would succeed.
  virtual bool exists(const AssetPath& path) const { return read(path).has_value(); }
  // Every asset, in ascending path order.
  virtual std::expected<AssetList, AssetError> list_all() const = 0;
  // The assets that are `prefix` or lie in the folder `prefix`, in ascending path order.
  virtual std::expected<AssetList, AssetError> list_prefix(const AssetPath& prefix) const = 0;
};

class EmptyAssetStore final : public AssetStore {
 public:
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override;
  bool exists(const AssetPath&) const override { return false; }
  std::expected<AssetList, AssetError> list_all() const override { return AssetList{}; }
  std::expected<AssetList, AssetError> list_prefix(const AssetPath&) const override { return AssetList{}; }
};

// The asset as an owned text; bytes that are not UTF-8 give `Utf8`. A leading
// byte-order mark stays.
std::expected<std::string, AssetError> read_text(const AssetStore& store, const AssetPath& path);
// The same for bytes already read from `path`.
std::expected<std::string_view, AssetError> checked_text(const AssetPath& path, std::string_view chars);

// The `Json` error for a document at `path` that failed to read.
AssetError json_error(const AssetPath& path, const json::Error& error);

// The asset as one JSON document read by `reader` (a callable from
// `json::Node` to `json::Result<T>`); only white space may follow the document.
template <typename T, typename Reader>
std::expected<T, AssetError> read_json(const AssetStore& store, const AssetPath& path, Reader&& reader) {
  auto text = read_text(store, path);
  if (!text) return std::unexpected(std::move(text.error()));
  json::Result<T> doc = json::read_text<T>(*text, std::forward<Reader>(reader));
  if (!doc) return std::unexpected(json_error(path, doc.error()));
  return std::move(*doc);
}

// The same for types with a JSON codec (`json::Codec<T>`).
template <typename T>
std::expected<T, AssetError> read_json(const AssetStore& store, const AssetPath& path) {
  return read_json<T>(store, path, [](const json::Node& node) { return json::read<T>(node); });
}

}  // namespace qartore::assets
