// A sprite source read from any bytes: it is refused with a located message,
// or it builds exactly the files it declares, each of which the engine's
// reader takes back at the source's size.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "qartore/render/sprite.hpp"
#include "tools/sprite_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto source = sprite_source::read_sprite_source(text, "fuzz.txt", "0");
  if (!source) {
    const auto& e = source.error();
    fuzz::check(e.line >= 1 && e.column >= 1 && !e.message.empty(), "a refusal is located and says why",
                e.text());
    fuzz::check(e.text().starts_with("fuzz.txt:"), "a refusal names the source");
    return 0;
  }
  const auto files = sprite_source::build_sprite_files(*source, "0");
  fuzz::check(files.size() == source->files.size(), "every declared file is built, and no other");
  for (const auto& [name, bytes] : files) {
    const auto sprite = qartore::render::Sprite::from_ansi(bytes);
    fuzz::check(sprite.has_value(), "a built file reads back", name);
    fuzz::check(sprite->width() == source->width && sprite->height() == source->height,
                "a built file has the source's size", name);
  }
  return 0;
}
