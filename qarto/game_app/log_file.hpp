// The diagnostics log's file calls, one side per system (log_file_posix.cpp,
// log_file_windows.cpp): a log is a file descriptor, on Windows the C
// runtime's, so that standard error can be moved onto it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qarto::game_app::log_file {

// Opened to append, made when missing (the folder too), begun afresh when
// longer than `max_bytes`; -1 when it cannot be opened.
int open_named(const std::filesystem::path& path, std::int64_t max_bytes);
// A file that no folder names (gone once closed); -1 when none can be made.
int open_unnamed();
std::int64_t size(int fd);
void close(int fd);
// The file's whole content to standard error.
void copy_to_stderr(int fd);

}  // namespace qarto::game_app::log_file
