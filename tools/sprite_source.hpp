// The sprite sources under art/sprites/: one text file per sprite stem, read
// into a `SpriteSource` and built into exactly the layer files it declares.
// A source that declares NAME.png instead (art/icons/) is drawn in base pixels
// alone and written as an RGBA PNG image, one image pixel a drawn pixel. An
// icon named for its size ("grassy-64", drawn 64 × 64) may also declare
// larger whole multiples of it ("grassy-256.png"), written enlarged.
// The format is described in art/sprites/README.md.
//
//   read_sprite_source    one source's text, checked whole (keys, sizes, files)
//   build_sprite_files    one source's files by name ("0.ans", "0.hits.ans", ...)
//   build_sprites         every source under a folder, by asset path
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/render/color.hpp"

namespace sprite_source {

// A fault in a source, at its 1-based line and column (columns count
// characters); `text` gives "file:line:column: message".
struct SourceError {
  std::string file;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string message;
  std::string text() const;
};

// Rows of a grid as drawn, each a list of characters (UTF-8 texts), with the
// line each row stands on.
struct Grid {
  std::int32_t line = 0;  // the section header's line; 0 when absent
  std::vector<std::vector<std::string>> rows;
  std::vector<std::int32_t> row_lines;
  bool present() const { return line != 0; }
};

// A picture layer: pixels on half blocks, and characters drawn over them in
// the colours of the `fg` and `bg` key grids.
struct Layer {
  Grid pixels;
  Grid text;
  Grid fg;
  Grid bg;
  bool present() const { return pixels.present() || text.present(); }
};

using Palette = std::map<char, qartore::render::Color>;

struct SpriteSource {
  std::vector<std::string> files;  // as declared, in order
  Palette palette;
  // Colours tuned for the 256- and 16-colour files, over `palette`.
  std::optional<Palette> palette256;
  std::optional<Palette> palette16;
  Layer base;
  Layer overlay;
  Grid mask;
  Grid hits;
  std::int32_t width = 0;  // in cells, the same for every layer
  std::int32_t height = 0;
};

// `file` names the source in messages; `name` is its stem's last component
// (the source "0.txt" has "0"), which every declared file begins with.
std::expected<SpriteSource, SourceError> read_sprite_source(std::string_view text, std::string_view file,
                                                            std::string_view name);

// The declared files of a source read with that `name`, by file name.
std::map<std::string, std::string> build_sprite_files(const SpriteSource& source, std::string_view name);

// Every file built from the sources (*.txt) under `folder`, keyed by asset
// path (`prefix`, "/" and the source's path with its own name for "NAME.txt");
// the first fault found, as text.
std::expected<std::map<std::string, std::string>, std::string> build_sprites(const std::filesystem::path& folder,
                                                                            std::string_view prefix = "sprites");

}  // namespace sprite_source
