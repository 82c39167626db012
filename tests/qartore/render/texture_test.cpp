// Layered textures: layer names, reading, colour reduction, the merge of
// base, mask and overlay, and the texture stack's load, views, flattening
// and resizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/render/texture.hpp"
#include "qartore/render/texture_stack.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore::render;
using cache_test::MemoryStore;
using Mode = OutputColorMode;

// Neither colour lies on the standard 256-colour cube or grey ramp, so a reduction to that palette
// has to change it. A test that compares a reduced colour therefore can't pass on an untouched
// copy.
constexpr Color kOrange{250, 120, 10};
constexpr Color kTeal{20, 160, 150};

// Rows joined by line feeds.
std::string ans(const std::vector<std::string>& rows) {
  // The last row gets a line feed too: {"ab", "cd"} gives "ab\ncd\n". The tests below rely on that
  // final feed not opening another row.
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// A row of letters in one foreground colour.
std::string coloured(std::string_view letters, Color fg) {
  // The leading 0 clears earlier attributes before 38;2 sets a 24-bit foreground, and the closing
  // reset keeps the colour from running on into text that follows. "t" in kOrange becomes
  // ESC[0;38;2;250;120;10m, t, ESC[0m.
  return "\x1b[0;38;2;" + std::to_string(fg.r) + ";" + std::to_string(fg.g) + ";" + std::to_string(fg.b) + "m" +
         std::string(letters) + "\x1b[0m";
}

// The result is dereferenced unchecked, so the rows must be text that from_ansi accepts.
Sprite sprite_of(const std::vector<std::string>& rows) { return *Sprite::from_ansi(ans(rows)); }

// The expected rule works from the end: ".ans" goes first, then at most one mode suffix, then at
// most one layer suffix. So "a/b.overlay.16.ans" gives "a/b", while "a/b.256.overlay.ans" keeps
// ".256" because it stands before the layer suffix. Matching is case-sensitive, and a suffix
// counts only with its dot, as "x256.ans" shows.
TEST(Texture, StemsOfLayerFiles) {
  struct Case {
    const char* path;
    // None means the path names no layer at all, including names with nothing left before the
    // suffixes, such as "a/.mask.ans".
    std::optional<std::string> stem;
  } cases[] = {
      {"a/b.ans", "a/b"},           {"a/b.256.ans", "a/b"},      {"a/b.16.ans", "a/b"},
      {"a/b.overlay.ans", "a/b"},   {"a/b.overlay.16.ans", "a/b"}, {"a/b.mask.ans", "a/b"},
      {"a/b.hits.ans", "a/b"},      {"a/b.png", std::nullopt},   {"a/.ans", std::nullopt},
      {".ans", std::nullopt},       {"a/.hits.ans", std::nullopt}, {"a/b.mask.mask.ans", "a/b.mask"},
      {"a/b.ANS", std::nullopt},    {"x256.ans", "x256"},        {"16.ans", "16"},
      {"a/b.256.overlay.ans", "a/b.256"}, {"a/.mask.ans", std::nullopt}, {"ans", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(texture_stem(c.path), c.stem) << c.path;
}

// The reverse of the stem rule. Truecolour adds no mode suffix, an overlay puts the mode after
// ".overlay", and mask and hits take no mode because one such layer serves every mode.
TEST(Texture, LayerPathsPerMode) {
  EXPECT_EQ(base_layer_path("sprites/box", Mode::Truecolor), "sprites/box.ans");
  EXPECT_EQ(base_layer_path("sprites/box", Mode::Indexed256), "sprites/box.256.ans");
  EXPECT_EQ(base_layer_path("sprites/box", Mode::Ansi16), "sprites/box.16.ans");
  EXPECT_EQ(overlay_layer_path("sprites/box", Mode::Truecolor), "sprites/box.overlay.ans");
  EXPECT_EQ(overlay_layer_path("sprites/box", Mode::Indexed256), "sprites/box.overlay.256.ans");
  EXPECT_EQ(overlay_layer_path("sprites/box", Mode::Ansi16), "sprites/box.overlay.16.ans");
  EXPECT_EQ(mask_layer_path("sprites/box"), "sprites/box.mask.ans");
  EXPECT_EQ(hits_layer_path("sprites/box"), "sprites/box.hits.ans");
}

TEST(Texture, ReadLayerGivesNoneForEveryFailure) {
  MemoryStore store;
  store.add("ok.ans", "ab");
  // A clear-screen sequence rather than a style, which the layer reader has to refuse.
  store.add("bad.ans", "\x1b[2J");
  // A lone 0xE9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8.
  store.add("latin1.ans", "\xe9");
  // Stored on purpose, so that the refusal below can't be explained by a missing entry.
  store.add("/abs.ans", "ab");
  EXPECT_EQ(frame_rows(read_layer(store, "ok.ans")->buffer()), (std::vector<std::string>{"ab"}));
  EXPECT_FALSE(read_layer(store, "bad.ans"));
  EXPECT_FALSE(read_layer(store, "latin1.ans"));
  EXPECT_FALSE(read_layer(store, "missing.ans"));
  // Taken after the earlier reads, so that only a request for the absolute path could raise the
  // count.
  const int reads = store.reads;
  EXPECT_FALSE(read_layer(store, "/abs.ans"));
  EXPECT_EQ(store.reads, reads) << "an invalid path is never asked for";
}

TEST(Texture, ReductionChangesOnlyTheColoursOfVisibleCells) {
  // One cell for each case: a glyph with both colours, a background without a glyph, and a cell
  // with nothing to show.
  Sprite sprite = *Sprite::make(3, 1);
  ASSERT_TRUE(sprite.write_cell(0, 0, Cell{Glyph::narrow("a"), kOrange, kTeal, 5, Modifier::BOLD}));
  ASSERT_TRUE(sprite.write_cell(1, 0, Cell{Glyph(), std::nullopt, kOrange, 0, {}}));
  CellWrite flags;  // a blank cell that carries a depth: not visible
  flags.depth = 7;
  ASSERT_TRUE(sprite.buffer().apply_write(2, 0, flags));

  for (Mode mode : all_output_color_modes) {
    const Sprite reduced = reduce_sprite(sprite, mode);
    // Holds for truecolour as well: even when no colour changes, the result is a new sprite with
    // its own identity.
    EXPECT_NE(reduced.version().identity, sprite.version().identity);
    // The last argument of map_output_color is true for a foreground and false for a background.
    // Depth and modifier must come through unchanged.
    EXPECT_EQ(*reduced.cell(0, 0), (Cell{Glyph::narrow("a"), map_output_color(kOrange, mode, true),
                                         map_output_color(kTeal, mode, false), 5, Modifier::BOLD}));
    EXPECT_EQ(*reduced.cell(0, 0), reduce_cell(*sprite.cell(0, 0), mode));
    EXPECT_EQ(reduced.cell(1, 0)->bg, map_output_color(kOrange, mode, false));
    // The invisible cell is not carried over, so its depth of 7 is gone and the default cell
    // stands there.
    EXPECT_EQ(*reduced.cell(2, 0), Cell{});
  }
  EXPECT_EQ(reduce_cell(*sprite.cell(0, 0), Mode::Ansi16).fg, nearest_ansi16(kOrange));
  EXPECT_EQ(reduce_cell(*sprite.cell(0, 0), Mode::Truecolor), *sprite.cell(0, 0));
}

TEST(Texture, ModeOrReducedTruecolorAsksTheModeFirst) {
  const Sprite truecolor = sprite_of({coloured("t", kOrange)});
  // Records the modes in the order they are requested, which shows that truecolour is a fallback
  // and not the first choice.
  std::vector<Mode> asked;
  const auto only_truecolor = [&](Mode mode) -> std::optional<Sprite> {
    asked.push_back(mode);
    if (mode == Mode::Truecolor) return truecolor;
    return std::nullopt;
  };
  const auto reduced = mode_or_reduced_truecolor(Mode::Ansi16, only_truecolor);
  EXPECT_EQ(asked, (std::vector<Mode>{Mode::Ansi16, Mode::Truecolor}));
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->cell(0, 0)->fg, nearest_ansi16(kOrange));

  asked.clear();
  EXPECT_TRUE(mode_or_reduced_truecolor(Mode::Truecolor, only_truecolor));
  // With neither the wanted mode nor truecolour available there is nothing to reduce, so the
  // result is none.
  EXPECT_FALSE(mode_or_reduced_truecolor(Mode::Indexed256, [](Mode) { return std::optional<Sprite>(); }));
}

// Blank cells print as ".". In the first row the overlay's blank lets the mask cut "a", its "O"
// covers the hole at column 1, and "cd" comes from the base: ".Ocd". The overlay's third row and
// fifth column are dropped, since the base sets the size.
TEST(Texture, MergeShowsOverlayThenHolesThenBase) {
  const Sprite base = sprite_of({"abcd", "efgh"});
  const Sprite mask = sprite_of({"xx  ", "    "});
  const Sprite overlay = sprite_of({" O", "  ", "ZZZZZ"});  // reaches past the base
  EXPECT_EQ(frame_rows(collapse_layers(base, &mask, &overlay).buffer()), (std::vector<std::string>{".Ocd", "efgh"}));
  EXPECT_EQ(frame_rows(collapse_layers(base, &mask, nullptr).buffer()), (std::vector<std::string>{"..cd", "efgh"}));
  EXPECT_EQ(frame_rows(collapse_layers(base, nullptr, &overlay).buffer()), (std::vector<std::string>{"aOcd", "efgh"}));
  // A smaller mask cuts only where it reaches.
  const Sprite small_mask = sprite_of({" x"});
  EXPECT_EQ(frame_rows(collapse_layers(base, &small_mask, nullptr).buffer()), (std::vector<std::string>{"a.cd", "efgh"}));
}

TEST(Texture, MergePassesInvisibleCellsOver) {
  Sprite base = *Sprite::make(2, 1);
  // A glyph with no colours at depth 0 is still visible, so it must survive the merge.
  ASSERT_TRUE(base.write_cell(0, 0, Cell::narrow("a", {}, {}, 0)));
  CellWrite flags;  // blank, but with a depth and a modifier
  flags.depth = 4;
  flags.modifier = Modifier::BOLD;
  ASSERT_TRUE(base.buffer().apply_write(1, 0, flags));
  Sprite mask = *Sprite::make(2, 1);
  ASSERT_TRUE(mask.buffer().apply_write(0, 0, flags));  // no glyph, no colour: no hole

  const Sprite merged = collapse_layers(base, &mask, nullptr);
  EXPECT_EQ(*merged.cell(0, 0), Cell::narrow("a", {}, {}, 0));
  EXPECT_EQ(*merged.cell(1, 0), Cell{}) << "the blank base cell's depth and modifier are lost";
}

TEST(Texture, MaskHoleCell) {
  // The hole marker is a real glyph in a real colour, because a mask cell without either cuts
  // nothing.
  EXPECT_EQ(mask_hole_cell(), (Cell{Glyph::narrow("x"), Color{128, 0, 128}, std::nullopt, 0, {}}));
}

// The top left corner stays fixed: columns are lost or added on the right, rows at the bottom.
TEST(Texture, ResizedSpritesAreCroppedOrPadded) {
  const Sprite sprite = sprite_of({"abcde", "fghij", "klmno", "pqrst"});
  EXPECT_EQ(frame_rows(resized_sprite(sprite, 3, 2).buffer()), (std::vector<std::string>{"abc", "fgh"}));
  EXPECT_EQ(frame_rows(resized_sprite(sprite_of({"ab"}), 3, 2).buffer()), (std::vector<std::string>{"ab.", "..."}));
}

TEST(TextureDeath, InvariantsStopTheProgram) {
  // The moved-from sprite serves as the invalid source. The resize check uses the valid one
  // instead, so that the zero width is what stops the program and not the source.
  Sprite gone = *Sprite::make(1, 1);
  const Sprite taken = std::move(gone);  // leaves a sprite without cells
  EXPECT_DEATH(reduce_sprite(gone, Mode::Ansi16), "source sprite has a valid size");
  EXPECT_DEATH(collapse_layers(gone, nullptr, nullptr), "base sprite has a valid size");
  EXPECT_DEATH(resized_sprite(taken, 0, 1), "resize target size is validated");
  EXPECT_DEATH(transform_sprite(gone, qartore::glyph::GlyphTransform::FlipX), "source sprite has a valid size");
  // A default stack has had no base loaded to give it a size.
  const TextureStack empty{};
  EXPECT_DEATH(empty.collapse(Mode::Truecolor), "stack size comes from a loaded base");
  EXPECT_DEATH(empty.collapse_hiding_base(Mode::Truecolor), "stack size comes from a loaded base");
}

// --- stacks -----------------------------------------------------------------------

TEST(TextureStack, LoadNeedsATruecolourBaseAndFitsEveryLayerToIt) {
  MemoryStore store;
  // A 256-colour base alone is not enough to load the stack. The entry stays in the store and is
  // picked up by the second load.
  store.add("t.256.ans", "ab");
  EXPECT_FALSE(TextureStack::load(store, "t"));

  store.add("t.ans", ans({"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa"}));
  // Twelve columns by six rows against a base of 10 by 4, so the mask is cropped both ways, while
  // the 2 by 1 overlay is padded.
  store.add("t.mask.ans", ans({"xxxxxxxxxxxx", "x", "x", "x", "x", "xxxxxxxxxxxx"}));
  store.add("t.overlay.ans", ans({"OO"}));
  store.add("t.hits.ans", "h");
  const auto stack = TextureStack::load(store, "t");
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->stem, "t");
  EXPECT_EQ(stack->size, (qartore::core::Size2i{10, 4}));
  EXPECT_EQ(stack->mask->size(), stack->size);
  EXPECT_EQ(frame_rows(stack->mask->buffer())[0], "xxxxxxxxxx");
  EXPECT_EQ(frame_rows(stack->overlay[Mode::Truecolor]->buffer()),
            (std::vector<std::string>{"OO........", "..........", "..........", ".........."}));
  EXPECT_EQ(stack->hits->size(), stack->size);
  EXPECT_EQ(stack->base[Mode::Indexed256]->size(), stack->size);
  // Loading leaves absent modes empty. Reduction from truecolour waits until a view or a merge
  // asks for it.
  EXPECT_FALSE(stack->base[Mode::Ansi16]);
  EXPECT_FALSE(stack->overlay[Mode::Ansi16]);
}

TEST(TextureStack, ViewsHandOutStoredLayersAndReduceOnlyMissingModes) {
  MemoryStore store;
  store.add("t.ans", coloured("ab", kOrange));
  store.add("t.16.ans", "cd");
  const TextureStack stack = *TextureStack::load(store, "t");
  const ModeLayer own = stack.base_for(Mode::Ansi16);
  ASSERT_TRUE(own.is_stored());
  // The same address proves that a stored layer is handed out without a copy. The pointer is good
  // only while the stack keeps that layer.
  EXPECT_EQ(own.get(), &*stack.base[Mode::Ansi16]);
  const ModeLayer reduced = stack.base_for(Mode::Indexed256);
  ASSERT_TRUE(reduced);
  EXPECT_FALSE(reduced.is_stored());
  EXPECT_EQ(reduced->cell(0, 0)->fg, nearest_indexed256(kOrange));
  // No overlay exists in truecolour either, so there is nothing to reduce and the view is empty.
  EXPECT_FALSE(stack.overlay_for(Mode::Indexed256));
}

TEST(TextureStack, CollapseReducesTheTruecolourLayersForAnotherMode) {
  MemoryStore store;
  store.add("t.ans", ans({coloured("abc", kOrange), coloured("def", kOrange)}));
  store.add("t.mask.ans", ans({" x "}));
  // The overlay's "O" lands at column 2 of the second row, and the mask cuts column 1 of the
  // first, which gives "a.c" and "deO".
  store.add("t.overlay.ans", ans({" ", "  " + coloured("O", kTeal)}));
  const TextureStack stack = *TextureStack::load(store, "t");
  const Sprite merged = stack.collapse(Mode::Indexed256);
  EXPECT_EQ(frame_rows(merged.buffer()), (std::vector<std::string>{"a.c", "deO"}));
  EXPECT_EQ(merged.cell(0, 0)->fg, nearest_indexed256(kOrange));
  EXPECT_EQ(merged.cell(2, 1)->fg, nearest_indexed256(kTeal));
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) {
      const Cell* cell = merged.cell(x, y);
      // The single-cell query must agree with the full merge at all six positions, giving none
      // wherever the merged cell is invisible.
      const auto one = stack.collapsed_cell(Mode::Indexed256, x, y);
      EXPECT_EQ(one.has_value(), is_visible(*cell)) << x << "," << y;
      if (one) {
        EXPECT_EQ(*one, *cell) << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(stack.collapsed_cell(Mode::Indexed256, -1, 0));
  EXPECT_FALSE(stack.collapsed_cell(Mode::Truecolor, 1, 0)) << "a hole over a visible base cell";
  EXPECT_FALSE(stack.collapsed_cell(Mode::Truecolor, 3, 0));
}

// With the size set by hand and no base, collapse yields blanks, while collapse_hiding_base and
// collapsed_cell both show the overlay, reduced from truecolour.
TEST(TextureStack, AnOverlayWithoutABaseShowsOnlyWhereTheBaseIsHidden) {
  TextureStack stack;
  stack.size = {2, 1};
  stack.overlay[Mode::Truecolor] = sprite_of({" O"});
  EXPECT_EQ(frame_rows(stack.collapse(Mode::Ansi16).buffer()), (std::vector<std::string>{".."}));
  EXPECT_EQ(frame_rows(stack.collapse_hiding_base(Mode::Ansi16).buffer()), (std::vector<std::string>{".O"}));
  EXPECT_EQ(stack.collapsed_cell(Mode::Ansi16, 1, 0)->glyph, Glyph::narrow("O"));
}

TEST(TextureStack, FlattenMergesEveryModeAndKeepsHits) {
  MemoryStore store;
  store.add("t.ans", ans({coloured("abc", kOrange)}));
  store.add("t.16.ans", ans({"ABC"}));
  store.add("t.mask.ans", ans({"x"}));
  store.add("t.overlay.256.ans", ans({"  O"}));
  store.add("t.hits.ans", ans({" h"}));
  TextureStack stack = *TextureStack::load(store, "t");
  const Sprite hits_before = *stack.hits;
  std::vector<Sprite> merged;
  // The expected merges are gathered before flattening, which replaces the bases and drops the
  // overlays and mask they are built from.
  for (Mode mode : all_output_color_modes) merged.push_back(stack.collapse(mode));

  stack.flatten_layers();
  for (Mode mode : all_output_color_modes) {
    ASSERT_TRUE(stack.base[mode]) << key(mode);
    // The mode's numeric value is the index, so this needs all_output_color_modes to list the
    // modes in the order of their values, from zero.
    EXPECT_EQ(*stack.base[mode], merged[static_cast<std::size_t>(mode)]) << key(mode);
    EXPECT_FALSE(stack.overlay_for(mode)) << key(mode);
  }
  // The mask cuts "a", "b" comes from the reduced truecolour base, and "O" from the stored
  // 256-colour overlay.
  EXPECT_EQ(frame_rows(stack.base[Mode::Indexed256]->buffer()), (std::vector<std::string>{".bO"}));
  EXPECT_FALSE(stack.mask);
  EXPECT_EQ(*stack.hits, hits_before);
}

TEST(TextureStack, FlattenKeepsAnOverlayThatHasNoBase) {
  TextureStack stack;  // what an edit leaves after removing the base
  stack.size = {3, 1};
  stack.overlay[Mode::Truecolor] = sprite_of({" O"});
  stack.mask = sprite_of({"x"});
  // With no base in any mode, flattening must keep the overlay, so each mode gets a base made from
  // the truecolour overlay.
  stack.flatten_layers();
  for (Mode mode : all_output_color_modes) {
    ASSERT_TRUE(stack.base[mode]) << key(mode);
    EXPECT_EQ(frame_rows(stack.base[mode]->buffer()), (std::vector<std::string>{".O."})) << key(mode);
  }
}

TEST(TextureStack, ResizeCropsEveryLayerAndIgnoresRefusedSizes) {
  MemoryStore store;
  store.add("t.ans", ans({"abcde", "fghij", "klmno", "pqrst"}));
  store.add("t.mask.ans", ans({"    x", "", "", "x"}));
  store.add("t.overlay.16.ans", ans({"O"}));
  TextureStack stack = *TextureStack::load(store, "t");
  const TextureStack before = stack;
  // Zero and negative sides, the current size 5 by 4, and a size far too large: none of them may
  // change the size or the bases.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 2}, {5, 4}, {5000, 5000}}) {
    stack.resize(w, h);
    EXPECT_EQ(stack.size, before.size) << w << "x" << h;
    EXPECT_EQ(stack.base, before.base) << w << "x" << h;
  }
  stack.resize(3, 2);
  EXPECT_EQ(stack.size, (qartore::core::Size2i{3, 2}));
  EXPECT_EQ(frame_rows(stack.base[Mode::Truecolor]->buffer()), (std::vector<std::string>{"abc", "fgh"}));
  // The mask's marks sit at column 4 of the first row and in the fourth row, both outside 3 by 2,
  // so nothing of them remains.
  EXPECT_EQ(frame_rows(stack.mask->buffer()), (std::vector<std::string>{"...", "..."}));
  EXPECT_EQ(frame_rows(stack.overlay[Mode::Ansi16]->buffer()), (std::vector<std::string>{"O..", "..."}));
}

TEST(TextureStack, ACopyClonesEveryLayerUnderFreshIdentities) {
  MemoryStore store;
  store.add("t.ans", "ab");
  store.add("t.mask.ans", "x");
  const TextureStack stack = *TextureStack::load(store, "t");
  const TextureStack copy = stack;
  // Equality compares content and not identity, which is why equal layers can have different
  // identities below.
  EXPECT_EQ(copy.base, stack.base);
  EXPECT_NE(copy.base[Mode::Truecolor]->version().identity, stack.base[Mode::Truecolor]->version().identity);
  EXPECT_NE(copy.mask->version().identity, stack.mask->version().identity);
}

}  // namespace
