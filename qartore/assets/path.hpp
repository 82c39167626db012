// Names of assets and the one error of everything that reads them.
// An `AssetPath` is a validated relative path with "/" between segments
// (sprites/barn/idle/right/0.ans); it is what caches of sprites, fonts and
// documents are keyed by. `AssetError` covers bad names, absent files, file
// system failures and undecodable contents.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "qartore/core/debug.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/value.hpp"

namespace qartore::assets {

struct AssetError;

class AssetPath {
 public:
  // Validated construction: an invalid text gives `InvalidPath` with the whole text.
  // Takes a borrowed text (copied) or an owned string (moved).
  static std::expected<AssetPath, AssetError> make(std::string text);
  static std::expected<AssetPath, AssetError> try_from(std::string text);
  // No validity test: for texts that come from documents, and for the "."
  // that stands for a folder whose own name is not a valid path.
  static AssetPath unchecked(std::string text);

  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

  // The file-system path of this asset inside `folder`, one component per segment.
  std::filesystem::path join_to(const std::filesystem::path& folder) const;

  friend bool operator==(const AssetPath&, const AssetPath&) = default;
  // Byte-wise order of the UTF-8 text; a prefix sorts first.
  friend std::strong_ordering operator<=>(const AssetPath& a, const AssetPath& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  explicit AssetPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

core::DebugRepr debug_repr(const AssetPath& path);

// Not empty, no leading "/", no backslash, and no segment that is empty, "." or "..".
bool is_valid_asset_path(std::string_view text);

// True when `path` is `prefix` itself or lies in the folder `prefix`.
bool asset_matches_prefix(std::string_view path, std::string_view prefix);

// Why a file operation failed, reduced to what callers act on.
enum class IoErrorKind : std::uint8_t { NotFound, PermissionDenied, Other };

core::DebugRepr debug_repr(IoErrorKind kind);
IoErrorKind io_error_kind(std::error_code error);

struct AssetError {
  struct InvalidPath {
    std::string text;
    friend bool operator==(const InvalidPath&, const InvalidPath&) = default;
  };
  struct Missing {
    AssetPath path;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Io {
    AssetPath path;
    IoErrorKind source = IoErrorKind::Other;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Utf8 {
    AssetPath path;
    friend bool operator==(const Utf8&, const Utf8&) = default;
  };
  struct Json {
    AssetPath path;
    std::string message;
    friend bool operator==(const Json&, const Json&) = default;
  };

  std::variant<InvalidPath, Missing, Io, Utf8, Json> value;

  // "invalid asset path: x", "missing asset: x", "cannot read asset x: NotFound",
  // "asset x is not UTF-8", "invalid JSON in x: message".
  std::string message() const;
  std::string debug() const;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  friend bool operator==(const AssetError&, const AssetError&) = default;
};

core::DebugRepr debug_repr(const AssetError& error);

// The path an error about `folder` names: the folder's text with "/" separators
// when that is a valid asset path, else ".".
AssetPath asset_path_for_error(const std::filesystem::path& folder);

}  // namespace qartore::assets

// In documents an asset path is a plain JSON string, taken as it stands: only
// paths made through `make` or `try_from` are checked (stores check the rest).
template <>
struct qartore::json::Codec<qartore::assets::AssetPath> {
  static Result<qartore::assets::AssetPath> read(const Node& node);
  static Value write(const qartore::assets::AssetPath& path) { return Value::string(path.str()); }
};

template <>
struct std::hash<qartore::assets::AssetPath> {
  std::size_t operator()(const qartore::assets::AssetPath& p) const noexcept {
    return std::hash<std::string_view>{}(p.view());
  }
};
