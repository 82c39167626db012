// The display: where a host shows finished frames of cells. The terminal and
// the window each implement it; the application uses a display only through
// this interface.
#pragma once

#include <cstdint>

#include "qartore/core/io_error.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::presentation {

// A cell grid's size; each count at least 1.
struct DisplaySize {
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

// The seven operations, in slot order, and the glyph families. A display remembers the last frame it
// showed and draws only what changed, except when it has none (first present,
// after `invalidate`, a colour-mode change or a size change).
class Display {
 public:
  virtual ~Display() = default;

  virtual core::IoResult<void> present(const render::Buffer& frame) = 0;
  // The cell grid the application must render at.
  virtual core::IoResult<DisplaySize> size() = 0;
  // The deepest colour output the surface shows.
  virtual render::OutputColorMode color_capability() const = 0;
  virtual render::OutputColorMode color_mode() const = 0;
  // A different mode drops the remembered frame; the same mode changes nothing.
  virtual void set_color_mode(render::OutputColorMode mode) = 0;
  // Drops the remembered frame: the next present repaints everything.
  virtual void invalidate() = 0;
  // The mosaic characters the surface shows; others are replaced on the way
  // out. A surface that draws every character itself ignores it.
  virtual void set_glyph_families(render::GlyphFamilies) {}
  // Gives the surface back to the system; a second call is harmless.
  virtual core::IoResult<void> restore() = 0;
};

}  // namespace qartore::presentation
