// Extra data on a developer's machine: every ".flf" and ".tlf" file of the
// folder named by QARTO_FIGLET_FONTS_DIR (Debian's figlet package installs
// them under /usr/share/figlet). Each file parses, or is refused for the fault
// a plain reading of its lines finds (a packed font for its signature); each
// parsed font lays a sample out as a brute-force reference of the layout
// rules does, and, where the figlet program is installed, fits every pair of
// ASCII neighbours as `figlet -k` does. Skipped without the variable; no such
// font is part of the repository.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/text/figlet_font.hpp"

namespace {

using namespace qartore::text;
using Kind = FigletError::Kind;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The fault of a file whose header reads, found by walking its lines: the
// required glyphs come after the comments, `height` lines each, none empty.
std::optional<Kind> required_glyph_fault(const std::vector<std::string>& lines, std::uint64_t height,
                                         std::uint64_t comments) {
  std::uint64_t at = 1 + comments;
  if (at > lines.size()) return Kind::UnexpectedEnd;
  for (int glyph = 0; glyph < 102; ++glyph) {
    for (std::uint64_t row = 0; row < height; ++row, ++at) {
      if (at >= lines.size()) return Kind::UnexpectedEnd;
      if (lines[at].empty()) return Kind::MissingEndmark;
    }
  }
  return std::nullopt;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(qartore::core::next_code_point_lossy(text, pos));
  return out;
}

// The layout of one line by the rules: each glyph moves left one column at a
// time while every pair laid over each other holds a blank (what would stand
// before the start of a row must be blank itself) and the glyph still has
// columns left.
std::vector<std::u32string> reference_layout(const FigletFont& font, std::u32string_view line, bool fitting) {
  std::vector<std::u32string> rows(font.height());
  for (const char32_t c : line) {
    if (c == 0xFE0F) continue;
    const FigletGlyph* glyph = font.glyph(c) ? font.glyph(c) : font.glyph(U'?');
    const auto blank_pairs_at = [&](std::size_t k) {
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (k > glyph->rows[r].size()) return false;
        for (std::size_t i = 0; i < k; ++i) {
          const bool blank = glyph->rows[r][i] == U' ';
          if (rows[r].size() + i < k) {
            if (!blank) return false;
          } else if (!blank && rows[r][rows[r].size() + i - k] != U' ') {
            return false;
          }
        }
      }
      return true;
    };
    std::size_t moved = 0;
    while (fitting && blank_pairs_at(moved + 1)) ++moved;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::u32string merged;
      const std::size_t start = rows[r].size() >= moved ? rows[r].size() - moved : 0;
      merged = rows[r].substr(0, start);
      for (std::size_t i = 0; i < glyph->rows[r].size(); ++i) {
        const std::size_t column = rows[r].size() + i;
        if (column < moved) continue;  // before the start of the row: a blank
        if (column - moved < rows[r].size()) {
          const char32_t under = rows[r][column - moved];
          merged.push_back(under == U' ' ? glyph->rows[r][i] : under);
        } else {
          merged.push_back(glyph->rows[r][i]);
        }
      }
      rows[r] = merged;
    }
  }
  for (std::u32string& row : rows) {
    for (char32_t& c : row) {
      if (c == font.hardblank()) c = U' ';
    }
  }
  return rows;
}

// The rows `figlet -k` prints for the lines of `text`, read from the font
// file itself, left to right and without wrapping; none when figlet cannot be
// run. The program is found on PATH and given its arguments directly.
std::optional<std::vector<std::string>> figlet_kerned(const std::filesystem::path& font, const std::string& text) {
  char input_name[] = "/tmp/qarto_figlet_input_XXXXXX";
  const int input = mkstemp(input_name);
  if (input < 0) return std::nullopt;
  const bool written = write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(input);
  int out[2];
  if (!written || pipe(out) != 0) {
    unlink(input_name);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_name, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string font_path = font.string();
  std::vector<std::string> args{"figlet", "-k", "-L", "-w", "1000000", "-f", font_path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "figlet", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string printed;
  char chunk[4096];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(out[0], chunk, sizeof chunk)) > 0) printed.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  unlink(input_name);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return split_lines(printed);
}

TEST(FigletFontsFolder, EveryFontParsesOrIsRefusedForItsFaultAndLaysOutByTheRules) {
  const char* folder = std::getenv("QARTO_FIGLET_FONTS_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "QARTO_FIGLET_FONTS_DIR names no folder of figlet fonts";
  // Every printable ASCII pair of neighbours, both ways, and a sample.
  std::string ascending, descending;
  for (char c = ' '; c <= '~'; ++c) ascending += c;
  descending.assign(ascending.rbegin(), ascending.rend());
  const std::vector<std::string> figlet_lines{ascending, descending, "Hello, World! 0123 {[(~)]}"};
  int parsed_fonts = 0;
  int figlet_fonts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".flf" && extension != ".tlf") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto font = FigletFont::parse(text);
    const std::vector<std::string> lines = split_lines(text);
    if (!font && text.starts_with("PK\x03\x04")) {
      // A packed font (a ZIP archive, which figlet opens) is refused for its
      // signature, its bytes shown as escapes.
      EXPECT_EQ(font.error().kind(), Kind::InvalidSignature);
      for (const char c : font.error().message()) EXPECT_FALSE(c >= 0 && c < 0x20) << font.error().message();
      continue;
    }
    if (!font) {
      // The header of a packaged font reads; only the glyphs can be at fault.
      std::istringstream header(lines.at(0));
      std::string signature;
      std::uint64_t height = 0, comments = 0;
      std::int64_t baseline = 0, max_length = 0, old_layout = 0;
      header >> signature >> height >> baseline >> max_length >> old_layout >> comments;
      EXPECT_EQ(font.error().kind(), required_glyph_fault(lines, height, comments)) << font.error().message();
      continue;
    }
    ++parsed_fonts;
    const std::u32string sample = U"Hello, World! 0123 {[(~)]} ÄÖÜ";
    for (const bool fitting : {false, true}) {
      const FigletRender layout = font->render_with_layout(
          std::string_view(reinterpret_cast<const char*>(u8"Hello, World! 0123 {[(~)]} ÄÖÜ")), fitting);
      const auto expected = reference_layout(*font, sample, fitting);
      ASSERT_EQ(layout.rows.size(), expected.size());
      std::uint64_t width = 0;
      for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(decode(layout.rows[r]), expected[r]) << "row " << r << (fitting ? " fitted" : " full width");
        std::uint64_t columns = 0;
        for (const char32_t c : expected[r]) columns += static_cast<std::uint64_t>(figlet_char_width(c));
        width = std::max(width, columns);
      }
      EXPECT_EQ(layout.width, width);
    }

    // Where figlet is installed, fitting lays the lines out as `figlet -k`.
    for (const std::string& line : figlet_lines) {
      const auto printed = figlet_kerned(entry.path(), line + "\n");
      if (!printed) break;
      EXPECT_EQ(font->render_with_layout(line, true).rows, *printed) << line;
      figlet_fonts += line == figlet_lines.back();
    }
  }
  EXPECT_GT(parsed_fonts, 0);
  if (figlet_fonts == 0) std::cout << "figlet was not run: the layouts were not compared with its own\n";
}

}  // namespace
