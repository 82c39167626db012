// The tv distort effect (`effect.tv_distort`): the picture beneath the node
// shown as on a badly tuned television — rolling, sheared in a sine wave,
// pinched about its centre column, its background colour split off, a band
// of rows washed out and brightened, flickering noise over it all. The hook
// draws nothing itself: it returns a distortion map for the distort material.
//
// The map, per cell: no glyph, foreground (XF, Y, D8), background (XB, Y, NB),
// where 127 − XF and 127 − XB are the sideways offsets of the glyph and of the
// background sample, Y − 127 the roll in rows, D8 − 127 the desaturation and
// NB − 127 the noise and brightening.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::effect {

// The map over the node's area at the context's time, as a distort layer
// that writes no depth; none for a node without area.
std::optional<renderer::LayerRequest> render_tv_distort(const scene::SceneNode& node,
                                                        const renderer::RenderContext& context);

}  // namespace qartore::effect
