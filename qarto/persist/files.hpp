// The player's document files on disk: reading one whole and safely, and
// replacing one so that every reader, any other game instance and a crash
// see either the old text or the new one.
//
// Sections: reading · writing · damaged and unreadable documents.
//
// Saves by several processes or threads never meet: each writes its own
// temporary file "<document>.tmp-<pid>-<n>" beside the document, created
// exclusively and owner-only, so nothing already at such a name (a left-over
// file, a FIFO, a link) is opened, followed or blocked on. Left-over
// temporaries of processes that are gone are removed after a later save.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "qartore/core/atomic_write.hpp"
#include "qartore/core/io_error.hpp"

namespace qarto::persist {

using qartore::core::IoError;
using qartore::core::IoErrorKind;
using qartore::core::IoResult;

// ---- reading ------------------------------------------------------------------------

// No document of ours comes near this; anything larger is not one.
inline constexpr std::size_t max_document_size = 16u * 1024 * 1024;

// The whole file, bytes as they are. A missing file is not found. Refuses,
// with an error of kind other and without blocking, anything that is not a
// regular file (a FIFO, a device, a folder: "not a regular file") and files
// over `max_document_size` ("larger than 16 MiB"). Links to a regular file
// are followed.
IoResult<std::string> read_document(const std::filesystem::path& path);

// `read_document`, and text that is not valid UTF-8 is an error of kind
// other, "file is not valid UTF-8".
IoResult<std::string> read_text_file(const std::filesystem::path& path);

// ---- writing ------------------------------------------------------------------------

// "<path>.tmp-<pid>-<n>": the temporary file a save tries at its n-th attempt.
using qartore::core::temporary_path;

// The engine's atomic write (`qartore::core::write_file_atomically`) with
// what belongs to player data: the file is owner-only, a document left in
// place by a failed load (`leave_in_place`) is refused with
// `left_in_place_error()`, and after a save the temporaries of this document
// that dead processes left behind are removed. The parent folder must exist.
IoResult<> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// ---- damaged and unreadable documents -------------------------------------------------

// Moves a damaged document out of the way before anything replaces it: to
// "<path>.damaged", or "<path>.damaged.2", ".3", ... when that name is
// taken. Returns where it went.
IoResult<std::filesystem::path> set_aside(const std::filesystem::path& path);

// Marks a document that could not be loaded and stays where it is: no save
// in this process replaces it, so the player's data outlives a bad start
// (a transient read error, a damaged copy that could not be set aside).
void leave_in_place(const std::filesystem::path& path);

// What a save of a document left in place fails with (kind other).
IoError left_in_place_error();

}  // namespace qarto::persist
