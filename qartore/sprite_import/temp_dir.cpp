/*
 * Makes a uniquely named working folder and ties its life to one object. `make` builds names from
 * the process id and the clock until `make_private_folder` accepts one. From then on `path_` is
 * the mark of ownership: moves hand it over and leave the source empty, and `remove` acts only
 * when it is set.
 */
#include "qartore/sprite_import/temp_dir.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "qartore/sprite_import/private_folder.hpp"

namespace qartore::sprite_import {
namespace {

// Nanoseconds since the epoch; 0 for a clock set before it.
unsigned __int128 epoch_nanoseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<unsigned __int128>(ns);
}

std::string decimal(unsigned __int128 value) {
  std::string digits;
  // The body runs before the test so that 0 gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

// A name taken by another folder (or anything else) is never reused: the
// next try reads the clock again.
constexpr int kAttempts = 16;

}  // namespace

core::IoResult<TempDir> TempDir::make() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(core::IoError::from_code(error));
  std::filesystem::create_directories(base, error);
  if (error) return std::unexpected(core::IoError::from_code(error));
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path =
        base / fmt::format("qartore-sprite-import-{}-{}", process_id(), decimal(epoch_nanoseconds()));
    const std::error_code made = make_private_folder(path);
    if (!made) return TempDir(std::move(path));
    // Only a taken name is worth another try; other errors return at once, and so does the 16th
    // clash, at `attempt` 15.
    if (made != std::errc::file_exists || attempt + 1 == kAttempts) return std::unexpected(core::IoError::from_code(made));
  }
}

// Emptying the source keeps its destructor from deleting the folder that now belongs to this
// object.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  // Without this test a self-move would delete the folder the object still needs.
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
  if (path_.empty()) return;
  // Removal is best effort: it runs from the destructor and the noexcept move, where an error
  // could not be returned.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace qartore::sprite_import
