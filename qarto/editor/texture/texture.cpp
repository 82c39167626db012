/*
 * Derives answers from the Texture workspace's state and works on its layers. The size and
 * rectangle queries return nothing while no texture is open, and the rectangles are clamped to the
 * texture, so callers may index with them. compose_view flattens base, mask and overlay for one
 * colour mode and lays the marks of the hits layer on top; write_hit_cell is what fills that
 * layer. Saving writes the layers to separate files under a root. A plain path list can pose as an
 * asset store, so one frame probe serves both.
 */
#include "qarto/editor/texture/texture_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "qartore/core/utf8.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/render/directional.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_import/files.hpp"

namespace qarto::editor {

using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2i;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using qartore::render::TextureStack;

namespace {

// Also the order in which the base files, and later the overlay files, are written.
constexpr OutputColorMode kModes[] = {OutputColorMode::Truecolor, OutputColorMode::Indexed256,
                                      OutputColorMode::Ansi16};
constexpr std::string_view kStackSize = "stack size comes from a loaded base";

// Stands in for a hidden base while the mask is still shown.
constexpr Color kBackdropGrey{70, 70, 80};
constexpr Color kHitBackground{35, 30, 20};
// The mark colour where the cell beneath is absent, invisible or without colours.
constexpr Color kHitOverNothing{235, 228, 198};

Sprite blank_of(const TextureStack& stack) { return qartore::render::blank_sprite(stack.size.width, stack.size.height, kStackSize); }

// Limits a coordinate to 0 through size - 1: with size 10, 12 becomes 9 and -3 becomes 0. A size
// of 0 gives 0, because the lower bound is applied last.
std::int32_t clamp_into(std::int32_t value, std::int32_t size) { return std::max(0, std::min(value, size - 1)); }

}  // namespace

qartore::render::Cell Brush::cell() const {
  return qartore::render::Cell{qartore::render::Glyph::from_text(glyph), fg, bg, 0, {}};
}

// One column and one row larger than the texture. A pending resize can enlarge the canvas but not
// shrink it: a 10x4 texture with 8x6 pending counts as 10x6 and gives 11x7.
std::optional<Size2i> TextureEditorState::canvas_size() const {
  if (!stack) return std::nullopt;
  Size2i size = stack->size;
  if (pending_resize) size = {std::max(size.width, pending_resize->width), std::max(size.height, pending_resize->height)};
  return Size2i{size.width + 1, size.height + 1};
}

// Probes the folder part of the stem. No open texture, or a stem that does not end in a frame
// number, counts as 0 frames.
std::uint32_t TextureEditorState::frame_count(const qartore::assets::AssetStore& store) const {
  if (!stack) return 0;
  const auto parts = frame_parts(stack->stem);
  if (!parts) return 0;
  return qartore::render::probe_frame_count(store, parts->first);
}

// Both ends are clamped on each call, since an undone resize can change the texture's size while
// the selection stays. The ends may come in either order: (5,2) and (3,4) give origin (3,2) and
// size 3x3, the + 1 counting both ends.
std::optional<Rect2i> TextureEditorState::selection_rect() const {
  if (!selection || !stack) return std::nullopt;
  const auto clamp = [&](Vec2i p) { return Vec2i{clamp_into(p.x, stack->size.width), clamp_into(p.y, stack->size.height)}; };
  const Vec2i a = clamp(selection->first);
  const Vec2i b = clamp(selection->second);
  return Rect2i{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1}};
}

// Falls back to the 1x1 cell at the clamped cursor. Nothing comes back only when no texture is
// open, so a caller that gets a rectangle may dereference the stack.
std::optional<Rect2i> TextureEditorState::selection_or_cursor_rect() const {
  if (auto rect = selection_rect()) return rect;
  if (!stack) return std::nullopt;
  return Rect2i{{clamp_into(cursor.x, stack->size.width), clamp_into(cursor.y, stack->size.height)}, {1, 1}};
}

qartore::authoring::PaletteScope TextureEditorState::scope() const {
  return palette.value_or(qartore::authoring::PaletteScope::All);
}

// The cast needs the palette scopes other than All to have the same numeric values as the output
// colour modes; reordering either enum breaks it.
OutputColorMode TextureEditorState::view_mode() const {
  if (!palette || *palette == qartore::authoring::PaletteScope::All) return OutputColorMode::Truecolor;
  return static_cast<OutputColorMode>(static_cast<std::uint8_t>(*palette));
}

// Tabs 1 to 4 map to family indices 0 to 3. Tab 0 holds plain characters and has no family, which
// callers take as "no composer".
std::optional<qartore::glyph::SubcellFamily> composer_family(std::uint8_t tab) {
  if (tab < 1 || tab > 4) return std::nullopt;
  return qartore::glyph::all_subcell_families[tab - 1];
}

std::string subcell_glyph(qartore::glyph::SubcellFamily family, std::uint8_t mask) {
  std::string text;
  qartore::core::append_utf8(text, qartore::glyph::from_mask(family, mask));
  return text;
}

// An empty glyph is read as a space, and of a longer text only the first code point counts.
std::optional<std::uint8_t> composer_mask_of(std::uint8_t tab, std::string_view glyph) {
  const auto family = composer_family(tab);
  if (!family) return std::nullopt;
  std::size_t at = 0;
  const char32_t first = glyph.empty() ? U' ' : qartore::core::next_code_point_lossy(glyph, at);
  return qartore::glyph::mask(*family, first);
}

// Splits "walk/3" into "walk" and 3. A path without a slash, with nothing before the last slash,
// or with anything but digits after it is not a frame. Leading zeros are lost: "walk/007" yields
// 7.
std::optional<std::pair<std::string, std::uint32_t>> frame_parts(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  const std::string_view digits = path.substr(slash + 1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Only digits get this far, so what can still fail is a number above 4294967295.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return std::pair{std::string(path.substr(0, slash)), number};
}

// Chooses a lower layer, collapses it with mask and overlay, then draws the hit marks, which
// therefore cover the overlay too.
Sprite compose_view(const TextureStack& stack, OutputColorMode mode, bool base_shown, bool mask_shown, bool hits_shown,
                    bool overlay_shown) {
  std::optional<Sprite> lower;
  const Sprite* mask = nullptr;
  const qartore::render::ModeLayer base = base_shown ? stack.base_for(mode) : qartore::render::ModeLayer{};
  if (base_shown) {
    if (mask_shown && stack.mask) mask = &*stack.mask;
  } else if (mask_shown) {
    lower = blank_of(stack);
    // With the base hidden, the mask is applied to spaces on grey, so its effect can still be
    // seen.
    lower->buffer().fill(Cell::narrow(" ", std::nullopt, kBackdropGrey, 0));
    if (stack.mask) mask = &*stack.mask;
  }
  // Reached when base and mask are both hidden, and also when the base is shown but has no layer
  // for this mode. It guarantees that the dereference of base below has a target.
  if (!base && !lower) lower = blank_of(stack);
  const qartore::render::ModeLayer upper = overlay_shown ? stack.overlay_for(mode) : qartore::render::ModeLayer{};
  Sprite picture = qartore::render::collapse_layers(lower ? *lower : *base, mask, upper ? upper.get() : nullptr);
  if (hits_shown && stack.hits) {
    for (const auto& placed : stack.hits->cells()) {
      // Invisible cells are skipped so that they do not blot out the picture beneath them.
      if (!qartore::render::is_visible(placed.cell)) continue;
      Cell mark = placed.cell;
      if (!mark.bg) mark.bg = kHitBackground;
      // Reversal swaps the two colours, so the mark's own colour fills the cell and the background
      // set above becomes the colour of its glyph.
      mark.modifier |= Modifier::DIM | Modifier::REVERSE;
      (void)picture.write_cell(placed.x, placed.y, std::move(mark));
    }
  }
  return picture;
}

// Exactly one byte: 0 to 8 or an ASCII letter. "9", the empty text and multi-byte characters are
// refused.
bool is_hits_glyph(std::string_view text) {
  if (text.size() != 1) return false;
  const char c = text[0];
  return (c >= '0' && c <= '8') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The mark borrows its colour from the picture beneath it, so the cells under it must be written
// first.
void write_hit_cell(TextureStack& stack, OutputColorMode mode, std::int32_t x, std::int32_t y, std::string_view text) {
  // Returning here also keeps a miss from creating an empty hits layer.
  if (x < 0 || y < 0 || x >= stack.size.width || y >= stack.size.height) return;
  // The one cell the collapsed stack shows, without collapsing every cell
  // for it: a stack without a base collapses to nothing.
  const bool has_base = stack.base[mode] || stack.base[OutputColorMode::Truecolor];
  const std::optional<Cell> under = has_base ? stack.collapsed_cell(mode, x, y) : std::nullopt;
  Color color = kHitOverNothing;
  if (under && qartore::render::is_visible(*under)) {
    const auto glyph = under->glyph.text();
    if (glyph && !qartore::core::trim_white_space(*glyph).empty()) {
      color = under->fg.value_or(under->bg.value_or(kHitOverNothing));
    } else {
      // A blank glyph shows no foreground, so the background goes first: a space with red
      // foreground and blue background gives a blue mark, while a letter with the same colours
      // gives a red one.
      color = under->bg.value_or(under->fg.value_or(kHitOverNothing));
    }
  }
  // The hits layer comes into being with its first mark, at the stack's size so that coordinates
  // match.
  if (!stack.hits) stack.hits = blank_of(stack);
  (void)stack.hits->write_cell(x, y, Cell::narrow(text, color, std::nullopt, 0));
}

// Toggles reversal instead of setting it, so the border also stands out over cells already
// reversed. That demands exactly one flip per border cell, as a second would cancel the first. A
// 3x3 rectangle flips 8 cells.
void reverse_rect_border(qartore::render::Buffer& buffer, const Rect2i& rect) {
  if (rect.size.width < 1 || rect.size.height < 1) return;
  const std::int32_t last_x = rect.origin.x + rect.size.width - 1;
  const std::int32_t last_y = rect.origin.y + rect.size.height - 1;
  const auto flip = [&](std::int32_t x, std::int32_t y) {
    const Cell* cell = buffer.get(x, y);
    // Parts of the border outside the buffer are skipped.
    if (!cell) return;
    Cell flipped = *cell;
    flipped.modifier = flipped.modifier.contains(Modifier::REVERSE) ? flipped.modifier.without(Modifier::REVERSE)
                                                                     : flipped.modifier | Modifier::REVERSE;
    (void)buffer.write_cell(x, y, std::move(flipped));
  };
  for (std::int32_t y = rect.origin.y; y <= last_y; ++y) {
    const bool edge_row = y == rect.origin.y || y == last_y;
    if (edge_row) {
      for (std::int32_t x = rect.origin.x; x <= last_x; ++x) flip(x, y);
    } else {
      flip(rect.origin.x, y);
      // In a one-column rectangle both sides are the same cell, which must not be flipped twice.
      if (last_x != rect.origin.x) flip(last_x, y);
    }
  }
}

// Only paths are held, never contents, so each read reports the asset as missing.
std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> ListedAssets::read(
    const qartore::assets::AssetPath& path) const {
  return std::unexpected(qartore::assets::AssetError{qartore::assets::AssetError::Missing{path}});
}

bool ListedAssets::exists(const qartore::assets::AssetPath& path) const {
  return std::ranges::any_of(paths_, [&](const qartore::assets::AssetPath& listed) { return listed.str() == path.str(); });
}

std::expected<qartore::assets::AssetList, qartore::assets::AssetError> ListedAssets::list_all() const { return paths_; }

std::expected<qartore::assets::AssetList, qartore::assets::AssetError> ListedAssets::list_prefix(
    const qartore::assets::AssetPath& prefix) const {
  qartore::assets::AssetList listed;
  for (const auto& path : paths_) {
    // A plain text comparison that ignores folder boundaries: the prefix "a/b" also lists "a/bc".
    if (path.str().starts_with(prefix.str())) listed.push_back(path);
  }
  return listed;
}

std::uint32_t frame_count_from_assets(const std::vector<qartore::assets::AssetPath>& paths, std::string_view folder) {
  return qartore::render::probe_frame_count(ListedAssets(paths), folder);
}

// Returns how many files were written, in the order bases, mask, hits, overlays. The first error
// ends the save, and files written before it stay on disk.
qartore::core::IoResult<std::size_t> save_texture_stack_to_root(const std::filesystem::path& root,
                                                                const TextureStack& stack, bool write_base) {
  std::size_t count = 0;
  const auto write = [&](const std::optional<Sprite>& layer, const std::string& asset) -> qartore::core::IoResult<> {
    // An absent layer is a success that does not count.
    if (!layer) return {};
    const auto target = qartore::sprite_import::asset_relative_to_fs(root, asset);
    // Checked before the write, so a stem that leads out of the root fails without touching that
    // target.
    if (auto inside = qartore::sprite_import::check_within_root(root, target); !inside) return inside;
    if (auto saved = qartore::sprite_import::save_sprite(*layer, target); !saved) return saved;
    ++count;
    return {};
  };
  if (write_base) {
    for (const OutputColorMode mode : kModes) {
      if (auto r = write(stack.base[mode], qartore::render::base_layer_path(stack.stem, mode)); !r) {
        return std::unexpected(r.error());
      }
    }
  }
  if (auto r = write(stack.mask, qartore::render::mask_layer_path(stack.stem)); !r) return std::unexpected(r.error());
  if (auto r = write(stack.hits, qartore::render::hits_layer_path(stack.stem)); !r) return std::unexpected(r.error());
  for (const OutputColorMode mode : kModes) {
    if (auto r = write(stack.overlay[mode], qartore::render::overlay_layer_path(stack.stem, mode)); !r) {
      return std::unexpected(r.error());
    }
  }
  return count;
}

}  // namespace qarto::editor
