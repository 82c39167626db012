// The window rasteriser's glyph source: a cluster text and two style flags in,
// a pixel canvas out, drawn for one cell size.
//   GlyphBitmap     a canvas of RGBA pixels and where it sits on its cell
//   GlyphAtlas      the interface the rasteriser asks for glyphs
//   is_synthesized  the code points drawn geometrically, never by a font
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace qartore::fb::atlas {

struct InkBox {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = std::numeric_limits<std::int32_t>::max();
  std::int32_t y1 = std::numeric_limits<std::int32_t>::max();
  friend bool operator==(const InkBox&, const InkBox&) = default;
};

// A view of one glyph canvas: 4 bytes per pixel (R, G, B, A), rows top to
// bottom without gaps. Valid until the atlas's next request.
struct GlyphBitmap {
  std::span<const std::uint8_t> pixels;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The canvas's top-left pixel relative to the cell's top-left pixel.
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  // True: an image drawn as it is; false: white with the coverage in alpha,
  // tinted with the cell's foreground.
  bool color = false;
  // Canvases are padded for overhangs and mostly blank: the part that holds
  // every pixel with coverage, [x0, x1) × [y0, y1) of the canvas, lets
  // drawing skip the rest. An atlas that does not know it leaves the default,
  // the whole canvas.
  InkBox ink{};
};

class GlyphAtlas {
 public:
  virtual ~GlyphAtlas() = default;
  virtual GlyphBitmap glyph(std::string_view text, bool wide, bool bold) = 0;
  // The cell size in pixels the atlas draws for; both at least 1.
  virtual std::size_t cell_width() const = 0;
  virtual std::size_t cell_height() const = 0;
};

// Block elements, box drawing, braille and the legacy-computing mosaics: drawn
// by `synth::synthesize`, never asked of the fonts, even when a face maps them.
bool is_synthesized(char32_t c);

}  // namespace qartore::fb::atlas
