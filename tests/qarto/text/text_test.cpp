// The game's font names and its text drawing over the thread's render
// resources, with the built-in font files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/render/resources.hpp"
#include "qarto/text/figlet.hpp"
#include "qarto/text/text.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using qartore::render::Color;
using qartore::text::Font;

const qartore::text::TextStyle style{std::nullopt, std::nullopt, std::nullopt, Color{200, 100, 50}};

// Nothing looks for the file here. A path without a file still makes a font, and the failure shows
// only when text is drawn with it.
Font file(const char* path) { return Font::asset(qartore::assets::AssetPath::unchecked(path)); }

// The match is exact and case-sensitive, and any other name gives the plain font, never an error.
// "block" is a second name for the rozuzozar file, "vevidur" has a file but no name, and a name
// with path parts is not followed.
TEST(FontNames, TheTwelveNamesAndEverythingElse) {
  struct Case {
    const char* name;
    Font font;
  } cases[] = {
      {"plain", Font::plain()},
      {"block", file("fonts/rozuzozar.tlf")},
      {"rozuzozar", file("fonts/rozuzozar.tlf")},
      {"doviduz", file("fonts/doviduz.tlf")},
      {"qart5050", file("fonts/qart5050.tlf")},
      {"smblock", file("fonts/smblock.tlf")},
      {"smbraille", file("fonts/smbraille.tlf")},
      {"wideterm", file("fonts/wideterm.tlf")},
      {"emboss2", file("fonts/emboss2.tlf")},
      {"future", file("fonts/future.tlf")},
      {"vorla", file("fonts/vorla.tlf")},
      {"letter", file("fonts/letter.tlf")},
      {"Future", Font::plain()},
      {"vevidur", Font::plain()},
      {"", Font::plain()},
      {"../future", Font::plain()},
  };
  for (const Case& c : cases) EXPECT_EQ(qarto::text::font_from_name(c.name), c.font) << c.name;
}

// This lookup differs from font_from_name: "block" gives smblock here, not rozuzozar, and "plain"
// has no figlet font of its own, so it falls back as well.
TEST(FontNames, FigletFontNameFallsBackToSmblock) {
  struct Case {
    const char* name;
    const char* figlet;
  } cases[] = {
      {"vorla", "vorla"}, {"rozuzozar", "rozuzozar"}, {"letter", "letter"},   {"block", "smblock"},
      {"plain", "smblock"}, {"FUTURE", "smblock"},    {"", "smblock"},
  };
  for (const Case& c : cases) EXPECT_EQ(qarto::text::figlet_font_name(c.name), c.figlet) << c.name;
}

TEST(GameText, DrawsThroughTheThreadsResources) {
  // The three rows are the height of the "future" font, and "." stands for an empty cell, here the
  // gap between the stems of the H.
  const auto title = qarto::text::render_text_buffer(qarto::text::font_from_name("future"), "HI", style);
  ASSERT_TRUE(title);
  EXPECT_EQ(qartore::render::frame_rows(*title), (std::vector<std::string>{"╻.╻╻", "┣━┫┃", "╹.╹╹"}));
  const auto plain = qarto::text::render_text_buffer(qarto::text::font_from_name("nonesuch"), "HI", style);
  ASSERT_TRUE(plain);
  EXPECT_EQ(qartore::render::frame_rows(*plain), (std::vector<std::string>{"HI"}));
  // A font whose file the game does not have draws nothing, every time.
  EXPECT_FALSE(qarto::text::render_text_buffer(file("fonts/absent.tlf"), "HI", style));
  // The second call checks that whatever the first failed load left behind in the thread's
  // resources does not turn into a drawing.
  EXPECT_FALSE(qarto::text::render_text_buffer(file("fonts/absent.tlf"), "HI", style));
}

TEST(GameText, LoadFontByName) {
  const auto future = qarto::text::load_font("future");
  ASSERT_TRUE(future);
  EXPECT_EQ(future->height(), 3u);
  // Loading the name again must give an equal result to the first load.
  EXPECT_EQ(qarto::text::load_font("future"), future);
  // Unlike font_from_name, loading by name has no plain fallback: a bad or unknown name yields
  // nothing, so callers must test the result.
  EXPECT_FALSE(qarto::text::load_font("../future"));
  EXPECT_FALSE(qarto::text::load_font("absent"));
  // The font is the one the thread's cache holds.
  const bool cached = qarto::text::with_font_cache([&](qartore::text::FontCache& fonts) {
    // This relies on the load above having filled the cache on this same thread. The value
    // returned by the lambda is passed out through the loan.
    return fonts.size() > 0;
  });
  EXPECT_TRUE(cached);
  const bool has_file = qarto::render::with_render_assets([](const qartore::assets::AssetStore& store) {
    return store.exists(qartore::assets::AssetPath::unchecked("fonts/future.tlf"));
  });
  EXPECT_TRUE(has_file);
}

// Drawing needs the cache that with_font_cache has already lent out, so a callback must not draw
// text. The nested use ends the process with a message and does not come back as a failed result.
TEST(GameTextDeathTest, UsingTheFontCacheFromInsideItsLoanStops) {
  // The threadsafe style runs the test binary afresh for the dying child, so it does not fork with
  // threads or borrowed state from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(qarto::text::with_font_cache([](qartore::text::FontCache&) {
                 return qarto::text::render_text_buffer(qarto::text::font_from_name("future"), "x", style);
               }),
               "font cache already borrowed");
}

}  // namespace
