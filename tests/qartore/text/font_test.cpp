// Text drawing entry and the font cache: the plain font's one-row buffer, and
// font files whose failures are remembered until the cache is cleared.
#include <gtest/gtest.h>

#include "qartore/render/cell.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/font.hpp"
#include "tests/qartore/render/memory_store.hpp"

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

}  // namespace
