// What the document files and the disk store ask of the system; each side
// has its own file (files_posix.cpp, files_windows.cpp, folder_lock_*.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "qartore/core/io_error.hpp"

namespace qarto::persist::detail {

// "larger than 16 MiB"
qartore::core::IoError document_too_large();

// An advisory lock on a folder while it lives, so that the read, merge and
// write of one save is not interleaved with another game's (or another
// store's) save into the same folder. Best effort: a folder that cannot be
// locked is saved into unlocked, and so is one whose lock another game holds
// for longer than `lock_patience`: a save takes milliseconds, or seconds on
// a busy disk, and only a game stopped in the middle of one holds it longer.
class FolderLock {
 public:
  static constexpr auto lock_patience = std::chrono::seconds(10);

  explicit FolderLock(const std::filesystem::path& folder);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE; -1 for none
};

}  // namespace qarto::persist::detail
