// The folder is made in the user's own temporary folder, whose access list
// it inherits: the user, and the system's own accounts.
#include <windows.h>

#include "qartore/sprite_import/private_folder.hpp"

namespace qartore::sprite_import {

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

std::error_code make_private_folder(const std::filesystem::path& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
  return {static_cast<int>(code), std::system_category()};
}

}  // namespace qartore::sprite_import
