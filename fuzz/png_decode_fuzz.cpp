// The PNG decoder over any bytes: it either refuses with a message, or gives
// pixels of the size its header states, which the encoder writes and the
// decoder reads back as the same pixels.
#include "fuzz/fuzz_check.hpp"
#include "qartore/image/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace image = qartore::image;
  const auto decoded = image::decode_png(fuzz::as_text(data, size));
  const auto header = image::decode_png_size(fuzz::as_text(data, size));
  if (!decoded) {
    fuzz::check(!decoded.error().message().empty(), "a refusal has a message");
    return 0;
  }
  fuzz::check(header && header->width == decoded->width && header->height == decoded->height,
              "the size read alone is the decoded size");
  fuzz::check(decoded->pixels.size() == std::size_t{decoded->width} * decoded->height * 4, "four bytes per pixel");
  const auto encoded = image::encode_png(*decoded);
  fuzz::check(encoded.has_value(), "decoded pixels encode");
  fuzz::check(image::decode_png(*encoded) == decoded, "encoded pixels decode to the same pixels");
  return 0;
}
