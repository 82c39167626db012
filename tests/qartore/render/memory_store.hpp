// An in-memory asset store for cache tests: files added by path, a version
// that a test sets or withholds, counts of how often it was asked, and the
// paths it was asked to read.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qartore/assets/store.hpp"

namespace cache_test {

class MemoryStore final : public qartore::assets::AssetStore {
 public:
  using AssetPath = qartore::assets::AssetPath;
  using AssetError = qartore::assets::AssetError;
  using AssetBytes = qartore::assets::AssetBytes;
  using AssetList = qartore::assets::AssetList;

  void add(const std::string& path, std::string bytes = "x") { files_[path] = std::move(bytes); }
  // Files "folder/0.ans" up to "folder/<count - 1>.ans".
  void add_frames(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) add(folder + "/" + std::to_string(i) + ".ans");
  }
  void remove(const std::string& path) { files_.erase(path); }
  void set_version(std::optional<qartore::core::ContentVersion> v) { version_ = v; }

  std::optional<qartore::core::ContentVersion> version() const override { return version_; }
  void invalidate() const override { ++invalidations; }
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override {
    ++reads;
    read_paths.push_back(path.str());
    const auto it = files_.find(path.str());
    if (it == files_.end()) return std::unexpected(AssetError{AssetError::Missing{path}});
    return AssetBytes::owned({it->second.begin(), it->second.end()});
  }
  bool exists(const AssetPath& path) const override {
    ++exists_calls;
    return files_.contains(path.str());
  }
  std::expected<AssetList, AssetError> list_all() const override { return AssetList{}; }
  std::expected<AssetList, AssetError> list_prefix(const AssetPath&) const override { return AssetList{}; }

  mutable int reads = 0;
  // Every path `read` was asked for, in order.
  mutable std::vector<std::string> read_paths;
  mutable int exists_calls = 0;
  mutable int invalidations = 0;

 private:
  std::map<std::string, std::string> files_;
  std::optional<qartore::core::ContentVersion> version_ = qartore::core::ContentVersion::fresh();
};

}  // namespace cache_test
