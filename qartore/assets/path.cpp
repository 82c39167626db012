/*
 * Checks asset names, turns them into file-system paths, and gives asset errors their display and
 * debug texts. `make` is the checked way to a path and reports a bad text as `InvalidPath`;
 * `unchecked` skips the test and serves JSON decoding and error paths. Both texts of an
 * `AssetError` come from visiting its variant, and the debug form is built from the
 * representations of the path and error kind it holds.
 */
#include "qartore/assets/path.hpp"

#include "qartore/core/file_open.hpp"
#include "qartore/core/utf8.hpp"

#include <cerrno>

#include <fmt/format.h>

namespace qartore::assets {
bool is_valid_asset_path(std::string_view text) {
  if (text.empty() || text.front() == '/') return false;
  if (text.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Each turn tests one segment. In "a/" the slash at 1 sets `start` to 2, the text's length,
  // where `substr` still gives an empty segment, so a trailing slash is refused just as "a//b" is.
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view segment =
        text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool asset_matches_prefix(std::string_view path, std::string_view prefix) {
  if (path == prefix) return true;
  // The byte after the prefix must be a slash: "sprites/barn" matches "sprites/barn/idle" but not
  // "sprites/barns". The size test comes first so that the index stays inside `path`.
  return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/';
}

std::expected<AssetPath, AssetError> AssetPath::make(std::string text) {
  if (!is_valid_asset_path(text)) return std::unexpected(AssetError{AssetError::InvalidPath{std::move(text)}});
  return AssetPath(std::move(text));
}

std::expected<AssetPath, AssetError> AssetPath::try_from(std::string text) { return make(std::move(text)); }

AssetPath AssetPath::unchecked(std::string text) { return AssetPath(std::move(text)); }

std::filesystem::path AssetPath::join_to(const std::filesystem::path& folder) const {
  std::filesystem::path out = folder;
  std::size_t start = 0;
  // The last segment has no slash, so the text's end stands in for one. For "a/b" `start` goes 0,
  // 2, 4, and 4 is past the size of 3, which ends the loop.
  while (start <= text_.size()) {
    std::size_t slash = text_.find('/', start);
    if (slash == std::string::npos) slash = text_.size();
    out /= std::string_view(text_).substr(start, slash - start);
    start = slash + 1;
  }
  return out;
}

core::DebugRepr debug_repr(const AssetPath& path) {
  return core::DebugRepr::tuple("AssetPath", {core::debug_repr(path.view())});
}

core::DebugRepr debug_repr(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return core::DebugRepr::leaf("NotFound");
    case IoErrorKind::PermissionDenied: return core::DebugRepr::leaf("PermissionDenied");
    case IoErrorKind::Other: break;
  }
  // Reached for `Other` and for a value outside the enum alike.
  return core::DebugRepr::leaf("Other");
}

IoErrorKind io_error_kind(std::error_code error) {
  // Error numbers have a meaning only within their category, so a code from another category
  // becomes `Other` even when its number equals ENOENT.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    if (error.value() == ENOENT) return IoErrorKind::NotFound;
    if (error.value() == EACCES || error.value() == EPERM) return IoErrorKind::PermissionDenied;
  }
  return IoErrorKind::Other;
}

std::string AssetError::message() const {
  // `std::visit` needs an overload for each alternative, so one added to the variant does not
  // compile until it has a text here and a representation in `debug_repr`.
  struct Visitor {
    std::string operator()(const InvalidPath& e) const { return "invalid asset path: " + e.text; }
    std::string operator()(const Missing& e) const { return "missing asset: " + e.path.str(); }
    std::string operator()(const Io& e) const {
      return fmt::format("cannot read asset {}: {}", e.path.view(), debug_repr(e.source).compact());
    }
    std::string operator()(const Utf8& e) const { return fmt::format("asset {} is not UTF-8", e.path.view()); }
    std::string operator()(const Json& e) const {
      return fmt::format("invalid JSON in {}: {}", e.path.view(), e.message);
    }
  };
  return std::visit(Visitor{}, value);
}

std::string AssetError::debug() const { return debug_repr(*this).compact(); }

core::DebugRepr debug_repr(const AssetError& error) {
  using core::DebugRepr;
  using core::debug_field;
  struct Visitor {
    DebugRepr operator()(const AssetError::InvalidPath& e) const {
      return DebugRepr::tuple("InvalidPath", {core::debug_repr(e.text)});
    }
    DebugRepr operator()(const AssetError::Missing& e) const {
      return DebugRepr::tuple("Missing", {debug_repr(e.path)});
    }
    DebugRepr operator()(const AssetError::Io& e) const {
      return DebugRepr::record("Io", {debug_field("path", e.path), debug_field("source", e.source)});
    }
    DebugRepr operator()(const AssetError::Utf8& e) const { return DebugRepr::tuple("Utf8", {debug_repr(e.path)}); }
    DebugRepr operator()(const AssetError::Json& e) const {
      return DebugRepr::record("Json", {debug_field("path", e.path), debug_field("message", e.message)});
    }
  };
  return std::visit(Visitor{}, error.value);
}

// Backslashes are replaced before the test because `is_valid_asset_path` refuses them: "data\art"
// becomes "data/art" and is kept, while "/srv/art" fails on its leading slash and gives ".". That
// "." would fail the test too, which is why it is made with `unchecked`.
AssetPath asset_path_for_error(const std::filesystem::path& folder) {
  std::string text = core::path_to_utf8(folder);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (is_valid_asset_path(text)) return AssetPath::unchecked(std::move(text));
  return AssetPath::unchecked(".");
}

}  // namespace qartore::assets

// Fails only when the node gives no string. A text that breaks the path rules still becomes a
// path, so decoding never yields `InvalidPath`.
qartore::json::Result<qartore::assets::AssetPath> qartore::json::Codec<qartore::assets::AssetPath>::read(
    const Node& node) {
  auto text = node.read_string();
  if (!text) return std::unexpected(text.error());
  return qartore::assets::AssetPath::unchecked(std::move(*text));
}
