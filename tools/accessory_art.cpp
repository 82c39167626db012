/*
 * Turns the text sources of the accessories into the bytes of sprite and manifest files, held in a
 * map by path and not written to disk here. Text passes through a line splitter, then through one
 * of three readers that refuse malformed lines, so the drawing code can rely on even, equally wide
 * rows. Each picture is then painted once per colour mode: pixels first, glyphs over them, and an
 * overlay in a buffer of its own. Errors travel up as strings, and the first one ends the whole
 * build with no partial result.
 */
#include "tools/accessory_art.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "qartore/attributes/value.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/scene/serialization.hpp"
#include "tools/pixel_art.hpp"

namespace accessory_art {
namespace {

namespace fs = std::filesystem;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::render::Buffer;
using qartore::render::Color;
using qartore::render::OutputColorMode;

// The lines of a source without remarks ("#" first) and trailing blanks.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  // Moving the string into the list is fine here, because getline clears its target before it
  // reads the next line.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    // Only a "#" in the very first column makes a remark. A picture row therefore cannot begin
    // with that character, or the row would be dropped.
    if (line.empty() || line.front() == '#') continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Splits on runs of whitespace, so columns in a source may be aligned with extra spaces and no
// word is ever empty.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

template <typename T>
bool number(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used up: "12" passes, "12x" stops at the x and fails. Empty text and
  // values too large for T fail through ec.
  return ec == std::errc() && ptr == end;
}

bool float_number(const std::string& text, float& out) {
  std::istringstream in(text);
  in >> out;
  // The stream is tested before the peek because peeking at the end of input sets the fail bit.
  // "0.5" leaves nothing behind and passes; "0.5x" leaves the x and fails.
  return in && in.peek() == std::char_traits<char>::eof();
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  // Copies the bytes unchanged, as the stream is binary. Carriage returns survive until lines_of
  // strips them.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Color mode_color(const PaletteColor& entry, OutputColorMode mode) {
  switch (mode) {
    case OutputColorMode::Truecolor: return entry.truecolor;
    case OutputColorMode::Indexed256: return qartore::render::indexed_to_color(entry.indexed256);
    // The mask keeps the index within 0 to 15 even for an entry that did not come through
    // read_palette, which already refuses larger values.
    case OutputColorMode::Ansi16: return qartore::render::ansi16_palette[entry.ansi16 & 15u];
  }
  return entry.truecolor;
}

// The mark goes between the stem and ".ans", so a stem ending in "0" gives "0.ans", "0.256.ans"
// and "0.16.ans". Truecolor has no mark.
std::string_view mode_mark(OutputColorMode mode) {
  switch (mode) {
    case OutputColorMode::Truecolor: return "";
    case OutputColorMode::Indexed256: return ".256";
    case OutputColorMode::Ansi16: return ".16";
  }
  return "";
}

std::expected<Color, std::string> color_of(const Palette& palette, char key, OutputColorMode mode) {
  const auto it = palette.colors.find(key);
  if (it == palette.colors.end()) return std::unexpected(fmt::format("no colour '{}' in the palette", key));
  return mode_color(it->second, mode);
}

// Two kinds of absence are kept apart: "." succeeds with an empty optional, meaning no colour,
// while a key the palette lacks is an error.
std::expected<std::optional<Color>, std::string> optional_color_of(const Palette& palette, char key,
                                                                   OutputColorMode mode) {
  if (key == '.') return std::nullopt;
  return color_of(palette, key, mode);
}

// Glyph rows written over `buffer`, one cell a character.
std::expected<void, std::string> draw_glyphs(Buffer& buffer, const std::vector<std::string>& rows,
                                             const Palette& palette, OutputColorMode mode) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const char key = rows[y][x];
      // Skipping "." leaves the cell as it was, which lets the pixel art show through when glyphs
      // are drawn over a base picture.
      if (key == '.') continue;
      const auto glyph = palette.glyphs.find(key);
      if (glyph == palette.glyphs.end()) return std::unexpected(fmt::format("no glyph '{}' in the palette", key));
      auto fg = optional_color_of(palette, glyph->second.fg, mode);
      auto bg = optional_color_of(palette, glyph->second.bg, mode);
      // Colour keys of a glyph are first checked here, when it is drawn. If both are unknown, the
      // foreground's error is the one reported.
      if (!fg || !bg) return std::unexpected(fg ? bg.error() : fg.error());
      (void)buffer.write_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                              qartore::render::Cell{qartore::render::Glyph::from_text(glyph->second.text), *fg, *bg,
                                                    0, {}});
    }
  }
  return {};
}

// The pixel art on half blocks, two pixel rows a cell, and the glyphs over it.
std::expected<Buffer, std::string> base_cells(const VariantArt& art, const Palette& palette, OutputColorMode mode) {
  // Pixel keys are resolved for the one mode asked for, so the grid is built anew for each mode.
  // The glyphs must follow the conversion to cells, since they replace whole cells.
  auto grid = pixel_art::pixel_grid(art.pixels, [&](char key) { return color_of(palette, key, mode); });
  if (!grid) return std::unexpected(grid.error().message);
  Buffer buffer = grid->to_buffer();
  if (auto drawn = draw_glyphs(buffer, art.glyphs, palette, mode); !drawn) return std::unexpected(drawn.error());
  return buffer;
}

// Needs at least one overlay row, because the first row gives the width; build_accessories skips
// pictures without one. read_variant_art has already made every row that wide, so 4 rows of 10
// characters give a 10 by 4 buffer.
std::expected<Buffer, std::string> overlay_cells(const VariantArt& art, const Palette& palette,
                                                 OutputColorMode mode) {
  auto buffer = Buffer::make(static_cast<std::int32_t>(art.overlay.front().size()),
                             static_cast<std::int32_t>(art.overlay.size()));
  if (!buffer) return std::unexpected("overlay too large");
  if (auto drawn = draw_glyphs(*buffer, art.overlay, palette, mode); !drawn) return std::unexpected(drawn.error());
  return std::move(*buffer);
}

qartore::scene::SerializedNode node(std::string_view type) {
  qartore::scene::SerializedNode n;
  n.node_type = qartore::attributes::NodeTypeId(type);
  return n;
}

void set(qartore::scene::SerializedNode& n, std::string_view id, AttributeValue value) {
  n.attributes.insert_or_assign(AttributeId(id), std::move(value));
}

// Shared by the manifest and the output paths, so that the folder a variant names is the one its
// sprites are stored under.
std::string sprite_folder(const std::string& name, std::int32_t scale) {
  return fmt::format("sprites/accessories/{}/{}", name, scale);
}

// The manifest: a page holding the object marker and a preview snake whose
// children are the variants, each placed on the preview's head.
std::expected<std::string, std::string> manifest(const std::string& name, const ObjectSpec& object) {
  using qartore::core::Box3i;
  using qartore::core::Vec2f;
  using qartore::core::Vec2i;
  using qartore::core::Vec3i;
  // The page and the preview get the same box, starting at the origin and one layer deep.
  const Box3i page_box{{0, 0, 0}, {object.page_width, object.page_height, 1}};
  auto preview = node("accessory.preview");
  set(preview, "accessory.preview_head", AttributeValue(Vec2i{object.head_x, object.head_y}));
  set(preview, "accessory.width", AttributeValue(object.preview_width));
  set(preview, "node.bounds", AttributeValue(page_box));
  // Variants become children in the order of their lines in object.txt. The sprite path stops at
  // the scale, so a "right" and an "up" variant of scale 2 name the same folder and differ by
  // their direction attribute.
  for (const VariantSpec& v : object.variants) {
    auto variant = node("object.variant");
    set(variant, "node.direction", AttributeValue::string(v.direction));
    set(variant, "node.layer", AttributeValue(v.layer));
    set(variant, "node.local_position", AttributeValue(Vec3i{object.head_x, object.head_y, 0}));
    set(variant, "object.handle", AttributeValue(Vec2f{v.handle_x, v.handle_y}));
    set(variant, "object.scale", AttributeValue(v.scale));
    set(variant, "sprite.path", AttributeValue::string(sprite_folder(name, v.scale)));
    preview.children.push_back(std::move(variant));
  }
  auto page = node("scene.page");
  set(page, "node.name", AttributeValue::string(name));
  set(page, "node.bounds", AttributeValue(page_box));
  page.children.push_back(node("object.asset"));
  page.children.push_back(std::move(preview));
  qartore::scene::SerializedScene scene;
  scene.root = node("scene.root");
  scene.root.children.push_back(std::move(page));
  auto text = scene.to_json_text();
  if (!text) return std::unexpected(text.error().message());
  return *text + "\n";
}

}  // namespace

// Colour and glyph lines may come in any order, since a glyph's colour keys are stored without
// being looked up. A repeated key replaces the earlier entry, and any other line is an error.
std::expected<Palette, std::string> read_palette(std::string_view text) {
  Palette palette;
  for (const std::string& line : lines_of(text)) {
    const auto w = words(line);
    if (w.size() == 7 && w[0] == "colour" && w[1].size() == 1) {
      PaletteColor entry;
      // Parsed into wide unsigned numbers so the ranges can be checked before narrowing: 300 is
      // refused here, where a cast to eight bits would turn it into 44.
      unsigned r = 0, g = 0, b = 0, i256 = 0, i16 = 0;
      if (!number(w[2], r) || !number(w[3], g) || !number(w[4], b) || !number(w[5], i256) || !number(w[6], i16) ||
          r > 255 || g > 255 || b > 255 || i256 > 255 || i16 > 15) {
        return std::unexpected(fmt::format("bad colour line: {}", line));
      }
      entry.truecolor = Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
      entry.indexed256 = static_cast<std::uint8_t>(i256);
      entry.ansi16 = static_cast<std::uint8_t>(i16);
      palette.colors[w[1][0]] = entry;
    } else if (w.size() == 5 && w[0] == "glyph" && w[1].size() == 1 && w[3].size() == 1 && w[4].size() == 1) {
      palette.glyphs[w[1][0]] = PaletteGlyph{w[2], w[3][0], w[4][0]};
    } else {
      return std::unexpected(fmt::format("unknown palette line: {}", line));
    }
  }
  return palette;
}

// Page and preview lines are optional and leave the defaults of ObjectSpec in place when missing,
// but at least one variant is required.
std::expected<ObjectSpec, std::string> read_object(std::string_view text) {
  ObjectSpec object;
  for (const std::string& line : lines_of(text)) {
    const auto w = words(line);
    // Starts false so that an unknown keyword or a wrong number of words, which matches no branch,
    // is refused below.
    bool ok = false;
    if (w.size() == 3 && w[0] == "page") {
      ok = number(w[1], object.page_width) && number(w[2], object.page_height);
    } else if (w.size() == 4 && w[0] == "preview") {
      ok = number(w[1], object.head_x) && number(w[2], object.head_y) && number(w[3], object.preview_width);
    } else if (w.size() == 7 && w[0] == "variant") {
      // The words are scale, direction, handle x, handle y, layer and modes: "variant 2 right 0.5
      // 1 3 all" is scale 2 with its handle at (0.5, 1) on layer 3, in every mode.
      VariantSpec v;
      v.direction = w[2];
      v.all_modes = w[6] == "all";
      ok = number(w[1], v.scale) && v.scale >= 1 && (v.direction == "right" || v.direction == "up") &&
           float_number(w[3], v.handle_x) && float_number(w[4], v.handle_y) && number(w[5], v.layer) &&
           (w[6] == "all" || w[6] == "truecolor");
      // Added even when a value was bad; the check below then returns an error and the whole
      // object is dropped.
      object.variants.push_back(v);
    }
    if (!ok) return std::unexpected(fmt::format("bad object line: {}", line));
  }
  if (object.variants.empty()) return std::unexpected("no variant");
  return object;
}

std::expected<VariantArt, std::string> read_variant_art(std::string_view text) {
  VariantArt art;
  // Points at the section being filled and is null until the first heading. A heading met again
  // goes on adding to the same section.
  std::vector<std::string>* rows = nullptr;
  for (const std::string& line : lines_of(text)) {
    if (line == "pixels") rows = &art.pixels;
    else if (line == "glyphs") rows = &art.glyphs;
    else if (line == "overlay") rows = &art.overlay;
    else if (rows) rows->push_back(line);
    else return std::unexpected(fmt::format("a row before \"pixels\": {}", line));
  }
  // Two pixel rows share one cell, so an odd count would leave half a cell. The check for no rows
  // also has to come before the first row is used for the width.
  if (art.pixels.empty() || art.pixels.size() % 2 != 0) {
    return std::unexpected("pixel rows must be a non-zero even number");
  }
  const std::size_t width = art.pixels.front().size();
  const auto ragged = [width](const std::string& row) { return row.size() != width; };
  if (std::ranges::any_of(art.pixels, ragged)) return std::unexpected("pixel rows of different widths");
  for (const auto* cells : {&art.glyphs, &art.overlay}) {
    // Glyph and overlay rows count cells: 8 pixel rows of width 10 need exactly 4 rows of width
    // 10, or none at all.
    if (!cells->empty() && (cells->size() * 2 != art.pixels.size() || std::ranges::any_of(*cells, ragged))) {
      return std::unexpected("glyph and overlay rows: one per two pixel rows, as wide");
    }
  }
  return art;
}

std::expected<std::map<std::string, std::string>, std::string> build_accessories(const std::string& art_folder) {
  const fs::path root(art_folder);
  auto palette_text = read_file(root / "palette.txt");
  if (!palette_text) return std::unexpected(palette_text.error());
  auto palette = read_palette(*palette_text);
  if (!palette) return std::unexpected("palette.txt: " + palette.error());

  std::vector<fs::path> objects;
  // If the folder cannot be opened, the iterator starts at its end, so the loop does nothing and
  // the test after it reports the failure.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.is_directory()) objects.push_back(entry.path());
  }
  if (ec) return std::unexpected(fmt::format("cannot list {}", art_folder));
  // Directory order is unspecified; sorting makes the first error reported the same on every run.
  std::ranges::sort(objects);

  std::map<std::string, std::string> files;
  for (const fs::path& folder : objects) {
    const std::string name = folder.filename().string();
    auto object_text = read_file(folder / "object.txt");
    if (!object_text) return std::unexpected(object_text.error());
    auto object = read_object(*object_text);
    if (!object) return std::unexpected(name + "/object.txt: " + object.error());
    for (const VariantSpec& v : object->variants) {
      // For an object folder "king-crown", scale 2 and direction "right", this reads
      // "king-crown/2-right.txt" and stores its pictures from
      // "sprites/accessories/king-crown/2/right/0" on.
      const std::string source = fmt::format("{}/{}-{}.txt", name, v.scale, v.direction);
      auto text = read_file(root / source);
      if (!text) return std::unexpected(text.error());
      auto variant_art = read_variant_art(*text);
      if (!variant_art) return std::unexpected(source + ": " + variant_art.error());
      const std::string stem = fmt::format("{}/{}/0", sprite_folder(name, v.scale), v.direction);
      for (const OutputColorMode mode : qartore::render::all_output_color_modes) {
        // Truecolor is built for every variant; the other modes only for those marked "all".
        if (!v.all_modes && mode != OutputColorMode::Truecolor) continue;
        auto base = base_cells(*variant_art, *palette, mode);
        if (!base) return std::unexpected(source + ": " + base.error());
        files[fmt::format("{}{}.ans", stem, mode_mark(mode))] = qartore::render::Sprite(std::move(*base)).to_ansi();
        // Moves on to the next mode; the base picture is already stored.
        if (variant_art->overlay.empty()) continue;
        auto overlay = overlay_cells(*variant_art, *palette, mode);
        if (!overlay) return std::unexpected(source + ": " + overlay.error());
        files[fmt::format("{}.overlay{}.ans", stem, mode_mark(mode))] =
            qartore::render::Sprite(std::move(*overlay)).to_ansi();
      }
    }
    // Made once per object, after all its pictures have succeeded.
    auto document = manifest(name, *object);
    if (!document) return std::unexpected(name + ": " + document.error());
    files[fmt::format("accessories/{}.json", name)] = std::move(*document);
  }
  return files;
}

}  // namespace accessory_art
