// The one way the system replaces a file: every reader, any other process and
// a crash see either the old contents or the new ones, never half of them.
// Player data, saved scene documents and every other saver go through it;
// what belongs to one kind of file (refusals, clean-ups, folders to create)
// stays with its saver.
//
// Each write makes its own temporary file "<file>.tmp-<pid>-<n>" beside the
// target, created exclusively and owner-only, so nothing already at such a
// name (a left-over file, a FIFO, a link) is opened, followed or blocked on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "qartore/core/io_error.hpp"

namespace qartore::core {

// The permission bits the written file ends with.
struct FileMode {
  // For a file that did not exist before; the process umask applies.
  std::uint32_t fresh = 0644;
  // A file that is replaced keeps its own permission bits instead.
  bool keep_existing = true;
};

// Player data: readable by its owner alone, whatever was there before.
inline constexpr FileMode owner_only_mode{0600, false};
// Documents an author edits: a replaced file keeps its permissions, a new one
// gets 0644 less the umask.
inline constexpr FileMode document_mode{0644, true};

// The name a write in this process tries for its temporary file at its n-th
// attempt (n counts from 0 within each write): "<path>.tmp-<pid>-<n>".
std::filesystem::path temporary_path(const std::filesystem::path& path, unsigned attempt);

// Replaces the file with the text: written to a temporary file of its own,
// synced to disk, given its permission bits and renamed over the path; then
// the folder is synced. A failure leaves the old file and no temporary file.
// The parent folder must exist.
IoResult<> write_file_atomically(const std::filesystem::path& path, std::string_view text, FileMode mode);

}  // namespace qartore::core
