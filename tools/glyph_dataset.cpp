// Measures the built-in glyph dataset from Debian's Noto Sans Mono Regular:
//   glyph_dataset OUTPUT
// Each printable ASCII character is drawn at 32 px in a 20 × 43 cell; per
// sampling circle the value is the mean ink of the pixels whose centres lie
// inside, over that circle's normalisation maximum, at most 1. The sampler,
// the maxima and a few reference rows are fixed: the conversion's expected
// answers (white gives "$") were worked out from them, so measuring them again
// would move those answers. Before writing, the file is read back and a white
// and a black picture are converted with it; a different answer fails.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/glyph_raster/glyph_raster.hpp"
#include "qartore/json/value.hpp"
#include "qartore/json/write.hpp"
#include "qartore/sprite_convert/sprite_convert.hpp"

namespace {

using qartore::json::Value;

// Read from this fixed path on the machine running the tool; open() fails when the file is
// missing, and build() also writes the path into the dataset.
constexpr std::string_view font_path = "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
constexpr std::string_view font_query = "Noto Sans Mono:style=Regular";
// The size of the font's em square in pixels, not the height of the cell: open() passes it to
// FreeType and scales the line gap by it.
constexpr int pixel_size = 32;
constexpr int cell_width = 20;
constexpr int cell_height = 43;
// A fraction of the cell's shorter side, so 0.28 × 20 gives circles of 5.6 pixels, round in pixels
// although the cell is not square.
constexpr float radius = 0.28f;
constexpr char32_t first_char = 0x20;
// Inclusive, so the range holds 95 characters. build() casts each one to a single char, which is
// valid UTF-8 only up to 0x7F.
constexpr char32_t last_char = 0x7E;

// The centre is a fraction of the cell, cx of its width and cy of its height, so {0.32, 0.25} lies
// at pixel (6.4, 10.75). Values below 0 or above 1 lie outside the cell.
struct Circle {
  const char* id;
  float cx;
  float cy;
};

// The right-hand circles sit higher than the left-hand ones, so that
// diagonals and slanted strokes tell apart.
constexpr std::array<Circle, 6> samples{{{"top_left", 0.32f, 0.25f},
                                         {"top_right", 0.68f, 0.18f},
                                         {"middle_left", 0.32f, 0.55f},
                                         {"middle_right", 0.68f, 0.45f},
                                         {"bottom_left", 0.32f, 0.85f},
                                         {"bottom_right", 0.68f, 0.75f}}};
// Entry k belongs to samples[k], so the two arrays must keep one order. build() divides by these
// values, so none may be 0.
constexpr std::array<float, 6> normalization_max{0.41727078f, 0.25842744f, 0.5229293f,
                                                 0.5298521f,  0.2847139f,  0.46048728f};

// Ten circles touching the cell from outside (one radius beyond each edge),
// for converters that look at the neighbourhood; this one does not.
constexpr float outside_x = radius;                                          // a radius, in widths
// cy counts in heights, so the radius is converted: 0.28 × 20 / 43 is about 0.130, which times 43
// is again 5.6 pixels.
constexpr float outside_y = radius * cell_width / cell_height;              // a radius, in heights
constexpr std::array<Circle, 10> external_samples{{{"above_left", 0.32f, -outside_y},
                                                   {"above_right", 0.68f, -outside_y},
                                                   {"below_left", 0.32f, 1.0f + outside_y},
                                                   {"below_right", 0.68f, 1.0f + outside_y},
                                                   {"left_top", -outside_x, 0.25f},
                                                   {"left_middle", -outside_x, 0.55f},
                                                   {"left_bottom", -outside_x, 0.85f},
                                                   {"right_top", 1.0f + outside_x, 0.18f},
                                                   {"right_middle", 1.0f + outside_x, 0.45f},
                                                   {"right_bottom", 1.0f + outside_x, 0.75f}}};

// The vector follows the order of `samples`; build() puts it in place of the measured one for this
// character.
struct FixedRow {
  char32_t ch;
  std::array<float, 6> vector;
};

// For "." the last two values, 0.17 and 0.37, are the bottom left and bottom right circles. A
// reordering of `samples` would have to reorder every row here too.
constexpr std::array<FixedRow, 9> fixed_rows{{
    {U' ', {0, 0, 0, 0, 0, 0}},
    {U'.', {0, 0, 0.013238442f, 0, 0.16950105f, 0.36877415f}},
    {U'-', {0, 0, 0.37572694f, 0.28434402f, 0, 0}},
    {U'_', {0, 0, 0, 0, 0.85917103f, 0.45651618f}},
    {U'|', {0.59986705f, 0.5614653f, 0.49617374f, 0.39725083f, 0.45776525f, 0.4626236f}},
    {U'#', {0.34469336f, 0.3116186f, 0.84251577f, 0.8176873f, 0.113281794f, 0.29453763f}},
    {U'$', {1, 1, 0.7400519f, 0.7271352f, 0.63682365f, 0.8417204f}},
    {U'@', {0.6443896f, 0.68286324f, 0.8354759f, 0.8523524f, 1, 0.5550107f}},
    {U'M', {0.7133092f, 0.59595335f, 0.76048356f, 1, 0.113703445f, 0.36696765f}},
}};

// One character's ink in the cell: coverage 0 to 1, row by row from the top.
struct Drawn {
  // 860 values, with pixel (x, y) at y * cell_width + x. Starting at 0 matters, because draw()
  // writes only the pixels that the glyph's bitmap covers.
  std::vector<float> ink = std::vector<float>(cell_width * cell_height, 0.0f);
  FT_Glyph_Metrics metrics{};
};

// FreeType measures in 64ths of a pixel: 1229 becomes about 19.2.
float px(FT_Pos v) { return static_cast<float>(v) / 64.0f; }

// Owns the FreeType library and the one face. open() must succeed before draw(), which loads from
// the sized face and places glyphs by the baseline worked out there.
class Font {
 public:
  ~Font() {
    // The face belongs to the library, so it goes first. The null checks cover an open() that
    // stopped part way.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  std::optional<std::string> open() {
    if (FT_Init_FreeType(&library_) != 0) return "cannot start FreeType";
    // The std::string supplies the terminating zero that a string_view does not promise; it lives
    // until the call returns.
    if (FT_New_Face(library_, std::string(font_path).c_str(), 0, &face_) != 0) {
      return "cannot open " + std::string(font_path) + " (Debian package fonts-noto-mono)";
    }
    // A width of 0 means the same as the height. Without a size set, draw() would have no scale to
    // load outlines at.
    if (FT_Set_Pixel_Sizes(face_, 0, pixel_size) != 0) return "cannot size the font";
    // The baseline divides the cell as the face's ascender and descender
    // divide their sum (34 above, 9 below).
    const double ascender = face_->ascender;
    // FreeType gives the descender as a negative number for depth below the baseline; negated, it
    // can be added to the ascender.
    const double descender = -static_cast<double>(face_->descender);
    baseline_ = static_cast<int>(std::lround(cell_height * ascender / (ascender + descender)));
    // The face's line height less ascender and descender is in font units; times 32 over the units
    // per em, it becomes whole pixels.
    line_gap_ = static_cast<int>(
        std::lround((face_->height - ascender - descender) * pixel_size / static_cast<double>(face_->units_per_EM)));
    return std::nullopt;
  }

  int ascent() const { return baseline_; }
  // Taken as the remainder, so ascent and descent always add up to the cell's 43 rows, however the
  // baseline was rounded.
  int descent() const { return cell_height - baseline_; }
  int line_gap() const { return line_gap_; }

  // Unhinted, so the outline's own shape is measured; the advance (19.2 px)
  // is centred in the 20-pixel cell.
  std::optional<Drawn> draw(char32_t c) {
    if (FT_Load_Char(face_, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    Drawn drawn;
    // Copied out because the next FT_Load_Char reuses the face's glyph slot. The bearings are
    // those of the glyph itself, without the centring shift applied below.
    drawn.metrics = face_->glyph->metrics;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    // In 64ths of a pixel: 1280 for the cell less about 1229 for the advance, halved, moves the
    // outline right by 25, or 0.4 pixels. It has to happen before rendering, as a finished bitmap
    // could only move by whole pixels.
    const FT_Pos shift = (cell_width * 64 - face_->glyph->advance.x) / 2;
    FT_Outline_Translate(&face_->glyph->outline, shift, 0);
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = face_->glyph->bitmap_left + static_cast<int>(col);
        // bitmap_top is the height of the bitmap's first row above the baseline, counted upwards,
        // while y counts down from the cell's top: with the baseline at 34, a bitmap_top of 23
        // puts row 0 at y = 11.
        const int y = baseline_ - face_->glyph->bitmap_top + static_cast<int>(row);
        // Ink that reaches beyond the cell is cut off; without this test it would land in a
        // neighbouring row or outside the vector.
        if (x < 0 || x >= cell_width || y < 0 || y >= cell_height) continue;
        // Rows are stepped by pitch, since a bitmap row may take more bytes than its width. The
        // grey levels 0 to 255 become 0 to 1.
        drawn.ink[static_cast<std::size_t>(y * cell_width + x)] =
            static_cast<float>(bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col]) / 255.0f;
      }
    }
    return drawn;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  // Rows from the cell's top down to the baseline.
  int baseline_ = 0;
  int line_gap_ = 0;
};

// The mean ink of the pixels whose centres lie in the circle, with the same
// geometry the conversion uses on pictures.
float circle_ink(const Drawn& drawn, const Circle& circle) {
  const float x0 = circle.cx * cell_width;
  const float y0 = circle.cy * cell_height;
  // The shorter side scales the radius, giving 5.6 pixels here. All six circles of `samples` fit
  // inside the cell with it.
  const float r = radius * static_cast<float>(std::min(cell_width, cell_height));
  float sum = 0.0f;
  int count = 0;
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      // Pixel x covers x to x + 1, so its centre is at x + 0.5.
      const float dx = static_cast<float>(x) + 0.5f - x0;
      const float dy = static_cast<float>(y) + 0.5f - y0;
      // Squared distances spare a root; a centre exactly on the edge counts as inside.
      if (dx * dx + dy * dy > r * r) continue;
      sum += drawn.ink[static_cast<std::size_t>(y * cell_width + x)];
      ++count;
    }
  }
  // A circle that holds no pixel centre gives 0 instead of a division by zero.
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

Value numbers(const auto& values) {
  Value out = Value::array();
  for (const float v : values) out.push(Value::number_f32(v));
  return out;
}

Value circle_value(const Circle& circle) {
  Value out = Value::object();
  out.insert("id", Value::string(circle.id));
  out.insert("cx", Value::number_f32(circle.cx));
  out.insert("cy", Value::number_f32(circle.cy));
  // Every circle shares the one radius, written as the bare fraction; a reader has to scale it by
  // the cell's shorter side, as circle_ink() does.
  out.insert("radius", Value::number_f32(radius));
  return out;
}

// Null for the characters without a fixed row, which keep their measured vector.
const FixedRow* fixed_row(char32_t c) {
  for (const FixedRow& row : fixed_rows) {
    if (row.ch == c) return &row;
  }
  return nullptr;
}

// Returns an error message, or nothing on success. `out` is assigned only at the very end, so a
// failure leaves it as it was.
std::optional<std::string> build(std::string& out) {
  Font font;
  if (auto error = font.open()) return error;

  Value sampler = Value::object();
  sampler.insert("layout", Value::string("six"));
  sampler.insert("radius", Value::number_f32(radius));
  Value sample_list = Value::array();
  for (const Circle& circle : samples) sample_list.push(circle_value(circle));
  sampler.insert("samples", std::move(sample_list));
  sampler.insert("normalization_max", numbers(normalization_max));
  Value outside = Value::array();
  for (const Circle& circle : external_samples) outside.push(circle_value(circle));
  sampler.insert("external_samples", std::move(outside));

  std::string chars;
  Value glyphs = Value::array();
  // Only printed for comparison with normalization_max; it never changes the dataset.
  std::array<float, 6> measured_max{};
  for (char32_t c = first_char; c <= last_char; ++c) {
    const auto drawn = font.draw(c);
    if (!drawn) return "cannot draw U+" + std::to_string(static_cast<unsigned>(c));
    std::array<float, 6> vector{};
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const float ink = circle_ink(*drawn, samples[k]);
      measured_max[k] = std::max(measured_max[k], ink);
      // Under top_right, a mean ink of 0.2 gives 0.2 / 0.258 = 0.77, while 0.3 would give 1.16 and
      // is cut to 1.
      vector[k] = std::min(ink / normalization_max[k], 1.0f);
    }
    // Replaces the vector after the measuring, so the printed maxima, the coverage and the metrics
    // still come from the drawn glyph.
    if (const FixedRow* row = fixed_row(c)) vector = row->vector;
    // The mean ink over all 860 pixels of the cell, not only those under the circles.
    float coverage = 0.0f;
    for (const float v : drawn->ink) coverage += v;
    coverage /= static_cast<float>(drawn->ink.size());

    const std::string text(1, static_cast<char>(c));
    chars += text;
    Value metrics = Value::object();
    metrics.insert("advance", Value::number_f32(px(drawn->metrics.horiAdvance)));
    metrics.insert("bearing_x", Value::number_f32(px(drawn->metrics.horiBearingX)));
    metrics.insert("bearing_y", Value::number_f32(px(drawn->metrics.horiBearingY)));
    metrics.insert("width", Value::number_f32(px(drawn->metrics.width)));
    metrics.insert("height", Value::number_f32(px(drawn->metrics.height)));
    Value glyph = Value::object();
    glyph.insert("ch", Value::string(text));
    glyph.insert("codepoint", Value::integer(static_cast<std::int64_t>(c)));
    glyph.insert("vector", numbers(vector));
    glyph.insert("coverage", Value::number_f32(coverage));
    glyph.insert("metrics", std::move(metrics));
    glyphs.push(std::move(glyph));
  }
  for (std::size_t k = 0; k < samples.size(); ++k) {
    std::printf("glyph_dataset: %-12s most ink %.6f, maximum %.6f\n", samples[k].id, measured_max[k],
                normalization_max[k]);
  }

  Value font_value = Value::object();
  font_value.insert("query", Value::string(font_query));
  font_value.insert("path", Value::string(font_path));
  font_value.insert("px", Value::number_f32(static_cast<float>(pixel_size)));
  Value cell = Value::object();
  cell.insert("width", Value::integer(cell_width));
  cell.insert("height", Value::integer(cell_height));
  cell.insert("ascent", Value::integer(font.ascent()));
  cell.insert("descent", Value::integer(font.descent()));
  cell.insert("line_gap", Value::integer(font.line_gap()));
  Value charset = Value::object();
  charset.insert("from", Value::integer(static_cast<std::int64_t>(first_char)));
  charset.insert("to", Value::integer(static_cast<std::int64_t>(last_char)));
  charset.insert("chars", Value::string(chars));

  Value root = Value::object();
  root.insert("schema", Value::string("glyph-dataset/v1"));
  root.insert("font", std::move(font_value));
  root.insert("cell", std::move(cell));
  root.insert("sampler", std::move(sampler));
  root.insert("charset", std::move(charset));
  root.insert("glyphs", std::move(glyphs));
  out = qartore::json::write_pretty(root);
  out += '\n';
  return std::nullopt;
}

// Every cell of a uniform opaque picture converted with the dataset.
std::optional<std::string> check_uniform(const qartore::glyph_raster::GlyphDataset& dataset, std::uint8_t level,
                                         std::string_view glyph, qartore::render::Color fg,
                                         qartore::render::Color bg) {
  constexpr std::uint32_t cols = 3;
  constexpr std::uint32_t rows = 2;
  // 60 × 86 pixels, so each of the 3 × 2 cells takes a patch exactly as large as the dataset's own
  // cell.
  qartore::image::RgbaImage image{cols * cell_width, rows * cell_height, {}};
  image.pixels.assign(std::size_t{image.width} * image.height * 4, level);
  // The fill above also set the alpha bytes to `level`; without this the black picture would be
  // wholly transparent rather than opaque.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  const auto sprite = qartore::glyph_raster::render(dataset, image, qartore::sprite_convert::alpha_mask_from(image),
                                                    cols, rows, 0.1f);
  if (!sprite) return sprite.error().message();
  const auto expected = qartore::render::Cell::narrow(glyph, fg, bg, 0);
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < cols; ++x) {
      const auto* cell = sprite->cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      // A cell that is absent counts as a wrong answer. The comparison takes in the colours as
      // well as the character.
      if (cell == nullptr || !(*cell == expected)) {
        return "a picture of level " + std::to_string(level) + " does not convert to \"" + std::string(glyph) + "\"";
      }
    }
  }
  return std::nullopt;
}

// Works on the text in memory through the same reader the conversion's users call, so a dataset
// that cannot be parsed is caught here too.
std::optional<std::string> check(std::string_view text) {
  const auto dataset = qartore::glyph_raster::GlyphDataset::from_json(text);
  if (!dataset) return "the file does not read back: " + dataset.error().message();
  if (auto error = check_uniform(*dataset, 255, "$", {255, 255, 255}, {71, 71, 71})) return error;
  if (auto error = check_uniform(*dataset, 0, " ", {0, 0, 0}, {0, 0, 0})) return error;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyph_dataset OUTPUT\n");
    return 2;
  }
  std::string text;
  if (auto error = build(text)) {
    std::fprintf(stderr, "glyph_dataset: %s\n", error->c_str());
    return 1;
  }
  // Runs before the output is opened, since opening truncates it: a dataset that fails leaves an
  // earlier file untouched.
  if (auto error = check(text)) {
    std::fprintf(stderr, "glyph_dataset: %s\n", error->c_str());
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  // The stream buffers, so a full disk may show only at the flush; both results are tested.
  if (!file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
    std::fprintf(stderr, "glyph_dataset: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("glyph_dataset: %zu bytes\n", text.size());
  return 0;
}
