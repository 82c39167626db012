// The window's two emoji texts over any input: the manifest reader refuses
// with one of its texts or gives entries that, written in the manifest's own
// form, read back equal; the same for the presentation ranges.
#include <fmt/format.h>

#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/fb/fonts.hpp"

namespace fonts = qartore::fb::fonts;

// Both readers get the same input one after the other, and neither outcome affects the other
// check. An accepted result is spelled out as JSON by hand here, so the round trip exercises the
// reader and this formatting, not a library writer. Each failed check aborts the run, so `back` is
// only dereferenced once it is known to hold a value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);

  const auto manifest = fonts::read_emoji_manifest(text);
  if (manifest) {
    std::string written = "{";
    for (const auto& [c, entry] : *manifest) {
      // The text starts as "{" with size 1, so the first entry gets no comma and later ones do.
      // Keys are padded to at least four hex digits: 0xA9 becomes "U+00A9", while 0x1F600 keeps
      // its five.
      written += fmt::format("{}\"U+{:04X}\": {{\"offset\": {}, \"len\": {}}}", written.size() > 1 ? ", " : "",
                             static_cast<std::uint32_t>(c), entry.offset, entry.len);
    }
    written += "}";
    const auto back = fonts::read_emoji_manifest(written);
    fuzz::check(back.has_value(), "a written manifest reads back", written);
    fuzz::check(*back == *manifest, "a written manifest reads back equal", written);
  } else {
    const std::string message = manifest.error().message();
    // Only these two openings are accepted, so a differently worded refusal stops the run.
    fuzz::check(message.starts_with("failed to parse emoji manifest: ") || message.starts_with("invalid emoji key "),
                "a refused manifest says why", message);
  }

  const auto ranges = fonts::read_emoji_presentation(text);
  if (ranges) {
    std::string written = "[";
    for (const auto& [first, last] : *ranges) {
      // Bounds are written as decimal code points, both ends given: a range from U+00A9 to U+00AE
      // becomes [169, 174].
      written += fmt::format("{}[{}, {}]", written.size() > 1 ? ", " : "", static_cast<std::uint32_t>(first),
                             static_cast<std::uint32_t>(last));
    }
    written += "]";
    const auto back = fonts::read_emoji_presentation(written);
    fuzz::check(back.has_value(), "written ranges read back", written);
    fuzz::check(*back == *ranges, "written ranges read back equal", written);
  } else {
    fuzz::check(ranges.error().message().starts_with("failed to parse emoji presentation data: "),
                "refused ranges say why", ranges.error().message());
  }
  return 0;
}
