/*
 * Pins down how a snake looks cell by cell: an appearance, made of variant, skin and inversion,
 * takes the context of one cell and returns its text and two colours. The first tests run tables
 * of contexts through this and compare colour pairs, in full colour and in sixteen colours. Later
 * ones cover the names and numbers that stand for skins in data, the templates that decide which
 * ribbon samples are dim, and the contexts built from a trail of cells. The blink is checked
 * against a search tick by tick instead of a table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"
#include "qarto/skins/skin.hpp"
#include "qarto/skins/templates.hpp"

using namespace qarto::skins;
using qartore::core::RibbonSample;

namespace {

// Short names for the tables of sides and headings. A side of none means there is no neighbour
// there, as at either end of the snake or at a gap in its trail.
constexpr auto U = Direction2::Up;
constexpr auto D = Direction2::Down;
constexpr auto L = Direction2::Left;
constexpr auto R = Direction2::Right;
constexpr std::optional<Direction2> none = std::nullopt;

constexpr Color K{0, 0, 0};
constexpr Color red{255, 0, 0};        // variant 0's base colour
constexpr Color dark_red{128, 0, 0};   // and its shade
constexpr Color orange{255, 150, 40};  // variant 5
// The shade of variant 5: each channel of orange halved and rounded down, 255 to 127, 150 to 75
// and 40 to 20. Red's shade is 128, so this rounding does not give every shade.
constexpr Color brown{127, 75, 20};

// One row of the table: an appearance and a context go in, the text and both colours are expected
// out. The text is a view, which suits string literals but would dangle on a temporary string.
struct CellCase {
  std::string name;
  SnakeAppearance appearance;
  SnakeCellContext context;
  std::string_view text;
  Color fg;
  Color bg;
};

// Takes the skin first, while the struct starts with the variant. The colour mode stays at its
// default, which gives the full colours.
SnakeAppearance skin(SnakeSkin s, std::uint64_t variant = 0, bool inverted = false) { return {variant, s, inverted}; }

// A body cell: its index, the sides of its neighbours and its heading.
SnakeCellContext at(std::uint64_t index, std::optional<Direction2> head, std::optional<Direction2> tail,
                    Direction2 heading = R) {
  // Tick and phase are 0, a moment when eyes would be shut, but the last field is false, so the
  // cell has no eyes and shows its body text.
  return {index, 0, 0, head, tail, heading, false};
}
// A head cell with eyes at an animation time.
SnakeCellContext head(std::uint64_t tick, std::uint64_t phase = 0, std::uint64_t index = 0) {
  // Nothing lies ahead of a head, so its head side is none, and its body lies to the left while it
  // heads right. Tick and phase together decide whether the eyes are open.
  return {index, tick, phase, none, L, R, true};
}

// Colours are compared through their debug text, so a failing case prints values that can be read.
std::string text_of(const Color& c) { return qartore::core::debug(c); }

// Indexes start at 0, so the shaded stripes are 2, 5, 8 and so on. Eyes are shut while (tick +
// phase) mod 53 is 0 or 1: 50 + 3 leaves 0 and shuts them, 0 + 2 leaves 2 and opens them. Eyes
// replace the text but keep the cell's background, as the case with index 2 shows.
TEST(SnakeCell, EverySkinRule) {
  // The head side is given before the tail side. Where a side is missing the heading stands in for
  // it: a Blocks cell without a tail that heads up gets the same half block as one whose tail lies
  // below, and a single Flat cell heading up looks like a vertical one. Variants repeat after 8,
  // so 13 is 13 - 8 = 5.
  const std::vector<CellCase> cases = {
      // stripes: shade on base, every third cell's background in the shade
      {"stripes 0", skin(SnakeSkin::Stripes), at(0, L, R), "  ", dark_red, red},
      {"stripes 1", skin(SnakeSkin::Stripes), at(1, L, R), "  ", dark_red, red},
      {"stripes 2", skin(SnakeSkin::Stripes), at(2, L, R), "  ", dark_red, dark_red},
      {"stripes inverted 0", skin(SnakeSkin::Stripes, 0, true), at(0, L, R), "  ", red, dark_red},
      {"stripes inverted 2", skin(SnakeSkin::Stripes, 0, true), at(2, L, R), "  ", red, red},
      {"stripes eyes on a shaded cell", skin(SnakeSkin::Stripes), head(5, 0, 2), "👀", K, dark_red},
      // eyes and the blink: two ticks in every 53
      {"blink at 0", skin(SnakeSkin::Stripes), head(0), "--", K, red},
      {"blink at 1", skin(SnakeSkin::Stripes), head(1), "--", K, red},
      {"open at 2", skin(SnakeSkin::Stripes), head(2), "👀", K, red},
      {"blink at 53", skin(SnakeSkin::Stripes), head(53), "--", K, red},
      {"blink at 54", skin(SnakeSkin::Stripes), head(54), "--", K, red},
      {"open at 55", skin(SnakeSkin::Stripes), head(55), "👀", K, red},
      {"phase adds to the tick", skin(SnakeSkin::Stripes), head(50, 3), "--", K, red},
      {"phase moves the blink away", skin(SnakeSkin::Stripes), head(0, 2), "👀", K, red},
      {"triangle eyes", skin(SnakeSkin::Triangle), head(9), "👀", dark_red, red},
      {"blocks eyes", skin(SnakeSkin::Blocks), head(9), "👀", dark_red, red},
      {"flat eyes", skin(SnakeSkin::Flat), head(9), "👀", dark_red, red},
      {"solid eyes", skin(SnakeSkin::Solid), head(0), "--", K, red},
      {"scales eyes", skin(SnakeSkin::Scales), head(9), "👀", K, red},
      {"skinny eyes", skin(SnakeSkin::Skinny), head(9), "👀", K, red},
      {"noodle eyes", skin(SnakeSkin::Noodle), head(9), "👀", red, red},
      // triangle: the corners are blank, everything else points along the heading
      {"triangle corner up-left", skin(SnakeSkin::Triangle), at(3, U, L, U), "  ", dark_red, red},
      {"triangle corner down-right", skin(SnakeSkin::Triangle), at(3, D, R, D), "  ", dark_red, red},
      {"triangle corner left-down", skin(SnakeSkin::Triangle), at(3, L, D, L), "  ", dark_red, red},
      {"triangle corner right-up", skin(SnakeSkin::Triangle), at(3, R, U, R), "  ", dark_red, red},
      {"triangle up", skin(SnakeSkin::Triangle), at(3, U, D, U), "▶ ", dark_red, red},
      {"triangle down straight", skin(SnakeSkin::Triangle), at(3, D, U, D), " ◀", dark_red, red},
      {"triangle left", skin(SnakeSkin::Triangle), at(3, L, U, L), "🭊🬿", dark_red, red},
      {"triangle right alone", skin(SnakeSkin::Triangle), at(0, none, none, R), "🭥🭚", dark_red, red},
      // blocks: odd cells plain, even cells a half block on the tail side
      {"blocks odd", skin(SnakeSkin::Blocks), at(1, L, U), "  ", dark_red, red},
      {"blocks tail up", skin(SnakeSkin::Blocks), at(2, D, U), " ▀", dark_red, red},
      {"blocks tail down", skin(SnakeSkin::Blocks), at(2, U, D), "▄ ", dark_red, red},
      {"blocks tail left", skin(SnakeSkin::Blocks), at(2, R, L), "▀ ", dark_red, red},
      {"blocks tail right", skin(SnakeSkin::Blocks), at(2, L, R), " ▄", dark_red, red},
      {"blocks no tail heading up", skin(SnakeSkin::Blocks), at(4, U, none, U), "▄ ", dark_red, red},
      {"blocks no tail heading down", skin(SnakeSkin::Blocks), at(4, D, none, D), " ▀", dark_red, red},
      {"blocks no tail heading left", skin(SnakeSkin::Blocks), at(4, L, none, L), " ▄", dark_red, red},
      {"blocks no tail heading right", skin(SnakeSkin::Blocks), at(4, R, none, R), "▀ ", dark_red, red},
      // flat: the 25 entries, some by heading
      {"flat up-up", skin(SnakeSkin::Flat), at(3, U, U), "▀▀", dark_red, red},
      {"flat up-down", skin(SnakeSkin::Flat), at(3, U, D), "█ ", dark_red, red},
      {"flat down-left", skin(SnakeSkin::Flat), at(3, D, L), "▀█", dark_red, red},
      {"flat left-up", skin(SnakeSkin::Flat), at(3, L, U), "▄█", dark_red, red},
      {"flat right-right", skin(SnakeSkin::Flat), at(3, R, R), " █", dark_red, red},
      {"flat up-none heading left", skin(SnakeSkin::Flat), at(3, U, none, L), "█▄", dark_red, red},
      {"flat right-none heading down", skin(SnakeSkin::Flat), at(3, R, none, D), " ▀", dark_red, red},
      {"flat none-left heading down", skin(SnakeSkin::Flat), at(3, none, L, D), "▀█", dark_red, red},
      {"flat none-right heading left", skin(SnakeSkin::Flat), at(3, none, R, L), "▄▄", dark_red, red},
      {"flat one cell heading up", skin(SnakeSkin::Flat), at(0, none, none, U), "█ ", dark_red, red},
      {"flat one cell heading right", skin(SnakeSkin::Flat), at(0, none, none, R), "▀▀", dark_red, red},
      // solid
      {"solid", skin(SnakeSkin::Solid), at(7, L, R), "  ", red, red},
      {"variant 13 is variant 5", skin(SnakeSkin::Solid, 13), at(1, L, R), "  ", orange, orange},
      {"variant 13 shade", skin(SnakeSkin::Stripes, 13), at(2, L, R), "  ", brown, brown},
      // scales: the flat layout in braille, denser on every third cell
      {"scales up-right", skin(SnakeSkin::Scales), at(0, U, R), "⣇⣀", dark_red, red},
      {"scales up-right dense", skin(SnakeSkin::Scales), at(2, U, R), "⣿⣀", dark_red, red},
      {"scales left-down", skin(SnakeSkin::Scales), at(4, L, D), "⡀ ", dark_red, red},
      {"scales none-none heading right dense", skin(SnakeSkin::Scales), at(5, none, none, R), "⠛⠉", dark_red, red},
      {"scales down-none heading left", skin(SnakeSkin::Scales), at(1, D, none, L), " ⢀", dark_red, red},
      // skinny: the thin table, foreground alternating
      {"skinny vertical even", skin(SnakeSkin::Skinny), at(2, U, D), "█", red, red},
      {"skinny vertical odd", skin(SnakeSkin::Skinny), at(3, U, D), "█", dark_red, red},
      {"skinny up-left", skin(SnakeSkin::Skinny), at(2, U, L), "█", red, red},
      {"skinny up-right", skin(SnakeSkin::Skinny), at(2, U, R), "█▄", red, red},
      {"skinny left-up", skin(SnakeSkin::Skinny), at(2, L, U), "█ ", red, red},
      {"skinny horizontal", skin(SnakeSkin::Skinny), at(1, L, R), "▄▄", dark_red, red},
      // noodle: the thin table in box lines
      {"noodle one cell heading left", skin(SnakeSkin::Noodle), at(0, none, none, L), "──", red, red},
      {"noodle one cell heading down", skin(SnakeSkin::Noodle), at(0, none, none, D), "│ ", red, red},
      {"noodle tail end", skin(SnakeSkin::Noodle), at(6, U, none, U), "│ ", red, red},
      {"noodle only a tail neighbour", skin(SnakeSkin::Noodle), at(6, none, L, U), "──", red, red},
      {"noodle up-left", skin(SnakeSkin::Noodle), at(1, U, L), "╯ ", red, red},
      {"noodle up-right", skin(SnakeSkin::Noodle), at(1, U, R), "╰─", red, red},
      {"noodle down-left", skin(SnakeSkin::Noodle), at(1, D, L), "╮ ", red, red},
      {"noodle down-right", skin(SnakeSkin::Noodle), at(1, D, R), "╭─", red, red},
      {"noodle right-up", skin(SnakeSkin::Noodle), at(1, R, U), "╰─", red, red},
      {"noodle left-up", skin(SnakeSkin::Noodle), at(1, L, U), "╯ ", red, red},
      {"noodle left-down", skin(SnakeSkin::Noodle), at(1, L, D), "╮ ", red, red},
      {"noodle right-down", skin(SnakeSkin::Noodle), at(1, R, D), "╭─", red, red},
      {"noodle reversed vertical", skin(SnakeSkin::Noodle), at(1, U, U), "│ ", red, red},
      // classic: one look for every cell, whatever the scheme, inversion or eyes
      {"classic body", skin(SnakeSkin::Classic), at(4, L, R), "██", classic_green, classic_green},
      {"classic head", skin(SnakeSkin::Classic, 3, true), head(0), "██", classic_green, classic_green},
      {"classic head open", skin(SnakeSkin::Classic, 6), head(20), "██", classic_green, classic_green},
      // sausage: caps at both ends, links along the body, corners
      {"sausage head by heading", skin(SnakeSkin::Sausage), {0, 0, 0, none, none, R, true}, "█🭬", sausage_brown,
       sausage_brown},
      {"sausage head by neighbour", skin(SnakeSkin::Sausage, 2, true), {0, 0, 0, U, none, L, true},
       "🭃🭎", sausage_brown, sausage_brown},
      {"sausage alone", skin(SnakeSkin::Sausage), at(0, none, none, L), "█🭬", sausage_brown, sausage_brown},
      {"sausage tail end", skin(SnakeSkin::Sausage), at(5, U, none, U), "🭔🭟", sausage_brown, sausage_brown},
      {"sausage vertical even", skin(SnakeSkin::Sausage), at(2, U, D), "🭨🭪", sausage_brown, sausage_brown},
      {"sausage vertical odd", skin(SnakeSkin::Sausage), at(3, D, U), "██", sausage_brown, sausage_brown},
      {"sausage left link", skin(SnakeSkin::Sausage), at(0, L, R), "🮛█", sausage_brown, sausage_brown},
      {"sausage right link", skin(SnakeSkin::Sausage), at(2, R, L), "█🮛", sausage_brown, sausage_brown},
      {"sausage horizontal odd", skin(SnakeSkin::Sausage), at(1, R, L), "██", sausage_brown, sausage_brown},
      {"sausage no head side uses heading", skin(SnakeSkin::Sausage), at(2, none, L, U), "🭨🭪", sausage_brown,
       sausage_brown},
      {"sausage corner up-left", skin(SnakeSkin::Sausage), at(1, U, L), "█◤", sausage_brown, sausage_brown},
      {"sausage corner left-up", skin(SnakeSkin::Sausage), at(2, L, U), "█◤", sausage_brown, sausage_brown},
      {"sausage corner right-up", skin(SnakeSkin::Sausage), at(1, R, U), "◥█", sausage_brown, sausage_brown},
      {"sausage corner down-left", skin(SnakeSkin::Sausage), at(1, D, L), "█◣", sausage_brown, sausage_brown},
      {"sausage corner right-down", skin(SnakeSkin::Sausage), at(1, R, D), "◢█", sausage_brown, sausage_brown},
  };
  for (const CellCase& c : cases) {
    // Names the case in each failure message. The checks below do not end the test, so one run
    // reports all the wrong rows.
    SCOPED_TRACE(c.name);
    const SnakeCellLook look = c.appearance.cell(c.context);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(text_of(look.fg), text_of(c.fg));
    EXPECT_EQ(text_of(look.bg), text_of(c.bg));
  }
}

TEST(SnakeAppearance, BodyColoursByScheme) {
  EXPECT_EQ(skin(SnakeSkin::Solid, 6).body_colors(), (BodyColors{{82, 82, 82}, {41, 41, 41}}));
  // Inversion swaps the pair: variant 7 is white with a grey shade, so grey comes first here.
  // Classic and Sausage use one colour for both, and neither variant nor inversion changes it.
  EXPECT_EQ(skin(SnakeSkin::Solid, 7, true).body_colors(), (BodyColors{{192, 192, 192}, {255, 255, 255}}));
  EXPECT_EQ(skin(SnakeSkin::Solid, 13).body_colors(), (BodyColors{orange, brown}));
  EXPECT_EQ(skin(SnakeSkin::Classic, 2, true).body_colors(), (BodyColors{classic_green, classic_green}));
  EXPECT_EQ(skin(SnakeSkin::Sausage, 1).body_colors(), (BodyColors{sausage_brown, sausage_brown}));
}

// In sixteen colours every scheme, inverted or not, and the two skins with a
// colour of their own keep a pair nobody else has, made of standard colours
// as they are (so no reduction can merge two of them), never black on black
// and never the lawn's dark green; the cells draw with those colours only.
TEST(SnakeAppearance, SixteenColourSchemesStayApart) {
  using qartore::render::OutputColorMode;
  constexpr Color lawn{0, 128, 0};
  struct Look {
    std::string name;
    SnakeAppearance appearance;
  };
  std::vector<Look> looks;
  // Eight variants, plain and inverted, make 16 looks; Classic and Sausage bring them to 18. Each
  // carries a name so that a clash can say which two looks are involved.
  for (std::uint64_t variant = 0; variant < 8; ++variant) {
    for (const bool inverted : {false, true}) {
      looks.push_back({"scheme " + std::to_string(variant) + (inverted ? " inverted" : ""),
                       skin(SnakeSkin::Blocks, variant, inverted)});
    }
  }
  looks.push_back({"classic", skin(SnakeSkin::Classic)});
  looks.push_back({"sausage", skin(SnakeSkin::Sausage)});
  // Applied once the list is complete, so that no look is left in full colour. It has to come
  // before body_colors is asked, because the mode decides which pair is returned.
  for (Look& look : looks) look.appearance.color_mode = OutputColorMode::Ansi16;

  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    const BodyColors colours = looks[i].appearance.body_colors();
    for (const Color c : {colours.body, colours.shade}) {
      // A colour that is its own nearest standard colour passes through the reduction unchanged,
      // so pairs that differ here still differ on a sixteen-colour terminal.
      EXPECT_EQ(qartore::render::nearest_ansi16(c), c) << text_of(c);
      EXPECT_NE(c, lawn);
    }
    EXPECT_FALSE(colours.body == K && colours.shade == K);
    // Looking back at the earlier looks is enough: any two of the 18 meet exactly once, in 18 · 17
    // / 2 = 153 comparisons, and no look is compared with itself.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(looks[j].appearance.body_colors(), colours) << "the same pair as " << looks[j].name;
    }
    for (const SnakeSkin each : {SnakeSkin::Stripes, SnakeSkin::Triangle, SnakeSkin::Blocks, SnakeSkin::Flat,
                                 SnakeSkin::Scales, SnakeSkin::Skinny, SnakeSkin::Noodle}) {
      SnakeAppearance drawn = looks[i].appearance;
      // Classic and Sausage get their colours from the skin, so replacing it would test an
      // ordinary scheme instead. The sixteen schemes take on each of the seven skins in turn.
      if (drawn.skin != SnakeSkin::Classic && drawn.skin != SnakeSkin::Sausage) drawn.skin = each;
      // Indexes 0 to 3 reach even and odd cells, which matter to Blocks and Skinny, and index 2,
      // the third cell, which Stripes and Scales draw differently.
      for (std::uint64_t index = 0; index < 4; ++index) {
        const SnakeCellLook cell = drawn.cell(at(index, R, L));
        for (const Color c : {cell.fg, cell.bg}) {
          EXPECT_TRUE(c == colours.body || c == colours.shade || c == K) << skin_name(each) << " " << text_of(c);
        }
      }
    }
  }
  // The full-colour schemes are the same as ever.
  SnakeAppearance orange16 = skin(SnakeSkin::Solid, 5);
  EXPECT_EQ(orange16.body_colors(), (BodyColors{orange, brown}));
  // The check before this one uses the default mode. With 256 colours the pair is the same, so the
  // standard colours tested above do not leak into this mode.
  orange16.color_mode = OutputColorMode::Indexed256;
  EXPECT_EQ(orange16.body_colors(), (BodyColors{orange, brown}));
}

TEST(SnakeSkinNames, RoundTripAndRefuseEverythingElse) {
  // Position in the table, value of the enum and number in data have to agree. Inserting a skin in
  // the middle of one of them would give existing numbers another meaning. The loop walks the
  // table, so a new entry is covered without a change here.
  for (std::size_t i = 0; i < skin_names.size(); ++i) {
    const SnakeSkin s = skin_names[i].skin;
    EXPECT_EQ(static_cast<std::size_t>(s), i);
    EXPECT_EQ(snake_skin_from_name(skin_name(s)), s);
    EXPECT_EQ(snake_skin_from_number(i), s);
  }
  EXPECT_EQ(skin_name(SnakeSkin::Sausage), "sausage");
  // Names have to match exactly: a capital letter or a trailing space is refused, not folded or
  // trimmed, and an empty string names no skin.
  for (std::string_view bad : {"Stripes", "", "stripes ", "gerald"}) {
    EXPECT_EQ(snake_skin_from_name(bad), std::nullopt) << bad;
  }
  // A number from data that names no skin is refused before anything indexes by it.
  EXPECT_EQ(snake_skin_from_number(10), std::nullopt);
  // Ten skins take the numbers 0 to 9, so 10 above is the first one refused. The largest 64-bit
  // value below shows that the range is checked on the whole number, before narrowing could turn
  // it into a small one.
  EXPECT_EQ(snake_skin_from_number(255), std::nullopt);
  EXPECT_EQ(snake_skin_from_number(UINT64_MAX), std::nullopt);
}

TEST(SnakeSkinJson, NamesReadAndWrite) {
  using qartore::json::read_text;
  // The reader is handed a node of the parsed text. The result holds either the value, which can
  // be compared directly, or an error whose message the checks below look at.
  auto skin_of = [](std::string_view text) {
    return read_text<SnakeSkin>(text, [](const qartore::json::Node& n) { return read_snake_skin(n); });
  };
  auto scheme_of = [](std::string_view text) {
    return read_text<SkinScheme>(text, [](const qartore::json::Node& n) { return read_skin_scheme(n); });
  };
  EXPECT_EQ(skin_of("\"noodle\""), SnakeSkin::Noodle);
  // A skin may also come as an object with its name as the key and null as the value. Writing,
  // further down, gives the plain string.
  EXPECT_EQ(skin_of("{\"classic\": null}"), SnakeSkin::Classic);
  EXPECT_EQ(scheme_of("\"inverted\""), SkinScheme::Inverted);
  EXPECT_EQ(scheme_of("\"primary\""), SkinScheme::Primary);

  const auto bad_skin = skin_of("\"Noodle\"");
  ASSERT_FALSE(bad_skin);
  // Column 8 is the end of the value, since "Noodle" is eight characters long with its quotes. The
  // message lists all ten names, so adding a skin changes this text as well.
  EXPECT_EQ(bad_skin.error().message(),
            "unknown variant `Noodle`, expected one of `stripes`, `triangle`, `blocks`, `flat`, `solid`, `scales`, "
            "`skinny`, `noodle`, `classic`, `sausage` at line 1 column 8");
  const auto bad_scheme = scheme_of("3");
  ASSERT_FALSE(bad_scheme);
  // A number is refused for its kind, before it can be compared with the names, so the message
  // speaks of the enum. Only that part is checked, not the whole text.
  EXPECT_NE(bad_scheme.error().message().find("expected enum SkinScheme"), std::string::npos)
      << bad_scheme.error().message();

  EXPECT_EQ(qartore::json::write_compact(write_snake_skin(SnakeSkin::Scales)), "\"scales\"");
  EXPECT_EQ(qartore::json::write_compact(write_skin_scheme(SkinScheme::Inverted)), "\"inverted\"");
}

// --- templates ----------------------------------------------------------------

struct DimCase {
  std::string name;
  TemplateKind kind;
  // Along grows from the tail to the head, so along = length is the head itself. A negative across
  // is the snake's left side.
  RibbonSample sample;  // along, across, width, length
  bool dim;
};

// Blocks are counted from the head, by length - along: at length 10 and width 2, along 9 is 1 away
// and in the gap, along 6 is 4 away and in the next block. Rings are counted from the tail in
// threes: at width 4, along 3.5 is in the second, 6.5 in the third and dim, and 9.1 in the first
// of the next three.
TEST(SkinTemplate, DimAtChosenSamples) {
  // Several rows come in pairs on either side of an edge. Half body changes between across -0.1
  // and 0.1. The zig-zag's dim band lies on the middle line at the head, but half a unit back it
  // has moved left, so across -0.5 is dim there and 0 is not.
  const std::vector<DimCase> cases = {
      {"plain", TemplateKind::Plain, {3.0f, -0.9f, 2.0f, 10.0f}, false},
      {"half body left", TemplateKind::HalfBody, {3.0f, -0.1f, 2.0f, 10.0f}, true},
      {"half body right", TemplateKind::HalfBody, {3.0f, 0.1f, 2.0f, 10.0f}, false},
      {"segments even", TemplateKind::Segments, {1.0f, 0.0f, 2.0f, 10.0f}, false},
      {"segments odd", TemplateKind::Segments, {2.5f, 0.0f, 2.0f, 10.0f}, true},
      {"segments width at least 1", TemplateKind::Segments, {1.5f, 0.0f, 0.5f, 10.0f}, true},
      {"rings third", TemplateKind::Rings, {6.5f, 0.0f, 4.0f, 20.0f}, true},
      {"rings second", TemplateKind::Rings, {3.5f, 0.0f, 4.0f, 20.0f}, false},
      {"rings first again", TemplateKind::Rings, {9.1f, 0.0f, 4.0f, 20.0f}, false},
      {"blocks at the head, left", TemplateKind::Blocks, {10.0f, -0.5f, 2.0f, 10.0f}, true},
      {"blocks at the head, right", TemplateKind::Blocks, {10.0f, 0.5f, 2.0f, 10.0f}, false},
      {"blocks gap", TemplateKind::Blocks, {9.0f, -0.5f, 2.0f, 10.0f}, false},
      {"blocks next block", TemplateKind::Blocks, {6.0f, -0.5f, 2.0f, 10.0f}, true},
      {"zig-zag peak inside band", TemplateKind::ZigZag, {10.0f, 0.0f, 2.0f, 10.0f}, true},
      {"zig-zag peak outside band", TemplateKind::ZigZag, {10.0f, 0.5f, 2.0f, 10.0f}, false},
      {"zig-zag slope inside", TemplateKind::ZigZag, {9.5f, -0.5f, 2.0f, 10.0f}, true},
      {"zig-zag slope outside", TemplateKind::ZigZag, {9.5f, 0.0f, 2.0f, 10.0f}, false},
      {"zig-zag trough", TemplateKind::ZigZag, {9.0f, -1.0f, 2.0f, 10.0f}, false},
      {"scales on the arc top", TemplateKind::Scales, {9.0f, 0.2f, 4.0f, 10.0f}, true},
      {"scales inside a scale", TemplateKind::Scales, {9.0f, 0.5f, 4.0f, 10.0f}, false},
      {"scales at a scale's edge", TemplateKind::Scales, {10.0f, 0.8f, 4.0f, 10.0f}, true},
      {"scales second row edge", TemplateKind::Scales, {9.0f, -0.2f, 4.0f, 10.0f}, true},
      {"scales second row inside", TemplateKind::Scales, {9.0f, -0.5f, 4.0f, 10.0f}, false},
  };
  for (const DimCase& c : cases) {
    // Only the kind is given, so the template's second member keeps its default.
    EXPECT_EQ(SkinTemplate{c.kind}.dim_at(c.sample), c.dim) << c.name;
  }
}

TEST(SkinTemplate, KindPerSkin) {
  // All ten skins are listed. Solid, Noodle, Classic and Sausage are plain; for the last two
  // dimming would show nothing anyway, because their shade equals their body colour.
  const std::vector<std::pair<SnakeSkin, TemplateKind>> kinds = {
      {SnakeSkin::Stripes, TemplateKind::Rings},   {SnakeSkin::Triangle, TemplateKind::ZigZag},
      {SnakeSkin::Blocks, TemplateKind::Blocks},   {SnakeSkin::Flat, TemplateKind::HalfBody},
      {SnakeSkin::Solid, TemplateKind::Plain},     {SnakeSkin::Scales, TemplateKind::Scales},
      {SnakeSkin::Skinny, TemplateKind::Segments}, {SnakeSkin::Noodle, TemplateKind::Plain},
      {SnakeSkin::Classic, TemplateKind::Plain},   {SnakeSkin::Sausage, TemplateKind::Plain},
  };
  for (const auto& [s, kind] : kinds) {
    // Comparing the whole template fixes its second member at 2/3 for each skin too, not just the
    // kind.
    EXPECT_EQ(SkinTemplate::for_skin(s), (SkinTemplate{kind, 2.0f / 3.0f})) << skin_name(s);
  }
}

}  // namespace

namespace {

TEST(TrailCellContext, NeighboursOnlyWhereAdjacentAndCounted) {
  using qartore::core::Vec2i;
  // Head (2, 0); a gap between (1, 1) and (5, 1) where the trail jumped.
  const std::vector<Vec2i> trail{{2, 0}, {1, 0}, {1, 1}, {5, 1}, {6, 1}};
  // Index 0 is the head and gets the eyes. With no cell before it, it takes the heading passed in,
  // up, although its body lies to the left.
  EXPECT_EQ(trail_cell_context(trail, 0, 5, U), (SnakeCellContext{0, 0, 0, none, L, U, true}));
  // With a neighbour on the head side the heading is that side, right in this case, and the U
  // passed in is ignored.
  EXPECT_EQ(trail_cell_context(trail, 1, 5, U), (SnakeCellContext{1, 0, 0, R, D, R, false}));
  EXPECT_EQ(trail_cell_context(trail, 2, 5, U), (SnakeCellContext{2, 0, 0, U, none, U, false}));
  // After the jump from (1, 1) to (5, 1) no neighbour is left on the head side, so the heading
  // passed in counts again. The cell still gets no eyes: a missing neighbour does not make it a
  // head.
  EXPECT_EQ(trail_cell_context(trail, 3, 5, L), (SnakeCellContext{3, 0, 0, none, R, L, false}));
  // The last counted cell has no tail-side neighbour.
  EXPECT_EQ(trail_cell_context(trail, 1, 2, U), (SnakeCellContext{1, 0, 0, R, none, R, false}));
  // INT32_MIN - INT32_MAX does not fit in 32 bits. Wrapped round it would be 1 and pass for a
  // neighbour on the right, so the difference must not be taken in plain 32-bit arithmetic.
  EXPECT_EQ(neighbour_side({INT32_MAX, 0}, {INT32_MIN, 0}), std::nullopt);
}

}  // namespace

namespace {

// The next turn of the eyes, found tick by tick, wherever the tick and the
// phase lie, the sum they wrap included.
TEST(SnakeBlink, TheNextTurnIsTheFirstTickTheEyesChange) {
  // Phases near this value make tick + phase wrap to 0, and the blink jumps there because 2^64 is
  // no multiple of 53. With this phase and tick 0 the sum leaves 14 and the eyes are open; one
  // tick later it is 0 and they are shut, so the turn is at 1 and not 39 ticks on.
  constexpr std::uint64_t most = ~std::uint64_t{0};
  const std::uint64_t phases[] = {0, 1, 17, 52, 53, 1000003, most - 60, most - 1, most};
  // The largest tick is most - 53, so the search below, which goes at most one blink cycle
  // further, cannot run past the last tick.
  const std::uint64_t ticks[] = {0, 1, 2, 50, 51, 52, 53, 54, 12345, most - 70, most - 53, most - 54};
  for (const std::uint64_t phase : phases) {
    for (const std::uint64_t tick : ticks) {
      // A plain search gives the expected answer. With phase 0, tick 0 is shut until 2, and tick 2
      // is open until 53. The limit on turn - tick ends the loop even if the eyes never changed.
      std::uint64_t turn = tick + 1;
      while (eyes_shut(turn, phase) == eyes_shut(tick, phase) && turn - tick < blink_cycle) ++turn;
      EXPECT_EQ(eyes_turn_after(tick, phase), turn) << tick << " " << phase;
    }
  }
}

TEST(SnakeSkinDeathTest, ASkinCastPastTheTableStops) {
  // Numbers are checked when they are read, but a cast can still make a value outside the table.
  // skin_name must then stop the program with this message instead of returning a name. The call
  // runs in a child process, so the other tests go on.
  EXPECT_DEATH((void)skin_name(static_cast<SnakeSkin>(10)), "snake skin out of range");
}

}  // namespace
