// Builds the game's own figlet and TOIlet fonts from their sources.
//
//   font_build <source-folder> <font-folder>
//       encodes every source (*.txt) into the font file it names
//   font_build --preview <text> [--colors truecolor|256|16|text] <source-folder> [<font>...]
//       sets the text in each font (or the named ones) on the terminal, or
//       as plain text in one colour (a specimen to paste)
//
// The sources are pixel art or text (see font_build_source.hpp); `make content`
// runs the first form over art/fonts into assets/fonts. A file is rewritten
// only when its bytes change.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "qartore/render/builder.hpp"
#include "qartore/render/terminal.hpp"
#include "tools/font_build_preview.hpp"
#include "tools/font_build_source.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> sources(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".txt") out.push_back(entry.path());
  }
  std::ranges::sort(out);
  return out;
}

// Reads one source; reports what is wrong with it, prefixed with its path.
std::optional<font_build::FontSource> load(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) {
    std::fprintf(stderr, "font_build: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  auto font = font_build::read_source(*text);
  if (!font) {
    std::fprintf(stderr, "font_build: %s: %s\n", path.c_str(), font.error().c_str());
    return std::nullopt;
  }
  return std::move(*font);
}

int build(const fs::path& from, const fs::path& to) {
  const std::vector<fs::path> paths = sources(from);
  if (paths.empty()) {
    std::fprintf(stderr, "font_build: no font sources in %s\n", from.c_str());
    return 1;
  }
  for (const fs::path& path : paths) {
    const auto font = load(path);
    if (!font) return 1;
    const auto bytes = font_build::build_font(*font);
    if (!bytes) {
      std::fprintf(stderr, "font_build: %s\n", bytes.error().c_str());
      return 1;
    }
    const fs::path target = to / font->file;
    if (read_file(target) == *bytes) continue;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << *bytes;
    if (!out.flush()) {
      std::fprintf(stderr, "font_build: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  return 0;
}

// The cells' characters, row by row, trailing blanks dropped.
std::string plain_text(const qartore::render::Buffer& buffer) {
  std::string out;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (std::int32_t x = 0; x < buffer.width(); ++x) {
      const auto text = buffer.get(x, y)->glyph.text();
      row += text ? std::string(*text) : " ";
    }
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

int preview(std::string_view text, std::optional<qartore::render::OutputColorMode> mode, const fs::path& from,
            const std::vector<std::string>& names) {
  using qartore::render::BufferBuilder;
  // Each font under its name, one blank row between fonts, on one page.
  std::vector<std::pair<std::string, qartore::render::Buffer>> shown;
  std::int32_t width = 1, height = 0;
  for (const fs::path& path : sources(from)) {
    const std::string name = path.stem();
    if (!names.empty() && std::ranges::find(names, name) == names.end()) continue;
    const auto font = load(path);
    if (!font) return 1;
    shown.emplace_back(name, font_build::preview(*font, text, {250, 210, 40}, mode.has_value()));
    if (!mode) {
      std::printf("%s\n%s\n", name.c_str(), plain_text(shown.back().second).c_str());
      continue;
    }
    width = std::max(width, shown.back().second.width());
    height += shown.back().second.height() + 2;
  }
  if (!mode) return 0;
  auto page = BufferBuilder::make(width, std::max(height, 1));
  if (!page) return 1;
  std::int32_t y = 0;
  for (const auto& [name, buffer] : shown) {
    page->write_text(0, y, name, {qartore::render::Color{160, 160, 160}, std::nullopt, 0, {}});
    page->blit(buffer, {0, y + 1});
    y += buffer.height() + 2;
  }
  qartore::render::FdTerminalOutput out(STDOUT_FILENO);
  qartore::render::TerminalRenderer writer(*mode);
  if (!writer.draw(out, std::move(*page).into_buffer())) return 1;
  (void)out.write(fmt::format("\x1b[{};1H", height + 1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && !args[0].starts_with("--")) return build(args[0], args[1]);
  if (args.size() >= 3 && args[0] == "--preview") {
    std::optional<qartore::render::OutputColorMode> mode = qartore::render::OutputColorMode::Truecolor;
    std::size_t next = 2;
    if (args[next] == "--colors" && args.size() >= 5) {
      const std::string& m = args[next + 1];
      if (m == "256") mode = qartore::render::OutputColorMode::Indexed256;
      if (m == "16") mode = qartore::render::OutputColorMode::Ansi16;
      if (m == "text") mode.reset();
      next += 2;
    }
    return preview(args[1], mode, args[next], {args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end()});
  }
  std::fprintf(stderr,
               "usage: font_build <source-folder> <font-folder>\n"
               "       font_build --preview <text> [--colors truecolor|256|16|text] <source-folder> [<font>...]\n");
  return 2;
}
