// Text drawing entry and the font cache: the plain font's one-row buffer, and
// font files whose failures are remembered until the cache is cleared.
#include <gtest/gtest.h>

#include "qartore/render/cell.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/font.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace {

using namespace qartore::text;
using cache_test::MemoryStore;
using qartore::assets::AssetPath;
using qartore::render::Color;

const TextStyle style{Color{1, 2, 3}, std::nullopt, std::nullopt, Color{200, 100, 50}};

TEST(RenderTextBuffer, PlainFontWritesOneRowAsWideAsTheText) {
  MemoryStore store;
  FontCache fonts;
  struct Case {
    const char* text;
    std::int32_t width;
  } cases[] = {{"", 1}, {"ab", 2}, {"日本", 4}};
  for (const Case& c : cases) {
    const auto buffer = render_text_buffer(Font::plain(), c.text, style, fonts, store);
    ASSERT_TRUE(buffer) << c.text;
    EXPECT_EQ(buffer->width(), c.width) << c.text;
    EXPECT_EQ(buffer->height(), 1) << c.text;
  }
  // A newline is a character like any other, not a line break.
  EXPECT_EQ(render_text_buffer(Font::plain(), "a\nb", style, fonts, store)->height(), 1);
  const auto ab = render_text_buffer(Font::plain(), "ab", style, fonts, store);
  const auto& cell = ab->cells()[1];
  EXPECT_EQ(cell.fg, style.foreground);
  EXPECT_EQ(cell.bg, style.background);
  EXPECT_EQ(store.reads, 0);
  EXPECT_EQ(fonts.size(), 0u);
}

TEST(FontCache, FailuresAreRememberedUntilCleared) {
  MemoryStore store;
  FontCache fonts;
  const AssetPath missing = AssetPath::unchecked("fonts/missing.tlf");
  const auto before = fonts.version();
  EXPECT_FALSE(fonts.get(store, missing));
  EXPECT_FALSE(fonts.get(store, missing));
  EXPECT_FALSE(render_text_buffer(Font::asset(missing), "x", style, fonts, store));
  EXPECT_EQ(store.reads, 1);

  fonts.clear();
  EXPECT_EQ(fonts.version().identity, before.identity);
  EXPECT_EQ(fonts.version().revision, before.revision + 1);
  EXPECT_FALSE(fonts.get(store, missing));
  EXPECT_EQ(store.reads, 2);
  EXPECT_NE(FontCache().version().identity, fonts.version().identity);
}

// A figlet font and a sub-cell font: the style's fields each kind uses.
TEST(RenderTextBuffer, ChoosesFigletOrSubcellDrawing) {
  MemoryStore store;
  store.add("fonts/fixture.flf", font_files::fixture());
  store.add("fonts/halves.tlf", font_files::font_text("tlf2a$ 1 1 4 -1 1", {"kern: auto"}, {{U'I', {"█"}}}, 1));
  FontCache fonts;
  const Font figlet = Font::asset(AssetPath::unchecked("fonts/fixture.flf"));
  const Font subcell = Font::asset(AssetPath::unchecked("fonts/halves.tlf"));
  using qartore::render::frame_rows;
  using Rows = std::vector<std::string>;

  const auto art = render_text_buffer(figlet, "hb", style, fonts, store);
  ASSERT_TRUE(art);
  EXPECT_EQ(frame_rows(*art), (Rows{"h  b", "h  b"}));
  EXPECT_EQ(art->get(1, 0)->bg, style.background);
  // Shadow and kerning are the sub-cell fonts' only.
  TextStyle shadowed = style;
  shadowed.shadow = Color{9, 9, 9};
  shadowed.kern = Kern::Fixed;
  EXPECT_EQ(*render_text_buffer(figlet, "hb", shadowed, fonts, store), *art);

  const auto pixels = render_text_buffer(subcell, "II", style, fonts, store);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(frame_rows(*pixels), (Rows{"█.█"}));
  EXPECT_EQ(pixels->get(1, 0)->bg, std::nullopt);  // the background is figlet's and plain text's only
  TextStyle fixed = style;
  fixed.kern = Kern::Fixed;
  EXPECT_EQ(frame_rows(*render_text_buffer(subcell, "II", fixed, fonts, store)), (Rows{"██"}));
  EXPECT_EQ(frame_rows(*render_text_buffer(subcell, "I", shadowed, fonts, store)), (Rows{"█▄", ".▀"}));
  // Octant art is neither sub-cell kind: the directives are dropped and the
  // font draws as figlet art, the background included.
  store.add("fonts/octants.tlf",
            font_files::font_text("tlf2a$ 1 1 4 -1 1", {"kern: fixed"}, {{U'I', {"\U0001CD00 "}}}, 1));
  const auto octants =
      render_text_buffer(Font::asset(AssetPath::unchecked("fonts/octants.tlf")), "I", shadowed, fonts, store);
  ASSERT_TRUE(octants);
  EXPECT_EQ(frame_rows(*octants), (Rows{"\U0001CD00 "}));
  EXPECT_EQ(octants->get(1, 0)->bg, style.background);
  // Each file was read and parsed once.
  EXPECT_EQ(store.reads, 3);
  EXPECT_EQ(fonts.size(), 3u);
}

TEST(FontCache, HandsOutOneSharedFontUntilCleared) {
  MemoryStore store;
  store.add("fonts/fixture.flf", font_files::fixture());
  store.add("fonts/broken.flf", "flf2a$ 2 2 6 -1 5\nonly one comment");
  FontCache fonts;
  const AssetPath path = AssetPath::unchecked("fonts/fixture.flf");
  const auto first = fonts.get(store, path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->height(), 2u);
  EXPECT_EQ(fonts.get(store, path), first);
  EXPECT_FALSE(fonts.get(store, AssetPath::unchecked("fonts/broken.flf")));
  EXPECT_FALSE(fonts.get(store, AssetPath::unchecked("fonts/broken.flf")));
  EXPECT_EQ(store.reads, 2);
  fonts.clear();
  // The font lives on with its holders; the cache reads the file again.
  EXPECT_EQ(first->height(), 2u);
  const auto again = fonts.get(store, path);
  EXPECT_NE(again, first);
  EXPECT_EQ(store.reads, 3);
}

}  // namespace
