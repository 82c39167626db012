// Panels and windows: filled, optionally bordered rectangles drawn behind
// their children. `gui.panel` always draws; the windows `gui.popup` and
// `gui.modal` draw only while `gui.open` holds true, so a closed window and
// everything it would cover show through. None handles events or lays out
// its children; `gui.text` of a window is its title for whoever reads it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId panel_type();  // gui.panel
attributes::NodeTypeId popup_type();  // gui.popup
attributes::NodeTypeId modal_type();  // gui.modal

// `gui.fg` white, `gui.bg` black, `gui.border` true.
std::vector<attributes::AttributeSpec> panel_attributes();
// `gui.text` (the title, default `title`), then the panel's three, then `gui.open` true.
std::vector<attributes::AttributeSpec> window_attributes(std::string_view title);

// The node's size in spaces of `gui.fg` on `gui.bg`, bordered when
// `gui.border` holds true.
std::optional<renderer::LayerRequest> render_panel(const scene::SceneNode& node,
                                                   const renderer::RenderContext& context);
// `render_panel` while `gui.open` holds true, else nothing.
std::optional<renderer::LayerRequest> render_open_window(const scene::SceneNode& node,
                                                         const renderer::RenderContext& context);

// The registrations, with the builders' attribute lists.
scene::NodeTypeRegistration panel_registration();
scene::NodeTypeRegistration popup_registration();
scene::NodeTypeRegistration modal_registration();

}  // namespace qartore::gui
