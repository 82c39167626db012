// The ANSI-art reader over any bytes (ill-formed UTF-8 read as its callers
// decode it, with U+FFFD): it either refuses with a message, or gives a sprite
// whose written text reads back with the same grid and cells, and is written
// again unchanged.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/ansi_sprite.hpp"

namespace render = qartore::render;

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
  fuzz::check(*again == *sprite, "written text reads back with the same cells", written);
  fuzz::check(again->to_ansi() == written, "written text is written again unchanged", written);
  return 0;
}
