// The ANSI-art reader over any bytes (ill-formed UTF-8 read as its callers
// decode it, with U+FFFD): it either refuses with a message, or gives a sprite
// whose written text reads back with the same grid, every cell equal up to
// the writer's stated losses, and whose second reading is written and read
// again unchanged.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/ansi_sprite.hpp"

namespace render = qartore::render;

namespace {

// The cell as the writer's text gives it back: depth 0, reverse turned into
// swapped colours, and a cell without text or with a space shows only its
// background, as a space glyph, or nothing.
render::Cell as_read_back(const render::Cell& cell) {
  if (cell.glyph.is_continuation()) return cell;
  const bool space = !cell.glyph.has_text() || cell.glyph.text() == " ";
  if (space && !cell.bg) return render::Cell{};
  render::Cell back = cell;
  back.depth = 0;
  if (!cell.glyph.has_text()) back.glyph = render::Glyph::narrow(" ");
  if (cell.modifier.contains(render::Modifier::REVERSE)) {
    back.fg = cell.bg.value_or(render::Color{0, 0, 0});
    back.bg = cell.fg.value_or(render::Color{255, 255, 255});
    back.modifier = cell.modifier.without(render::Modifier::REVERSE);
  }
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = qartore::core::lossy_utf8(fuzz::as_text(data, size));
  const auto sprite = render::Sprite::from_ansi(text);
  if (!sprite) {
    fuzz::check(!sprite.error().message().empty(), "a refusal has a message");
    return 0;
  }
  fuzz::check(sprite->width() >= 1 && sprite->height() >= 1, "a sprite has a positive size");

  const std::string written = sprite->to_ansi();
  const auto again = render::Sprite::from_ansi(written);
  fuzz::check(again.has_value(), "written text reads back", again ? written : again.error().message() + "\n" + written);
  fuzz::check(again->size() == sprite->size(), "written text reads back with the same grid", written);
  for (const auto [x, y, cell] : sprite->cells()) {
    fuzz::check(*again->cell(x, y) == as_read_back(cell), "written text reads back with the same cells", written);
  }

  const std::string rewritten = again->to_ansi();
  const auto third = render::Sprite::from_ansi(rewritten);
  fuzz::check(third && *third == *again && third->to_ansi() == rewritten, "a sprite read back is written unchanged",
              rewritten);
  return 0;
}
