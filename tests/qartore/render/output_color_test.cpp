#include "qartore/render/output_color.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"
#include "scoped_env.hpp"

namespace qartore::render {
namespace {

using M = OutputColorMode;

TEST(OutputColorMode, FromKeyFoldsAsciiCaseAndKnowsTheAliases) {
  struct Case {
    const char* key;
    std::optional<M> mode;
  };
  const Case cases[] = {
      {"truecolor", M::Truecolor}, {"TrueColour", M::Truecolor}, {"24BIT", M::Truecolor}, {"rgb", M::Truecolor},
      {"indexed256", M::Indexed256}, {"256Color", M::Indexed256}, {"indexed", M::Indexed256}, {"256", M::Indexed256},
      {"ANSI16", M::Ansi16}, {"ansi", M::Ansi16}, {"16", M::Ansi16},
      {"", std::nullopt}, {"auto", std::nullopt}, {" ansi16", std::nullopt}, {"ansi16 ", std::nullopt},
      {"8", std::nullopt}, {"truecolors", std::nullopt},
      // Only A to Z fold: a dotless capital I or a fullwidth letter is not "i".
      {"\xC4\xB0ndexed", std::nullopt}, {"\xEF\xBC\xA1NSI", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(output_color_mode_from_key(c.key), c.mode) << '"' << c.key << '"';
}

TEST(OutputColorMode, FromEnvironmentPrefersExactColortermThenTermSubstrings) {
  struct Case {
    const char* term;
    const char* colorterm;
    M mode;
  };
  const Case cases[] = {
      {"xterm-256color", "", M::Indexed256},
      {"xterm", "TrueColor", M::Truecolor},
      {"xterm", "24bit", M::Truecolor},
      {"xterm-256color", "truecolour", M::Indexed256},  // only the two exact COLORTERM values count
      {"xterm-256color", " truecolor", M::Indexed256},
      {"foot-24bit", "", M::Truecolor},
      {"xterm-TRUECOLOR", "", M::Truecolor},
      {"", "", M::Ansi16},
      {"screen", "yes", M::Ansi16},
      {"linux", "", M::Ansi16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(output_color_mode_from_environment(c.term, c.colorterm), c.mode) << c.term << " / " << c.colorterm;
}

using qartore::testing_env::ScopedEnv;

TEST(OutputColorMode, DetectReadsTermAndColorterm) {
  {
    ScopedEnv term("TERM", "xterm-256color");
    ScopedEnv colorterm("COLORTERM", nullptr);
    EXPECT_EQ(detect_terminal_color_mode(), M::Indexed256);
  }
  {
    ScopedEnv term("TERM", nullptr);
    ScopedEnv colorterm("COLORTERM", "truecolor");
    EXPECT_EQ(detect_terminal_color_mode(), M::Truecolor);
  }
  {
    // A value that is not UTF-8 counts as empty, whatever it contains.
    ScopedEnv term("TERM", "xterm-256color\xFF");
    ScopedEnv colorterm("COLORTERM", "");
    EXPECT_EQ(detect_terminal_color_mode(), M::Ansi16);
  }
}

TEST(OutputColorMode, JsonNamesAreExactAndCaseSensitive) {
  auto read = [](std::string_view text) {
    return json::read_text<OutputColorMode>(text, [](const json::Node& n) { return read_output_color_mode(n); });
  };
  EXPECT_EQ(read(R"("truecolor")"), M::Truecolor);
  EXPECT_EQ(read(R"("indexed256")"), M::Indexed256);
  EXPECT_EQ(read(R"({"ansi16": null})"), M::Ansi16);
  EXPECT_EQ(read(R"("Ansi16")").error().text,
            "unknown variant `Ansi16`, expected one of `truecolor`, `indexed256`, `ansi16`");
  EXPECT_EQ(read(R"("256")").error().text,
            "unknown variant `256`, expected one of `truecolor`, `indexed256`, `ansi16`");
  EXPECT_EQ(read("2").error().text, "invalid type: integer `2`, expected enum OutputColorMode");
  EXPECT_FALSE(read(R"({"ansi16": 1})"));
  EXPECT_FALSE(read(R"({"ansi16": null, "truecolor": null})"));
  for (M m : all_output_color_modes) {
    const std::string written = json::write_compact(write_output_color_mode(m));
    EXPECT_EQ(written, "\"" + std::string(key(m)) + "\"");
    EXPECT_EQ(read(written), m);
  }
  EXPECT_EQ(core::debug(M::Indexed256), "Indexed256");
}

TEST(Palette, XtermTableLayout) {
  const auto table = xterm256_table();
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(table[i], ansi16_palette[i]) << i;
  struct Case {
    std::uint8_t index;
    Color color;
  };
  const Case cases[] = {{16, {0, 0, 0}},      {21, {0, 0, 255}},      {196, {255, 0, 0}}, {231, {255, 255, 255}},
                        {17, {0, 0, 95}},     {59, {95, 95, 95}},     {232, {8, 8, 8}},   {244, {128, 128, 128}},
                        {255, {238, 238, 238}}, {7, {192, 192, 192}}, {8, {128, 128, 128}}};
  for (const auto& c : cases) {
    EXPECT_EQ(indexed_to_color(c.index), c.color) << int{c.index};
    EXPECT_EQ(table[c.index], c.color) << int{c.index};
  }
}

TEST(Palette, IndexOfAColourIsItsLowestPaletteIndex) {
  const auto table = xterm256_table();
  for (int i = 0; i < 256; ++i) {
    int lowest = 0;
    while (table[lowest] != table[i]) ++lowest;
    EXPECT_EQ(xterm256_index(table[i]), lowest) << i;
  }
  EXPECT_EQ(xterm256_index(Color{128, 128, 128}), 8);
  EXPECT_EQ(xterm256_index(Color{255, 0, 0}), 9);
  for (Color c : {Color{1, 2, 3}, Color{96, 0, 0}, Color{9, 9, 9}, Color{95, 95, 96}})
    EXPECT_EQ(xterm256_index(c), std::nullopt) << core::debug(c);
}

TEST(Palette, NearestSearchBreaksTiesTowardsTheLowerIndex) {
  struct Case {
    Color in;
    Color ansi16;
    Color indexed256;
  };
  const Case cases[] = {
      // (64,0,0) is 4096 from both black and dark red: black, the lower index.
      {{64, 0, 0}, {0, 0, 0}, {95, 0, 0}},
      {{200, 200, 200}, {192, 192, 192}, {198, 198, 198}},
      // Sixteen colours go by RGB distance, 256 by how alike they look: the
      // blue of the cube's lighter level is nearer than its brighter blue.
      {{100, 150, 200}, {128, 128, 128}, {95, 135, 175}},
      {{95, 0, 0}, {128, 0, 0}, {95, 0, 0}},
      // (4,4,4) is 48 from both (0,0,0) and (8,8,8) in RGB; its lightness
      // lies nearer the ramp's first grey.
      {{4, 4, 4}, {0, 0, 0}, {8, 8, 8}},
      {{10, 10, 10}, {0, 0, 0}, {8, 8, 8}},
      {{180, 0, 0}, {128, 0, 0}, {175, 0, 0}},
      {{238, 238, 238}, {255, 255, 255}, {238, 238, 238}},
      // Dark greens keep their hue in 256 colours (in RGB they were greys of
      // the ramp, 68 and 78): a lawn, a verge, a felt.
      {{46, 107, 44}, {0, 128, 0}, {0, 95, 0}},
      {{49, 122, 55}, {0, 128, 0}, {0, 135, 95}},
      {{39, 91, 66}, {0, 128, 128}, {0, 95, 95}},
      {{78, 95, 58}, {128, 128, 0}, {95, 95, 0}},
      // Only a standard colour itself is sent as one: the terminal decides
      // what the others of the first sixteen look like.
      {{0, 120, 0}, {0, 128, 0}, {0, 135, 0}},
      {{128, 0, 0}, {128, 0, 0}, {128, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_ansi16(c.in), c.ansi16) << core::debug(c.in);
    EXPECT_EQ(nearest_indexed256(c.in), c.indexed256) << core::debug(c.in);
    EXPECT_EQ(map_output_color(c.in, M::Ansi16, true), c.ansi16) << core::debug(c.in);
    EXPECT_EQ(map_output_color(c.in, M::Indexed256, false), c.indexed256) << core::debug(c.in);
  }
  for (Color p : xterm256_table()) EXPECT_EQ(nearest_indexed256(p), p) << core::debug(p);
  for (Color p : ansi16_palette) EXPECT_EQ(nearest_ansi16(p), p) << core::debug(p);
}

// Runs `f` on a fresh thread, so it sees an empty reduction cache.
template <typename F>
void on_fresh_thread(F f) {
  std::thread t(f);
  t.join();
}

TEST(MapOutputColor, NoneAndTruecolorPassThroughWithoutTouchingTheCache) {
  on_fresh_thread([] {
    for (M m : all_output_color_modes) {
      EXPECT_EQ(map_output_color(std::nullopt, m, true), std::nullopt);
      EXPECT_EQ(map_output_color(std::nullopt, m, false), std::nullopt);
    }
    for (Color c : {Color{1, 2, 3}, Color{64, 0, 0}, Color{255, 0, 1}})
      EXPECT_EQ(map_output_color(c, M::Truecolor, true), c);
    EXPECT_EQ(color_cache_size(), 0u);
  });
}

TEST(MapOutputColor, CacheKeysForegroundAndModeApart) {
  on_fresh_thread([] {
    const Color c{100, 150, 200};
    EXPECT_EQ(map_output_color(c, M::Indexed256, true), (Color{95, 135, 175}));
    EXPECT_EQ(map_output_color(c, M::Indexed256, false), (Color{95, 135, 175}));
    EXPECT_EQ(color_cache_size(), 2u);
    EXPECT_EQ(map_output_color(c, M::Indexed256, true), (Color{95, 135, 175}));  // a hit
    EXPECT_EQ(color_cache_size(), 2u);
    // The mode is part of the key: the same colour in ansi16 is a new entry
    // and does not come back as the indexed256 reduction.
    EXPECT_EQ(map_output_color(c, M::Ansi16, true), (Color{128, 128, 128}));
    EXPECT_EQ(color_cache_size(), 3u);
  });
}

TEST(MapOutputColor, CacheStaysBoundedAndCorrectPastItsCapacity) {
  on_fresh_thread([] {
    const std::size_t n = color_cache_capacity + 1000;
    for (std::size_t i = 0; i < n; ++i) {
      const Color c{static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
      ASSERT_EQ(map_output_color(c, M::Ansi16, true), nearest_ansi16(c)) << i;
      ASSERT_LE(color_cache_size(), color_cache_capacity);
    }
    const Color first{0, 0, 0};
    EXPECT_EQ(map_output_color(first, M::Ansi16, true), first);
  });
}

}  // namespace
}  // namespace qartore::render
