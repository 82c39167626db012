// The scrolly effect (`effect.scrolly`): a banner that fills its node with a
// text in a named font, repeated side by side and in bands of rows, moving
// sideways at `effect.speed` columns per second. A node facing left shows the
// text mirrored both ways and moves it the other way.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::effect {

// The banner at the context's time: `effect.font` is looked up in the
// context's resources (plain text without them or for an unknown name);
// `effect.bg`, when present, fills the node behind the text. An empty text
// gives a blank canvas; a text that cannot be drawn gives no layer.
std::optional<renderer::LayerRequest> render_scrolly(const scene::SceneNode& node,
                                                     const renderer::RenderContext& context);

}  // namespace qartore::effect
