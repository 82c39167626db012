/*
 * Pins down how a material is named, printed, stored as JSON and applied to a frame cell, mostly
 * through tables of inputs with exact expected results. The shading tests build a layer cell and a
 * frame cell, pass them with a depth through a `ShadeContext`, and compare the resulting
 * `CellWrite`, where a colour may be kept, set or cleared. `Distort` also reads a backdrop, and
 * `make_backdrop` gives its main test and the sampling test the same small grid. The arithmetic
 * checked on its own first (luminance, desaturation, brightness) supplies the numbers that the
 * shading tests expect later.
 */
#include "qartore/render/material.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::render {
namespace {

// The lists are compared in order, so reordering either table fails here as surely as renaming a
// key.
TEST(MaterialKeys, KeysAndVariantsInTableOrder) {
  std::vector<std::string_view> keys;
  for (auto k : all_material_kinds) keys.push_back(key(k));
  EXPECT_EQ(keys, (std::vector<std::string_view>{"normal", "desaturate", "brightness", "invert", "distort"}));
  keys.clear();
  for (auto m : all_depth_modes) keys.push_back(key(m));
  EXPECT_EQ(keys, (std::vector<std::string_view>{"always", "less_or_equal", "equal", "greater_or_equal"}));
  // The last enumerators are tied to numbers: 4 closes five kinds and 3 closes four modes,
  // matching their places in the lists above.
  EXPECT_EQ(static_cast<int>(MaterialKind::Distort), 4);
  EXPECT_EQ(static_cast<int>(DepthMode::GreaterOrEqual), 3);
}

// Lookup by key is the lenient way in: outer blanks go, including the ideographic space U+3000 and
// the no-break space U+00A0, while a blank inside a word, as in "nor mal", makes it unknown.
TEST(MaterialKeys, FromKeyTrimsFoldsCaseAndTakesAliases) {
  struct MaterialCase {
    const char* text;
    std::optional<MaterialKind> expected;
  };
  const MaterialCase materials[] = {
      {"normal", MaterialKind::Normal},
      {"Desaturise", MaterialKind::Desaturate},
      {"BRIGHTEN", MaterialKind::Brightness},
      {"inverted", MaterialKind::Invert},
      {"negate", MaterialKind::Invert},
      {"TV", MaterialKind::Distort},
      {"warp", MaterialKind::Distort},
      {" displace\t", MaterialKind::Distort},
      {"\u3000invert\u00a0", MaterialKind::Invert},
      {"grey", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"nor mal", std::nullopt},
      {"NORMAL\u0130", std::nullopt},  // only ASCII letters fold
  };
  // The quotes around the text make blank and padded inputs visible in a failure message.
  for (const auto& c : materials) EXPECT_EQ(material_kind_from_key(c.text), c.expected) << '"' << c.text << '"';

  struct DepthCase {
    const char* text;
    std::optional<DepthMode> expected;
  };
  const DepthCase modes[] = {
      {" Greater_Or_Equal ", DepthMode::GreaterOrEqual},
      {"LE", DepthMode::LessOrEqual},
      {"lessorequal", DepthMode::LessOrEqual},
      {"eq", DepthMode::Equal},
      {"ge", DepthMode::GreaterOrEqual},
      {"always", DepthMode::Always},
      {"never", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : modes) EXPECT_EQ(depth_mode_from_key(c.text), c.expected) << '"' << c.text << '"';
}

// The first number is tested against the second: 4 against 3 fails `LessOrEqual` and passes
// `GreaterOrEqual`. Equal numbers pass `LessOrEqual`, so a layer at the same depth still draws.
TEST(MaterialKeys, DepthTest) {
  EXPECT_TRUE(depth_test(DepthMode::Always, 5, -5));
  EXPECT_TRUE(depth_test(DepthMode::LessOrEqual, 3, 3));
  EXPECT_FALSE(depth_test(DepthMode::LessOrEqual, 4, 3));
  EXPECT_TRUE(depth_test(DepthMode::Equal, -2, -2));
  EXPECT_FALSE(depth_test(DepthMode::Equal, 1, 2));
  EXPECT_TRUE(depth_test(DepthMode::GreaterOrEqual, 4, 3));
  EXPECT_FALSE(depth_test(DepthMode::GreaterOrEqual, 2, 3));
}

// The printed text also fixes the defaults: a plain `Material{}` is normal, ignores depth when
// testing, writes its own, and has no displacement. A displacement that is present prints wrapped
// in `Some(...)`.
TEST(MaterialText, PrintsRecordsAndVariantNames) {
  EXPECT_EQ(core::debug(Material{}),
            "Material { kind: Normal, depth_mode: Always, write_depth: true, displace: None }");
  EXPECT_EQ(core::debug(Material{MaterialKind::Distort, DepthMode::Always, false, std::nullopt}),
            "Material { kind: Distort, depth_mode: Always, write_depth: false, displace: None }");
  EXPECT_EQ(core::debug(Displace{}), "Displace { mid: 127, scale: 1, wrap_x: Wrap, wrap_y: Wrap }");
  EXPECT_EQ(core::debug(Material{MaterialKind::Invert, DepthMode::LessOrEqual, true,
                                 Displace{3, -2, WrapMode::Clamp, WrapMode::Transparent}}),
            "Material { kind: Invert, depth_mode: LessOrEqual, write_depth: true, displace: Some(Displace { mid: 3, "
            "scale: -2, wrap_x: Clamp, wrap_y: Transparent }) }");
}

// Desaturation moves each channel towards the luminance, here 119, by amount / 255: 0 leaves the
// colour alone and 255 gives full grey.
TEST(MaterialArithmetic, ChannelRules) {
  EXPECT_EQ(luminance({200, 100, 0}), 119);
  EXPECT_EQ(desaturated({200, 100, 0}, 255), (Color{119, 119, 119}));
  EXPECT_EQ(desaturated({200, 100, 0}, 0), (Color{200, 100, 0}));
  EXPECT_EQ(luminance({255, 255, 255}), 255);
  struct Case {
    std::uint8_t c, k, out;
  };
  // The factor 128 is neutral. Below it the results fit c * k / 128, so 200 by 64 is 100; above it
  // they fit c + (255 - c) * (k - 128) / 127, so 100 by 192 gains 155 * 64 / 127 = 78 and gives
  // 178. Factor 255 thus reaches full white even from 0.
  const Case brightness[] = {{200, 64, 100}, {100, 192, 178}, {100, 128, 100}, {77, 0, 0},
                             {77, 255, 255}, {0, 255, 255},   {255, 127, 253}, {255, 129, 255}};
  for (const auto& b : brightness) EXPECT_EQ(brightness_channel(b.c, b.k), b.out) << int(b.c) << " by " << int(b.k);
}

// The reader must give the same values and the same messages whichever route feeds it, so the JSON
// tests repeat their cases over these three.
constexpr json::Route material_routes[] = {json::Route::Text, json::Route::Value, json::Route::Buffered};

// A variant may be written as a bare string or as an object whose one member is null. The writer
// uses the string form, and the loops read it back to close the round trip.
TEST(MaterialJson, ExactKeysOrSingleNullMember) {
  for (auto route : material_routes) {
    EXPECT_EQ(json::read_text<MaterialKind>(R"("normal")", read_material_kind, route).value(), MaterialKind::Normal);
    EXPECT_EQ(json::read_text<MaterialKind>(R"({"distort": null})", read_material_kind, route).value(),
              MaterialKind::Distort);
    EXPECT_EQ(json::read_text<DepthMode>(R"("greater_or_equal")", read_depth_mode, route).value(),
              DepthMode::GreaterOrEqual);
    EXPECT_EQ(json::read_text<DepthMode>(R"({"equal": null})", read_depth_mode, route).value(), DepthMode::Equal);
  }
  for (auto k : all_material_kinds) {
    const std::string text = json::write_compact(write_material_kind(k));
    EXPECT_EQ(text, "\"" + std::string(key(k)) + "\"");
    EXPECT_EQ(json::read_text<MaterialKind>(text, read_material_kind, json::Route::Text).value(), k);
  }
  for (auto m : all_depth_modes)
    EXPECT_EQ(json::read_text<DepthMode>(json::write_compact(write_depth_mode(m)), read_depth_mode, json::Route::Text)
                  .value(),
              m);
}

// JSON is stricter than lookup by key: no trimming, case folding or aliases. "tv" and "LE" are
// refused here although `material_kind_from_key` and `depth_mode_from_key` take them.
TEST(MaterialJson, RefusesEverythingElse) {
  const std::string material_keys = "one of `normal`, `desaturate`, `brightness`, `invert`, `distort`";
  const std::string depth_keys = "one of `always`, `less_or_equal`, `equal`, `greater_or_equal`";
  struct Case {
    const char* text;
    bool depth_mode;
    std::string message;
  };
  const Case cases[] = {
      {R"("Normal")", false, "unknown variant `Normal`, expected " + material_keys},
      {R"("tv")", false, "unknown variant `tv`, expected " + material_keys},
      {R"(" normal")", false, "unknown variant ` normal`, expected " + material_keys},
      {R"("LE")", true, "unknown variant `LE`, expected " + depth_keys},
      {R"("le")", true, "unknown variant `le`, expected " + depth_keys},
      {R"({"grey": null})", false, "unknown variant `grey`, expected " + material_keys},
      {R"({})", false, "invalid value: map, expected map with a single key"},
      {R"({"normal": null, "invert": null})", false, "invalid value: map, expected map with a single key"},
      {R"({"normal": 1})", false, "invalid type: integer `1`, expected unit variant"},
      {R"({"always": {}})", true, "invalid type: map, expected unit variant"},
      {"0", false, "invalid type: integer `0`, expected enum MaterialKind"},
      {"true", true, "invalid type: boolean `true`, expected enum DepthMode"},
      {"null", false, "invalid type: null, expected enum MaterialKind"},
      {R"(["normal"])", false, "invalid type: sequence, expected enum MaterialKind"},
  };
  for (auto route : material_routes) {
    for (const auto& c : cases) {
      // The result type is a template argument, so a flag in the table has to choose between the
      // two readers at run time; both branches yield the same error type.
      const auto error = c.depth_mode ? json::read_text<DepthMode>(c.text, read_depth_mode, route).error()
                                      : json::read_text<MaterialKind>(c.text, read_material_kind, route).error();
      EXPECT_EQ(error.text, c.message) << c.text;
      // A position is expected on the text route alone; the other two report the same message
      // without one.
      EXPECT_EQ(error.position.has_value(), route == json::Route::Text) << c.text;
    }
  }
}

// --- shading -------------------------------------------------------------

constexpr Color kMaterialRed{200, 100, 0};
// It differs from `kMaterialRed` in all three channels, so a foreground and background that were
// swapped cannot compare equal.
constexpr Color kMaterialBlue{0, 0, 200};

// The cell is bold by default so that a test can see whether the layer's modifier reached the
// write.
Cell layer_cell(std::optional<Color> fg, std::optional<Color> bg, Glyph glyph = Glyph::empty()) {
  return Cell{std::move(glyph), fg, bg, 0, Modifier::BOLD};
}

// Position, backdrop and footprint are left at zero, null and empty, which is enough for kinds
// that look at just the layer and frame cells. `Distort` needs a real backdrop and builds its own
// context. The depth 5 should come back in the write unless depth is off or nothing is drawn.
CellWrite shade(const Material& m, const Cell& layer, const Cell& frame, std::int32_t depth = 5) {
  return m.shade(ShadeContext{layer, frame, 0, 0, nullptr, {}, depth});
}

Material with_kind(MaterialKind kind, bool write_depth = true) {
  return Material{kind, DepthMode::Always, write_depth, {}};
}

TEST(MaterialShade, NormalPaintsWhatTheLayerCellHas) {
  const Cell frame = Cell::narrow("x", kMaterialRed, kMaterialBlue, 0);
  // Background only: glyph and foreground kept, modifier written.
  CellWrite w = shade(Material{}, layer_cell(std::nullopt, kMaterialBlue), frame);
  EXPECT_EQ(w, (CellWrite{std::nullopt, ColorWrite::keep(), ColorWrite::set(kMaterialBlue), 5, Modifier::BOLD}));
  w = shade(with_kind(MaterialKind::Normal, false), layer_cell(std::nullopt, kMaterialBlue), frame);
  // Turning `write_depth` off removes the depth from a write that still paints its background.
  EXPECT_EQ(w.depth, std::nullopt);
  // Nothing to draw.
  EXPECT_EQ(shade(Material{}, layer_cell(std::nullopt, std::nullopt), frame), CellWrite{});
  // With neither glyph nor colours the write is wholly empty: the layer's bold and its depth are
  // dropped too, whether or not depth writing is on.
  EXPECT_EQ(shade(with_kind(MaterialKind::Normal, false), layer_cell(std::nullopt, std::nullopt), frame), CellWrite{});
  // A continuation, the right half of a wide glyph, does not count as something to draw by itself.
  EXPECT_EQ(shade(Material{}, layer_cell(std::nullopt, std::nullopt, Glyph::continuation()), frame), CellWrite{});
  // Text with no colours keeps both frame colours.
  w = shade(Material{}, layer_cell(std::nullopt, std::nullopt, Glyph::narrow("a")), frame);
  EXPECT_EQ(w, (CellWrite{Glyph::narrow("a"), ColorWrite::keep(), ColorWrite::keep(), 5, Modifier::BOLD}));
}

// For these kinds the layer colour steers the change and the frame colour is what gets changed.
// For `Desaturate` and `Brightness` each layer channel is the amount for the same frame channel;
// for `Invert` it matters merely that the layer has a colour.
TEST(MaterialShade, ColourKindsWorkChannelByChannel) {
  struct Case {
    const char* name;
    MaterialKind kind;
    std::optional<Color> layer_fg, layer_bg, frame_fg, frame_bg;
    ColorWrite fg, bg;
  };
  // Held as a function pointer, `set` still takes a braced colour in the table below.
  const auto set = ColorWrite::set;
  const auto keep = ColorWrite::keep();
  // Desaturating {200, 100, 0} by {255, 0, 0} takes red alone to 119, giving {119, 100, 0}.
  // Inverting subtracts from 255, so it becomes {55, 155, 255}. A missing frame colour is kept by
  // the first two kinds, but `Invert` treats a missing foreground as white and a missing
  // background as black, hence the black and white results.
  const Case cases[] = {
      {"desaturate fully", MaterialKind::Desaturate, Color{255, 255, 255}, {}, kMaterialRed, {}, set({119, 119, 119}), keep},
      {"desaturate by zero", MaterialKind::Desaturate, Color{0, 0, 0}, {}, kMaterialRed, {}, set(kMaterialRed), keep},
      {"desaturate per channel", MaterialKind::Desaturate, Color{255, 0, 0}, {}, kMaterialRed, {}, set({119, 100, 0}), keep},
      {"desaturate without frame fg",
       MaterialKind::Desaturate,
       Color{255, 255, 255},
       Color{255, 255, 255},
       {},
       kMaterialRed,
       keep,
       set({119, 119, 119})},
      {"brightness",
       MaterialKind::Brightness,
       Color{64, 192, 128},
       {},
       Color{200, 100, 100},
       {},
       set({100, 178, 100}),
       keep},
      {"brightness without frame colour", MaterialKind::Brightness, Color{0, 0, 0}, Color{0, 0, 0}, {}, {}, keep, keep},
      {"invert", MaterialKind::Invert, Color{1, 1, 1}, Color{1, 1, 1}, kMaterialRed, kMaterialBlue, set({55, 155, 255}),
       set({255, 255, 55})},
      {"invert over default colours",
       MaterialKind::Invert,
       Color{1, 1, 1},
       Color{1, 1, 1},
       {},
       {},
       set({0, 0, 0}),
       set({255, 255, 255})},
      {"invert without layer colours", MaterialKind::Invert, {}, {}, kMaterialRed, kMaterialBlue, keep, keep},
  };
  for (const auto& c : cases) {
    const Cell layer = layer_cell(c.layer_fg, c.layer_bg, Glyph::narrow("L"));
    // Glyph and modifier differ from the layer's "L" and bold, yet neither cell's may appear in
    // the write: colour kinds leave the frame's text as it is.
    const Cell frame{Glyph::narrow("F"), c.frame_fg, c.frame_bg, 3, Modifier::DIM};
    for (bool write_depth : {true, false}) {
      const CellWrite w = shade(with_kind(c.kind, write_depth), layer, frame);
      EXPECT_EQ(w.fg, c.fg) << c.name;
      EXPECT_EQ(w.bg, c.bg) << c.name;
      EXPECT_EQ(w.glyph, std::nullopt) << c.name;
      EXPECT_EQ(w.modifier, std::nullopt) << c.name;
      // Depth goes with a colour write, even one that changes nothing: desaturating by zero sets
      // the same red and still writes 5, while brightness over a frame without colours keeps both
      // and writes no depth.
      const bool writes = !c.fg.is_keep() || !c.bg.is_keep();
      EXPECT_EQ(w.depth, write_depth && writes ? std::optional<std::int32_t>(5) : std::nullopt) << c.name;
    }
  }
}

// A 4 × 2 backdrop: row 0 "abcd", row 1 "e", a wide "中" over columns 1-2, "h".
// Each cell's colours encode its position.
Buffer make_backdrop() {
  Buffer b = Buffer::make(4, 2).value();
  // Read row by row as y * 4 + x. The two null entries are the columns of the wide glyph, which is
  // written after the loop.
  const char* texts[] = {"a", "b", "c", "d", "e", nullptr, nullptr, "h"};
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) {
      const char* t = texts[y * 4 + x];
      if (!t) continue;
      // Cell (3, 0) gets foreground {3, 0, 9} and background {13, 10, 9}, so a pulled colour tells
      // where it came from.
      Cell c = Cell::narrow(t, Color{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9},
                            Color{static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(10 + y), 9}, 0);
      // Column 0 alone is reversed, which lets the distort test see that a pulled cell brings its
      // modifier along.
      c.modifier = x == 0 ? Modifier::REVERSE : Modifier();
      EXPECT_TRUE(b.write_cell(x, y, c));
    }
  }
  // Failures are reported with `EXPECT_TRUE` because gtest's `ASSERT_` macros need a function that
  // returns void.
  EXPECT_TRUE(b.write_cell(1, 1, Cell::wide("中", Color{1, 1, 9}, Color{11, 11, 9}, 0)));
  return b;
}

struct Sampled {
  std::optional<std::string_view> glyph;
  ColorWrite fg, bg;
};

// An offset is (mid - channel) * scale, with red for columns and green for rows. The layer's
// foreground colour steers the glyph, foreground and modifier, its background colour the
// background.
TEST(MaterialShade, DistortPullsCellsFromDisplacedPositions) {
  const Buffer backdrop = make_backdrop();
  const core::Rect2i footprint{{0, 0}, {4, 2}};
  const Cell frame;
  const auto distort = [&](std::int32_t x, std::int32_t y, std::optional<Color> fg, std::optional<Color> bg,
                           std::optional<Displace> displace = std::nullopt) {
    // The "#" and dim are markers: a distort writes what it pulls from the backdrop, so neither
    // should show up in a result.
    const Cell layer{Glyph::narrow("#"), fg, bg, 0, Modifier::DIM};
    const Material m{MaterialKind::Distort, DepthMode::Always, true, displace};
    return m.shade(ShadeContext{layer, frame, x, y, &backdrop, footprint, 7});
  };
  // Dereferences without a check, so the position must lie inside the 4 × 2 backdrop.
  const auto at = [&](std::int32_t x, std::int32_t y) { return *backdrop.get(x, y); };

  // No colours, default displacement: the frame cell in place, whole.
  CellWrite w = distort(2, 0, std::nullopt, std::nullopt);
  EXPECT_EQ(
      w, (CellWrite{Glyph::narrow("c"), ColorWrite::set(*at(2, 0).fg), ColorWrite::set(*at(2, 0).bg), 7, Modifier()}));
  // Red one below mid moves right, one above moves left; wrapping at the edge.
  EXPECT_EQ(distort(1, 0, Color{126, 127, 127}, std::nullopt).glyph, Glyph::narrow("c"));
  EXPECT_EQ(distort(1, 0, Color{128, 127, 127}, std::nullopt).glyph, Glyph::narrow("a"));
  // Column 3 moved by one is 4, which wraps to 0; the reverse modifier checked below belongs to
  // that column.
  w = distort(3, 0, Color{126, 127, 127}, std::nullopt);
  EXPECT_EQ(w.glyph, Glyph::narrow("a"));
  EXPECT_EQ(w.modifier, Modifier::REVERSE);
  // Green moves vertically; the background follows its own offset.
  w = distort(0, 0, Color{127, 126, 127}, Color{126, 127, 127});
  // Green 126 moves one row down to "e" at (0, 1), while the background's red 126 takes its colour
  // from (1, 0).
  EXPECT_EQ(w.glyph, Glyph::narrow("e"));
  EXPECT_EQ(w.bg, ColorWrite::set(*at(1, 0).bg));
  // Landing on the right half of a wide glyph writes that continuation.
  EXPECT_EQ(distort(1, 1, Color{126, 127, 127}, std::nullopt).glyph, Glyph::continuation());
  EXPECT_EQ(distort(0, 1, Color{126, 127, 127}, std::nullopt).glyph, Glyph::wide("中"));

  // Transparent edge: nothing there, everything cleared.
  const Displace transparent{127, 1, WrapMode::Transparent, WrapMode::Transparent};
  w = distort(3, 0, Color{126, 127, 127}, std::nullopt, transparent);
  EXPECT_EQ(w, (CellWrite{Glyph::empty(), ColorWrite::clear(), ColorWrite::clear(), 7, Modifier()}));
  // Clamp repeats the edge cell.
  const Displace clamp{127, 3, WrapMode::Clamp, WrapMode::Clamp};
  // Scale 3 turns the difference of 1 into 3 columns, and 3 + 3 = 6 is held at column 3.
  EXPECT_EQ(distort(3, 0, Color{126, 127, 127}, std::nullopt, clamp).glyph, Glyph::narrow("d"));
  // Green 100 gives 27 * 3 = 81 rows down, held at row 1.
  EXPECT_EQ(distort(0, 0, Color{127, 100, 127}, std::nullopt, clamp).glyph, Glyph::narrow("e"));

  // Without a backdrop there is nothing to pull.
  const Cell layer{Glyph::narrow("#"), Color{0, 0, 0}, std::nullopt, 0, Modifier()};
  // The write stays empty, without the depth 7, although this material has `write_depth` on.
  EXPECT_EQ(with_kind(MaterialKind::Distort).shade(ShadeContext{layer, frame, 0, 0, nullptr, footprint, 7}),
            CellWrite{});
}

// Blue does not displace. In the foreground it greys the pulled colours by twice its distance
// above mid, (137 - 127) * 2 = 20; in the background it is a brightness factor as in
// `brightness_channel`.
TEST(MaterialShade, DistortBlueChannelsGreyAndShade) {
  Buffer backdrop = Buffer::make(2, 1).value();
  ASSERT_TRUE(backdrop.write_cell(0, 0, Cell::narrow("a", kMaterialRed, std::nullopt, 0)));
  const core::Rect2i footprint{{0, 0}, {2, 1}};
  const Cell frame;
  const auto distort = [&](std::optional<Color> fg, std::optional<Color> bg) {
    const Cell layer{Glyph::empty(), fg, bg, 0, Modifier()};
    return with_kind(MaterialKind::Distort).shade(ShadeContext{layer, frame, 0, 0, &backdrop, footprint, 0});
  };
  // Foreground blue 137 greys by 20; the cleared background stays cleared.
  CellWrite w = distort(Color{127, 127, 137}, std::nullopt);
  EXPECT_EQ(w.fg, ColorWrite::set(desaturated(kMaterialRed, 20)));
  EXPECT_EQ(desaturated(kMaterialRed, 20), (Color{193, 101, 9}));
  EXPECT_EQ(w.bg, ColorWrite::clear());
  // Twice 255 - 127 is 256, one more than a byte holds, and the result must still be full grey.
  EXPECT_EQ(distort(Color{127, 127, 255}, std::nullopt).fg, ColorWrite::set({119, 119, 119}));
  // Background blue 128 (mid 127): no channel changes, cleared colours turn black.
  w = distort(std::nullopt, Color{127, 127, 128});
  // Blue 128 differs from mid, so shading runs, but with the neutral factor: red survives
  // unchanged and the missing background is written as black.
  EXPECT_EQ(w.fg, ColorWrite::set(kMaterialRed));
  EXPECT_EQ(w.bg, ColorWrite::set({0, 0, 0}));
  // Background blue 127 is neutral; 64 darkens.
  EXPECT_EQ(distort(std::nullopt, Color{127, 127, 127}).bg, ColorWrite::clear());
  EXPECT_EQ(distort(std::nullopt, Color{127, 127, 64}).fg, ColorWrite::set({100, 50, 0}));
}

TEST(MaterialSample, WrapsClampsAndDropsPerAxis) {
  const Buffer backdrop = make_backdrop();
  // Gives the glyph found as text, "none" when the sample has no cell, and "-" for a cell whose
  // glyph has no text, so the two outcomes stay apart.
  const auto glyph_at = [&](core::Rect2i fp, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
                            WrapMode wx, WrapMode wy) -> std::string {
    auto c = sample(backdrop, fp, x, y, dx, dy, Displace{127, 1, wx, wy});
    if (!c) return "none";
    return std::string(c->glyph.text().value_or("-"));
  };
  using enum WrapMode;
  const core::Rect2i whole{{0, 0}, {4, 2}};
  EXPECT_EQ(glyph_at(whole, 0, 0, -1, 0, Wrap, Wrap), "d");
  // Wrapping takes a positive remainder: column -5 becomes 3 of 4 and row -3 becomes 1 of 2, which
  // is "h".
  EXPECT_EQ(glyph_at(whole, 0, 0, -5, -3, Wrap, Wrap), "h");
  EXPECT_EQ(glyph_at(whole, 0, 0, 9, 0, Clamp, Clamp), "d");
  EXPECT_EQ(glyph_at(whole, 0, 0, -9, 9, Clamp, Clamp), "e");
  // Each axis follows its own mode, and leaving a transparent one is enough to give no cell.
  EXPECT_EQ(glyph_at(whole, 0, 0, -1, 0, Transparent, Wrap), "none");
  EXPECT_EQ(glyph_at(whole, 0, 0, 0, 2, Wrap, Transparent), "none");
  // An inner footprint wraps within itself.
  const core::Rect2i inner{{1, 0}, {2, 1}};
  // The footprint covers columns 1 and 2, so column 3 wraps to 1, "b"; wrapping over the whole
  // frame would have found "d".
  EXPECT_EQ(glyph_at(inner, 2, 0, 1, 0, Wrap, Wrap), "b");
  // Empty footprints and footprints beyond the frame give none in every mode.
  EXPECT_EQ(glyph_at({{0, 0}, {0, 2}}, 0, 0, 0, 0, Clamp, Clamp), "none");
  EXPECT_EQ(glyph_at({{0, 0}, {4, 0}}, 0, 0, 0, 0, Clamp, Clamp), "none");
  // Column 5 lies inside the footprint (2 to 5) but past the four columns of the backdrop, so
  // clamping to the footprint does not help.
  EXPECT_EQ(glyph_at({{2, 0}, {4, 2}}, 5, 0, 0, 0, Clamp, Clamp), "none");
  EXPECT_EQ(glyph_at({{-2, 0}, {4, 2}}, -2, 0, 0, 0, Wrap, Wrap), "none");
  // Offsets at the ends of the 32-bit range wrap instead of overflowing.
  EXPECT_NE(glyph_at(whole, 3, 0, std::numeric_limits<std::int32_t>::max(), 0, Wrap, Wrap), "none");
  // Column -1 wraps to the last column of the huge footprint, far beyond the backdrop, so there is
  // no cell.
  EXPECT_EQ(glyph_at({{0, 0}, {std::numeric_limits<std::int32_t>::max(), 1}}, 0, 0, -1, 0, Wrap, Wrap), "none");
}

}  // namespace
}  // namespace qartore::render
