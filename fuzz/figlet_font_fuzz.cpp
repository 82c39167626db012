// The figlet font reader over any bytes, and every font it accepts drawn: it
// refuses with one of its texts, or gives glyphs of exactly the font's height
// whose layouts keep the layout rules (fitting loses no visible character)
// and draw into buffers of their size;
// a sub-cell part draws, with and without a shadow, or refuses a picture too
// large for a buffer.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/figlet_render.hpp"

namespace text = qartore::text;

namespace {

// An accepted font goes through these samples twice: through the plain layouts, full and fitted,
// which are compared row by row, then through the sub-cell part if the font has one. They cover a
// multi-byte character, a carriage return, a variation selector, an empty text and a text of
// nothing but a line break. A refused font ends the run early, after its message is checked.
constexpr std::string_view kSamples[] = {"Qarto 42!", "a b\n\xC3\xA9\r\xEF\xB8\x8F?", "", "\n"};

// Counts code points rather than bytes, and only U+0020 is left out, so a no-break space counts as
// visible.
std::size_t visible_characters(std::string_view row) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < row.size()) count += qartore::core::next_code_point_lossy(row, pos) != U' ';
  return count;
}

bool has_control_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = qartore::core::next_code_point_lossy(text, pos);
    // Covers the C0 controls, DEL and the C1 controls, decoded as code points so that UTF-8
    // continuation bytes are not mistaken for C1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

void check_layout(const text::FigletFont& font, std::string_view sample) {
  // Line breaks plus one: the empty sample still has one line and "\n" has two, so a font of
  // height 6 must give 6 and 12 rows.
  const std::size_t lines = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n')) + 1;
  const text::FigletRender full = font.render_with_layout(sample, false);
  const text::FigletRender fitted = font.render_with_layout(sample, true);
  fuzz::check(full.rows.size() == lines * font.height(), "a line is the font's height of rows");
  fuzz::check(fitted.rows.size() == full.rows.size(), "fitting keeps the rows");
  fuzz::check(fitted.width <= full.width, "fitting never widens a text");
  fuzz::check(fitted.missing == full.missing, "the missing characters do not depend on the layout");
  for (std::size_t r = 0; r < full.rows.size(); ++r) {
    // Sizes here are bytes; together with the next check, fitting may drop spaces but no other
    // character.
    fuzz::check(fitted.rows[r].size() <= full.rows[r].size(), "fitting never lengthens a row", full.rows[r]);
    fuzz::check(visible_characters(fitted.rows[r]) == visible_characters(full.rows[r]),
                "fitting keeps every visible character", full.rows[r]);
  }
  const auto buffer = text::figlet_render_to_buffer(fitted, {1, 2, 3}, qartore::render::Color{4, 5, 6});
  // Without a buffer there are no dimensions to compare, and that outcome is accepted.
  if (!buffer) return;
  // A layout without rows or columns still gets a buffer one cell high or wide, hence the floor of
  // 1.
  fuzz::check(std::cmp_equal(buffer->height(), std::max<std::size_t>(fitted.rows.size(), 1)),
              "the buffer is as high as the layout");
  fuzz::check(std::cmp_equal(buffer->width(), std::max<std::uint64_t>(fitted.width, 1)),
              "the buffer is as wide as the layout");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto font = text::FigletFont::parse(fuzz::as_text(data, size));
  if (!font) {
    fuzz::check(!font.error().message().empty(), "a refusal has a text");
    fuzz::check(!has_control_character(font.error().message()), "a refusal's text holds no control character",
                font.error().message());
    return 0;
  }
  for (const auto& [c, glyph] : font->glyphs()) {
    fuzz::check(glyph.rows.size() == font->height(), "every glyph has the font's height of rows");
  }
  fuzz::check(font->glyph(U'?') && font->glyph(U' '), "the required glyphs are there");
  for (const std::string_view sample : kSamples) check_layout(*font, sample);
  if (const auto& subpixel = font->subpixel()) {
    fuzz::check(subpixel->bitmaps().size() == font->glyphs().size(), "every glyph has a bitmap");
    // The results are discarded because a refusal is allowed here; these calls only have to
    // return.
    for (const std::string_view sample : kSamples) {
      (void)subpixel->render(sample, {200, 100, 50}, std::nullopt, std::nullopt);
      (void)subpixel->render(sample, {200, 100, 50}, qartore::render::Color{1, 1, 1}, text::Kern::Auto);
    }
  }
  return 0;
}
