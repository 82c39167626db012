/*
 * Builds and parses the file names of texture layers, reads the layers and combines them cell by
 * cell. The path builders append layer mark, mode mark and extension to a stem, and texture_stem
 * strips them in the opposite order. Reducing, merging and resizing leave their inputs alone and
 * write into a fresh blank sprite, so a cell they skip stays blank.
 */
#include "qartore/render/texture.hpp"

#include <cstddef>

#include "qartore/core/fatal.hpp"

namespace qartore::render {

namespace {

bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// The layer's cell at (x, y) when the layer reaches that far.
const Cell* covered_cell(const Sprite* layer, std::int32_t x, std::int32_t y) {
  return layer ? layer->cell(x, y) : nullptr;
}

}  // namespace

std::optional<std::string> texture_stem(std::string_view path) {
  std::string_view rest = path;
  if (!strip_suffix(rest, ".ans")) return std::nullopt;
  // At most one mode mark goes: "box.overlay.256.ans" becomes "box", but "box.16.256.ans" keeps
  // its ".16" and becomes "box.16".
  if (!strip_suffix(rest, ".256")) strip_suffix(rest, ".16");
  if (!strip_suffix(rest, ".mask") && !strip_suffix(rest, ".overlay")) strip_suffix(rest, ".hits");
  // A name made only of marks has no stem: "sprites/.mask.ans" is down to "sprites/" here.
  if (rest.empty() || rest.back() == '/') return std::nullopt;
  return std::string(rest);
}

std::string_view mode_mark(OutputColorMode mode) {
  switch (mode) {
    case OutputColorMode::Truecolor: return "";
    case OutputColorMode::Indexed256: return ".256";
    case OutputColorMode::Ansi16: return ".16";
  }
  return "";
}

std::string base_layer_path(std::string_view stem, OutputColorMode mode) {
  std::string path(stem);
  path += mode_mark(mode);
  path += ".ans";
  return path;
}

std::string overlay_layer_path(std::string_view stem, OutputColorMode mode) {
  std::string path(stem);
  path += ".overlay";
  path += mode_mark(mode);
  path += ".ans";
  return path;
}

std::string mask_layer_path(std::string_view stem) { return std::string(stem) + ".mask.ans"; }

std::string hits_layer_path(std::string_view stem) { return std::string(stem) + ".hits.ans"; }

std::optional<Sprite> read_layer(const assets::AssetStore& store, std::string_view path) {
  // This has to come before the unchecked construction below, which takes the path as already
  // validated.
  if (!assets::is_valid_asset_path(path)) return std::nullopt;
  auto text = assets::read_text(store, assets::AssetPath::unchecked(std::string(path)));
  if (!text) return std::nullopt;
  auto sprite = Sprite::from_ansi(*text);
  if (!sprite) return std::nullopt;
  return std::move(*sprite);
}

Cell reduce_cell(const Cell& cell, OutputColorMode mode) {
  return Cell{cell.glyph, map_output_color(cell.fg, mode, true), map_output_color(cell.bg, mode, false), cell.depth,
              cell.modifier};
}

Sprite reduce_sprite(const Sprite& sprite, OutputColorMode mode) {
  Sprite reduced = blank_sprite(sprite.width(), sprite.height(), "source sprite has a valid size");
  for (const auto [x, y, cell] : sprite.cells()) {
    if (is_visible(cell)) (void)reduced.write_cell(x, y, reduce_cell(cell, mode));
  }
  return reduced;
}

Sprite collapse_layers(const Sprite& base, const Sprite* mask, const Sprite* overlay) {
  Sprite merged = blank_sprite(base.width(), base.height(), "base sprite has a valid size");
  for (const auto [x, y, cell] : base.cells()) {
    // The overlay is asked before the mask, so a visible overlay cell shows even where the mask
    // has a hole.
    if (const Cell* over = covered_cell(overlay, x, y); over && is_visible(*over)) {
      (void)merged.write_cell(x, y, *over);
      continue;
    }
    // A hole drops the base cell, and the merged cell stays blank.
    if (const Cell* hole = covered_cell(mask, x, y); hole && is_visible(*hole)) continue;
    if (is_visible(cell)) (void)merged.write_cell(x, y, cell);
  }
  return merged;
}

Sprite resized_sprite(const Sprite& sprite, std::int32_t width, std::int32_t height) {
  Sprite resized = blank_sprite(width, height, "resize target size is validated");
  for (const auto [x, y, cell] : sprite.cells()) {
    // Going from 10x4 to 6x5 drops columns 6 to 9 and leaves row 4 blank.
    if (x < width && y < height) (void)resized.write_cell(x, y, cell);
  }
  return resized;
}

Cell mask_hole_cell() { return Cell::narrow("x", Color{128, 0, 128}, std::nullopt, 0); }

}  // namespace qartore::render
