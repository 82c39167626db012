// Whole frames compared with golden texts (one `frame_rows` row a line, and
// the colours per cell where they matter), or written anew when
// QARTO_UPDATE_GOLDEN is set to anything but "" or "0"; review the
// difference before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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


// The glyph rows, then the colours and modifiers per cell: a "foreground"
// and a "background" section with one symbol per colour ("." none), a
// "modifiers" section with the flag bits as a digit (bold 1, dim 2, reverse
// 4; "." none), and the legend of the symbols in order of first use. A frame
// of more colours than one symbol can tell apart uses two symbols a cell.
inline std::string coloured_frame_text(const Buffer& buffer) {
  static constexpr std::string_view symbols = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<Color> legend;
  const auto number = [&](const std::optional<Color>& c) -> std::size_t {
    for (std::size_t i = 0; i < legend.size(); ++i)
      if (legend[i] == *c) return i;
    legend.push_back(*c);
    return legend.size() - 1;
  };
  std::vector<std::vector<std::size_t>> codes[2];
  for (int side = 0; side < 2; ++side) {
    for (std::int32_t y = 0; y < buffer.height(); ++y) {
      std::vector<std::size_t> row;
      for (const Cell& cell : buffer.row(y)) {
        const std::optional<Color>& c = side == 0 ? cell.fg : cell.bg;
        row.push_back(c ? number(c) + 1 : 0);
      }
      codes[side].push_back(std::move(row));
    }
  }
  const bool wide = legend.size() > symbols.size();
  const auto symbol = [&](std::size_t code) {
    if (code == 0) return std::string(wide ? ".." : ".");
    const std::size_t i = code - 1;
    if (!wide) return std::string(1, symbols[i]);
    return std::string{symbols[i / symbols.size()], symbols[i % symbols.size()]};
  };
  std::string text = frame_text(buffer);
  const char* titles[2] = {"-- foreground\n", "-- background\n"};
  for (int side = 0; side < 2; ++side) {
    text += titles[side];
    for (const auto& row : codes[side]) {
      for (const std::size_t code : row) text += symbol(code);
      text += "\n";
    }
  }
  text += "-- modifiers\n";
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    for (const Cell& cell : buffer.row(y))
      text += cell.modifier.empty() ? '.' : static_cast<char>('0' + cell.modifier.bits());
    text += "\n";
  }
  text += "-- colours\n";
  for (std::size_t i = 0; i < legend.size(); ++i) text += symbol(i + 1) + " " + color_text(legend[i]) + "\n";
  return text;
}

// The coloured frame against `folder`/`name`.txt, or that file written anew.
inline void expect_golden_coloured_frame(const std::filesystem::path& folder, const std::string& name,
                                         const Buffer& buffer) {
  expect_golden_text(folder / (name + ".txt"), coloured_frame_text(buffer));
}

}  // namespace qartore::render
