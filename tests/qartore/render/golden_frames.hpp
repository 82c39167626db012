// Whole frames compared with golden texts (one `frame_rows` row a line), or
// written anew when QARTO_UPDATE_GOLDEN is set to anything but "" or "0";
// review the difference before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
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

// The glyph rows, then the foreground and the background as one letter per
// cell ("." for none), then which colour each letter stands for, lettered in
// order of first appearance.
inline std::string frame_text_with_colours(const Buffer& buffer) {
  std::map<std::tuple<int, int, int>, char> letters;
  std::string legend;
  const auto letter = [&](const std::optional<Color>& c) {
    if (!c) return '.';
    const auto key = std::tuple<int, int, int>{c->r, c->g, c->b};
    if (const auto found = letters.find(key); found != letters.end()) return found->second;
    const char next = letters.size() < 26 ? static_cast<char>('a' + letters.size())
                                          : static_cast<char>('A' + (letters.size() - 26) % 26);
    letters.emplace(key, next);
    legend += std::string(1, next) + " " + color_text(c) + "\n";
    return next;
  };
  std::string fg = "fg\n";
  std::string bg = "bg\n";
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    for (const Cell& cell : buffer.row(y)) fg += letter(cell.fg);
    for (const Cell& cell : buffer.row(y)) bg += letter(cell.bg);
    fg += "\n";
    bg += "\n";
  }
  return frame_text(buffer) + fg + bg + legend;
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

// The same with every cell's colours.
inline void expect_golden_colour_frame(const std::filesystem::path& folder, const std::string& name,
                                       const Buffer& buffer) {
  expect_golden_text(folder / (name + ".txt"), frame_text_with_colours(buffer));
}

}  // namespace qartore::render
