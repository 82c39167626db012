// Where the player's documents live: the keys that name them, the `Storage`
// interface every read and write goes through, the disk and memory stores,
// and the process-wide disk store with its per-user roots.
//
// Several games of one player may run at once over the same folders. So
// that none undoes another's changes, a save need not replace the whole
// document: a `DocumentSave` can carry a merge, and the disk store then
// applies only what this store's game changed since it last loaded or saved
// the document to the document as it is on disk at that moment, with the
// folder locked against the other games' saves meanwhile.
//
// Sections: keys and errors · the interface · disk store · memory store ·
// process-wide roots. The files themselves: files.hpp.
#pragma once

#include <array>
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

// Lays one game's copy of a document over the stored one, all as JSON texts:
// what changed from `seen` (the copy as that game last loaded or saved it)
// to `mine` (its copy now) is applied to `stored` (the document on disk now;
// none when there is no file). Gives the text to store, or, when `stored`
// is not a document of the type, why not.
using MergeTexts = std::expected<std::string, std::string> (*)(std::string_view seen, std::string_view mine,
                                                                std::optional<std::string_view> stored);

// One save of a document: this game's whole copy, and how to lay it over the
// stored document (none: the copy replaces it).
struct DocumentSave {
  std::string text;
  MergeTexts merge = nullptr;
};

// A store of whole documents keyed by `StorageKey`. Shared (through a
// shared_ptr) by the main thread and the save thread; every operation may be
// called from either.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual IoResult<std::string> read(StorageKey key) const = 0;
  virtual IoResult<> write(StorageKey key, std::string_view text) = 0;
  // Stores a save. A store of this process alone has nothing to merge with:
  // by default the copy is written whole.
  virtual IoResult<> save(StorageKey key, const DocumentSave& save) { return write(key, save.text); }
};

// ---- disk store ----------------------------------------------------------------

// The texts of the documents as one game last loaded or saved them.
class SeenTexts {
 public:
  SeenTexts() = default;
  SeenTexts(const SeenTexts& other) : texts_(other.all()) {}
  SeenTexts& operator=(const SeenTexts& other);

  std::optional<std::string> get(StorageKey key) const;
  void set(StorageKey key, std::string text);

 private:
  std::array<std::optional<std::string>, std::size(all_storage_keys)> all() const;

  mutable std::mutex mutex_;
  std::array<std::optional<std::string>, std::size(all_storage_keys)> texts_;
};

// The store on disk of one game. Copies are stores of their own.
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
  // Missing root: `root_unavailable()` (nothing, once announced), touching
  // nothing. Otherwise creates the root and writes through a temporary file
  // (`write_file_atomically`); the text is then what this store has seen.
  IoResult<> write(StorageKey key, std::string_view text) override;
  // With a merge and a document this store has seen: in the locked root,
  // reads the document, lays this copy over it and writes the result. A
  // stored text that is not a document is kept aside (`set_aside`, reported)
  // and the copy written whole; one that cannot be read fails the save.
  // Otherwise as `write`. The copy is then what this store has seen.
  IoResult<> save(StorageKey key, const DocumentSave& save) override;

  // Records a document's text as this store's game loaded it (the defaults'
  // text when there was no file): later saves apply only changes from it.
  void remember(StorageKey key, std::string text) { seen_.set(key, std::move(text)); }

  // The one line that says which documents have no folder and will not be
  // saved, or none when both roots are known.
  std::optional<std::string> missing_roots_message() const;
  // Says `missing_roots_message` once on standard error, if there is one;
  // from then on the saves of those documents are skipped in silence, as
  // done: the player has been told that they are not kept.
  void announce_missing_roots();

 private:
  IoResult<> no_root() const;

  SeenTexts seen_;
  bool announced_ = false;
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
// learnt of them (no folder to save into): a save that meets one need not
// say it again.
bool reported_by_storage(const IoError& error);
// A save refused because its document could not be loaded and is left as
// it is (`left_in_place_error`), as the storage gave it or named by a save.
bool refused_as_left_in_place(const IoError& error);

// One line "qarto storage: {message}" on standard error.
void log_storage(std::string_view message);

}  // namespace qarto::persist
