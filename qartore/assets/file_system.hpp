// The file store's calls into the system, one side per system
// (file_system_posix.cpp, file_system_windows.cpp). Real paths come back as
// text with "/" between names on both, so the store compares them one way.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qartore::assets::file_system {

// The absolute path with every link resolved.
std::expected<std::string, std::error_code> real_path(const std::filesystem::path& path);

// What a path names, links followed; a path through a file is missing.
enum class Kind : std::uint8_t { Missing, Folder, File, Other };
std::expected<Kind, std::error_code> kind_of(const std::filesystem::path& path);

// A regular file's bytes: a folder is `is_a_directory`, anything else that
// is no regular file `invalid_argument`, and nothing waits on a fifo.
std::expected<std::vector<std::uint8_t>, std::error_code> read_regular_file(const std::string& path);

}  // namespace qartore::assets::file_system
