#include "qarto/persist/storage.hpp"

#include "qartore/core/diagnostics.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace qarto::persist {

namespace fs = std::filesystem;

namespace {

// A per-user root: an absolute XDG variable, else "HOME" joined with the
// usual sub-folder (a set but empty "HOME" gives a relative root), else none.
std::optional<fs::path> discover_root(const char* xdg_variable, const char* home_subfolder) {
  if (const char* xdg = std::getenv(xdg_variable); xdg != nullptr) {
    fs::path base(xdg);
    // Relative values are invalid by the XDG rules and are ignored.
    if (base.is_absolute()) return base / "qarto";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr) return fs::path(home) / home_subfolder / "qarto";
  return std::nullopt;
}

std::once_flag global_once;
std::optional<FsStorage> global_storage;

}  // namespace

std::string_view message_name(StorageKey key) {
  switch (key) {
    case StorageKey::Settings: return "Settings";
    case StorageKey::Profile: return "Profile";
    case StorageKey::HighScores: return "HighScores";
  }
  return "Settings";
}

std::string_view file_name(StorageKey key) {
  switch (key) {
    case StorageKey::Settings: return "settings.json";
    case StorageKey::Profile: return "profile.json";
    case StorageKey::HighScores: return "highscores.json";
  }
  return "settings.json";
}

bool in_config_root(StorageKey key) { return key != StorageKey::HighScores; }

// ---- disk store ----------------------------------------------------------------

FsStorage FsStorage::discovered() {
  return FsStorage(discover_root("XDG_CONFIG_HOME", ".config"), discover_root("XDG_DATA_HOME", ".local/share"));
}

std::optional<fs::path> FsStorage::path_of(StorageKey key) const {
  const auto& root = in_config_root(key) ? config_root : data_root;
  if (!root) return std::nullopt;
  return *root / file_name(key);
}

IoResult<std::string> FsStorage::read(StorageKey key) const {
  const auto path = path_of(key);
  if (!path) return std::unexpected(root_unavailable());
  return read_text_file(*path);
}

IoResult<> FsStorage::write(StorageKey key, std::string_view text) {
  const auto path = path_of(key);
  // Not a success: the document was not kept anywhere.
  if (!path) return std::unexpected(root_unavailable());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(IoError::from_code(ec));
  return write_file_atomically(*path, text);
}

std::optional<std::string> FsStorage::missing_roots_message() const {
  if (config_root && data_root) return std::nullopt;
  const char* documents = !config_root && !data_root ? "Settings, Profile and HighScores"
                          : !config_root             ? "Settings and Profile"
                                                     : "HighScores";
  const char* variables = !config_root && !data_root ? "neither XDG_CONFIG_HOME nor XDG_DATA_HOME is"
                          : !config_root             ? "XDG_CONFIG_HOME is not"
                                                     : "XDG_DATA_HOME is not";
  return fmt::format("no folder to save {} in: HOME is not set and {} an absolute path", documents, variables);
}

IoError root_unavailable() { return IoError{IoErrorKind::NotFound, "storage root unavailable"}; }

// ---- memory store -----------------------------------------------------------------

IoResult<std::string> MemStorage::read(StorageKey key) const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  const auto found = values_.find(key);
  if (found == values_.end()) return std::unexpected(IoError{IoErrorKind::NotFound, "missing memory value"});
  try {
    return found->second;
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  }
}

IoResult<> MemStorage::write(StorageKey key, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  try {
    values_[key] = std::string(text);
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  }
  return {};
}

// ---- process-wide roots ---------------------------------------------------------

void install_fs_roots(fs::path config_root, fs::path data_root) {
  bool installed = false;
  std::call_once(global_once, [&] {
    global_storage.emplace(std::move(config_root), std::move(data_root));
    installed = true;
  });
  if (!installed) log_storage("filesystem roots already initialized; ignoring install");
}

FsStorage& fs_storage() {
  std::call_once(global_once, [] {
    global_storage.emplace(FsStorage::discovered());
    if (auto missing = global_storage->missing_roots_message()) log_storage(*missing);
  });
  return *global_storage;
}

// ---- reports ------------------------------------------------------------------------------

bool reported_by_storage(const IoError& error) { return error == root_unavailable() || error == left_in_place_error(); }

void log_storage(std::string_view message) { qartore::core::report("qarto storage: ", message); }

}  // namespace qarto::persist
