// Whole frames compared with golden texts (one `frame_rows` row a line), or
// written anew when QARTO_UPDATE_GOLDEN is set to anything but "" or "0";
// review the difference before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/qartore/render/cell_printing.hpp"

namespace qartore::render {

inline bool updating_golden() {
  const char* flag = std::getenv("QARTO_UPDATE_GOLDEN");
  return flag != nullptr && *flag != '\0' && std::string(flag) != "0";
}

inline std::string frame_text(const Buffer& buffer) {
  std::string text;
  for (const std::string& row : frame_rows(buffer)) text += row + "\n";
  return text;
}

// `text` against the file at `path`, or that file written anew.
inline void expect_golden_text(const std::filesystem::path& path, const std::string& text) {
  if (updating_golden()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; QARTO_UPDATE_GOLDEN=1 writes it";
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Printed as text: gtest would show the two strings as escaped bytes.
  EXPECT_TRUE(text == golden) << "drawn:\n" << text << "differs from " << path << ":\n" << golden;
}

// The frame against `folder`/`name`.txt, or that file written anew.
inline void expect_golden_frame(const std::filesystem::path& folder, const std::string& name, const Buffer& buffer) {
  expect_golden_text(folder / (name + ".txt"), frame_text(buffer));
}

}  // namespace qartore::render
