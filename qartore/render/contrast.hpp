// Whether text reads on its background, and a text colour moved until it
// does. Contrast is WCAG 2's (4.5:1 for normal text); lightness moves in
// OKLab, so a colour keeps its hue while it gets lighter or darker.
//   relative_luminance, contrast_ratio   WCAG 2 on sRGB colours
//   readable_text_color                  the nearest readable colour of a hue
//   black_or_white_on                    the plainer choice for a swatch
#pragma once

#include "qartore/render/color.hpp"

namespace qartore::render {

// The ratio normal-sized text needs against its background.
inline constexpr double readable_contrast = 4.5;

// WCAG 2's relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relative_luminance(Color c);

// (lighter + 0.05) / (darker + 0.05), 1 to 21; the same either way round.
double contrast_ratio(Color a, Color b);

// `text` when it already reads on `back`: at least `ratio` apart, and still
// another colour than `back` once both are reduced to 256 and to 16 colours
// (a terminal of fewer colours would otherwise draw the text in its own
// background). Else the colour of the same OKLab hue whose lightness is
// nearest to `text`'s and reads, lighter or darker, keeping as much of its
// chroma as sRGB holds at that lightness. A background that no colour
// reaches `ratio` against gives the colour that comes closest.
Color readable_text_color(Color text, Color back, double ratio = readable_contrast);

// Black or white, whichever contrasts more with `back` (black on a tie).
Color black_or_white_on(Color back);

}  // namespace qartore::render
