// Buttons and carousel cards.
//   `gui.button`         its caption on its palette's colours; activated by
//                        "enter" or space (press or repeat) or a primary
//                        pointer release inside it, it emits an activate
//                        event carrying `gui.action` and index −1
//   on-screen display    a button whose `gui.font` is a figlet or TOIlet
//                        font: large text, and while focused a ">" marker
//                        that blinks with the whole button (a 1.8 s cycle,
//                        blank from 1.17 s)
//   `gui.carousel_card`  a button-like container: only its background, its
//                        children stacked inside; activated like a button
// A disabled button (`gui.enabled` not the bool true) draws grey and ignores
// every event. `gui.unlock` is for the shell, which sets `gui.enabled` from it.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/text/font.hpp"

namespace qartore::gui {

attributes::NodeTypeId button_type();         // gui.button
attributes::NodeTypeId carousel_card_type();  // gui.carousel_card

// text "button", font "plain", action "", align "center", fg black, bg white,
// enabled true, unlock "".
std::vector<attributes::AttributeSpec> button_attributes();

// The on-screen-display look with a font; else the caption (not cut) on row
// h / 2: "left" from column 1, "right" against the right edge, anything else
// centred; clipped on the right.
std::optional<renderer::LayerRequest> render_button(const scene::SceneNode& node,
                                                    const renderer::RenderContext& context);
// The large caption from column m + 1 (m the width of ">" in the font), the
// ">" at column 0 while the marker shows. Its colours are `gui.fg` (white
// when absent) on `gui.bg`, without palette or alignment.
std::optional<renderer::LayerRequest> render_osd_button(const scene::SceneNode& node,
                                                        const renderer::RenderContext& context,
                                                        const text::Font& font);
// The palette's background over the whole card, or nothing drawn without one.
std::optional<renderer::LayerRequest> render_carousel_card(const scene::SceneNode& node,
                                                           const renderer::RenderContext& context);

scene::EventResponse handle_button_event(const scene::SceneNode& node, const scene::SceneEvent& event);

// The default flags, and the frame time while focused when `gui.font` is not
// exactly "plain" (the marker blinks).
scene::RenderContextSensitivity button_render_context_sensitivity(const scene::SceneNode& node);

scene::NodeTypeRegistration button_registration();
scene::NodeTypeRegistration carousel_card_registration();

}  // namespace qartore::gui
