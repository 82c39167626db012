// Files opened through C's stdio by their path in the system's own form (wide
// text on Windows, where a narrow name would go through the ANSI code page),
// never inherited by a child process; and paths made from and read as UTF-8,
// the text the game keeps.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qartore::core {

// std::fopen's modes ("rb", "wb", "a", ...); null with errno set on failure.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The path named by UTF-8 text; and a path's name as UTF-8, what is not
// valid UTF-8 (a POSIX name's stray bytes) read as U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace qartore::core
