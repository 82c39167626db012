/*
 * Paints filled rectangles with an optional border, and for windows puts a check of the open state
 * in front of the same drawing. The drawing works on a builder already filled with the node's
 * colours, whose buffer then moves into the layer. No state is kept here; each call reads the
 * node's attributes afresh.
 */
#include "qartore/gui/panel.hpp"

#include "qartore/attributes/access.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using renderer::LayerRequest;
using renderer::RenderContext;
namespace spec = attributes::spec;

attributes::NodeTypeId panel_type() { return attributes::NodeTypeId("gui.panel"); }
attributes::NodeTypeId popup_type() { return attributes::NodeTypeId("gui.popup"); }
attributes::NodeTypeId modal_type() { return attributes::NodeTypeId("gui.modal"); }

std::vector<AttributeSpec> panel_attributes() {
  return {
      fg_attr(render::Color{255, 255, 255}),
      bg_attr(render::Color{0, 0, 0}),
      spec::bool_attr(attr_gui_border(), "border", true),
  };
}

std::vector<AttributeSpec> window_attributes(std::string_view title) {
  std::vector<AttributeSpec> specs{spec::string_attr(attr_gui_text(), "text", title)};
  // The loop keeps the temporary vector alive until it ends, so its elements can be moved out.
  // Going through the panel's list gives windows any attribute added there.
  for (AttributeSpec& s : panel_attributes()) specs.push_back(std::move(s));
  specs.push_back(spec::bool_attr(attr_gui_open(), "open", true));
  return specs;
}

std::optional<LayerRequest> render_panel(const scene::SceneNode& node, const RenderContext&) {
  auto filled = filled_builder(node);
  // Without a filled builder there is nothing to draw on, and the node gets no layer.
  if (!filled) return std::nullopt;
  // The fallback is false although the attribute is declared with true. The border goes over the
  // filled spaces, so it has to come after the fill.
  if (attributes::bool_or(node.stored_attribute(attr_gui_border()), false))
    draw_border(filled->builder, filled->fg, filled->bg);
  return LayerRequest::make(std::move(filled->builder).into_buffer());
}

std::optional<LayerRequest> render_open_window(const scene::SceneNode& node, const RenderContext& context) {
  // Tested before any buffer is built, so a closed window costs no drawing.
  if (!attributes::bool_or(node.stored_attribute(attr_gui_open()), false)) return std::nullopt;
  return render_panel(node, context);
}

scene::NodeTypeRegistration panel_registration() {
  auto registration = scene::NodeTypeRegistration(panel_type(), "panel").with_attributes(panel_attributes());
  registration.render = render_panel;
  return registration;
}

scene::NodeTypeRegistration popup_registration() {
  auto registration = scene::NodeTypeRegistration(popup_type(), "popup").with_attributes(window_attributes("popup"));
  registration.render = render_open_window;
  return registration;
}

// Differs from the popup only in its type, label and default title.
scene::NodeTypeRegistration modal_registration() {
  auto registration = scene::NodeTypeRegistration(modal_type(), "modal").with_attributes(window_attributes("modal"));
  registration.render = render_open_window;
  return registration;
}

}  // namespace qartore::gui
