/*
 * Adds "e" to the mode, so "rb" becomes "rbe" and the file is opened close-on-exec.
 */
#include <string>

#include "qartore/core/file_open.hpp"

namespace qartore::core {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  const std::string close_on_exec = std::string(mode) + "e";
  return std::fopen(path.c_str(), close_on_exec.c_str());
}

}  // namespace qartore::core
