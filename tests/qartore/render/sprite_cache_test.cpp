// The sprite cache: which files each colour mode reads, in order; the merged
// and reduced result; entries per key (misses included) that only go all at
// once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/assets/file_store.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/render/texture.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore::render;
using cache_test::MemoryStore;
using qartore::glyph::GlyphTransform;
using Mode = OutputColorMode;
using Paths = std::vector<std::string>;

// Each test fills a store, asks a cache for sprites by path and checks either the cells that come
// back or the store's record of what was read. The in-memory store logs every path asked for,
// absent ones too, so tests can tell a cache hit from a reload and pin the search order. Most
// tests compare rows as text, where a dot is an empty cell and a plus is the right half of a wide
// glyph. The last test reads real files from a folder instead. Order matters within a test,
// because an entry, even a miss, hides later changes to the store until the cache is emptied.
constexpr Color kCacheOrange{250, 120, 10};
constexpr Color kCacheTeal{20, 160, 150};

// "ab" with an orange foreground on a teal background.
const std::string kColouredAb = "\x1b[0;38;2;250;120;10;48;2;20;160;150mab\x1b[0m";

// The expected paths include files that are absent, as a failed probe is logged like a successful
// one. Without a base, the search stops before mask and overlay. In the other modes the mode's own
// name is tried before the truecolour one, separately for base and overlay, while the mask has a
// single name for all modes.
TEST(SpriteCache, EachModeReadsItsFilesInOrder) {
  struct Case {
    const char* label;
    Mode mode;
    Paths files;
    Paths read;
  } cases[] = {
      {"truecolour, all layers", Mode::Truecolor, {"a.ans", "a.mask.ans", "a.overlay.ans", "a.256.ans"},
       {"a.ans", "a.mask.ans", "a.overlay.ans"}},
      {"truecolour, no base", Mode::Truecolor, {"a.mask.ans", "a.overlay.ans"}, {"a.ans"}},
      {"256, only the truecolour base", Mode::Indexed256, {"a.ans"},
       {"a.256.ans", "a.ans", "a.mask.ans", "a.overlay.256.ans", "a.overlay.ans"}},
      {"256, its own base", Mode::Indexed256, {"a.ans", "a.256.ans"},
       {"a.256.ans", "a.mask.ans", "a.overlay.256.ans", "a.overlay.ans"}},
      {"16, its own overlay", Mode::Ansi16, {"a.ans", "a.overlay.16.ans"},
       {"a.16.ans", "a.ans", "a.mask.ans", "a.overlay.16.ans"}},
      {"16, no base at all", Mode::Ansi16, {"a.overlay.16.ans"}, {"a.16.ans", "a.ans"}},
  };
  for (const Case& c : cases) {
    MemoryStore store;
    for (const std::string& file : c.files) store.add(file, "q");
    SpriteCache cache(c.mode);
    cache.get(store, "a.ans");
    EXPECT_EQ(store.read_paths, c.read) << c.label;
  }
  // Any other path is one plain file, in every mode.
  for (Mode mode : all_output_color_modes) {
    // A new store for each mode starts the log empty, so the exact comparison below sees one load
    // only.
    MemoryStore store;
    store.add("sprites/logo.txt", kColouredAb);
    // This file follows the layer naming but must stay unread, since the asked path does not end
    // in .ans.
    store.add("sprites/logo.txt.mask.ans", "x");
    SpriteCache cache(mode);
    const auto logo = cache.get(store, "sprites/logo.txt");
    EXPECT_EQ(store.read_paths, Paths{"sprites/logo.txt"}) << key(mode);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->cell(0, 0)->fg, kCacheOrange) << "never reduced";
    EXPECT_FALSE(cache.get(store, "sprites/LOGO.ANS")) << "an upper-case suffix is no texture";
  }
}

// Three bases cover the choices: only a truecolour file, a file of the mode's own, and an own file
// that cannot be parsed. Each has a new name because the cache would answer a repeated one from
// its entry.
TEST(SpriteCache, OtherModesUseTheirOwnFileOrTheReducedTruecolourOne) {
  MemoryStore store;
  store.add("a.ans", kColouredAb);
  SpriteCache cache(Mode::Indexed256);
  const auto reduced = cache.get(store, "a.ans");
  ASSERT_TRUE(reduced);
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(reduced->cell(x, 0)->fg, nearest_indexed256(kCacheOrange));
    EXPECT_EQ(reduced->cell(x, 0)->bg, nearest_indexed256(kCacheTeal));
  }

  store.add("b.ans", kColouredAb);
  // A truecolour value inside a 256 file shows whether reduction ran: it would have been replaced
  // by a palette colour, but comes back as 1,2,3.
  store.add("b.256.ans", "\x1b[38;2;1;2;3mB");
  const auto own = cache.get(store, "b.ans");
  ASSERT_TRUE(own);
  EXPECT_EQ(frame_rows(own->buffer()), Paths{"B"});
  EXPECT_EQ(own->cell(0, 0)->fg, (Color{1, 2, 3})) << "a mode's own file is not reduced";

  store.add("c.ans", kColouredAb);
  // A file that exists but fails to parse counts like an absent one, so the truecolour base is
  // loaded and reduced instead of the whole key becoming a miss.
  store.add("c.256.ans", "\x1b[2J");  // refused by the reader
  const auto fallback = cache.get(store, "c.ans");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(frame_rows(fallback->buffer()), Paths{"ab"});
  EXPECT_EQ(fallback->cell(0, 0)->fg, nearest_indexed256(kCacheOrange));
}

TEST(SpriteCache, MaskAndOverlayAreMergedIntoTheBase) {
  MemoryStore store;
  store.add("a.ans", "abcd\nefgh");
  // Any mark in the mask empties the base cell under it and a space leaves it alone. The marks are
  // at (1, 0) and (3, 1), which removes b and h.
  store.add("a.mask.ans", " x\n   x");
  SpriteCache cache(Mode::Truecolor);
  EXPECT_EQ(frame_rows(cache.get(store, "a.ans")->buffer()), (Paths{"a.cd", "efg."}));

  store.add("b.ans", "abcd\nefgh");
  // The mask works before the overlay: "abcd" becomes "a..d", then O lands on the emptied column 2
  // to give "a.Od". The other order would erase the O. Row 1 lies below the mask's only row, so
  // the mask leaves it alone.
  store.add("b.mask.ans", " xx");
  // Leading spaces in the overlay are transparent, so the a stays. The six Zs are cut to the
  // base's four columns, as the base fixes the sprite's size.
  store.add("b.overlay.ans", "  O\nZZZZZZ");  // wider than the base
  EXPECT_EQ(frame_rows(cache.get(store, "b.ans")->buffer()), (Paths{"a.Od", "ZZZZ"}));
}

TEST(SpriteCache, EveryKeyIsLoadedOnceAndByItself) {
  MemoryStore store;
  store.add("a.ans", "┌─");
  SpriteCache cache(Mode::Truecolor);
  const auto first = cache.get(store, "a.ans");
  // Taken after the first load, so the baseline already includes the probes for the absent mask
  // and overlay.
  const int reads = store.reads;
  const auto again = cache.get(store, "a.ans");
  EXPECT_EQ(again, first) << "the same shared sprite";
  // An unflipped request shares the entry of a plain get.
  EXPECT_EQ(cache.get_flipped(store, "a.ans", false), first);
  EXPECT_EQ(store.reads, reads) << "a hit does not ask the store";

  const auto flipped = cache.get_flipped(store, "a.ans", true);
  EXPECT_GT(store.reads, reads) << "a transform reads the files again";
  ASSERT_TRUE(flipped);
  // Both the place and the shape are mirrored: the corner moves from column 0 to 1 and turns from
  // ┌ into ┐.
  EXPECT_EQ(frame_rows(flipped->buffer()), Paths{"─┐"});
  const int after_flip = store.reads;
  // Asking for FlipX by name finds the entry that get_flipped made, so the same pointer returns.
  EXPECT_EQ(cache.get_transformed(store, "a.ans", GlyphTransform::FlipX), flipped);
  EXPECT_EQ(frame_rows(cache.get_transformed(store, "a.ans", GlyphTransform::Both)->buffer()), Paths{"─┘"});
  EXPECT_GT(store.reads, after_flip);
  // The three keys are the plain sprite, FlipX and Both; the repeated requests added none.
  EXPECT_EQ(cache.size(), 3u);
}

TEST(SpriteCache, MissesAreKeptUntilTheCacheIsCleared) {
  MemoryStore store;
  SpriteCache cache(Mode::Truecolor);
  EXPECT_FALSE(cache.get(store, "late.ans"));
  // The file arrives after the miss was stored, so the next get must still fail, and without a
  // read.
  store.add("late.ans", "L");
  const int reads = store.reads;
  EXPECT_FALSE(cache.get(store, "late.ans"));
  EXPECT_EQ(store.reads, reads);
  EXPECT_FALSE(cache.get(store, "/bad.ans")) << "an invalid path is a miss too";

  // Read after the misses, so the difference below measures the clear alone.
  const auto revision = cache.version().revision;
  cache.clear();
  EXPECT_EQ(cache.version().revision, revision + 1);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(cache.get(store, "late.ans"));
}

TEST(SpriteCache, ClearingAndModeChangesLoadAnewWhileOldHandlesLive) {
  MemoryStore store;
  store.add("a.ans", kColouredAb);
  SpriteCache cache(Mode::Truecolor);
  const auto identity = cache.version().identity;
  const auto before = cache.get(store, "a.ans");

  // Setting the mode already in use changes nothing: the entry stays and the revision is still 0.
  cache.set_mode(Mode::Truecolor);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.version().revision, 0u);

  cache.clear();
  const auto reloaded = cache.get(store, "a.ans");
  // The old handle is still held here, and the reload made a separate sprite with its own
  // identity.
  EXPECT_NE(reloaded->version().identity, before->version().identity);
  EXPECT_EQ(before->cell(0, 0)->fg, kCacheOrange) << "a handle outlives the entry";

  // A real mode change empties the cache, since its sprites hold colours for the old mode. The
  // revision reaches 2, one for the clear above and one for this, while the cache's identity
  // stays.
  cache.set_mode(Mode::Ansi16);
  EXPECT_EQ(cache.mode(), Mode::Ansi16);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.version().revision, 2u);
  EXPECT_EQ(cache.version().identity, identity);
  EXPECT_EQ(cache.get(store, "a.ans")->cell(0, 0)->fg, nearest_ansi16(kCacheOrange));
}

TEST(SpriteCache, HandWrittenFilesFromAFolderInEveryMode) {
  const qartore::assets::FileAssetStore store(QARTO_SOURCE_DIR "/tests/qartore/render/sprites");
  const Color wood{196, 140, 72};
  const Color green{90, 200, 90};
  // The overlay's expected colour is the green put through the mode's reduction; the frame and
  // inside colours name palette entries directly.
  struct Case {
    Mode mode;
    Color frame_fg;
    Color inside_fg;
    Color inside_bg;
    Color overlay_fg;
  } cases[] = {
      {Mode::Truecolor, wood, Color{230, 230, 220}, Color{92, 58, 28}, green},
      {Mode::Indexed256, indexed_to_color(179), indexed_to_color(254), indexed_to_color(94), nearest_indexed256(green)},
      {Mode::Ansi16, ansi16_palette[3], ansi16_palette[7], ansi16_palette[0], nearest_ansi16(green)},
  };
  for (const Case& c : cases) {
    SpriteCache cache(c.mode);
    const auto crate = cache.get(store, "crate.ans");
    ASSERT_TRUE(crate) << key(c.mode);
    EXPECT_EQ(frame_rows(crate->buffer()), (Paths{"╭────╮", "│▒..▒│", "╰─┬┬─╯"})) << key(c.mode);
    EXPECT_EQ(crate->cell(0, 0)->fg, c.frame_fg) << key(c.mode);
    EXPECT_EQ(crate->cell(1, 1)->fg, c.inside_fg) << key(c.mode);
    EXPECT_EQ(crate->cell(1, 1)->bg, c.inside_bg) << key(c.mode);
    // Column 2 of the bottom row is the first ┬, which carries the overlay's colour.
    EXPECT_EQ(crate->cell(2, 2)->fg, c.overlay_fg) << key(c.mode);
  }

  SpriteCache cache(Mode::Truecolor);
  const auto banner = cache.get(store, "banner.ans");
  ASSERT_TRUE(banner);
  // The wide glyph fills columns 3 and 4, which puts the exclamation mark in column 5. In row 1
  // the first two cells print as spaces rather than dots: they are not empty, and the one at
  // column 1 has a background.
  EXPECT_EQ(frame_rows(banner->buffer()), (Paths{">>.中+!", "  ..ok"}));
  EXPECT_EQ(*banner->cell(0, 0), (Cell{Glyph::narrow(">"), ansi16_palette[14], std::nullopt, 0, Modifier::BOLD}));
  EXPECT_EQ(*banner->cell(5, 0), (Cell{Glyph::narrow("!"), Color{0, 0, 0}, Color{255, 255, 255}, 0, {}}));
  EXPECT_EQ(banner->cell(1, 1)->bg, ansi16_palette[8]);
}

}  // namespace
