// The folder one conversion works in: "qartore-sprite-import-{pid}-{ns}" in
// the platform's temporary folder, made fresh (never one that is already
// there) and readable by its owner alone, and removed with everything in it
// when the TempDir goes.
#pragma once

#include <filesystem>

#include "qartore/core/io_error.hpp"

namespace qartore::sprite_import {

class TempDir {
 public:
  static core::IoResult<TempDir> make();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();
  std::filesystem::path path_;
};

}  // namespace qartore::sprite_import
