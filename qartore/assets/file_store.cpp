#include "qartore/assets/file_store.hpp"

#include <algorithm>

#include "qartore/assets/file_system.hpp"
#include "qartore/core/atomic_write.hpp"
#include "qartore/core/file_open.hpp"

namespace qartore::assets {
namespace fs = std::filesystem;

namespace {

using file_system::real_path;

// The folder that relative walks and look-ups start from.
fs::path base_of(const fs::path& folder) { return folder.empty() ? fs::path(".") : folder; }

bool lies_within(std::string_view path, std::string_view folder) {
  // A root ("/", or a drive's "C:/") ends with its separator already.
  if (folder.ends_with('/')) return path.starts_with(folder);
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// Where `target` (a path inside `folder`) really is, after every link is
// resolved. A target that resolves outside the folder is refused as a
// permission failure: an asset folder must not hand out files from elsewhere.
std::expected<std::string, std::error_code> resolve_inside(const fs::path& folder, const fs::path& target) {
  // An overlay's folder is asked first for every asset and mostly holds none
  // of them: one look at the target answers that, where resolving both paths
  // reads every link of the working folder's path, twice.
  if (const auto kind = file_system::kind_of(target); kind && *kind == file_system::Kind::Missing) {
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  auto base = real_path(base_of(folder));
  if (!base) return std::unexpected(base.error());
  auto resolved = real_path(target);
  if (!resolved) return std::unexpected(resolved.error());
  if (!lies_within(*resolved, *base)) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  return resolved;
}

// True when the folder named by `prefix` exists but its real place is not
// where the path says: some component of it is a link.
bool reached_through_link(const fs::path& folder, const AssetPath& prefix) {
  auto base = real_path(base_of(folder));
  auto target = real_path(prefix.join_to(base_of(folder)));
  if (!base || !target) return false;  // absent or unreachable: the walk decides
  const std::string expected = base->ends_with('/') ? *base + prefix.str() : *base + "/" + prefix.str();
  return *target != expected;
}

AssetError io_error(const AssetPath& path, std::error_code error) {
  return AssetError{AssetError::Io{path, io_error_kind(error)}};
}

AssetError folder_error(const fs::path& folder, std::error_code error) {
  return AssetError{AssetError::Io{asset_path_for_error(folder), io_error_kind(error)}};
}

// The text of a path relative to the store folder, segments joined by "/".
std::string relative_text(const fs::path& relative) {
  std::string text;
  for (const fs::path& part : relative) {
    if (!text.empty()) text += '/';
    text += core::path_to_utf8(part);
  }
  return text;
}

std::expected<AssetList, AssetError> walk_sorted(const fs::path& store_folder, const fs::path& walk_folder) {
  AssetList out;
  if (auto walked = collect_files(store_folder, walk_folder, out); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::expected<void, AssetError> collect_files(const fs::path& store_folder, const fs::path& walk_folder,
                                              AssetList& out) {
  const fs::path base = base_of(store_folder);
  const fs::path dir = walk_folder.empty() ? base : walk_folder;
  // Only an absent folder is an empty one; a folder that is there but
  // cannot be reached (permissions) is reported.
  auto kind = file_system::kind_of(dir);
  if (!kind) return std::unexpected(folder_error(dir, kind.error()));
  if (*kind == file_system::Kind::Missing) return {};
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(folder_error(dir, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(folder_error(dir, ec));
    const fs::directory_entry& entry = *it;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return std::unexpected(folder_error(dir, ec));
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      if (auto walked = collect_files(store_folder, entry.path(), out); !walked) return walked;
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    // Half a document, or one a killed save left: never an asset.
    const std::u8string name = entry.path().filename().u8string();
    if (core::parse_temporary_name(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) continue;
    const fs::path relative = entry.path().lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
      return std::unexpected(AssetError{AssetError::InvalidPath{core::path_to_utf8(entry.path())}});
    }
    std::string text = relative_text(relative);
    auto path = AssetPath::make(std::move(text));
    if (!path) return std::unexpected(std::move(path.error()));
    out.push_back(std::move(*path));
  }
  if (ec) return std::unexpected(folder_error(dir, ec));
  return {};
}

FileAssetStore::FileAssetStore(fs::path folder)
    : folder_(std::move(folder)), content_version_(core::ContentVersion::fresh()) {}

std::expected<AssetBytes, AssetError> FileAssetStore::read(const AssetPath& path) const {
  // Paths read from documents are not validated on the way in; one that
  // climbs out of the folder or is absolute never reaches the file system.
  if (!is_valid_asset_path(path.view())) return std::unexpected(AssetError{AssetError::InvalidPath{path.str()}});
  // The file system reads a name only up to a NUL byte, so "a.ans\0x" would
  // open "a.ans"; no file can carry that name, so it is missing.
  if (path.view().find('\0') != std::string_view::npos) return std::unexpected(AssetError{AssetError::Missing{path}});
  auto resolved = resolve_inside(folder_, path.join_to(folder_));
  if (!resolved) return std::unexpected(io_error(path, resolved.error()));
  auto bytes = file_system::read_regular_file(*resolved);
  if (!bytes) return std::unexpected(io_error(path, bytes.error()));
  return AssetBytes::owned(std::move(*bytes));
}

bool FileAssetStore::exists(const AssetPath& path) const {
  if (!is_valid_asset_path(path.view()) || path.view().find('\0') != std::string_view::npos) return false;
  auto resolved = resolve_inside(folder_, path.join_to(folder_));
  if (!resolved) return false;
  auto kind = file_system::kind_of(*resolved);
  return kind && *kind == file_system::Kind::File;
}

std::expected<AssetList, AssetError> FileAssetStore::list_all() const { return walk_sorted(folder_, base_of(folder_)); }

std::expected<AssetList, AssetError> FileAssetStore::list_prefix(const AssetPath& prefix) const {
  if (!is_valid_asset_path(prefix.view())) {
    return std::unexpected(AssetError{AssetError::InvalidPath{prefix.str()}});
  }
  const fs::path walk_folder = prefix.join_to(base_of(folder_));
  // A prefix that reaches its folder through a link names nothing here, as
  // the walk skips links everywhere else.
  if (reached_through_link(folder_, prefix)) return AssetList{};
  return walk_sorted(folder_, walk_folder);
}

}  // namespace qartore::assets
