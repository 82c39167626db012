// A folder on disk as an asset store. Changes on disk are noticed only when
// `invalidate` is called (the editor does so after saving).
//
// A read never leaves the folder: a path is refused unless it is a valid
// asset path, and a symbolic link is followed only while it resolves to a
// place inside the folder. Listings skip links altogether.
#pragma once

#include <filesystem>

#include "qartore/assets/store.hpp"

namespace qartore::assets {

class FileAssetStore final : public AssetStore {
 public:
  // The folder need not exist; an empty folder path is the working folder.
  explicit FileAssetStore(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  std::optional<core::ContentVersion> version() const override { return content_version_; }
  void invalidate() const override { content_version_.bump(); }
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override;
  // A regular file inside the folder (links inside it followed).
  bool exists(const AssetPath& path) const override;
  std::expected<AssetList, AssetError> list_all() const override;
  std::expected<AssetList, AssetError> list_prefix(const AssetPath& prefix) const override;

 private:
  std::filesystem::path folder_;
  mutable core::ContentVersion content_version_;
};

// Adds the regular files under `walk_folder` to `out` as paths relative to
// `store_folder`, in walk order, skipping links and the temporary files of
// writes under way or killed ("<file>.tmp-<pid>-<n>"). A folder that does not exist
// adds nothing; one that exists but cannot be read is an `Io` error.
std::expected<void, AssetError> collect_files(const std::filesystem::path& store_folder,
                                              const std::filesystem::path& walk_folder, AssetList& out);

}  // namespace qartore::assets
