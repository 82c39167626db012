// The one way the system replaces a file: every reader, any other process and
// a crash see either the old contents or the new ones, never half of them.
// Player data, saved scene documents and every other saver go through it;
// what belongs to one kind of file (refusals, clean-ups, folders to create)
// stays with its saver.
//
// Each write makes its own temporary file "<file>.tmp-<pid>-<n>" beside the
// target, created exclusively and owner-only, so nothing already at such a
// name (a left-over file, a FIFO, a link) is opened, followed or blocked on.
// A write that is killed leaves its temporary file; the next write of the
// same file removes those whose writer is gone (`remove_stale_temporaries`),
// and listings of asset folders leave them out (`parse_temporary_name`).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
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
// the folder is synced and the stale temporaries of the path are removed. A
// failure leaves the old file and no temporary file. The parent folder must
// exist.
IoResult<> write_file_atomically(const std::filesystem::path& path, std::string_view text, FileMode mode);

// A file name of the form "<file>.tmp-<pid>-<n>": the file it was to become
// and the process that wrote it.
struct TemporaryName {
  std::string_view file;
  std::int64_t owner = 0;
};
std::optional<TemporaryName> parse_temporary_name(std::string_view name);

// A temporary file is only removed once its process is gone and it has not
// been touched for this long, so a write still running somewhere (another
// machine or container sharing the folder, where the process number means
// nothing) is never disturbed.
inline constexpr auto stale_temporary_age = std::chrono::hours(1);

// Removes the temporaries of this file that a crashed or killed write left
// behind; nothing else in the folder is touched.
void remove_stale_temporaries(const std::filesystem::path& path);

namespace detail {
// Whether a temporary file that process `owner` made may go: the process is
// gone, the file is a regular file of this user's and nobody touched it for
// `age`. A process that runs, or that is not this user's, keeps its files.
bool left_by_gone_process(const std::filesystem::path& file, std::int64_t owner, std::chrono::hours age);
}  // namespace detail

}  // namespace qartore::core
