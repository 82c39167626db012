/*
 * Turns a storage key into a file under one of two root folders, or into a map entry, and reads
 * and saves JSON texts there. A disk save looks up the text last seen for its key: with a merge
 * function and such a text it locks the folder, merges with the file and writes the result;
 * otherwise it writes the copy whole. A successful save then becomes the seen text for the next
 * one. One disk store serves the process, and its roots are fixed by whichever comes first, an
 * install or the first use.
 */
#include "qarto/persist/storage.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "qarto/persist/system.hpp"
#include "qarto/platform/folders.hpp"
#include "qartore/core/diagnostics.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;

namespace {

// Shared by install_fs_roots and fs_storage, so only one of them ever fills the store.
std::once_flag global_once;
std::optional<FsStorage> global_storage;

// The text to write for a save with a merge over the document at `path`.
IoResult<std::string> merged_text(const fs::path& path, StorageKey key, std::string_view seen,
                                  const DocumentSave& save) {
  // The caller holds the folder lock from before this read until its write is done, so the text
  // merged here is still the one being replaced.
  auto stored = read_document(path);
  if (!stored && stored.error().kind != IoErrorKind::NotFound) {
    // What cannot be read may hold the player's data: never written over.
    return std::unexpected(stored.error());
  }
  // A missing file is no failure: the merge gets no stored text, and merge_texts then applies the
  // changes to a default document.
  auto merged = save.merge(seen, save.text, stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  if (merged) return std::move(*merged);
  // Damaged since this game loaded it: kept, as a damaged load keeps it.
  auto kept = set_aside(path);
  // The caller writes the returned text over this path, so the save has to fail here unless the
  // damaged text has been kept first.
  if (!kept) return std::unexpected(IoError{kept.error().kind, "it is damaged and cannot be kept aside: " + kept.error().text});
  log_storage(fmt::format("invalid {}: {}; saving this game's copy in its place", message_name(key), merged.error()));
  log_storage(fmt::format("kept damaged {} as {}", message_name(key), kept->string()));
  return save.text;
}

}  // namespace

// ---- seen texts -----------------------------------------------------------------

SeenTexts& SeenTexts::operator=(const SeenTexts& other) {
  if (this == &other) return *this;
  // Copies under the other object's lock and releases it before taking this one. Two stores
  // assigned to each other at once therefore cannot deadlock.
  auto texts = other.all();
  std::lock_guard lock(mutex_);
  texts_ = std::move(texts);
  return *this;
}

std::optional<std::string> SeenTexts::get(StorageKey key) const {
  std::lock_guard lock(mutex_);
  // The key's value is the array index, so the enumerators must stay contiguous from 0 and be
  // listed in all_storage_keys, which sets the array's size.
  return texts_[static_cast<std::size_t>(key)];
}

void SeenTexts::set(StorageKey key, std::string text) {
  std::lock_guard lock(mutex_);
  texts_[static_cast<std::size_t>(key)] = std::move(text);
}

std::array<std::optional<std::string>, std::size(all_storage_keys)> SeenTexts::all() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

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
  // A key without a case above would share the settings file, so a new key needs its own case
  // here.
  return "settings.json";
}

bool in_config_root(StorageKey key) { return key != StorageKey::HighScores; }

// ---- disk store ----------------------------------------------------------------

FsStorage FsStorage::discovered() {
  platform::UserFolders folders = platform::user_folders();
  return FsStorage(std::move(folders.config), std::move(folders.data));
}

std::optional<fs::path> FsStorage::path_of(StorageKey key) const {
  const auto& root = in_config_root(key) ? config_root : data_root;
  if (!root) return std::nullopt;
  return *root / file_name(key);
}

// Does not record the text as seen. Only remember and a successful save do that, so a save after a
// bare read may still replace the whole document.
IoResult<std::string> FsStorage::read(StorageKey key) const {
  const auto path = path_of(key);
  if (!path) return std::unexpected(root_unavailable());
  return read_text_file(*path);
}

IoResult<> FsStorage::write(StorageKey key, std::string_view text) {
  return save(key, DocumentSave{std::string(text)});
}

IoResult<> FsStorage::save(StorageKey key, const DocumentSave& save) {
  const auto path = path_of(key);
  if (!path) return no_root();
  std::error_code ec;
  // Must come before the lock: on POSIX, FolderLock opens the folder itself and holds nothing if
  // it is missing. A folder that already exists is not an error.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(IoError::from_code(ec));

  // Empty for a save without a merge, as from write, and for a document this store has neither
  // loaded nor saved.
  const auto seen = save.merge ? seen_.get(key) : std::nullopt;
  IoResult<> written;
  if (!seen) {
    // Nothing to merge with: this copy is the whole of the game's view.
    written = write_file_atomically(*path, save.text);
  } else {
    // Held to the end of this block, covering read, merge and write; otherwise another game's save
    // could land in between and be lost. The wait is bounded by lock_patience, and the save goes
    // ahead even if the lock was not obtained.
    const detail::FolderLock lock(path->parent_path());
    auto text = merged_text(*path, key, *seen, save);
    written = text ? write_file_atomically(*path, *text) : IoResult<>(std::unexpected(std::move(text.error())));
  }
  // Later saves lay their changes from this copy, which is what the game
  // holds, not from the merged document, which it never took in.
  if (written) seen_.set(key, save.text);
  return written;
}

IoResult<> FsStorage::no_root() const {
  // Not a success unless the player has been told: the document is not
  // kept anywhere.
  if (announced_) return {};
  return std::unexpected(root_unavailable());
}

std::optional<std::string> FsStorage::missing_roots_message() const {
  if (config_root && data_root) return std::nullopt;
  // The lists must agree with in_config_root. With only the configuration root absent, the line
  // names settings.json and profile.json.
  const char* documents = !config_root && !data_root ? "settings.json, profile.json and highscores.json"
                          : !config_root             ? "settings.json and profile.json"
                                                     : "highscores.json";
  return fmt::format("{} will not be saved in this run: {}", documents,
                     platform::missing_folders_reason(!config_root, !data_root));
}

void FsStorage::announce_missing_roots() {
  if (announced_) return;
  announced_ = true;
  if (auto missing = missing_roots_message()) log_storage(*missing);
}

// The kind and text identify this failure for reported_by_storage, so code that reports a missing
// root has to use this error.
IoError root_unavailable() { return IoError{IoErrorKind::NotFound, "storage root unavailable"}; }

// ---- memory store -----------------------------------------------------------------

IoResult<std::string> MemStorage::read(StorageKey key) const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  const auto found = values_.find(key);
  if (found == values_.end()) return std::unexpected(IoError{IoErrorKind::NotFound, "missing memory value"});
  // Copying the string can throw when memory runs out. The exception becomes an error, and since
  // nothing resets the flag, later reads and writes fail too.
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
  // Stays false when the once flag was already spent, which is how a late install is noticed and
  // reported.
  bool installed = false;
  std::call_once(global_once, [&] {
    global_storage.emplace(std::move(config_root), std::move(data_root));
    installed = true;
  });
  if (!installed) log_storage("filesystem roots already initialized; ignoring install");
}

FsStorage& fs_storage() {
  // Concurrent first callers wait here until the store is built and any missing roots are
  // announced, so the dereference below finds a value.
  std::call_once(global_once, [] {
    global_storage.emplace(FsStorage::discovered());
    global_storage->announce_missing_roots();
  });
  return *global_storage;
}

// ---- reports ------------------------------------------------------------------------------

namespace {
// As the storage gave it, or named by a save ("cannot save x.json: ...").
bool says(const IoError& error, const IoError& said) {
  // The kind must match as well as the text. For example, "cannot save settings.json: storage root
  // unavailable" of kind NotFound matches root_unavailable through its ending.
  return error.kind == said.kind && (error.text == said.text || error.text.ends_with(": " + said.text));
}
}  // namespace

bool reported_by_storage(const IoError& error) { return says(error, root_unavailable()); }

bool refused_as_left_in_place(const IoError& error) { return says(error, left_in_place_error()); }

void log_storage(std::string_view message) { qartore::core::report("qarto storage: ", message); }

}  // namespace qarto::persist
