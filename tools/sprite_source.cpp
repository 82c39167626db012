/*
 * Turns sprite descriptions written as text into the bytes of the layer and image files they
 * declare. build_sprites finds the sources and hands each one to read_sprite_source, which feeds
 * it line by line to a Reader and then checks the whole; build_sprite_files draws only what
 * passed. The drawing code does not test sizes or palette keys again, so a source must come
 * through read_sprite_source first, with the same name. The first fault ends the build with its
 * file, line and column, and since results are gathered in a map, the caller has nothing to write
 * until every source is built.
 */
#include "tools/sprite_source.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "qartore/core/fatal.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/image/image.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/unicode/width.hpp"
#include "tools/pixel_art.hpp"

namespace sprite_source {
namespace {

namespace fs = std::filesystem;
namespace render = qartore::render;
using render::Color;
using render::OutputColorMode;

using Failure = std::unexpected<SourceError>;

// Far beyond any sprite drawn by hand, and well inside what a buffer holds.
constexpr std::int32_t max_side = 1024;

// Where the lines of a grid go, and what may stand in them.
enum class Cells { Keys, Text, Mask, Hits };

struct Section {
  std::string_view header;
  Cells cells;
};

// `palette` and `grid` point into this Reader's own `source`, so a Reader is passed by reference
// and must not be copied or moved while lines are being read. At most one of the two is set, and
// with both null a plain line belongs to no section. `files_line` stays 0 until a files line is
// read; `files_columns` runs parallel to `source.files`.
struct Reader {
  std::string_view file;
  SpriteSource source;
  Palette* palette = nullptr;  // the palette section being read
  Grid* grid = nullptr;        // the grid section being read
  Cells cells = Cells::Keys;
  std::int32_t files_line = 0;
  std::vector<std::int32_t> files_columns;

  // Lines and columns count from 1. The returned std::unexpected converts to a std::expected of a
  // different value type, so readers and checks with different results can return it as it is. The
  // file name is copied, so the error does not depend on the Reader.
  Failure fail(std::int32_t line, std::int32_t column, std::string message) const {
    return Failure(SourceError{std::string(file), line, column, std::move(message)});
  }
};

// The characters of a line, each as its UTF-8 text; none for bytes that are
// not UTF-8.
std::optional<std::vector<std::string>> characters(std::string_view line) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t start = pos;
    // The call moves `pos` past one code point, and the bytes between `start` and `pos` are that
    // character. A combining mark is therefore an entry of its own, which the width test for text
    // rows later refuses.
    if (!qartore::core::next_code_point(line, pos)) return std::nullopt;
    out.emplace_back(line.substr(start, pos - start));
  }
  return out;
}

// Strips blanks only, not tabs, and gives a view into the same text. A line of nothing but blanks
// becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The -1 for other characters doubles as the validity test in read_color, which checks all six
// digits before it does arithmetic with them.
std::int32_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The three exclusions keep sources unambiguous: '.' is the clear cell in a grid, a line beginning
// with '#' is skipped as a comment, and '=' ends the key in a palette line.
bool is_key(char c) { return c > ' ' && c < 0x7f && c != '.' && c != '#' && c != '='; }

// "k = #rrggbb"; `line` is the whole line, for the columns.
std::expected<void, SourceError> read_color(Reader& r, std::string_view line, std::int32_t n) {
  // read_line drops blank lines before coming here, so a character is always found. In "g =
  // #3fa0c8" the key is at index 0, '=' at 2 and the value at 4, reported as column 5; the
  // channels come out as 63, 160 and 200.
  const std::size_t first = line.find_first_not_of(' ');
  const auto key_column = static_cast<std::int32_t>(first + 1);
  if (!is_key(line[first])) {
    return r.fail(n, key_column, "a palette key is one printable ASCII character other than '.', '#' and '='");
  }
  const char key = line[first];
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  std::size_t at = first + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || line[at] != '=') return r.fail(n, static_cast<std::int32_t>(at + 1), "expected '='");
  ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  const auto column = static_cast<std::int32_t>(at + 1);
  const std::string_view value = line.substr(at);
  if (value.size() != 7 || value.front() != '#' ||
      !std::all_of(value.begin() + 1, value.end(), [](char c) { return hex_digit(c) >= 0; })) {
    return r.fail(n, column, "expected a colour #rrggbb");
  }
  const auto channel = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_digit(value[i]) * 16 + hex_digit(value[i + 1]));
  };
  // A tuned palette may only recolour keys the common palette already holds, so the common one
  // must stand earlier in the source. This gives every mode the same set of keys, which the
  // unchecked palette.at calls in the drawing code depend on.
  if (r.palette != &r.source.palette && !r.source.palette.contains(key)) {
    return r.fail(n, key_column, fmt::format("key '{}' is not in the palette", key));
  }
  // emplace keeps the first colour and reports false for a repeated key, so a duplicate is a fault
  // and not a silent override.
  if (!r.palette->emplace(key, Color{channel(1), channel(3), channel(5)}).second) {
    return r.fail(n, key_column, fmt::format("key '{}' given twice", key));
  }
  return {};
}

// Splits the names after '=' at blanks, on the untrimmed line so that columns match the source.
// For "files = rock.ans rock.mask.ans" the search starts at index 7, and the names are found at 8
// and 17 and recorded as columns 9 and 18. Only one files line is allowed, so the names of one
// sprite all stand on it.
std::expected<void, SourceError> read_files(Reader& r, std::string_view line, std::int32_t n) {
  if (r.files_line != 0) return r.fail(n, 1, "files given twice");
  r.files_line = n;
  std::size_t at = line.find('=') + 1;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    // Blanks at the end of the line leave `at` and `end` both at its size; without this test an
    // empty name would be added.
    if (end > at) {
      r.source.files.emplace_back(line.substr(at, end - at));
      r.files_columns.push_back(static_cast<std::int32_t>(at + 1));
    }
    at = end;
  }
  if (r.source.files.empty()) return r.fail(n, 1, "no file declared");
  return {};
}

// The section a header line opens, or none when the line is no header.
std::optional<std::pair<Grid*, Cells>> grid_section(SpriteSource& s, std::string_view header) {
  const std::array<std::pair<std::string_view, std::pair<Grid*, Cells>>, 10> sections{{
      {"base pixels", {&s.base.pixels, Cells::Keys}},
      {"base text", {&s.base.text, Cells::Text}},
      {"base fg", {&s.base.fg, Cells::Keys}},
      {"base bg", {&s.base.bg, Cells::Keys}},
      {"overlay pixels", {&s.overlay.pixels, Cells::Keys}},
      {"overlay text", {&s.overlay.text, Cells::Text}},
      {"overlay fg", {&s.overlay.fg, Cells::Keys}},
      {"overlay bg", {&s.overlay.bg, Cells::Keys}},
      {"mask", {&s.mask, Cells::Mask}},
      {"hits", {&s.hits, Cells::Hits}},
  }};
  // The match is exact on the trimmed line, so "base  pixels" with two blanks is no header. The
  // pointer returned leads into `s`, which must be the source that stays in use.
  for (const auto& [name, section] : sections) {
    if (header == name) return section;
  }
  return std::nullopt;
}

std::expected<void, SourceError> read_row(Reader& r, std::string_view line, std::int32_t n) {
  // Text rows keep their blanks (a short row is padded with clear cells);
  // other rows are read without trailing blanks.
  if (r.cells != Cells::Text) line = line.substr(0, line.find_last_not_of(' ') + 1);
  // Cells and columns are counted in characters here, not bytes, so a glyph of several bytes takes
  // one cell and moves the reported column by one.
  auto chars = characters(line);
  if (!chars) return r.fail(n, 1, "the line is not UTF-8");
  for (std::size_t i = 0; i < chars->size(); ++i) {
    const std::string& c = (*chars)[i];
    const auto column = static_cast<std::int32_t>(i + 1);
    std::size_t pos = 0;
    const char32_t cp = qartore::core::next_code_point_lossy(c, pos);
    bool ok = true;
    std::string_view expected;
    switch (r.cells) {
      case Cells::Keys:
        // Keys are looked up in the common palette as read so far, so a palette placed after a
        // grid makes the grid fail at its first key other than '.'. The size test matters because
        // front() alone would see only the first byte of a longer character.
        ok = c == "." || (c.size() == 1 && r.source.palette.contains(c.front()));
        if (!ok) return r.fail(n, column, fmt::format("key '{}' is not in the palette", c));
        break;
      case Cells::Text:
        // One column per character keeps text in step with the fg and bg keys at the same index.
        // Wide characters and zero-width ones such as combining marks would shift the rest of the
        // row.
        ok = cp >= 0x20 && qartore::unicode::code_point_width(cp) == 1;
        expected = "a character one column wide";
        break;
      case Cells::Mask:
        ok = c == "." || c == "x";
        expected = "'x' (a hole) or '.'";
        break;
      case Cells::Hits:
        ok = c.size() == 1 && (c == "." || (c.front() >= '0' && c.front() <= '8') ||
                               (c.front() >= 'a' && c.front() <= 'z') || (c.front() >= 'A' && c.front() <= 'Z'));
        expected = "a headroom 0 to 8, a zone letter or '.'";
        break;
    }
    if (!ok) return r.fail(n, column, fmt::format("'{}' here: expected {}", c, expected));
  }
  // `rows` and `row_lines` grow together, so grid_size can point at the source line of a faulty
  // row even when comments or blank lines stand between rows.
  r.grid->rows.push_back(std::move(*chars));
  r.grid->row_lines.push_back(n);
  return {};
}

// Sorts one line in a fixed order: blank or comment, files, section header, then content of the
// open section. Headers are tried before content, so a row whose trimmed text equals a header
// opens that section instead of being stored. Skipping blank and '#' lines holds in text sections
// as well.
std::expected<void, SourceError> read_line(Reader& r, std::string_view line, std::int32_t n) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string_view bare = trimmed(line);
  if (bare.empty() || bare.front() == '#') return {};
  if (bare.starts_with("files") && trimmed(bare.substr(5)).starts_with("=")) {
    // A files line also closes the open section, so a row or colour after it needs a new header
    // first.
    r.grid = nullptr;
    r.palette = nullptr;
    return read_files(r, line, n);
  }
  const std::array<std::pair<std::string_view, std::optional<Palette>*>, 2> tuned{{
      {"palette 256", &r.source.palette256},
      {"palette 16", &r.source.palette16},
  }};
  if (bare == "palette") {
    if (!r.source.palette.empty()) return r.fail(n, 1, "palette given twice");
    r.grid = nullptr;
    r.palette = &r.source.palette;
    return {};
  }
  for (const auto& [header, palette] : tuned) {
    if (bare != header) continue;
    if (palette->has_value()) return r.fail(n, 1, fmt::format("{} given twice", header));
    r.grid = nullptr;
    // emplace creates an empty palette at once, so has_value() refuses a second header even when
    // the first had no colours under it.
    r.palette = &palette->emplace();
    return {};
  }
  if (auto section = grid_section(r.source, bare)) {
    if (section->first->present()) return r.fail(n, 1, fmt::format("{} given twice", bare));
    // The header's line is kept for faults that concern the whole grid, such as a wrong size or a
    // section without rows.
    section->first->line = n;
    r.grid = section->first;
    r.cells = section->second;
    r.palette = nullptr;
    return {};
  }
  if (r.palette) return read_color(r, line, n);
  if (r.grid) return read_row(r, line, n);
  return r.fail(n, 1, "expected files, a palette or a layer section");
}

// Measured in terminal cells, not pixels: a grid of 16 pixel rows has height 8.
struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A grid's size in cells; pixel grids hold two rows a cell. Ragged rows and
// an odd number of pixel rows are faults.
std::expected<Size, SourceError> grid_size(const Reader& r, const Grid& grid, bool pixels, bool padded) {
  // Refusing an empty section here lets later code use rows.front() on a grid that passed.
  if (grid.rows.empty()) return r.fail(grid.line, 1, "the section has no rows");
  std::size_t width = 0;
  for (const auto& row : grid.rows) width = std::max(width, row.size());
  for (std::size_t y = 0; y < grid.rows.size(); ++y) {
    const std::size_t w = grid.rows[y].size();
    // `width` is the longest row, so with `padded` false any shorter row is a fault. Padded grids
    // keep their short rows as they are; draw_layer fills in the missing cells.
    if (w != width && !padded) {
      return r.fail(grid.row_lines[y], static_cast<std::int32_t>(w + 1),
                    fmt::format("a row of {} cells where the first is {}", w, grid.rows.front().size()));
    }
  }
  // A half block shows an upper and a lower pixel, so an odd last row would have no partner to
  // fill its cell.
  if (pixels && grid.rows.size() % 2 != 0) {
    return r.fail(grid.line, 1, "pixel rows come in pairs (two a cell)");
  }
  const auto rows = static_cast<std::int32_t>(grid.rows.size());
  return Size{static_cast<std::int32_t>(width), pixels ? rows / 2 : rows};
}

// A size belongs to the grid as a whole, so the fault points at the section's header and not at a
// row.
std::expected<void, SourceError> same_size(const Reader& r, const Grid& grid, Size size, Size want) {
  if (size.width == want.width && size.height == want.height) return {};
  return r.fail(grid.line, 1,
                fmt::format("{} × {} cells where the base is {} × {}", size.width, size.height, want.width,
                            want.height));
}

// The layer's size, its grids checked against each other.
std::expected<std::optional<Size>, SourceError> layer_size(const Reader& r, const Layer& layer,
                                                           std::string_view name) {
  // The first grid present sets the size and the others must agree with it. It stays empty for a
  // layer without any section, which check uses to tell that there is no overlay.
  std::optional<Size> size;
  const auto take = [&](const Grid& grid, bool pixels, bool padded) -> std::expected<void, SourceError> {
    if (!grid.present()) return {};
    auto s = grid_size(r, grid, pixels, padded);
    if (!s) return std::unexpected(s.error());
    if (!size) {
      size = *s;
      return {};
    }
    // Text rows may stop early; they are padded to the layer's width.
    if (padded && s->width <= size->width && s->height == size->height) return {};
    return same_size(r, grid, *s, *size);
  };
  // Text is taken last, after the grids that must be full width, so its short rows are compared
  // with the layer's true width. With fg of 12 × 4 cells, text whose longest row is 10 passes if
  // it has 4 rows; a row of 13 is refused.
  for (auto [grid, pixels] : {std::pair{&layer.pixels, true}, std::pair{&layer.fg, false},
                              std::pair{&layer.bg, false}}) {
    if (auto ok = take(*grid, pixels, false); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = take(layer.text, false, true); !ok) return std::unexpected(ok.error());
  // draw_layer skips a text cell with neither colour, so text without any key grid would leave no
  // mark on the sprite.
  if (layer.text.present() && !layer.fg.present() && !layer.bg.present()) {
    return r.fail(layer.text.line, 1, fmt::format("{} text needs {} fg or {} bg keys", name, name, name));
  }
  if ((layer.fg.present() || layer.bg.present()) && !layer.text.present()) {
    // Reached only when one of the two is present, so the fault always has a real header line to
    // point at.
    const Grid& keys = layer.fg.present() ? layer.fg : layer.bg;
    return r.fail(keys.line, 1, fmt::format("colour keys without {} text", name));
  }
  return size;
}

// An icon's size in its name: 64 for "grassy-64"; none without one.
std::optional<std::uint32_t> named_size(std::string_view stem) {
  const std::size_t dash = stem.rfind('-');
  // At most four digits may follow the dash, which bounds the value at 9999 and keeps the sum
  // below from overflowing. "grassy-64" has its dash at 6 and size 9, and 9 - 6 = 3 passes;
  // "grassy-" has no digits and gives none.
  if (dash == std::string_view::npos || dash + 1 == stem.size() || stem.size() - dash > 5) return std::nullopt;
  std::uint32_t size = 0;
  for (const char c : stem.substr(dash + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (size == 0) return std::nullopt;
  return size;
}

// The whole factor an icon drawn at its named size is written enlarged by
// into `file`: 4 for "grassy-256.png" of the stem "grassy-64"; none when
// `file` is no larger whole multiple of the same icon.
std::optional<std::uint32_t> enlargement(std::string_view stem, std::string_view file) {
  if (!file.ends_with(".png")) return std::nullopt;
  file.remove_suffix(4);
  const auto drawn = named_size(stem);
  const auto wanted = named_size(file);
  // Both names hold a dash once named_size has accepted them, so the two rfind calls succeed. The
  // text before the dash must be equal: "grassy-64" never enlarges into "mossy-256.png".
  if (!drawn || !wanted || stem.substr(0, stem.rfind('-')) != file.substr(0, file.rfind('-'))) return std::nullopt;
  // 256 over 64 leaves no remainder and gives 4; 100 leaves 36 and is refused. An equal size is
  // refused too, so "grassy-64.png" is treated as the plain image and not as an enlargement by 1.
  if (*wanted <= *drawn || *wanted % *drawn != 0) return std::nullopt;
  return *wanted / *drawn;
}

// The declared files against the layers drawn: each file names a layer of
// this stem that exists, and each layer drawn is written somewhere.
std::expected<void, SourceError> check_files(const Reader& r, std::string_view name) {
  const SpriteSource& s = r.source;
  if (r.files_line == 0) return r.fail(1, 1, "no files declared (files = ...)");
  std::set<std::string> seen;
  bool overlay_written = false, tuned256_used = false, tuned16_used = false, image = false;
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const std::string& f = s.files[i];
    const auto fail = [&](std::string message) { return r.fail(r.files_line, r.files_columns[i], std::move(message)); };
    if (!seen.insert(f).second) return fail(fmt::format("{} declared twice", f));
    const bool enlarged = enlargement(name, f).has_value();
    // Requiring '.' right after the stem keeps "rocky.ans" from counting as a file of "rock". An
    // enlargement is exempt, because its name carries a different number from the stem.
    if (!enlarged && (!f.starts_with(name) || f.size() <= name.size() || f[name.size()] != '.')) {
      return fail(fmt::format("{} is not a file of the stem {}", f, name));
    }
    // An enlarged icon is treated as plain ".png" from here on, so it must meet the same
    // conditions as the image at its drawn size. The other names are compared by what follows the
    // stem, against layer paths made with an empty stem.
    const std::string_view rest = enlarged ? std::string_view(".png") : std::string_view(f).substr(name.size());
    bool known = false;
    for (const OutputColorMode mode : render::all_output_color_modes) {
      if (rest == render::base_layer_path("", mode)) {
        known = true;
        tuned256_used |= mode == OutputColorMode::Indexed256;
        tuned16_used |= mode == OutputColorMode::Ansi16;
      } else if (rest == render::overlay_layer_path("", mode)) {
        if (!s.overlay.present()) return fail(fmt::format("{} declared but there is no overlay", f));
        known = overlay_written = true;
        tuned256_used |= mode == OutputColorMode::Indexed256;
        tuned16_used |= mode == OutputColorMode::Ansi16;
      }
    }
    if (rest == ".png") {
      // png_image reads nothing but the base pixels, so any other section would be missing from
      // the image without notice. Base fg and bg need no test, as layer_size refuses them without
      // text.
      if (!s.base.pixels.present() || s.base.text.present() || s.overlay.present() || s.mask.present() ||
          s.hits.present()) {
        return fail(fmt::format("{} is drawn from base pixels alone", f));
      }
      known = image = true;
      // An icon named for its size is drawn at that size, so that the
      // sizes the names promise are the sizes written.
      if (const auto size = named_size(name)) {
        const auto& rows = s.base.pixels.rows;
        // Counted in pixels, not cells: "grassy-64" needs 64 rows of 64 keys, though its height in
        // cells is 32.
        if (rows.size() != *size || rows.front().size() != *size) {
          return fail(fmt::format("{} is named for {} × {} pixels but drawn {} × {}", name, *size, *size,
                                  rows.front().size(), rows.size()));
        }
      }
    }
    if (rest == render::mask_layer_path("")) {
      if (!s.mask.present()) return fail(fmt::format("{} declared but there is no mask", f));
      known = true;
    } else if (rest == render::hits_layer_path("")) {
      if (!s.hits.present()) return fail(fmt::format("{} declared but there are no hits", f));
      known = true;
    }
    if (!known) return fail(fmt::format("{} is not a layer file", f));
  }
  // The reverse direction starts here: whatever is drawn must also be written, so a forgotten file
  // name shows up as a fault and not as a layer that goes missing.
  if (s.overlay.present() && !overlay_written) {
    const Grid& g = s.overlay.pixels.present() ? s.overlay.pixels : s.overlay.text;
    return r.fail(g.line, 1, "an overlay is drawn but no overlay file is declared");
  }
  if (s.mask.present() && !seen.contains(fmt::format("{}.mask.ans", name))) {
    return r.fail(s.mask.line, 1, "a mask is drawn but its file is not declared");
  }
  if (s.hits.present() && !seen.contains(fmt::format("{}.hits.ans", name))) {
    return r.fail(s.hits.line, 1, "hits are drawn but their file is not declared");
  }
  // A source that declares an image may do without terminal files; any other must have the
  // truecolour base, even if it also declares files for fewer colours.
  if (!image && !seen.contains(fmt::format("{}.ans", name))) {
    return r.fail(r.files_line, 1, fmt::format("{}.ans, the truecolour base, must be declared", name));
  }
  if (s.palette256 && !tuned256_used) return r.fail(r.files_line, 1, "palette 256 given but no 256-colour file");
  if (s.palette16 && !tuned16_used) return r.fail(r.files_line, 1, "palette 16 given but no 16-colour file");
  return {};
}

// Fixes the sprite's size from the base and holds the other layers to it, then checks the file
// names. `width` and `height` are set here and nowhere else in this code, and the drawing
// functions take them as checked.
std::expected<void, SourceError> check(Reader& r, std::string_view name) {
  SpriteSource& s = r.source;
  if (!s.base.present()) return r.fail(1, 1, "no base layer (base pixels or base text)");
  auto base = layer_size(r, s.base, "base");
  if (!base) return std::unexpected(base.error());
  const Size size = **base;
  auto overlay = layer_size(r, s.overlay, "overlay");
  if (!overlay) return std::unexpected(overlay.error());
  if (*overlay) {
    // An overlay that has a size has pixels or text, since layer_size refuses colour keys alone,
    // so the grid picked here is present.
    const Grid& g = s.overlay.pixels.present() ? s.overlay.pixels : s.overlay.text;
    if (auto ok = same_size(r, g, **overlay, size); !ok) return ok;
  }
  for (const Grid* grid : {&s.mask, &s.hits}) {
    if (!grid->present()) continue;
    // A mask or hits grid has one character a cell, unlike pixels: a base of 8 pixel rows goes
    // with 4 rows here. Short rows are faults.
    auto g = grid_size(r, *grid, false, false);
    if (!g) return std::unexpected(g.error());
    if (auto ok = same_size(r, *grid, *g, size); !ok) return ok;
  }
  // Testing the base alone is enough, as the other layers have been held to the same size by now.
  if (size.width > max_side || size.height > max_side) {
    return r.fail(s.base.pixels.present() ? s.base.pixels.line : s.base.text.line, 1,
                  fmt::format("a sprite is at most {} cells a side", max_side));
  }
  s.width = size.width;
  s.height = size.height;
  return check_files(r, name);
}

// The palette as `mode` draws it: the tuned colours over the common ones.
Palette mode_palette(const SpriteSource& s, OutputColorMode mode) {
  // The branches differ in type, so the conditional yields a temporary copy, which the const
  // reference keeps alive to the end of the function. Truecolour has no tuned palette and uses the
  // common one.
  const std::optional<Palette>& tuned =
      mode == OutputColorMode::Indexed256 ? s.palette256 : (mode == OutputColorMode::Ansi16 ? s.palette16 : std::nullopt);
  Palette palette = s.palette;
  if (tuned) {
    for (const auto& [key, color] : *tuned) palette[key] = color;
  }
  return palette;
}

// Gives none for a missing grid, a position outside it or '.', so callers need no bounds check.
// The lookup itself relies on read_row having accepted the key and on the palette coming from
// mode_palette.
std::optional<Color> key_color(const Palette& palette, const Grid& grid, std::size_t x, std::size_t y) {
  if (!grid.present() || y >= grid.rows.size() || x >= grid.rows[y].size()) return std::nullopt;
  const std::string& key = grid.rows[y][x];
  if (key == ".") return std::nullopt;
  return palette.at(key.front());
}

// A picture layer in truecolour (the colours as given) for `mode`'s palette:
// pixels on half blocks with the text cells stamped over them.
render::Sprite draw_layer(const SpriteSource& s, const Layer& layer, const Palette& palette) {
  std::vector<std::string> pixel_rows;
  for (const auto& row : layer.pixels.rows) {
    std::string keys;
    // A key is a single ASCII byte, so the joined string has one char for each pixel.
    for (const std::string& key : row) keys += key;
    pixel_rows.push_back(std::move(keys));
  }
  auto grid = layer.pixels.present()
                  ? pixel_art::pixel_grid(pixel_rows, [&](char key) -> std::expected<Color, std::string> {
                      return palette.at(key);
                    })
                  : std::expected<render::PixelGrid, pixel_art::PixelFault>(
                        *render::PixelGrid::make(s.width, 2 * s.height));
  for (std::size_t y = 0; y < layer.text.rows.size(); ++y) {
    // Runs over the sprite's width and not the row's, so background keys still colour the cells
    // past a short text row. With the text "ab", width 4 and bg keys "rrrr", cells 2 and 3 become
    // blanks on the colour of r.
    for (std::size_t x = 0; x < static_cast<std::size_t>(s.width); ++x) {
      const auto fg = key_color(palette, layer.fg, x, y);
      const auto bg = key_color(palette, layer.bg, x, y);
      // A cell with '.' in both key grids is left alone, so the pixels beneath show through even
      // if the text has a character there.
      if (!fg && !bg) continue;
      const auto& row = layer.text.rows[y];
      const std::string glyph = x < row.size() ? row[x] : std::string(" ");
      grid->stamp_texture(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                          render::Cell{render::Glyph::from_text(glyph), fg, bg, 0, {}});
    }
  }
  return render::Sprite(grid->to_buffer());
}

// A mask or hits grid as cells: holes as the hole marker, hits as their
// digits and letters without colour.
render::Sprite draw_cells(const SpriteSource& s, const Grid& grid, bool mask) {
  render::Sprite sprite = render::blank_sprite(s.width, s.height, "a source's size is checked");
  for (std::size_t y = 0; y < grid.rows.size(); ++y) {
    for (std::size_t x = 0; x < grid.rows[y].size(); ++x) {
      const std::string& c = grid.rows[y][x];
      // Cells marked '.' keep what blank_sprite put there.
      if (c == ".") continue;
      (void)sprite.write_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                              mask ? render::mask_hole_cell() : render::Cell::narrow(c, std::nullopt, std::nullopt, 0));
    }
  }
  return sprite;
}

// Binary mode leaves the bytes unchanged on each platform; read_line removes the '\r' of a CRLF
// line ending itself.
std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The base pixels as an RGBA image, each drawn pixel `factor` × `factor`
// image pixels, clear where nothing is drawn; the encoder's fixed settings
// make the same source give the same bytes.
std::string png_image(const SpriteSource& source, std::uint32_t factor) {
  const auto& rows = source.base.pixels.rows;
  const std::size_t height = rows.size() * factor;
  const std::size_t width = rows.empty() ? 0 : rows.front().size() * factor;
  qartore::image::RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                  std::vector<std::uint8_t>(width * height * 4, 0)};
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Integer division repeats each key `factor` times both ways. At factor 4, image pixel x =
      // 9, y = 5 reads row 1, key 2. `factor` must be at least 1.
      const std::string& key = rows[y / factor][x / factor];
      if (key == ".") continue;
      // The common palette is used as given; the tuned palettes do not affect images.
      const render::Color c = source.palette.at(key[0]);
      std::uint8_t* at = &image.pixels[(y * width + x) * 4];
      at[0] = c.r;
      at[1] = c.g;
      at[2] = c.b;
      at[3] = 255;
    }
  }
  auto bytes = qartore::image::encode_png(image);
  // The dereference below relies on fatal not returning.
  if (!bytes) qartore::core::fatal(fmt::format("sprite_build png: {}", bytes.error().message()));
  return std::move(*bytes);
}

}  // namespace

// Gives the form "rock.txt:3:5: expected a colour #rrggbb".
std::string SourceError::text() const { return fmt::format("{}:{}:{}: {}", file, line, column, message); }

std::expected<SpriteSource, SourceError> read_sprite_source(std::string_view text, std::string_view file,
                                                            std::string_view name) {
  Reader r;
  r.file = file;
  std::int32_t n = 0;
  // The `<=` lets text after the last newline, even an empty rest, count as a line. For "a\nb" the
  // lines start at 0 and 2, then `start` becomes 4, past the size of 3, and the loop ends.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++n;
    if (auto ok = read_line(r, text.substr(start, end - start), n); !ok) return std::unexpected(ok.error());
    start = end + 1;
  }
  if (r.source.palette.empty()) return r.fail(1, 1, "no palette");
  if (auto ok = check(r, name); !ok) return std::unexpected(ok.error());
  // Moving the source out leaves the Reader's pointers of no further use, so this has to come
  // after the last check.
  return std::move(r.source);
}

// Draws the declared files only, keyed by file name. Each layer is drawn once per mode with that
// mode's palette, then reduced to its colours, so tuned colours go through the reduction as well.
std::map<std::string, std::string> build_sprite_files(const SpriteSource& source, std::string_view name) {
  std::map<std::string, std::string> files;
  const auto declared = [&](const std::string& file) {
    return std::ranges::find(source.files, file) != source.files.end();
  };
  for (const OutputColorMode mode : render::all_output_color_modes) {
    const Palette palette = mode_palette(source, mode);
    const auto layer = [&](const Layer& l) {
      render::Sprite drawn = draw_layer(source, l, palette);
      return mode == OutputColorMode::Truecolor ? drawn : render::reduce_sprite(drawn, mode);
    };
    if (const std::string f = render::base_layer_path(name, mode); declared(f)) files[f] = layer(source.base).to_ansi();
    if (const std::string f = render::overlay_layer_path(name, mode); declared(f)) {
      files[f] = layer(source.overlay).to_ansi();
    }
  }
  if (const std::string f = render::mask_layer_path(name); declared(f)) {
    files[f] = draw_cells(source, source.mask, true).to_ansi();
  }
  if (const std::string f = render::hits_layer_path(name); declared(f)) {
    files[f] = draw_cells(source, source.hits, false).to_ansi();
  }
  // At most one of the two tests holds for a name. For the stem "grassy-64", "grassy-64.png" is
  // written at factor 1, "grassy-128.png" at 2 and "grassy-256.png" at 4.
  for (const std::string& f : source.files) {
    if (f == std::string(name) + ".png") files[f] = png_image(source, 1);
    if (const auto factor = enlargement(name, f)) files[f] = png_image(source, *factor);
  }
  return files;
}

std::expected<std::map<std::string, std::string>, std::string> build_sprites(const fs::path& folder,
                                                                            std::string_view prefix) {
  std::vector<fs::path> sources;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".txt") sources.push_back(it->path());
  }
  if (ec) return std::unexpected(fmt::format("cannot list {}", folder.string()));
  // Directory iteration has no fixed order. Sorting makes the first reported fault the same on
  // each run, and if two sources yield the same path, the later one in this order stands.
  std::ranges::sort(sources);
  std::map<std::string, std::string> files;
  for (const fs::path& path : sources) {
    auto text = read_file(path);
    if (!text) return std::unexpected(text.error());
    const std::string name = path.stem().string();
    auto source = read_sprite_source(*text, path.string(), name);
    if (!source) return std::unexpected(source.error().text());
    // The folders below `folder` are repeated under the prefix: with folder "art/sprites" and
    // prefix "sprites", "art/sprites/trees/oak.txt" leads to "sprites/trees/oak.ans". A source
    // directly in `folder` has the relative path ".", which lexically_normal removes below.
    const fs::path stem_folder = fs::path(prefix) / path.parent_path().lexically_relative(folder);
    for (auto& [file, bytes] : build_sprite_files(*source, name)) {
      files[(stem_folder / file).lexically_normal().generic_string()] = std::move(bytes);
    }
  }
  return files;
}

}  // namespace sprite_source
