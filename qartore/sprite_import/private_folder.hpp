// The temporary folder's calls into the system, one side per system
// (private_folder_posix.cpp, private_folder_windows.cpp).
#pragma once

#include <filesystem>
#include <system_error>

namespace qartore::sprite_import {

long process_id();
// Makes the folder, readable by its owner alone; `file_exists` when the name
// is taken, never reusing what is there.
std::error_code make_private_folder(const std::filesystem::path& path);

}  // namespace qartore::sprite_import
