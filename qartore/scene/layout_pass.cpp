#include "qartore/scene/layout_pass.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/registry.hpp"

// Sections:
//   scene access            the layout records the scene keeps for this pass
//   helpers                 saturated arithmetic, attribute reads, placement
//   scroll geometry
//   placements              one function per layout kind
//   measuring               scroll content
//   one node                apply_node_layout and render boundaries
//   the pass                skip test, intrinsic bounds, run

namespace qartore::scene {

// ---------------------------------------------------------------- scene access

// The scene keeps the pass's records between runs; only the pass writes them.
struct LayoutPassAccess {
  static std::optional<LayoutStamp>& stamp(Scene& scene) { return scene.layout_stamp_; }
  static std::map<core::NodeId, LayoutKind>& kinds(Scene& scene) { return scene.layout_kinds_; }
  static std::uint64_t& kinds_revision(Scene& scene) { return scene.layout_kinds_revision_; }
  static std::map<core::NodeId, IntrinsicBoundsEntry>& intrinsic(Scene& scene) { return scene.intrinsic_bounds_; }
  static std::map<core::NodeId, SceneNode>& nodes(Scene& scene) { return scene.nodes_; }
  static const std::vector<SceneNode*>& slots(Scene& scene) { return scene.slots_; }
  static LayoutRecords& records(Scene& scene) { return scene.layout_records_; }
  static LayoutRunStats& stats(Scene& scene) { return scene.last_layout_run_; }
};

namespace {

using attributes::stored_int;
using core::Box3i;
using core::NodeId;
using core::Vec3i;
using I64 = std::int64_t;

// ---------------------------------------------------------------- helpers

std::int32_t sat(I64 value) { return core::clamp_cast<std::int32_t>(value); }

// Built once: the pass reads these for every node.
struct LayoutIds {
  attributes::AttributeId grow = attr_layout_grow();
  attributes::AttributeId fixed_main = attr_layout_fixed_main();
  attributes::AttributeId min_main = attr_layout_min_main();
  attributes::AttributeId aspect_w = attr_layout_aspect_w();
  attributes::AttributeId aspect_h = attr_layout_aspect_h();
  attributes::AttributeId selected = attr_layout_selected();
  attributes::AttributeId anchor_x = attr_layout_anchor_x();
  attributes::AttributeId anchor_y = attr_layout_anchor_y();
  attributes::AttributeId margin_left = attr_layout_margin_left();
  attributes::AttributeId margin_top = attr_layout_margin_top();
  attributes::AttributeId margin_right = attr_layout_margin_right();
  attributes::AttributeId margin_bottom = attr_layout_margin_bottom();
  attributes::AttributeId preferred_size = attr_layout_preferred_size();
  attributes::AttributeId fraction_w = attr_layout_fraction_w();
  attributes::AttributeId fraction_h = attr_layout_fraction_h();
  attributes::AttributeId min_size = attr_layout_min_size();
  attributes::AttributeId content_main = attr_layout_content_main();
  attributes::AttributeId content_cross = attr_layout_content_cross();
  attributes::AttributeId content_from_children = attr_layout_content_from_children();
  attributes::AttributeId scroll_offset = attr_layout_scroll_offset();
  attributes::AttributeId scroll_offset_cross = attr_layout_scroll_offset_cross();
  attributes::AttributeId scrollbars_visible = attr_layout_scrollbars_visible();
  attributes::AttributeId render_boundary = attr_render_boundary();
};

const LayoutIds& ids() {
  static const LayoutIds table;
  return table;
}

// None of the layout attributes is a core attribute, so the stored value is
// what the node's attribute access would give.
std::int32_t read_non_negative(const SceneNode& node, const attributes::AttributeId& id) {
  return std::max(stored_int(node, id), 0);
}
std::optional<bool> read_bool(const SceneNode& node, const attributes::AttributeId& id) {
  const attributes::AttributeValue* value = node.stored_attribute(id);
  if (!value) return std::nullopt;
  const bool* on = value->get_if<bool>();
  return on ? std::optional<bool>(*on) : std::nullopt;
}
std::string_view read_text(const SceneNode& node, const attributes::AttributeId& id) {
  return node.attr_str(id, "");
}

struct Margins {
  I64 left = 0;
  I64 top = 0;
  I64 right = 0;
  I64 bottom = 0;
};

Margins read_margins(const SceneNode& node) {
  const LayoutIds& id = ids();
  return {read_non_negative(node, id.margin_left), read_non_negative(node, id.margin_top),
          read_non_negative(node, id.margin_right), read_non_negative(node, id.margin_bottom)};
}

// The size a child has before its parent places it.
core::Size3i current_size(const SceneNode& node) { return node.effective_bounds().size; }

// Its layout position keeps the authored z; its box starts at the origin.
void place(SceneNode& child, I64 x, I64 y, I64 width, I64 height, std::int32_t depth) {
  child.set_layout_position(Vec3i{sat(x), sat(y), child.local_position().z});
  child.set_layout_bounds(Box3i{{}, {sat(width), sat(height), depth}});
}

// A child id resolved once per parent; `node` is null when the id names no node.
// Nodes are neither added nor removed during a pass, so the pointers stay valid.
struct Child {
  NodeId id;
  SceneNode* node = nullptr;
};
using Children = std::span<const Child>;

void resolve_into(Scene& scene, std::span<const NodeId> ids, std::vector<Child>& out) {
  out.clear();
  out.reserve(ids.size());
  for (const NodeId id : ids) out.push_back({id, scene.node_mut(id)});
}

std::vector<Child> resolve(Scene& scene, std::span<const NodeId> ids) {
  std::vector<Child> out;
  resolve_into(scene, ids, out);
  return out;
}

SceneResult<void> missing(NodeId id) { return scene_fail(SceneError::missing_node(id)); }

// Registration look-ups by type id, with the last few answers kept: nodes of
// one type tend to come together, and the registry's map compares texts.
class TypeLookup {
 public:
  explicit TypeLookup(const TypeRegistry& registry) : registry_(registry) {}
  const TypeRegistry& registry() const { return registry_; }

  const NodeTypeRegistration* find(const attributes::NodeTypeId& type) {
    for (const NodeTypeRegistration* known : recent_) {
      if (known && known->node_type == type) return known;
    }
    const NodeTypeRegistration* found = registry_.node_type(type);
    if (found) {
      recent_[next_] = found;
      next_ = (next_ + 1) % recent_.size();
    }
    return found;
  }

 private:
  const TypeRegistry& registry_;
  std::array<const NodeTypeRegistration*, 4> recent_{};
  std::size_t next_ = 0;
};

bool is_render_boundary(TypeLookup& types, const SceneNode* node) {
  if (!node) return false;
  if (const std::optional<bool> own = read_bool(*node, ids().render_boundary)) return *own;
  const NodeTypeRegistration* registration = types.find(node->node_type());
  return registration && registration->render_boundary;
}

// aspect w × cross ÷ aspect h rounded up, in 64 bits so that a huge factor
// saturates instead of wrapping; callers check that all three are positive.
I64 aspect_size(I64 aspect_w, I64 aspect_h, I64 cross) {
  return std::min<I64>((aspect_w * cross + aspect_h - 1) / aspect_h, std::numeric_limits<std::int32_t>::max());
}

ChildLayout child_layout(const SceneNode& node) {
  const LayoutIds& id = ids();
  return {node.id(),
          read_non_negative(node, id.fixed_main),
          read_non_negative(node, id.grow),
          read_non_negative(node, id.min_main),
          read_non_negative(node, id.aspect_w),
          read_non_negative(node, id.aspect_h)};
}

bool resources_match(const std::optional<ResourceStamp>& stamped,
                     const std::optional<resources::ResourceVersion>& current) {
  if (stamped.has_value() != current.has_value()) return false;
  if (!current) return true;
  return (*stamped)[0] == current->resources && (*stamped)[1] == current->sprites &&
         (*stamped)[2] == current->figlet_fonts;
}

std::optional<ResourceStamp> resource_stamp(const std::optional<resources::ResourceVersion>& version) {
  if (!version) return std::nullopt;
  return ResourceStamp{version->resources, version->sprites, version->figlet_fonts};
}

}  // namespace

// ---------------------------------------------------------------- scroll geometry

core::DebugRepr debug_repr(const ScrollGeometry& g) {
  using core::debug_field;
  return core::DebugRepr::record(
      "ScrollGeometry",
      {debug_field("viewport_width", g.viewport_width), debug_field("viewport_height", g.viewport_height),
       debug_field("content_width", g.content_width), debug_field("content_height", g.content_height),
       debug_field("max_offset_x", g.max_offset_x), debug_field("max_offset_y", g.max_offset_y),
       debug_field("horizontal_bar", g.horizontal_bar), debug_field("vertical_bar", g.vertical_bar)});
}

ScrollGeometry scroll_geometry_with_scrollbars(std::int32_t width, std::int32_t height, std::int32_t content_main,
                                               std::int32_t content_cross, bool show_scrollbars) {
  ScrollGeometry g;
  g.viewport_width = std::max(width, 0);
  g.viewport_height = std::max(height, 0);
  if (show_scrollbars) {
    bool horizontal = width < content_cross;
    bool vertical = height < content_main;
    // A shown bar never makes the other one unnecessary, so this settles
    // within three rounds.
    for (;;) {
      const std::int32_t view_height = sat(std::max<I64>(I64{height} - (horizontal ? 1 : 0), 0));
      const bool needs_vertical = view_height < content_main;
      const std::int32_t view_width = sat(std::max<I64>(I64{width} - (vertical ? 1 : 0), 0));
      const bool needs_horizontal = view_width < content_cross;
      g.viewport_width = view_width;
      g.viewport_height = view_height;
      if (needs_vertical == vertical && needs_horizontal == horizontal) break;
      vertical = needs_vertical;
      horizontal = needs_horizontal;
    }
    g.horizontal_bar = horizontal;
    g.vertical_bar = vertical;
  }
  g.content_width = std::max(content_cross, g.viewport_width);
  g.content_height = std::max(content_main, g.viewport_height);
  g.max_offset_x = g.content_width - g.viewport_width;
  g.max_offset_y = g.content_height - g.viewport_height;
  return g;
}

ScrollGeometry scroll_geometry(std::int32_t width, std::int32_t height, std::int32_t content_main,
                               std::int32_t content_cross) {
  return scroll_geometry_with_scrollbars(width, height, content_main, content_cross, true);
}

// ---------------------------------------------------------------- placements

namespace {

void place_axis_resolved(Children children, Box3i box, bool vertical, const std::vector<ChildLayout>& layouts) {
  const I64 main = vertical ? box.size.height : box.size.width;
  const I64 cross = vertical ? box.size.width : box.size.height;
  const auto is_aspect = [&](const ChildLayout& c) {
    return c.fixed_main == 0 && c.aspect_w > 0 && c.aspect_h > 0 && cross > 0;
  };

  // Minimum sizes stay out of the fixed total on purpose: they may push the
  // children past the box instead of shrinking the flexible ones.
  I64 fixed_total = 0;
  I64 total_grow = 0;
  std::optional<std::size_t> last_grower;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const ChildLayout& c = layouts[i];
    if (c.fixed_main > 0) {
      fixed_total += c.fixed_main;
    } else if (is_aspect(c)) {
      fixed_total += aspect_size(c.aspect_w, c.aspect_h, cross);
    } else {
      total_grow += c.grow;
      if (c.grow > 0) last_grower = i;
    }
  }
  const I64 spare = std::max<I64>(main - fixed_total, 0);

  I64 offset = 0;
  I64 flexible_total = 0;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const ChildLayout& c = layouts[i];
    I64 size = 0;
    if (c.fixed_main > 0) {
      size = std::max<I64>(c.fixed_main, c.min_main);
    } else if (is_aspect(c)) {
      size = std::max<I64>(aspect_size(c.aspect_w, c.aspect_h, cross), c.min_main);
    } else {
      if (total_grow == 0) {
        size = 0;
      } else if (last_grower == i) {
        size = spare - flexible_total;  // the remainder of the truncated shares
      } else {
        size = I64{c.grow} * spare / total_grow;
      }
      size = std::max<I64>(size, c.min_main);
      flexible_total += size;
    }
    // Children are not shrunk to fit; they may extend past the box.
    SceneNode& child = *children[i].node;
    if (vertical) {
      place(child, box.origin.x, I64{box.origin.y} + offset, box.size.width, size, box.size.depth);
    } else {
      place(child, I64{box.origin.x} + offset, box.origin.y, size, box.size.height, box.size.depth);
    }
    offset += size;
  }
}

// `layouts` is scratch space, kept by the caller from node to node.
SceneResult<void> place_axis(Children children, Box3i box, bool vertical, std::vector<ChildLayout>& layouts) {
  if (children.empty()) return {};
  layouts.clear();
  for (const Child& child : children) {
    if (!child.node) return missing(child.id);
    layouts.push_back(child_layout(*child.node));
  }
  place_axis_resolved(children, box, vertical, layouts);
  return {};
}

SceneResult<void> place_stack(Children children, Box3i box) {
  for (const Child& child : children) {
    if (!child.node) return missing(child.id);
    place(*child.node, box.origin.x, box.origin.y, box.size.width, box.size.height, box.size.depth);
  }
  return {};
}

SceneResult<void> place_center(Children children, Box3i box) {
  for (const Child& entry : children) {
    if (!entry.node) return missing(entry.id);
    SceneNode& child = *entry.node;
    const core::Size3i size = current_size(child);
    // Truncation toward zero: a child larger than the box moves left and up
    // by half the excess.
    const I64 x = I64{box.origin.x} + (I64{box.size.width} - size.width) / 2 + child.local_position().x;
    const I64 y = I64{box.origin.y} + (I64{box.size.height} - size.height) / 2 + child.local_position().y;
    place(child, x, y, size.width, size.height, size.depth);
  }
  return {};
}

SceneResult<void> place_anchor(const SceneNode& anchor, Children children, Box3i box) {
  const std::string_view anchor_x = read_text(anchor, ids().anchor_x);
  const std::string_view anchor_y = read_text(anchor, ids().anchor_y);
  const Margins m = read_margins(anchor);
  const I64 inner_width = std::max<I64>(box.size.width - m.left - m.right, 0);
  const I64 inner_height = std::max<I64>(box.size.height - m.top - m.bottom, 0);

  // Any text but the four known ones centres, compared exactly.
  const auto align = [](std::string_view mode, std::string_view start, std::string_view end, I64 origin, I64 extent,
                        I64 lead, I64 trail, I64 inner, I64 size) -> I64 {
    if (mode == "stretch" || mode == start) return origin + lead;
    if (mode == end) return origin + extent - trail - size;
    return origin + lead + std::max<I64>(inner - size, 0) / 2;
  };

  for (const Child& entry : children) {
    if (!entry.node) return missing(entry.id);
    SceneNode& child = *entry.node;
    const core::Size3i size = current_size(child);
    const I64 width = anchor_x == "stretch" ? inner_width : size.width;
    const I64 height = anchor_y == "stretch" ? inner_height : size.height;
    const I64 x = align(anchor_x, "left", "right", box.origin.x, box.size.width, m.left, m.right, inner_width, width);
    const I64 y = align(anchor_y, "top", "bottom", box.origin.y, box.size.height, m.top, m.bottom, inner_height, height);
    place(child, std::max<I64>(x, 0), std::max<I64>(y, 0), std::max<I64>(width, 0), std::max<I64>(height, 0),
          size.depth);
  }
  return {};
}

// One box for all children, sized from the inset's attributes and, where
// those leave a side open, from the first child that can measure itself.
SceneResult<void> place_inset(const Scene& scene, TypeLookup& types, const SceneNode& inset, Children children,
                              Box3i box) {
  const LayoutIds& id = ids();
  const core::Size2i preferred = attributes::size2i_or(inset.stored_attribute(id.preferred_size), {});
  const I64 fraction_w = std::clamp(stored_int(inset, id.fraction_w), 0, 100);
  const I64 fraction_h = std::clamp(stored_int(inset, id.fraction_h), 0, 100);
  const core::Size2i minimum = attributes::size2i_or(inset.stored_attribute(id.min_size), {});
  const Margins m = read_margins(inset);

  const I64 available_width = std::max<I64>(box.size.width - (m.left + m.right), 0);
  const I64 available_height = std::max<I64>(box.size.height - (m.top + m.bottom), 0);

  std::optional<core::Size2i> content;
  const bool width_open = fraction_w == 0 && preferred.width <= 0;
  const bool height_open = fraction_h == 0 && preferred.height <= 0;
  if (width_open || height_open) {
    for (const Child& child : children) {
      if (!child.node) continue;
      const NodeTypeRegistration* registration = types.find(child.node->node_type());
      if (!registration || !registration->intrinsic_size) continue;
      content = registration->intrinsic_size(scene, child.id);
      if (content) break;
    }
  }

  // A fraction is of the whole box, margins included.
  const auto extent = [](I64 fraction, I64 whole, std::int32_t preferred_extent, std::optional<std::int32_t> measured,
                         I64 available, std::int32_t minimum_extent) {
    I64 size = available;
    if (fraction != 0) {
      size = whole * fraction / 100;
    } else if (preferred_extent > 0) {
      size = preferred_extent;
    } else if (measured && *measured > 0) {
      size = *measured;
    }
    return std::max<I64>(std::min<I64>(std::max<I64>(size, minimum_extent), available), 0);
  };
  const I64 width = extent(fraction_w, box.size.width, preferred.width,
                           content ? std::optional(content->width) : std::nullopt, available_width, minimum.width);
  const I64 height = extent(fraction_h, box.size.height, preferred.height,
                            content ? std::optional(content->height) : std::nullopt, available_height, minimum.height);
  const I64 x = I64{box.origin.x} + m.left + (available_width - width) / 2;
  const I64 y = I64{box.origin.y} + m.top + (available_height - height) / 2;

  for (const Child& child : children) {
    if (!child.node) return missing(child.id);
    place(*child.node, x, y, width, height, current_size(*child.node).depth);
  }
  return {};
}

// Only containers are stretched; ids that name no node are passed over.
void place_fill(TypeLookup& types, Children children, Box3i box) {
  for (const Child& child : children) {
    if (!child.node) continue;
    const NodeTypeRegistration* registration = types.find(child.node->node_type());
    if (!registration || registration->layout_kind == LayoutKind::None) continue;
    place(*child.node, box.origin.x, box.origin.y, box.size.width, box.size.height, box.size.depth);
  }
}

}  // namespace

SceneResult<void> apply_axis_layout(Scene& scene, std::span<const NodeId> children, Box3i box, bool vertical) {
  std::vector<ChildLayout> layouts;
  return place_axis(resolve(scene, children), box, vertical, layouts);
}

SceneResult<void> apply_stack_layout(Scene& scene, std::span<const NodeId> children, Box3i box) {
  return place_stack(resolve(scene, children), box);
}

SceneResult<void> apply_center_layout(Scene& scene, std::span<const NodeId> children, Box3i box) {
  return place_center(resolve(scene, children), box);
}

SceneResult<void> apply_anchor_layout(Scene& scene, NodeId anchor, std::span<const NodeId> children, Box3i box) {
  const SceneNode* anchor_node = scene.node(anchor);
  if (!anchor_node) return missing(anchor);
  return place_anchor(*anchor_node, resolve(scene, children), box);
}

// ---------------------------------------------------------------- measuring

SceneResult<std::int32_t> measure_axis_content(const Scene& scene, NodeId id, bool vertical, std::int32_t width,
                                               std::int32_t height) {
  const SceneNode* node = scene.node(id);
  if (!node) return scene_fail(SceneError::missing_node(id));
  const I64 cross = vertical ? width : height;
  const LayoutIds& attribute = ids();
  I64 total = 0;
  for (const NodeId child_id : node->children()) {
    const SceneNode* child = scene.node(child_id);
    if (!child) return scene_fail(SceneError::missing_node(child_id));
    const I64 fixed = stored_int(*child, attribute.fixed_main);
    const I64 aspect_w = stored_int(*child, attribute.aspect_w);
    const I64 aspect_h = stored_int(*child, attribute.aspect_h);
    I64 size = 0;
    if (fixed > 0) {
      size = fixed;
    } else if (cross >= 1 && aspect_w >= 1 && aspect_h > 0) {
      size = aspect_size(aspect_w, aspect_h, cross);
    }
    size = std::max<I64>(std::max<I64>(size, stored_int(*child, attribute.min_main)), 0);
    total += size;
  }
  return sat(total);
}

namespace {

SceneResult<ContentSize> measure_content(const Scene& scene, TypeLookup& types, const SceneNode& child,
                                         std::int32_t width, std::int32_t height) {
  const NodeTypeRegistration* registration = types.find(child.node_type());
  const LayoutKind kind = registration ? registration->layout_kind : LayoutKind::None;
  if (kind == LayoutKind::Row || kind == LayoutKind::Column) {
    const bool vertical = kind == LayoutKind::Column;
    auto measured = measure_axis_content(scene, child.id(), vertical, width, height);
    if (!measured) return scene_fail(measured.error());
    return vertical ? ContentSize{*measured, 0} : ContentSize{0, *measured};
  }
  const core::Size3i size = current_size(child);
  return ContentSize{std::max(size.height, 0), std::max(size.width, 0)};
}

SceneResult<void> place_scroll(Scene& scene, TypeLookup& types, SceneNode& scroll, Children children, Box3i box) {
  const LayoutIds& id = ids();
  const std::int32_t content_main = stored_int(scroll, id.content_main);
  const std::int32_t content_cross = stored_int(scroll, id.content_cross);
  const bool from_children = read_bool(scroll, id.content_from_children).value_or(false);
  const bool bars_allowed = read_bool(scroll, id.scrollbars_visible).value_or(true);
  const std::int32_t offset_y = stored_int(scroll, id.scroll_offset);
  const std::int32_t offset_x = stored_int(scroll, id.scroll_offset_cross);
  const Child* content_child = children.empty() ? nullptr : &children.front();

  ScrollGeometry geometry;
  if (from_children) {
    ContentSize content;
    if (content_child) {
      if (!content_child->node) return missing(content_child->id);
      // Bars narrow the viewport, which can change what the content measures;
      // measure again inside the first guess and keep whichever agrees.
      auto first = measure_content(scene, types, *content_child->node, box.size.width, box.size.height);
      if (!first) return scene_fail(first.error());
      const ScrollGeometry first_geometry =
          scroll_geometry(box.size.width, box.size.height, first->height, first->width);
      auto second = measure_content(scene, types, *content_child->node, first_geometry.viewport_width,
                                    first_geometry.viewport_height);
      if (!second) return scene_fail(second.error());
      const ScrollGeometry second_geometry =
          scroll_geometry(box.size.width, box.size.height, second->height, second->width);
      content = first_geometry == second_geometry ? *first : *second;
    }
    geometry =
        scroll_geometry_with_scrollbars(box.size.width, box.size.height, content.height, content.width, bars_allowed);
    // Write failures (a type that does not declare these) are not the pass's concern.
    if (content.height != content_main)
      (void)scroll.set_attribute(id.content_main, attributes::AttributeValue(content.height));
    if (content.width != content_cross)
      (void)scroll.set_attribute(id.content_cross, attributes::AttributeValue(content.width));
  } else {
    geometry = scroll_geometry_with_scrollbars(box.size.width, box.size.height, content_main, content_cross,
                                               bars_allowed);
  }

  scroll.set_clip_children(true);
  scroll.set_clip_inset({geometry.vertical_bar ? 1 : 0, geometry.horizontal_bar ? 1 : 0});
  const std::int32_t y = std::clamp(offset_y, 0, geometry.max_offset_y);
  const std::int32_t x = std::clamp(offset_x, 0, geometry.max_offset_x);
  if (y != offset_y) (void)scroll.set_attribute(id.scroll_offset, attributes::AttributeValue(y));
  if (x != offset_x) (void)scroll.set_attribute(id.scroll_offset_cross, attributes::AttributeValue(x));

  if (content_child) {
    if (!content_child->node) return missing(content_child->id);
    place(*content_child->node, I64{box.origin.x} - x, I64{box.origin.y} - y, geometry.content_width,
          geometry.content_height, box.size.depth);
  }
  return {};
}

}  // namespace

SceneResult<ContentSize> measure_scroll_content_once(const Scene& scene, const TypeRegistry& registry, NodeId child,
                                                     std::int32_t width, std::int32_t height) {
  const SceneNode* node = scene.node(child);
  if (!node) return scene_fail(SceneError::missing_node(child));
  TypeLookup types(registry);
  return measure_content(scene, types, *node, width, height);
}

SceneResult<void> apply_scroll_layout(Scene& scene, const TypeRegistry& registry, NodeId scroll,
                                      std::span<const NodeId> children, Box3i box) {
  SceneNode* node = scene.node_mut(scroll);
  if (!node) return missing(scroll);
  TypeLookup types(registry);
  return place_scroll(scene, types, *node, resolve(scene, children), box);
}

// ---------------------------------------------------------------- one node

bool child_is_render_boundary(const Scene& scene, const TypeRegistry& registry, NodeId child) {
  TypeLookup types(registry);
  return is_render_boundary(types, scene.node(child));
}

namespace {

// What one node's layout needs besides the scene: type look-ups and scratch
// lists reused from node to node, and what the nodes laid out showed.
struct NodePass {
  explicit NodePass(const TypeRegistry& registry) : types(registry) {}
  TypeLookup types;
  std::vector<Child> children;
  std::vector<Child> laid_out;
  std::vector<ChildLayout> axis;
  // Nodes whose children were placed.
  std::size_t placed = 0;
  // An inset met a child that measures itself through the scene (its size
  // may be read from any node, wherever the walk is).
  bool remote_measure = false;
};

bool measures_through_scene(TypeLookup& types, const SceneNode* node) {
  if (!node) return false;
  const NodeTypeRegistration* registration = types.find(node->node_type());
  return registration && registration->intrinsic_size;
}

// Resolves the node's flags and places its children (left in
// `pass.children`); returns the node's resolved render boundary.
SceneResult<bool> place_children(Scene& scene, NodePass& pass, SceneNode& node) {
  const NodeTypeRegistration* registration = pass.types.find(node.node_type());
  if (!registration) return scene_fail({SceneError::MissingNodeType{node.node_type()}});

  const bool boundary = read_bool(node, ids().render_boundary).value_or(registration->render_boundary);
  const LayoutKind kind = registration->layout_kind;
  const bool deck = kind == LayoutKind::Deck;
  const I64 selected = deck ? stored_int(node, ids().selected) : 0;
  const Box3i box = node.effective_bounds();
  resolve_into(scene, node.children(), pass.children);
  node.set_render_boundary(boundary);
  ++pass.placed;

  Children placed = pass.children;
  if (kind == LayoutKind::Fill) {
    pass.laid_out.clear();
    for (const Child& child : pass.children) {
      if (!is_render_boundary(pass.types, child.node)) pass.laid_out.push_back(child);
    }
    placed = pass.laid_out;
  }

  // Only a Fill parent leaves children out, and it is neither a row nor a column.
  const bool axis = kind == LayoutKind::Row || kind == LayoutKind::Column;
  for (std::size_t position = 0; position < pass.children.size(); ++position) {
    SceneNode* child = pass.children[position].node;
    if (!child) continue;
    child->set_row_column_member(axis);
    child->set_deck_hidden(deck && I64(position) != selected);
    if (kind == LayoutKind::Inset && measures_through_scene(pass.types, child)) pass.remote_measure = true;
  }

  SceneResult<void> result;
  switch (kind) {
    case LayoutKind::None: break;
    case LayoutKind::Fill: place_fill(pass.types, placed, box); break;
    case LayoutKind::Row:
    case LayoutKind::Column: result = place_axis(placed, box, kind == LayoutKind::Column, pass.axis); break;
    case LayoutKind::Stack:
    case LayoutKind::Deck: result = place_stack(placed, box); break;
    case LayoutKind::Center: result = place_center(placed, box); break;
    case LayoutKind::Anchor: result = place_anchor(node, placed, box); break;
    case LayoutKind::Inset: result = place_inset(scene, pass.types, node, placed, box); break;
    case LayoutKind::Scroll: result = place_scroll(scene, pass.types, node, placed, box); break;
  }
  if (!result) return scene_fail(result.error());
  return boundary;
}

SceneResult<void> lay_out_below(Scene& scene, NodePass& pass, NodeId id) {
  // Depth first in child order, like recursion, but on an explicit stack so
  // that a very deep tree cannot exhaust the thread's stack.
  struct Pending {
    Child child;
    // A boundary directly inside a boundary is drawn on its own: it is
    // marked when the walk reaches it, but not entered.
    bool mark_only = false;
  };
  std::vector<Pending> pending{{{id, scene.node_mut(id)}}};
  while (!pending.empty()) {
    const Pending current = pending.back();
    pending.pop_back();
    if (current.mark_only) {
      current.child.node->set_render_boundary(true);
      continue;
    }
    if (!current.child.node) return missing(current.child.id);
    auto boundary = place_children(scene, pass, *current.child.node);
    if (!boundary) return scene_fail(boundary.error());
    for (auto it = pass.children.rbegin(); it != pass.children.rend(); ++it)
      pending.push_back({*it, *boundary && is_render_boundary(pass.types, it->node)});
  }
  return {};
}

}  // namespace

SceneResult<void> apply_node_layout(Scene& scene, const TypeRegistry& registry, NodeId id) {
  NodePass pass(registry);
  return lay_out_below(scene, pass, id);
}

// ---------------------------------------------------------------- the pass

namespace {

// The node's measured box, taken from the cache while the node's version
// stands still; none for a type that does not measure itself.
SceneResult<std::optional<Box3i>> measured_bounds(Scene& scene, TypeLookup& types, const SceneNode& node,
                                                  std::optional<renderer::RenderContext>& context) {
  const NodeTypeRegistration* registration = types.find(node.node_type());
  if (!registration) return scene_fail({SceneError::MissingNodeType{node.node_type()}});
  if (!registration->render || (!registration->intrinsic_bounds && !registration->context_intrinsic_bounds))
    return std::optional<Box3i>();
  auto& cache = LayoutPassAccess::intrinsic(scene);
  const auto cached = cache.find(node.id());
  if (cached != cache.end() && cached->second.version == node.version()) return cached->second.bounds;
  std::optional<Box3i> bounds;
  if (!context) context = types.registry().render_context();
  if (const std::optional<renderer::LayerRequest> layer = registration->render(node, *context)) {
    bounds = registration->context_intrinsic_bounds ? registration->context_intrinsic_bounds(node, *layer, *context)
                                                    : registration->intrinsic_bounds(node, *layer);
  }
  cache.insert_or_assign(node.id(), IntrinsicBoundsEntry{node.version(), bounds});
  return bounds;
}

// Measures every node whose type can measure itself.
SceneResult<void> apply_intrinsic_bounds(Scene& scene, TypeLookup& types) {
  std::optional<renderer::RenderContext> context;
  for (auto& [id, node] : LayoutPassAccess::nodes(scene)) {
    auto bounds = measured_bounds(scene, types, node, context);
    if (!bounds) return scene_fail(bounds.error());
    if (*bounds) node.set_layout_bounds(*bounds);
  }
  return {};
}

// Puts the node as its parent finds it in a whole pass: no placement, and
// its measured box when it has one (the root: else the viewport).
SceneResult<void> unplace(Scene& scene, TypeLookup& types, SceneNode& node, Box3i viewport,
                          std::optional<renderer::RenderContext>& context) {
  auto measured = measured_bounds(scene, types, node, context);
  if (!measured) return scene_fail(measured.error());
  node.set_layout_position(std::nullopt);
  if (*measured) {
    node.set_layout_bounds(*measured);
  } else {
    node.set_layout_bounds(node.id() == scene.root() ? std::optional<Box3i>(viewport) : std::nullopt);
  }
  return {};
}

struct SavedLayout {
  SceneNode* node;
  std::optional<Vec3i> position;
  std::optional<Box3i> bounds;
};

LaidOutNode record_of(const SceneNode& node) {
  return {node.version(), node.local_position(), node.layout_position(), node.layout_bounds()};
}

SceneResult<void> run_whole(Scene& scene, TypeLookup& types, const TypeRegistry& registry, Box3i viewport,
                            LayoutRecords& records) {
  std::vector<SavedLayout> saved;
  saved.reserve(scene.nodes().size());
  for (auto& [id, node] : LayoutPassAccess::nodes(scene)) {
    saved.push_back({&node, node.layout_position(), node.layout_bounds()});
    node.set_layout_position(std::nullopt);
    node.set_layout_bounds(std::nullopt);
  }

  SceneNode* root = scene.node_mut(scene.root());
  if (!root) return missing(scene.root());
  root->set_layout_bounds(viewport);

  scene.prune_intrinsic_bounds_cache();
  if (auto measured = apply_intrinsic_bounds(scene, types); !measured) return measured;
  NodePass pass(registry);
  if (auto laid_out = lay_out_below(scene, pass, scene.root()); !laid_out) return laid_out;

  // Count each node's change once, and keep the pass's own increments from
  // invalidating the measurements made above.
  auto& cache = LayoutPassAccess::intrinsic(scene);
  auto entry = cache.begin();
  records.nodes.resize(LayoutPassAccess::slots(scene).size());
  for (const SavedLayout& before : saved) {
    SceneNode& node = *before.node;
    node.bump_version_if_layout_changed(before.position, before.bounds);
    // Both walks are in ascending id order.
    while (entry != cache.end() && entry->first < node.id()) ++entry;
    if (entry != cache.end() && entry->first == node.id()) entry->second.version = node.version();
    records.nodes[node.id().value] = record_of(node);
  }
  records.remote_measure = pass.remote_measure;
  LayoutPassAccess::stats(scene) = LayoutRunStats{false, pass.placed};
  return {};
}

// A changed node whose layout reads other nodes than its parent, children
// and grandchildren: an inset sizing itself from such a child, or the child.
bool changed_measure_through_scene(const Scene& scene, TypeLookup& types, const SceneNode& node,
                                   const NodeTypeRegistration& registration) {
  if (registration.intrinsic_size && node.parent()) {
    const SceneNode* parent = scene.node(*node.parent());
    const NodeTypeRegistration* parent_type = parent ? types.find(parent->node_type()) : nullptr;
    if (parent_type && parent_type->layout_kind == LayoutKind::Inset) return true;
  }
  if (registration.layout_kind != LayoutKind::Inset) return false;
  return std::ranges::any_of(node.children(),
                             [&](NodeId child) { return measures_through_scene(types, scene.node(child)); });
}

// Lays out again only what the nodes changed since the last run reach: a
// changed node places its children again, its parent places it again (and
// a scroll whose content it is a child of measures that content again), and
// a node placed in another box places its own children again. The result is
// the whole pass's, because every placement reads only the placing node,
// its children and (a scroll) its content's children, and the walk follows
// the same order. False, with nothing changed, when the whole pass must run
// instead: too many changes, or a change of what the walk reaches.
SceneResult<bool> run_partial(Scene& scene, TypeLookup& types, const TypeRegistry& registry, Box3i viewport,
                              bool viewport_changed, LayoutRecords& records) {
  const std::vector<SceneNode*>& slots = LayoutPassAccess::slots(scene);
  if (records.nodes.size() < slots.size()) return false;
  const NodeId root_id = scene.root();

  // Beyond an eighth of the scene the whole pass costs less.
  const std::size_t most = slots.size() / 8 + 1;
  std::vector<SceneNode*> changed;
  for (std::size_t id = 0; id < slots.size(); ++id) {
    SceneNode* node = slots[id];
    if (!node) continue;
    const LaidOutNode& was = records.nodes[id];
    const bool same = node->version() == was.version && node->local_position() == was.local_position &&
                      node->layout_position() == was.layout_position &&
                      node->layout_bounds() == was.layout_bounds && !(viewport_changed && node->id() == root_id);
    if (same) continue;
    if (changed.size() == most) return false;
    changed.push_back(node);
  }

  for (const SceneNode* node : changed) {
    const NodeTypeRegistration* registration = types.find(node->node_type());
    if (!registration) return scene_fail({SceneError::MissingNodeType{node->node_type()}});
    // A boundary turned on or off changes which nodes the walk reaches.
    if (is_render_boundary(types, node) != node->render_boundary()) return false;
    if (changed_measure_through_scene(scene, types, *node, *registration)) return false;
  }

  enum : std::uint8_t { Replace = 1, OnPath = 2, Touched = 4 };
  std::vector<std::uint8_t> marks(slots.size(), 0);
  const auto node_at = [&](NodeId id) { return id.value < slots.size() ? slots[id.value] : nullptr; };
  std::vector<SceneNode*> replaced;
  const auto replace = [&](SceneNode* node) {
    if (!node || (marks[node->id().value] & Replace)) return;
    marks[node->id().value] |= Replace;
    replaced.push_back(node);
  };
  for (SceneNode* node : changed) {
    replace(node);
    SceneNode* parent = node->parent() ? node_at(*node->parent()) : nullptr;
    replace(parent);
    SceneNode* grandparent = parent && parent->parent() ? node_at(*parent->parent()) : nullptr;
    if (grandparent && !grandparent->children().empty() && grandparent->children().front() == parent->id()) {
      const NodeTypeRegistration* registration = types.find(grandparent->node_type());
      if (registration && registration->layout_kind == LayoutKind::Scroll) replace(grandparent);
    }
  }
  // The walk goes down to every node that places again, and no further.
  for (const SceneNode* node : replaced) {
    for (SceneNode* up = node->parent() ? node_at(*node->parent()) : nullptr;
         up && !(marks[up->id().value] & OnPath); up = up->parent() ? node_at(*up->parent()) : nullptr) {
      marks[up->id().value] |= OnPath;
    }
  }

  // Every node the run may write is saved first, to count its change once.
  std::vector<SavedLayout> touched;
  const auto touch = [&](SceneNode& node) {
    std::uint8_t& mark = marks[node.id().value];
    if (mark & Touched) return;
    mark |= Touched;
    touched.push_back({&node, node.layout_position(), node.layout_bounds()});
  };
  std::optional<renderer::RenderContext> context;
  for (SceneNode* node : changed) {
    touch(*node);
    if (auto reset = unplace(scene, types, *node, viewport, context); !reset) return scene_fail(reset.error());
  }

  NodePass pass(registry);
  struct Pending {
    Child child;
    bool mark_only = false;
    // Placed in another box than before: its children are placed again.
    bool moved = false;
  };
  std::vector<Pending> pending{{{root_id, node_at(root_id)}}};
  std::vector<Box3i> boxes;
  while (!pending.empty()) {
    const Pending current = pending.back();
    pending.pop_back();
    if (!current.child.node) return scene_fail(SceneError::missing_node(current.child.id));
    SceneNode& node = *current.child.node;
    if (current.mark_only) {
      touch(node);
      node.set_render_boundary(true);
      continue;
    }
    const bool places = (marks[node.id().value] & Replace) || current.moved;
    bool boundary = node.render_boundary();
    boxes.clear();
    if (places) {
      touch(node);
      for (const NodeId child_id : node.children()) {
        SceneNode* child = node_at(child_id);
        if (!child) return scene_fail(SceneError::missing_node(child_id));
        touch(*child);
        boxes.push_back(child->effective_bounds());
        if (auto reset = unplace(scene, types, *child, viewport, context); !reset) return scene_fail(reset.error());
      }
      auto placed = place_children(scene, pass, node);
      if (!placed) return scene_fail(placed.error());
      boundary = *placed;
    } else {
      resolve_into(scene, node.children(), pass.children);
    }
    for (std::size_t i = pass.children.size(); i-- > 0;) {
      const Child& child = pass.children[i];
      const bool moved = places && child.node->effective_bounds() != boxes[i];
      if (!moved && !(marks[child.id.value] & (Replace | OnPath))) continue;
      pending.push_back({child, boundary && is_render_boundary(pass.types, child.node), moved});
    }
  }

  auto& cache = LayoutPassAccess::intrinsic(scene);
  for (const SavedLayout& before : touched) {
    SceneNode& node = *before.node;
    node.bump_version_if_layout_changed(before.position, before.bounds);
    if (const auto entry = cache.find(node.id()); entry != cache.end()) entry->second.version = node.version();
    records.nodes[node.id().value] = record_of(node);
  }
  LayoutPassAccess::stats(scene) = LayoutRunStats{true, pass.placed};
  return true;
}

SceneResult<void> run_layout(Scene& scene, const TypeRegistry& registry, Box3i viewport,
                             const std::optional<resources::ResourceVersion>& resource_version) {
  TypeLookup types(registry);
  std::optional<LayoutStamp>& stamp = LayoutPassAccess::stamp(scene);
  LayoutRecords& records = LayoutPassAccess::records(scene);
  bool whole = !stamp || records.structure_revision != scene.structure_revision() || records.remote_measure;
  if (!stamp || stamp->registry_version != registry.version() ||
      !resources_match(stamp->resources, resource_version)) {
    LayoutPassAccess::intrinsic(scene).clear();
    LayoutPassAccess::kinds_revision(scene) = std::numeric_limits<std::uint64_t>::max();
    whole = true;
  }

  if (LayoutPassAccess::kinds_revision(scene) != scene.structure_revision()) {
    auto& kinds = LayoutPassAccess::kinds(scene);
    kinds.clear();
    for (const auto& [id, node] : scene.nodes()) {
      if (const NodeTypeRegistration* registration = types.find(node.node_type()))
        kinds.emplace_hint(kinds.end(), id, registration->layout_kind);
    }
    LayoutPassAccess::kinds_revision(scene) = scene.structure_revision();
    whole = true;
  }

  const std::uint64_t content_before = scene.content_version();
  const bool viewport_changed = stamp && stamp->viewport != viewport;
  // Until this run completes, no run may build on the records.
  records.structure_revision = std::numeric_limits<std::uint64_t>::max();
  bool done = false;
  if (!whole) {
    auto partial = run_partial(scene, types, registry, viewport, viewport_changed, records);
    if (!partial) return scene_fail(partial.error());
    done = *partial;
  }
  if (!done) {
    if (auto ran = run_whole(scene, types, registry, viewport, records); !ran) return ran;
  }
  records.structure_revision = scene.structure_revision();

  if (scene.content_version() != content_before && registry.perf()) registry.perf()->count("layout.changed_content", 1);

  stamp = LayoutStamp{registry.version(), scene.content_version(), viewport, resource_stamp(registry.resource_version())};
  scene.set_layout_requested(false);
  return {};
}

}  // namespace

SceneResult<void> apply_layout(Scene& scene, const TypeRegistry& registry, Box3i viewport) {
  const std::optional<PerfHooks>& perf = registry.perf();
  const std::optional<resources::ResourceVersion> resource_version = registry.resource_version();
  if (!scene.layout_requested()) {
    const std::optional<LayoutStamp>& stamp = scene.layout_stamp();
    if (stamp && stamp->content_version == scene.content_version() && stamp->viewport == viewport &&
        stamp->registry_version == registry.version() && resources_match(stamp->resources, resource_version)) {
      if (perf) perf->count("layout.skips", 1);
      return {};
    }
  }
  std::optional<perf::Scope> scope;
  if (perf) {
    perf->count("layout.runs", 1);
    scope.emplace(perf->scope("layout"));
  }
  return run_layout(scene, registry, viewport, resource_version);
}

SceneResult<void> Scene::apply_layout(const TypeRegistry& registry, Box3i viewport) {
  return scene::apply_layout(*this, registry, viewport);
}

}  // namespace qartore::scene
