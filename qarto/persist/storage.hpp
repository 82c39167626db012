// Where the player's documents live: the keys that name them, the `Storage`
// interface every read and write goes through, the disk and memory stores,
// and the process-wide disk store with its per-user roots.
//
// Sections: keys and errors · the interface · disk store · memory store ·
// process-wide roots · file helpers shared with the path-based loaders.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// The engine's general I/O error; the loaders read `NotFound` as "no document".
using qartore::core::IoError;
using qartore::core::IoErrorKind;
using qartore::core::IoResult;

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

  // Missing root: not found, "storage root unavailable".
  IoResult<std::string> read(StorageKey key) const override;
  // Missing root: success without touching the disk. Otherwise creates the
  // root and writes through a temporary file (`write_file_atomically`).
  IoResult<> write(StorageKey key, std::string_view text) override;
};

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
// unless `install_fs_roots` came first. Never changes afterwards.
FsStorage& fs_storage();
inline Storage& storage() { return fs_storage(); }

// ---- file helpers -------------------------------------------------------------------

// The whole file as text. A missing file is not found; a file that is not
// valid UTF-8 is an error of kind other.
IoResult<std::string> read_text_file(const std::filesystem::path& path);

// Replaces the file so that a reader (or a crash) sees the old text or the new
// one, never a mix: the text goes to "<path>.tmp", is flushed to disk, and is
// then renamed over the path. The parent folder must exist.
IoResult<> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// Moves a damaged or unreadable file out of the way before anything replaces
// it: to "<path>.damaged", or "<path>.damaged.2", ".3", ... when that name is
// taken. Returns where it went.
IoResult<std::filesystem::path> set_aside(const std::filesystem::path& path);

// One line "qarto storage: {message}" on standard error.
void log_storage(std::string_view message);

}  // namespace qarto::persist
