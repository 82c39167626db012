/*
 * Gives one view over borrowed and owned asset bytes, and turns what a store reads into checked
 * text or a typed error.
 */
#include "qartore/assets/store.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::assets {

// For owned bytes the span points into this object's own vector, so neither it nor the view from
// `chars` may outlive the object.
std::span<const std::uint8_t> AssetBytes::bytes() const {
  if (const auto* view = std::get_if<std::span<const std::uint8_t>>(&storage_)) return *view;
  return std::get<std::vector<std::uint8_t>>(storage_);
}

std::string_view AssetBytes::chars() const {
  const auto b = bytes();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::expected<AssetBytes, AssetError> EmptyAssetStore::read(const AssetPath& path) const {
  return std::unexpected(AssetError{AssetError::Missing{path}});
}

std::expected<std::string, AssetError> read_text(const AssetStore& store, const AssetPath& path) {
  auto bytes = store.read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto text = checked_text(path, bytes->chars());
  if (!text) return std::unexpected(std::move(text.error()));
  // The checked view still points into `bytes`, which ends with this function, so the text is
  // copied out.
  return std::string(*text);
}

std::expected<std::string_view, AssetError> checked_text(const AssetPath& path, std::string_view chars) {
  if (!core::is_valid_utf8(chars)) return std::unexpected(AssetError{AssetError::Utf8{path}});
  return chars;
}

AssetError json_error(const AssetPath& path, const json::Error& error) {
  return AssetError{AssetError::Json{path, error.message()}};
}

}  // namespace qartore::assets
