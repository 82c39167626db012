// The four teletext node types, registered in the order viewer, hotspot,
// fasttext link, region. Their defaults come from the options: the viewer's
// service and page, the hotspots' and regions' font.
//
//   teletext.viewer    the page, drawn as one 80 by 25 layer; its internal
//                      children are the page's live widgets (templates.hpp)
//   teletext.hotspot   a clickable area that emits its `gui.action`
//   teletext.fasttext  a coloured fastext box; draws nothing
//   teletext.region    a clickable area placed by templates or page numbers
#pragma once

#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/teletext/options.hpp"

namespace qartore::teletext::viewer {

std::vector<attributes::AttributeSpec> viewer_attributes(const TeletextOptions& options);
// Hotspots and regions: action, enabled, font.
std::vector<attributes::AttributeSpec> hotspot_attributes(const TeletextOptions& options);
// Fastext links: action, enabled.
std::vector<attributes::AttributeSpec> fasttext_attributes();

// The first failure (a type already registered) ends the list.
scene::SceneResult<void> register_teletext_types_with_options(scene::TypeRegistry& registry,
                                                              const TeletextOptions& options);

}  // namespace qartore::teletext::viewer
