// Where the player's documents live: the keys that name them, the `Storage`
// interface every read and write goes through, the disk and memory stores,
// and the process-wide disk store with its per-user roots.
//
// Sections: keys and errors · the interface · disk store · memory store ·
// process-wide roots. The files themselves: files.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qarto/persist/files.hpp"
#include "qartore/core/io_error.hpp"

namespace qarto::persist {

// ---- keys and errors ---------------------------------------------------------

enum class StorageKey : std::uint8_t { Settings = 0, Profile = 1, HighScores = 2 };

inline constexpr StorageKey all_storage_keys[] = {StorageKey::Settings, StorageKey::Profile,
                                                  StorageKey::HighScores};

// "Settings", "Profile", "HighScores": how messages name a document.
std::string_view message_name(StorageKey key);
// "settings.json", "profile.json", "highscores.json".
std::string_view file_name(StorageKey key);
// Settings and Profile live in the configuration root, HighScores in the data root.
bool in_config_root(StorageKey key);

// Errors are the engine's general I/O error (files.hpp brings it in); the
// loaders read `NotFound` as "no document".

// ---- the interface -------------------------------------------------------------

// A store of whole documents keyed by `StorageKey`. Shared (through a
// shared_ptr) by the main thread and the save thread; both operations may be
// called from either.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual IoResult<std::string> read(StorageKey key) const = 0;
  virtual IoResult<> write(StorageKey key, std::string_view text) = 0;
};

// ---- disk store ----------------------------------------------------------------

class FsStorage final : public Storage {
 public:
  FsStorage() = default;
  FsStorage(std::optional<std::filesystem::path> config_root, std::optional<std::filesystem::path> data_root)
      : config_root(std::move(config_root)), data_root(std::move(data_root)) {}

  // Absent when no per-user folder could be found: nothing of that root's
  // documents is then read from or written to disk.
  std::optional<std::filesystem::path> config_root;
  std::optional<std::filesystem::path> data_root;

  // The per-user roots from the environment ($XDG_CONFIG_HOME and
  // $XDG_DATA_HOME when absolute, else "HOME" with ".config" and
  // ".local/share"), each followed by "qarto". Creates nothing.
  static FsStorage discovered();

  // root/file name, or none when the key's root is absent.
  std::optional<std::filesystem::path> path_of(StorageKey key) const;

  // Missing root: `root_unavailable()`.
  IoResult<std::string> read(StorageKey key) const override;
  // Missing root: `root_unavailable()`, touching nothing. Otherwise creates
  // the root and writes through a temporary file (`write_file_atomically`).
  IoResult<> write(StorageKey key, std::string_view text) override;

  // The one line that says which documents have no folder and will not be
  // saved, or none when both roots are known.
  std::optional<std::string> missing_roots_message() const;
};

// Not found, "storage root unavailable".
IoError root_unavailable();

// ---- memory store -----------------------------------------------------------------

class MemStorage final : public Storage {
 public:
  // Not found, "missing memory value", for a key never written.
  IoResult<std::string> read(StorageKey key) const override;
  IoResult<> write(StorageKey key, std::string_view text) override;

 private:
  mutable std::mutex mutex_;
  // Set when an operation failed half-way while holding the lock; every later
  // operation then fails with "memory storage lock poisoned".
  mutable bool poisoned_ = false;
  std::map<StorageKey, std::string> values_;
};

// ---- process-wide roots ---------------------------------------------------------

// Fixes the process-wide disk store's roots if nothing has used it yet;
// otherwise reports "filesystem roots already initialized; ignoring install".
void install_fs_roots(std::filesystem::path config_root, std::filesystem::path data_root);

// The process-wide disk store, found by `FsStorage::discovered` on first use
// unless `install_fs_roots` came first (discovery that finds no folder says
// so once, with `missing_roots_message`). Never changes afterwards.
FsStorage& fs_storage();
inline Storage& storage() { return fs_storage(); }

// ---- reports ------------------------------------------------------------------------------

// Failures the storage has already explained on standard error when it
// learnt of them (no folder, a document left in place): a save that meets
// one need not say it again.
bool reported_by_storage(const IoError& error);

// One line "qarto storage: {message}" on standard error.
void log_storage(std::string_view message);

}  // namespace qarto::persist
