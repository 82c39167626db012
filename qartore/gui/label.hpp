// The label `gui.label`: one line of text in one of three looks.
//   plain      one row of terminal text, cut to the node's width with "…" and
//              aligned by `gui.align` ("left", "center", "right")
//   generated  the text drawn large in the node's figlet or TOIlet font
//              (`gui.font`), at its drawn size
//   marquee    text wider than the label scrolling through it by
//              `gui.marquee` columns per second, six blank columns between
//              copies; a marquee whose text fits draws as one of the others
// `node.direction` "left" mirrors any look (characters reversed and each
// mirrored). A label handles no events.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/text/font.hpp"

namespace qartore::gui {

attributes::NodeTypeId label_type();  // gui.label

// text "", font "plain", kern "font", fg white, bg absent, align "left",
// shadow absent, anchor "top", marquee 0.
std::vector<attributes::AttributeSpec> label_attributes();

// The marquee look when `gui.marquee` > 0 and it draws; else generated with
// a font, plain without.
std::optional<renderer::LayerRequest> render_label(const scene::SceneNode& node,
                                                   const renderer::RenderContext& context);
std::optional<renderer::LayerRequest> render_plain_label(const scene::SceneNode& node,
                                                         const renderer::RenderContext& context);
std::optional<renderer::LayerRequest> render_generated_label(const scene::SceneNode& node, const text::Font& font,
                                                             const renderer::RenderContext& context);
// Nothing when the drawn text is not wider than the label.
std::optional<renderer::LayerRequest> render_marquee_label(const scene::SceneNode& node,
                                                           const renderer::RenderContext& context);

// The box a generated label's drawing covers, for layout: the drawn size at
// x 0, lifted so that its last row lies on the node's row when `gui.anchor`
// is "baseline"; a 0 × 0 box for an empty text. Nothing for plain labels and
// marquees (layout keeps the node's own box).
std::optional<core::Box3i> label_bounds(const scene::SceneNode& node, const renderer::LayerRequest& layer,
                                        const renderer::RenderContext& context);

// The default flags, and the frame time while `gui.marquee` > 0.
scene::RenderContextSensitivity label_render_context_sensitivity(const scene::SceneNode& node);

// `node.direction` holds "left".
bool label_faces_left(const scene::SceneNode& node);

scene::NodeTypeRegistration label_registration();

}  // namespace qartore::gui
