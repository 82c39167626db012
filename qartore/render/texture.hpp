// Layered textures: a sprite stored as several ANSI-art files sharing one
// stem — a base and an overlay per output colour mode, one mask and one hits
// layer. This file names the layer files, reads them, reduces a truecolour
// layer to another mode and merges base, mask and overlay into one sprite;
// texture_stack.hpp holds all layers of one texture together.
//
//   layer files     texture_stem, base/overlay/mask/hits_layer_path
//   reading         read_layer (every failure is an absent layer)
//   colours         reduce_cell, reduce_sprite, mode_or_reduced_truecolor
//   merging         is_visible, collapse_layers, resized_sprite, mask_hole_cell
//
// For the stem sprites/box:
//   base     sprites/box.ans          sprites/box.256.ans          sprites/box.16.ans
//   overlay  sprites/box.overlay.ans  sprites/box.overlay.256.ans  sprites/box.overlay.16.ans
//   mask     sprites/box.mask.ans (all modes)
//   hits     sprites/box.hits.ans (all modes; never merged)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qartore/assets/store.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::render {

// The stem a layer file belongs to: ".ans" removed, then at most one mode
// mark (".256" before ".16"), then at most one layer mark (".mask",
// ".overlay", ".hits"); none when the path does not end in ".ans" or the file
// name held only marks. Byte-wise and case-sensitive.
std::optional<std::string> texture_stem(std::string_view path);

// The mode mark: "" for truecolour, ".256", ".16".
std::string_view mode_mark(OutputColorMode mode);
// stem + mark + ".ans"; these check nothing.
std::string base_layer_path(std::string_view stem, OutputColorMode mode);
// stem + ".overlay" + mark + ".ans".
std::string overlay_layer_path(std::string_view stem, OutputColorMode mode);
std::string mask_layer_path(std::string_view stem);
std::string hits_layer_path(std::string_view stem);

// The sprite in the file at `path`; none for an invalid path, a missing or
// unreadable file, bytes that are not UTF-8, and text the reader refuses.
std::optional<Sprite> read_layer(const assets::AssetStore& store, std::string_view path);

// A Narrow or Wide glyph, or a colour: merges and reductions pass the rest over.
inline bool is_visible(const Cell& cell) { return cell.has_content(); }

// Both colours as the mode shows them; glyph, depth and flags kept.
Cell reduce_cell(const Cell& cell, OutputColorMode mode);
// A new sprite of the same size holding every visible cell reduced. A source
// without a positive size stops the program.
Sprite reduce_sprite(const Sprite& sprite, OutputColorMode mode);

// The loader's layer for the mode; failing that (outside truecolour), the
// loader's truecolour layer reduced to the mode.
template <typename Loader>
std::optional<Sprite> mode_or_reduced_truecolor(OutputColorMode mode, Loader&& load) {
  if (std::optional<Sprite> own = load(mode)) return own;
  if (mode == OutputColorMode::Truecolor) return std::nullopt;
  if (std::optional<Sprite> truecolor = load(OutputColorMode::Truecolor)) return reduce_sprite(*truecolor, mode);
  return std::nullopt;
}

// A sprite of the base's size: visible overlay cells first, then visible mask
// cells as holes, then visible base cells. Layers of another size count only
// where they reach. A base without a positive size stops the program.
Sprite collapse_layers(const Sprite& base, const Sprite* mask, const Sprite* overlay);

// The sprite cropped or padded with blank cells at the right and bottom to
// the new size; a size the caller has not checked stops the program.
Sprite resized_sprite(const Sprite& sprite, std::int32_t width, std::int32_t height);

// The cell that marks a hole in a mask: "x" in (128, 0, 128).
Cell mask_hole_cell();

}  // namespace qartore::render
