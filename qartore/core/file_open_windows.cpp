#include <stdio.h>

#include <string>

#include "qartore/core/file_open.hpp"

namespace qartore::core {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  // The modes are ASCII; "N" keeps the handle from child processes.
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  wide_mode += L'N';
  return ::_wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace qartore::core
