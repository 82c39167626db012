// The accessory objects' sources (art/accessories/) and what they build: the
// sprites under "sprites/accessories/" and the object manifests under
// "accessories/". The format is described in art/accessories/README.md.
//
//   read_palette, read_object, read_variant_art   the three kinds of source
//   build_accessories                             every output file's path and bytes
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/render/color.hpp"
#include "qartore/render/output_color.hpp"

namespace accessory_art {

// One palette entry: its colour in each output mode, as the terminal shows it.
struct PaletteColor {
  qartore::render::Color truecolor;
  std::uint8_t indexed256 = 0;
  std::uint8_t ansi16 = 0;
};

// A glyph cell: its text and the palette keys of its colours ("." none).
// A text "U+XXXX" in the source stands for that one character.
struct PaletteGlyph {
  std::string text;
  char fg = '.';
  char bg = '.';
};

struct Palette {
  std::map<char, PaletteColor> colors;
  std::map<char, PaletteGlyph> glyphs;
};

struct VariantSpec {
  std::int32_t scale = 1;
  std::string direction;  // "right" or "up"
  float handle_x = 0.0f;
  float handle_y = 0.0f;
  std::int32_t layer = 1;
  bool all_modes = false;  // also the .256 and .16 files
};

struct ObjectSpec {
  std::int32_t page_width = 24;
  std::int32_t page_height = 12;
  std::int32_t head_x = 8;
  std::int32_t head_y = 5;
  std::int32_t preview_width = 4;
  std::vector<VariantSpec> variants;
};

// Pixel rows (an even number, one width); glyph rows drawn over them and
// overlay rows of the separate overlay file, both in cells (half as many
// rows, as wide, either may be absent); "." is nothing. A picture of glyphs
// alone has no pixel rows. The overlay file is written for the modes its
// heading names ("overlay 256 16"), for every mode when it names none.
struct VariantArt {
  std::vector<std::string> pixels;
  std::vector<std::string> glyphs;
  std::vector<std::string> overlay;
  std::vector<qartore::render::OutputColorMode> overlay_modes;
};

std::expected<Palette, std::string> read_palette(std::string_view text);
std::expected<ObjectSpec, std::string> read_object(std::string_view text);
std::expected<VariantArt, std::string> read_variant_art(std::string_view text);

// The files of one picture by path: `stem` + ".ans" (and ".256.ans",
// ".16.ans" when `all_modes`), and its overlay files.
std::expected<std::map<std::string, std::string>, std::string> picture_files(const std::string& stem,
                                                                            const VariantArt& art,
                                                                            const Palette& palette, bool all_modes);

std::expected<std::string, std::string> read_file(const std::string& path);

// Every file built from the sources under `art` (the accessories folder),
// keyed by its path under the asset folder; the first fault found, prefixed
// with the source it is in.
std::expected<std::map<std::string, std::string>, std::string> build_accessories(const std::string& art);

}  // namespace accessory_art
