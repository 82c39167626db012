/*
 * Describes the teletext node types to the scene's registry: their attributes with defaults, and
 * the functions that draw a node, answer its events or keep its children in step. The viewer alone
 * has a sync function and depends on time. The other types share one event handler, and hotspots
 * and regions share a renderer too. A failed registration returns at once, and nothing here takes
 * back the types registered before it.
 */
#include "qartore/teletext/viewer/register.hpp"

#include "qartore/gui/attrs.hpp"
#include "qartore/teletext/viewer/hotspot.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/render.hpp"
#include "qartore/teletext/viewer/templates.hpp"

namespace qartore::teletext::viewer {

namespace spec = attributes::spec;

// render_teletext names the same option fields and constants as fallbacks when it reads these
// attributes, so a default changed here needs the same change there.
std::vector<attributes::AttributeSpec> viewer_attributes(const TeletextOptions& options) {
  return {
      spec::string_attr(attr_teletext_source(), "service", options.manifest),
      spec::int_attr(attr_teletext_page(), "page", options.default_page),
      spec::int_attr(attr_teletext_subpage(), "subpage", 0),
      spec::bool_attr(attr_teletext_reveal(), "reveal", false),
      spec::int_attr(attr_teletext_received_page(), "received page", -1),
      spec::int_attr(attr_teletext_received_subpage(), "received subpage", 0),
      spec::string_attr(attr_teletext_header_time(), "received header time", ""),
      spec::string_attr(attr_teletext_page_input(), "page input", ""),
  };
}

std::vector<attributes::AttributeSpec> hotspot_attributes(const TeletextOptions& options) {
  // Built on the fastext list, so an attribute added there reaches hotspots and regions as well.
  auto specs = fasttext_attributes();
  specs.push_back(spec::string_attr(gui::attr_gui_font(), "font", options.hotspot_font));
  return specs;
}

std::vector<attributes::AttributeSpec> fasttext_attributes() {
  return {
      spec::string_attr(gui::attr_gui_action(), "action", ""),
      spec::bool_attr(gui::attr_gui_enabled(), "enabled", true),
  };
}

scene::SceneResult<void> register_teletext_types_with_options(scene::TypeRegistry& registry,
                                                              const TeletextOptions& options) {
  scene::NodeTypeRegistration viewer(teletext_type(), "teletext viewer");
  viewer.specs = viewer_attributes(options);
  viewer.render = render_teletext;
  viewer.composite_sync = sync_teletext_templates;
  // The page changes with the clock and the flash phase.
  viewer.default_sensitivity.time = true;
  if (auto r = registry.register_type(std::move(viewer)); !r) return r;

  scene::NodeTypeRegistration hotspot(teletext_hotspot_type(), "teletext hotspot");
  hotspot.specs = hotspot_attributes(options);
  hotspot.render = render_teletext_hotspot;
  hotspot.event_handler = handle_teletext_hotspot;
  if (auto r = registry.register_type(std::move(hotspot)); !r) return r;

  // Has no renderer because the coloured box is part of the page the viewer draws; this node only
  // takes the input.
  scene::NodeTypeRegistration fasttext(teletext_fasttext_type(), "teletext fasttext link");
  fasttext.specs = fasttext_attributes();
  fasttext.event_handler = handle_teletext_hotspot;
  if (auto r = registry.register_type(std::move(fasttext)); !r) return r;

  // Set up just like a hotspot, but the type of its own is what interactive_regions searches for.
  scene::NodeTypeRegistration region(teletext_region_type(), "teletext region");
  region.specs = hotspot_attributes(options);
  region.render = render_teletext_hotspot;
  region.event_handler = handle_teletext_hotspot;
  return registry.register_type(std::move(region));
}

}  // namespace qartore::teletext::viewer
