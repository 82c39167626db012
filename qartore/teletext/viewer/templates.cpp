/*
 * Rebuilds a viewer's internal children when what they were built from has changed. The sync
 * compares those inputs with a key stored on the viewer; on a difference, or when the container is
 * gone, it removes the old internal children, loads the manifest's service and adds one container.
 * Template copies go into it first, then the page number links, then the fastext boxes. The key
 * goes onto the viewer last, and an early return leaves the key that was there before.
 */
#include "qartore/teletext/viewer/templates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/options.hpp"
#include "qartore/teletext/viewer/regions.hpp"
#include "qartore/teletext/viewer/service_cache.hpp"

namespace qartore::teletext::viewer {

namespace {

using attributes::AttributeValue;

// Added to a template root's own layer but set outright on link nodes: a template at layer 5 ends
// at 105, a link at 100.
constexpr std::int32_t kWidgetLayer = 100;
constexpr std::int32_t kPageWidth = 80;

// A name short enough to format without allocating.
struct NameBuffer {
  // Not null-terminated, so it is read through view(). The longest name, with two 11-character
  // numbers such as -2147483648, takes 21 + 11 + 1 + 11 = 44 bytes and fits.
  char text[64];
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
};

NameBuffer container_name(std::int32_t page, std::int32_t subpage) {
  NameBuffer name;
  const auto result = fmt::format_to_n(name.text, sizeof name.text, "__teletext_templates_{:03}_{:04}", page, subpage);
  // format_to_n reports the length the whole text would have had, not what it wrote, so the size
  // is capped to keep view() inside the buffer.
  name.size = std::min(result.size, sizeof name.text);
  return name;
}

std::string page_action(std::uint16_t code) { return fmt::format("teletext.page:{}", page_code_digits(code)); }

scene::SceneResult<void> missing(core::NodeId id) { return std::unexpected(scene::SceneError::missing_node(id)); }

scene::SceneResult<void> set_attribute(scene::SceneNode& node, const attributes::AttributeId& id, AttributeValue value) {
  if (auto r = node.set_attribute(id, std::move(value)); !r) {
    return std::unexpected(scene::SceneError::attribute(std::move(r.error())));
  }
  return {};
}

// A clickable node under the container: a region over a page number or a
// fastext box.
scene::SceneResult<void> add_link_node(scene::Scene& scene, const scene::TypeRegistry& registry,
                                       core::NodeId container, const attributes::NodeTypeId& type, core::Vec3i at,
                                       std::int32_t width, std::string name, std::uint16_t target) {
  auto registration = registry.node_type_or_err(type);
  if (!registration) return std::unexpected(std::move(registration.error()));
  auto id = scene.add_internal_typed_node(container, type, at, core::Box3i{{0, 0, 0}, {width, 1, 1}},
                                          (*registration)->specs);
  if (!id) return std::unexpected(std::move(id.error()));
  auto* node = scene.node_mut(*id);
  if (!node) return missing(*id);
  node->set_layer(kWidgetLayer);
  if (auto r = set_attribute(*node, scene::attr_node_name(), AttributeValue::string(std::move(name))); !r) return r;
  return set_attribute(*node, gui::attr_gui_action(), AttributeValue::string(page_action(target)));
}

}  // namespace

scene::SceneResult<void> sync_teletext_templates(scene::Scene& scene, core::NodeId viewer,
                                                 const scene::TypeRegistry& registry) {
  const auto& resources = registry.resources();
  const TeletextOptions& opts = options_entry(resources.get());
  const scene::SceneNode* node = scene.node(viewer);
  if (!node) return missing(viewer);

  const auto source = node->attr_str(attr_teletext_source(), opts.manifest);
  const std::int32_t page = node->attr_int(attr_teletext_page(), opts.default_page);
  const std::int32_t subpage = node->attr_int(attr_teletext_subpage(), 0);
  const auto resource_version = registry.resource_version();
  const auto& registry_version = registry.version();
  const NameBuffer name = container_name(page, subpage);

  // Compared field by field, because building a whole key for the comparison would copy the source
  // into a new string at every sync.
  if (const auto key = node->runtime_cache<TemplateCacheKey>()) {
    const bool same = key->page == page && key->subpage == subpage && key->source == source &&
                      key->resources == resource_version && key->registry_identity == registry_version.identity &&
                      key->registry_revision == registry_version.revision;
    if (same) {
      // An equal key is not enough: the container must still hang below the viewer, or the widgets
      // are built again.
      for (const auto child : node->children()) {
        const auto* c = scene.node(child);
        if (c && c->internal() && c->attr_str(scene::attr_node_name(), "") == name.view()) return {};
      }
    }
  }

  // The ids are collected first because removing a child changes the list this loop walks.
  // Children not marked internal stay.
  std::vector<core::NodeId> internal;
  for (const auto child : node->children()) {
    const auto* c = scene.node(child);
    if (c && c->internal()) internal.push_back(child);
  }
  TemplateCacheKey key{resource_version, std::string(source), registry_version.identity, registry_version.revision,
                       page, subpage};
  for (const auto child : internal) {
    if (auto r = scene.remove_node_subtree(child); !r) return r;
  }

  // The old widgets are already gone here, and this still counts as success. With no container
  // left, the next sync fails the check above and tries again, so a manifest that becomes loadable
  // later is picked up.
  if (!assets::is_valid_asset_path(key.source) || !key.source.ends_with(".json") || !resources) return {};
  const auto cached = cached_service(resources->assets(), key.source, opts.broadcast_cycle_ms, opts.home_page);
  if (!cached) return {};
  const LoadedService* loaded = cached->get();

  auto container_type = registry.node_type_or_err(scene::default_node_type());
  if (!container_type) return std::unexpected(std::move(container_type.error()));
  auto container = scene.add_internal_typed_node(viewer, scene::default_node_type(), {0, 0, 0},
                                                 core::Box3i{{0, 0, 0}, {kPageWidth, 25, 1}},
                                                 (*container_type)->specs);
  if (!container) return std::unexpected(std::move(container.error()));
  if (auto* c = scene.node_mut(*container)) {
    c->set_internal(true);
    if (auto r = set_attribute(*c, scene::attr_node_name(), AttributeValue::string(std::string(name.view()))); !r) {
      return r;
    }
  }

  const std::uint16_t code = parse_page_number(page);
  // The clamp comes before the narrowing: 65536 would otherwise wrap round to subpage 0, and -1 to
  // 65535.
  const auto* record =
      find_page_or_first(loaded->service, code, static_cast<std::uint16_t>(std::clamp(subpage, 0, 0xFFFF)));
  // Without a record the container stays empty, but the key is still stored, so the lookup is not
  // repeated until something changes.
  if (record) {
    const auto markers = template_markers(*record, loaded->manifest);
    if (auto r = add_template_widgets(scene, *container, registry, loaded->manifest.templates, markers); !r) return r;

    const auto links = page_number_links(*record, false);
    for (std::size_t i = 0; i < links.size(); ++i) {
      const auto& link = links[i];
      // A skipped link still uses up its index, so the names may have gaps; the index keeps them
      // apart when a page number occurs twice.
      if (!has_page(loaded->service, link.code)) continue;
      // The region runs to the page's right edge: a link at x 30 is 50 wide, and one at x 80 or
      // beyond is still 1 wide.
      auto r = add_link_node(scene, registry, *container, teletext_region_type(), {link.x, link.y, 0},
                             std::max(kPageWidth - link.x, 1),
                             fmt::format("__teletext_link_{}_{}", page_code_digits(link.code), i), link.code);
      if (!r) return r;
    }

    const auto boxes = fasttext_pointer_regions(*record);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const auto& box = boxes[i];
      if (box.code == 0 || !has_page(loaded->service, box.code)) continue;
      auto r = add_link_node(scene, registry, *container, teletext_fasttext_type(), {box.x, kFastextRow, 0},
                             box.width, fmt::format("__teletext_fasttext_{}", i), box.code);
      if (!r) return r;
    }
  }

  // Looked up again by id, since nodes have been added and removed since `node` was fetched.
  if (auto* v = scene.node_mut(viewer)) v->set_runtime_cache(std::move(key));
  return {};
}

scene::SceneResult<void> add_template_widgets(scene::Scene& scene, core::NodeId parent,
                                              const scene::TypeRegistry& registry, const scene::TemplateMap& templates,
                                              std::span<const TemplateMarker> markers) {
  for (const auto& marker : markers) {
    const auto found = templates.find(marker.name);
    if (found == templates.end()) continue;
    auto added = scene::add_serialized_child(scene, registry, parent, found->second);
    if (!added) return std::unexpected(std::move(added.error().error));
    auto* node = scene.node_mut(*added);
    if (!node) return missing(*added);
    // The template's own position counts as an offset from the marker. One at x 1 for a marker in
    // column 10 lands at x 21, as a marker column is two scene cells wide.
    const auto position = node->local_position();
    const core::Vec3i moved{position.x + 2 * static_cast<std::int32_t>(marker.column),
                            position.y + static_cast<std::int32_t>(marker.row), position.z};
    if (auto r = set_attribute(*node, scene::attr_local_position(), AttributeValue(moved)); !r) return r;
    node->set_layer(node->layer() + kWidgetLayer);
    auto bounds = node->bounds();
    // Just the width follows the marker; the height and depth stay the template's.
    bounds.size.width = 2 * static_cast<std::int32_t>(marker.width);
    node->set_bounds(bounds);
    // The root is marked here because mark_subtree_internal begins with its children.
    node->set_internal(true);
    if (auto r = mark_subtree_internal(scene, *added); !r) return r;
  }
  return {};
}

scene::SceneResult<void> mark_subtree_internal(scene::Scene& scene, core::NodeId node) {
  const auto* start = scene.node(node);
  if (!start) return missing(node);
  // Depth first, children in order, on an explicit stack: documents from data
  // can nest deeper than the call stack.
  std::vector<core::NodeId> stack(start->children().rbegin(), start->children().rend());
  while (!stack.empty()) {
    const auto id = stack.back();
    stack.pop_back();
    auto* child = scene.node_mut(id);
    if (!child) return missing(id);
    child->set_internal(true);
    // Children are pushed last to first so that the first is popped next, and they lie above their
    // parent's remaining siblings.
    stack.insert(stack.end(), child->children().rbegin(), child->children().rend());
  }
  return {};
}

}  // namespace qartore::teletext::viewer
