// Helpers for the asset store tests: a temporary folder tree, an in-memory
// store with scripted failures, and a way to run a check without root's
// power to read anything (permission tests mean nothing to root).
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "qartore/assets/store.hpp"

namespace asset_test {

namespace fs = std::filesystem;
using namespace qartore::assets;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qarto-assets-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    // Readable by the unprivileged user of `run_unprivileged`.
    fs::permissions(root_, fs::perms::all);
  }
  ~TempFolder() {
    std::error_code ec;
    // Give back any rights a test took away, so the tree can be removed.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const std::string& rel) const { return root_ / rel; }

  // Writes `bytes` at `rel`, making the folders on the way.
  void write(const std::string& rel, const std::string& bytes) const {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

 private:
  fs::path root_;
};

// Runs the rest of a scope in another working folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  // The unprivileged child of `run_unprivileged` may not be allowed back into
  // the folder the tests started in (a clone inside a private folder); it
  // exits right after, so a failed return is harmless there.
  ~InFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

// A store over a map of texts; paths listed in `failures` fail to read with
// that error instead.
class MapStore final : public AssetStore {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, IoErrorKind> failures;
  std::optional<qartore::core::ContentVersion> stamp;
  mutable int version_calls = 0;

  std::optional<qartore::core::ContentVersion> version() const override {
    ++version_calls;
    return stamp;
  }
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override {
    if (auto f = failures.find(path.str()); f != failures.end()) {
      return std::unexpected(AssetError{AssetError::Io{path, f->second}});
    }
    auto it = files.find(path.str());
    if (it == files.end()) return std::unexpected(AssetError{AssetError::Missing{path}});
    const auto* data = reinterpret_cast<const std::uint8_t*>(it->second.data());
    return AssetBytes::borrowed({data, it->second.size()});
  }
  std::expected<AssetList, AssetError> list_all() const override {
    AssetList out;
    for (const auto& [k, v] : files) out.push_back(AssetPath::unchecked(k));
    return out;
  }
  std::expected<AssetList, AssetError> list_prefix(const AssetPath& prefix) const override {
    AssetList out;
    for (const auto& [k, v] : files) {
      if (asset_matches_prefix(k, prefix.view())) out.push_back(AssetPath::unchecked(k));
    }
    return out;
  }
};

inline AssetPath path(std::string_view text) {
  auto p = AssetPath::make(std::string(text));
  if (!p) ADD_FAILURE() << "invalid test path " << text;
  return p.value_or(AssetPath::unchecked(std::string(text)));
}

inline std::vector<std::string> texts(const AssetList& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.str());
  return out;
}

// Runs `check` as the unprivileged user "nobody" in a child process when the
// tests run as root, else in place. `check` returns an empty text on success
// or a description of what went wrong.
inline std::string run_unprivileged(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(fds[0]);
    std::string result;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      result = "cannot drop privileges";
    } else {
      result = check();
    }
    if (!result.empty()) (void)!::write(fds[1], result.data(), result.size());
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "child crashed";
  return result;
}

}  // namespace asset_test
