// The window rasteriser's glyph source: a cluster text and two style flags in,
// a pixel canvas out, drawn for one cell size.
//   GlyphBitmap     a canvas of RGBA pixels and where it sits on its cell
//   GlyphAtlas      the interface the rasteriser asks for glyphs
//   is_synthesized  the code points drawn geometrically, never by a font
//   AtlasKey, Entry, AtlasCache
//                   every cluster drawn once per cell size from a face, an
//                   emoji image, a synthesised shape or a missing-glyph box
//
// Canvas geometry for a w × h cell: a narrow glyph gets 2w × 2h with the cell
// in the middle (margins w/2 and h/2), so what a face draws past its cell
// survives; a wide glyph gets exactly its two cells, 2w × h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qartore/core/small_string.hpp"
#include "qartore/fb/fonts.hpp"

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

// The table key: the whole cluster (selectors and joiners included) and both flags.
struct AtlasKey {
  core::SmallString text;
  bool bold = false;
  bool wide = false;
  friend bool operator==(const AtlasKey&, const AtlasKey&) = default;
};

// Where a drawn glyph lies: its canvas `slot` in the narrow or wide store, and
// the canvas's top-left pixel relative to the cell's, (-margin x, -margin y).
struct Entry {
  std::size_t slot = 0;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  bool wide = false;
  bool color = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Lookup {
  GlyphBitmap bitmap;
  bool hit = false;
};

// Glyphs drawn on demand and kept until the cell size changes; nothing is
// evicted. A returned bitmap points into a store that the next request may
// grow (and so move): use it before asking again.
class AtlasCache : public GlyphAtlas {
 public:
  // Either size 0 gives `ZeroCellSize`.
  static std::expected<AtlasCache, fonts::FontError> make(std::size_t cell_width, std::size_t cell_height,
                                                          fonts::FontStack stack);

  // Empties the stores and the table when the size differs; the same size
  // keeps every glyph. A zero side stops the program.
  void set_cell_size(std::size_t width, std::size_t height);
  Lookup lookup(std::string_view text, bool wide, bool bold);
  GlyphBitmap glyph(std::string_view text, bool wide, bool bold) override { return lookup(text, wide, bold).bitmap; }
  std::size_t cell_width() const override { return cell_width_; }
  std::size_t cell_height() const override { return cell_height_; }

  // Receives "framebuffer: uncovered glyph …", once per uncovered key and cell size.
  void set_log(std::function<void(std::string_view)> log) { log_ = std::move(log); }
  const fonts::FontStack& font_stack() const { return stack_; }
  std::size_t size() const { return table_.size(); }

  // A face's whole pixel size and baseline row in the current cell: its
  // ascent-to-descent span fills the cell's height, and a mono face's "0"
  // fits the cell's width. Worked out once per face and cell size.
  struct FaceFit {
    bool ready = false;
    std::uint32_t pixel_size = 0;
    std::int32_t baseline = 0;
  };
  const FaceFit& fit(fonts::FaceId id);

 private:
  struct KeyView {
    std::string_view text;
    bool bold;
    bool wide;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const AtlasKey& key) const noexcept { return (*this)(KeyView{key.text, key.bold, key.wide}); }
    std::size_t operator()(const KeyView& key) const noexcept;
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const AtlasKey& a, const AtlasKey& b) const noexcept { return a == b; }
    bool operator()(const KeyView& a, const AtlasKey& b) const noexcept {
      return a.text.size() == b.text.size() && (a.bold == b.bold) & (a.wide == b.wide) && a.text == b.text.view();
    }
    bool operator()(const AtlasKey& a, const KeyView& b) const noexcept { return (*this)(b, a); }
  };
  // Per store: the canvases back to back, and each canvas's ink box.
  struct Store {
    std::vector<std::uint8_t> bytes;
    std::vector<InkBox> ink;
  };
  AtlasCache(std::size_t cell_width, std::size_t cell_height, fonts::FontStack stack);
  Entry draw(char32_t g, std::string_view text, bool wide, bool bold);
  GlyphBitmap bitmap(const Entry& entry) const;

  fonts::FontStack stack_;
  Store narrow_store_;
  Store wide_store_;
  std::unordered_map<AtlasKey, Entry, KeyHash, KeyEqual> table_;
  // The table's entries by the low bits of their hash, last one asked for
  // first: a hit found here skips the table's bucket arithmetic (a 64-bit
  // division, most of a hit's cost). Entries of the table never move, so
  // these stay valid until it is cleared.
  static constexpr std::size_t recent_slots = 256;
  std::array<const std::pair<const AtlasKey, Entry>*, recent_slots> recent_{};
  std::size_t cell_width_ = 1;
  std::size_t cell_height_ = 1;
  std::function<void(std::string_view)> log_;
  FaceFit fits_[fonts::face_count];
};

}  // namespace qartore::fb::atlas
