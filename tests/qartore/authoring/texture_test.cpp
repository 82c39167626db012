/*
 * Tests edits to a texture stack made of a base, a mask that hides the base and an overlay above
 * both, as seen in truecolour, 256 and 16 colours. The drawing tests start from a small base held
 * in truecolour alone, edit it for one palette scope or for the three modes together, then turn
 * the collapsed picture into text and compare that. Separate checks on the overlay and mask show
 * whether a layer was made where none was needed. The last test covers a size for which no layer
 * can be made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qartore/authoring/texture.hpp"
#include "qartore/render/texture.hpp"

using namespace qartore::authoring;
using qartore::core::Rect2i;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using qartore::render::TextureStack;

namespace {

constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
constexpr Color kGreen{0, 200, 0};
constexpr OutputColorMode kTrue = OutputColorMode::Truecolor;
constexpr OutputColorMode k256 = OutputColorMode::Indexed256;
constexpr OutputColorMode k16 = OutputColorMode::Ansi16;

// An absent colour means the cell does not set that channel, which is different from black.
Cell cell(const char* text, std::optional<Color> fg, std::optional<Color> bg) { return Cell::narrow(text, fg, bg, 0); }

// A 4 x 2 texture with a truecolour base only: "#" red on blue everywhere,
// except (3, 1), which is blank.
TextureStack sample_stack() {
  Sprite base = Sprite::make(4, 2).value();
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) {
      if (x != 3 || y != 1) (void)base.write_cell(x, y, cell("#", kRed, kBlue));
    }
  }
  TextureStack stack;
  stack.stem = "sprites/sample";
  stack.size = {4, 2};
  // The other two modes have no base of their own, so their pictures come from this one with its
  // colours reduced.
  stack.base[kTrue] = std::move(base);
  return stack;
}

// A colour as one letter by which channels are bright: k r g y b m c w.
char colour_letter(const std::optional<Color>& c) {
  if (!c) return '-';
  // Red adds 1, green 2 and blue 4 to the index, so kGreen, with 200 above the limit of 96, gives
  // 2 and "g". The test is coarse so that a reduced colour keeps its letter and one expected text
  // can serve the three modes.
  const int bits = (c->r > 96 ? 1 : 0) | (c->g > 96 ? 2 : 0) | (c->b > 96 ? 4 : 0);
  return "krgybmcw"[bits];
}

// What a mode shows, a row per line: glyph, foreground, background per cell ("...." when blank).
std::string shown(const TextureStack& stack, OutputColorMode mode) {
  std::string out;
  for (std::int32_t y = 0; y < stack.size.height; ++y) {
    for (std::int32_t x = 0; x < stack.size.width; ++x) {
      const auto c = stack.collapsed_cell(mode, x, y);
      if (x > 0) out += ' ';
      if (!c) {
        out += "...";
        continue;
      }
      // "_" marks a cell that has no glyph text but still shows, for instance through its colours.
      // A red "#" on blue reads "#rb".
      out += std::string(c->glyph.text().value_or("_")) + colour_letter(c->fg) + colour_letter(c->bg);
    }
    out += '\n';
  }
  return out;
}

std::vector<std::string> shown_all(const TextureStack& stack) {
  return {shown(stack, kTrue), shown(stack, k256), shown(stack, k16)};
}

const std::string kSampleShown = "#rb #rb #rb #rb\n#rb #rb #rb ...\n";

}  // namespace

TEST(TextureEdit, PaletteScopes) {
  // Index 0 is the scope of the three modes together, and the single modes follow it.
  EXPECT_EQ(segment_index(PaletteScope::All), 0);
  EXPECT_EQ(segment_index(PaletteScope::Truecolor), 1);
  EXPECT_EQ(segment_index(PaletteScope::Indexed256), 2);
  EXPECT_EQ(segment_index(PaletteScope::Ansi16), 3);
  EXPECT_EQ(scope_modes(PaletteScope::All).size(), 3u);
  ASSERT_EQ(scope_modes(PaletteScope::Ansi16).size(), 1u);
  EXPECT_EQ(scope_modes(PaletteScope::Ansi16)[0], k16);
  EXPECT_EQ(palette_scope_for(k256), PaletteScope::Indexed256);
}

TEST(TextureEdit, EraseOneModeOrAll) {
  TextureStack stack = sample_stack();
  erase_texture_cell(stack, PaletteScope::Indexed256, 1, 0);
  // The mask is one layer shared by the modes, and hiding the base cell there would blank it in
  // the other two pictures as well. An erase for 256 colours alone leaves the base showing and
  // makes no mask.
  EXPECT_EQ(shown_all(stack), shown_all(sample_stack()));
  EXPECT_FALSE(stack.mask);

  erase_texture_cell(stack, PaletteScope::All, 1, 0);
  ASSERT_TRUE(stack.mask);
  const std::string erased = "#rb ... #rb #rb\n#rb #rb #rb ...\n";
  EXPECT_EQ(shown_all(stack), (std::vector<std::string>{erased, erased, erased}));

  // The overlay lies above the masked base.
  write_overlay_cell(stack, PaletteScope::All, 1, 0, cell("O", kGreen, kBlue));
  const std::string stamped = "#rb Ogb #rb #rb\n#rb #rb #rb ...\n";
  EXPECT_EQ(shown_all(stack), (std::vector<std::string>{stamped, stamped, stamped}));

  // Outside: nothing, no report.
  const TextureStack before = stack;
  // Column 4 is the first past the width of 4, and -1 lies before the first.
  erase_texture_cell(stack, PaletteScope::All, 4, 0);
  erase_texture_cell(stack, PaletteScope::All, -1, 1);
  EXPECT_EQ(shown_all(stack), shown_all(before));
}

TEST(TextureEdit, StampTakesMissingChannelsFromEachMode) {
  TextureStack stack = sample_stack();
  write_overlay_cell(stack, PaletteScope::All, 0, 0, cell("A", std::nullopt, std::nullopt));
  for (const OutputColorMode mode : {kTrue, k256, k16}) {
    // Taken from a fresh stack, because the edited one already shows "A". Each mode must supply
    // its own reduced red and blue, not the truecolour values.
    const auto before = sample_stack().collapsed_cell(mode, 0, 0).value();
    const Cell* written = stack.overlay[mode]->cell(0, 0);
    EXPECT_EQ(*written, (Cell::narrow("A", before.fg, before.bg, 0))) << static_cast<int>(mode);
  }

  // A foreground alone: reduced per mode, each mode's background kept, no glyph taken over.
  write_overlay_cell(stack, PaletteScope::All, 2, 1, Cell{qartore::render::Glyph::empty(), kGreen, std::nullopt, 0, {}});
  for (const OutputColorMode mode : {kTrue, k256, k16}) {
    const auto before = sample_stack().collapsed_cell(mode, 2, 1).value();
    const auto after = stack.collapsed_cell(mode, 2, 1).value();
    // The "x" only carries the colour through the reduction; just the foreground is compared.
    EXPECT_EQ(after.fg, qartore::render::reduce_cell(cell("x", kGreen, std::nullopt), mode).fg);
    EXPECT_EQ(after.bg, before.bg);
  }
  EXPECT_EQ(shown(stack, k16), "Arb #rb #rb #rb\n#rb #rb _gb ...\n");

  // One mode only: the others keep their picture.
  TextureStack single = sample_stack();
  write_overlay_cell(single, PaletteScope::Ansi16, 3, 1, cell("Z", kGreen, std::nullopt));
  // The base cell at (3, 1) is blank, so there is no background to take over and "Z" shows with
  // "-" for it.
  EXPECT_EQ(shown(single, k16), "#rb #rb #rb #rb\n#rb #rb #rb Zg-\n");
  EXPECT_EQ(shown(single, kTrue), kSampleShown);
  EXPECT_FALSE(single.overlay[kTrue]);
}

TEST(TextureEdit, InvertSwapsPresenceAndStaysInside) {
  TextureStack stack = sample_stack();
  // Over the blank cell nothing is taken over: "F" keeps its foreground alone.
  write_overlay_cell(stack, PaletteScope::All, 3, 1, cell("F", kGreen, std::nullopt));
  const TextureStack before = stack;

  // The rectangle runs far past the 4 x 2 texture, and just (2, 1) and (3, 1) lie inside. Swapping
  // moves an absent colour too: "F" with green and no background becomes "F" with no foreground on
  // green.
  invert_texture_rect(stack, PaletteScope::All, Rect2i{{2, 1}, {10, 10}});
  const std::string inverted = "#rb #rb #rb #rb\n#rb #rb #br F-g\n";
  EXPECT_EQ(shown(stack, kTrue), inverted);
  EXPECT_EQ(stack.overlay[kTrue]->size(), (qartore::core::Size2i{4, 2}));

  invert_texture_rect(stack, PaletteScope::All, Rect2i{{2, 1}, {10, 10}});
  // A second inversion brings the picture back. Only the pictures are compared here, not the
  // layers behind them.
  EXPECT_EQ(shown_all(stack), shown_all(before));

  invert_texture_rect(stack, PaletteScope::Truecolor, Rect2i{{0, 0}, {1, 1}});
  EXPECT_EQ(shown(stack, kTrue), "#br #rb #rb #rb\n#rb #rb #rb Fg-\n");
  EXPECT_EQ(shown(stack, k16), shown(before, k16));
}

TEST(TextureEdit, ClearChannel) {
  // A " " with only a background (made in the truecolour overlay over the blank base cell).
  TextureStack stack = sample_stack();
  for (const OutputColorMode mode : {kTrue, k256, k16}) {
    (void)ensure_overlay(stack, mode).write_cell(3, 1, cell(" ", std::nullopt, kBlue));
  }
  const TextureStack before = stack;
  // The last argument picks the channel: false clears the background, true the foreground. The
  // 16-colour cell had nothing but its background, so it goes blank and the mask covers the base
  // there. The other two modes keep their picture because their overlay cells lie above the mask.
  clear_texture_channel_rect(stack, PaletteScope::Ansi16, Rect2i{{3, 1}, {1, 1}}, false);
  ASSERT_TRUE(stack.mask);
  EXPECT_TRUE(qartore::render::is_visible(*stack.mask->cell(3, 1)));
  EXPECT_EQ(shown(stack, k16), "#rb #rb #rb #rb\n#rb #rb #rb ...\n");
  EXPECT_EQ(shown(stack, kTrue), shown(before, kTrue));
  EXPECT_EQ(shown(stack, k256), shown(before, k256));

  // Foreground off "#" red on blue: the glyph stays with its background.
  TextureStack glyphs = sample_stack();
  // The cleared foreground must read as absent; the red of the base may not show through. The cell
  // still has a glyph and a background, so no mask is needed.
  clear_texture_channel_rect(glyphs, PaletteScope::All, Rect2i{{0, 0}, {2, 1}}, true);
  const std::string cleared = "#-b #-b #rb #rb\n#rb #rb #rb ...\n";
  EXPECT_EQ(shown_all(glyphs), (std::vector<std::string>{cleared, cleared, cleared}));
  EXPECT_FALSE(glyphs.mask);

  // Cells without the channel: nothing is written, no overlay made.
  TextureStack no_foreground = glyphs;
  clear_texture_channel_rect(no_foreground, PaletteScope::All, Rect2i{{0, 0}, {2, 1}}, true);
  EXPECT_EQ(no_foreground.overlay, glyphs.overlay);
  TextureStack blank_only = sample_stack();
  // Inside the texture this rectangle holds just the blank cell (3, 1), which has no background to
  // clear.
  clear_texture_channel_rect(blank_only, PaletteScope::All, Rect2i{{3, 1}, {5, 5}}, false);
  EXPECT_FALSE(blank_only.overlay[kTrue]);
  EXPECT_FALSE(blank_only.mask);
}

TEST(TextureEdit, ClipboardCopyAndPaste) {
  TextureStack stack = sample_stack();
  stack.hits = Sprite::make(4, 2).value();
  (void)stack.hits->write_cell(3, 0, cell("h", kRed, std::nullopt));

  // The copy keeps the size asked for, with empty entries for blank cells and for those outside.
  // Entries run row by row: the first three are (2, 0), (3, 0) and (4, 0), giving "xx." because
  // column 4 is outside.
  const TextureClipboard clipboard = copy_texture(stack, Rect2i{{2, 0}, {3, 3}});
  EXPECT_EQ(clipboard.width, 3);
  EXPECT_EQ(clipboard.height, 3);
  for (const OutputColorMode mode : {kTrue, k256, k16}) {
    const auto& cells = clipboard.cells[mode];
    ASSERT_EQ(cells.size(), 9u);
    std::string present;
    for (const auto& c : cells) present += c ? 'x' : '.';
    EXPECT_EQ(present, "xx.x....." ) << static_cast<int>(mode);
  }
  std::string hits;
  for (const auto& c : clipboard.hits) hits += c ? 'h' : '.';
  EXPECT_EQ(hits, ".h.......");
  // Without a hits layer the result still has one entry per cell of the rectangle, each of them
  // empty.
  EXPECT_EQ(copy_hits_cells(sample_stack(), Rect2i{{0, 0}, {2, 1}}),
            (std::vector<std::optional<Cell>>{std::nullopt, std::nullopt}));
  EXPECT_TRUE(copy_texture(stack, Rect2i{{0, 0}, {0, 2}}).cells[kTrue].empty());

  // Pasted at (0, 0) into a fresh texture: the part beyond the texture is skipped.
  TextureStack target = sample_stack();
  TextureClipboard marked = clipboard;
  marked.cells[k256][0] = cell("P", kGreen, std::nullopt);
  // Entry 0 lands on (2, 1) and entry 1 on (3, 1); the rest fall outside. A paste writes cells as
  // they are, unlike a stamp: "P" has no background and does not take the blue beneath it, so it
  // shows as "Pg-".
  paste_texture_cells(target, PaletteScope::Indexed256, 2, 1, marked);
  EXPECT_FALSE(target.overlay[kTrue]);
  EXPECT_FALSE(target.overlay[k16]);
  EXPECT_EQ(shown(target, k256), "#rb #rb #rb #rb\n#rb #rb Pg- #rb\n");

  TextureStack empty_paste = sample_stack();
  TextureClipboard zero = clipboard;
  // The cell lists still hold nine entries, so the zero width alone must stop the paste before it
  // makes an overlay.
  zero.width = 0;
  paste_texture_cells(empty_paste, PaletteScope::All, 0, 0, zero);
  EXPECT_FALSE(empty_paste.overlay[kTrue]);
}

TEST(TextureEditDeathTest, StackWithoutSizeStops) {
  // A size no sprite can have: making the mask or an overlay is impossible.
  TextureStack stack;
  stack.size = {5000, 5000};
  // The statement runs in a child process, so the stack is unchanged for the next check. The text
  // is matched against what the dying process prints to standard error.
  EXPECT_DEATH(erase_texture_cell(stack, PaletteScope::All, 0, 0), "stack size is valid");
  EXPECT_DEATH(write_overlay_cell(stack, PaletteScope::All, 0, 0, cell("A", kRed, std::nullopt)),
               "stack size comes from a loaded base");
}
