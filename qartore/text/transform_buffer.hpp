// A cell picture mirrored as a whole: the cells move to their mirrored places
// and every glyph's characters are mirrored (qartore::glyph::transform_char).
// Used for flipped nodes, attached objects, scrolling text and marquees.
#pragma once

#include "qartore/render/buffer.hpp"
#include "qartore/text/glyph_transform.hpp"

namespace qartore::text {

// A new buffer of the same size with a fresh identity and revision 0; the
// argument is unchanged. None gives a copy cell for cell. Otherwise each cell
// but a continuation goes to its mirrored place as a write of its mirrored
// self; a wide glyph keeps covering two columns left to right. A write the
// buffer refuses (a narrow glyph turned wide in the last column) is dropped.
render::Buffer transform_buffer(const render::Buffer& buffer, GlyphTransform transform);

}  // namespace qartore::text
