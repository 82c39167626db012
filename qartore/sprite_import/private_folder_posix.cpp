/*
 * Wraps `getpid` and `mkdir`; errno goes into the generic category, so a taken name compares equal
 * to `std::errc::file_exists`.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qartore/sprite_import/private_folder.hpp"

namespace qartore::sprite_import {

long process_id() { return static_cast<long>(::getpid()); }

std::error_code make_private_folder(const std::filesystem::path& path) {
  // The mode is given at creation, so the folder never exists with wider access.
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace qartore::sprite_import
