// A viewer's live widgets: internal children built from the manifest's
// templates over the page's marker fields, a region over every page number
// that names a page of the service, and a fastext node over every coloured
// box of the bottom row. All hang below one container named after the page:
//
//   __teletext_templates_800_0000     scene.node, 80 by 25
//     <template subtrees>             at 2 x column, row; 2 x width wide; layer +100
//     __teletext_link_801_0           teletext.region, from one cell before the number
//     __teletext_fasttext_0           teletext.fasttext on row 24
//
// They are rebuilt only when what they came from changed: the viewer's
// source, page and subpage, the resources' version and the registry's
// identity and revision, kept as a `TemplateCacheKey` in the viewer's
// runtime cache. An unchanged viewer is checked without reading an asset or
// allocating.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qartore/core/ids.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/teletext/markers.hpp"

namespace qartore::teletext::viewer {

struct TemplateCacheKey {
  std::optional<resources::ResourceVersion> resources;
  std::string source;
  std::uint64_t registry_identity = 0;
  std::uint64_t registry_revision = 0;
  std::int32_t page = 0;
  std::int32_t subpage = 0;
  friend bool operator==(const TemplateCacheKey&, const TemplateCacheKey&) = default;
};

// The viewer's composite-sync hook. A manifest that does not load or a page
// the service lacks leaves the viewer without widgets and is not an error; a
// template of an unregistered type is.
scene::SceneResult<void> sync_teletext_templates(scene::Scene& scene, core::NodeId viewer,
                                                 const scene::TypeRegistry& registry);

// Each marker that names a template gets a copy of it under `parent`, moved
// to the marker, its width the marker's, raised 100 layers, internal.
scene::SceneResult<void> add_template_widgets(scene::Scene& scene, core::NodeId parent,
                                              const scene::TypeRegistry& registry, const scene::TemplateMap& templates,
                                              std::span<const TemplateMarker> markers);

// Marks every node below `node` internal (the node itself is left as it is).
scene::SceneResult<void> mark_subtree_internal(scene::Scene& scene, core::NodeId node);

}  // namespace qartore::teletext::viewer
