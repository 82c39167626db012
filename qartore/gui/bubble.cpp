/*
 * Draws a bubble as separate layers: the bubble node fills its inside, an internal overlay child
 * draws the frame, and one tail child at most is chosen to show beside them. The sync hook changes
 * the scene, turning part sizes into clip settings before it updates overlay and default tail,
 * while the render hooks only read it. Both resolve the set name and then ask load_parts, whose
 * thread-local store they share, so clip, filling and frame are measured from the same sprites.
 */
#include "qartore/gui/bubble.hpp"

#include <algorithm>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/scene/apply.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using core::NodeId;
using renderer::LayerRequest;
using renderer::RenderContext;
using resources::RenderResources;
using scene::Scene;
using scene::SceneError;
using scene::SceneNode;
using scene::SceneResult;
namespace spec = attributes::spec;

namespace {

// The parts of the sets lately drawn, for this thread: a set's sprites come
// from the sprite cache, which keeps each file until the resources' sprites
// revision moves, and the catalog changes only with the resources' own
// revision, so the resources' version dates every kept answer.
struct KeptParts {
  resources::ResourceVersion version;
  // An empty optional is kept too, so a set that failed to load is not tried again until the
  // version moves. Entries stand in the order they were added, oldest first.
  std::vector<std::pair<std::string, std::optional<BubbleParts>>> sets;
};

// Bounds both the store and the linear search in load_parts. Eviction goes by age, not use: a
// seventeenth set pushes out the first one added, even if that was read a moment ago.
constexpr std::size_t kept_sets_limit = 16;

std::optional<BubbleParts> fetch_parts(std::string_view set, RenderResources& resources) {
  const BubbleCatalog* catalog = resources.config<BubbleCatalog>();
  if (catalog == nullptr) return std::nullopt;
  const auto found = catalog->sets.find(set);
  if (found == catalog->sets.end()) return std::nullopt;
  const auto& paths = found->second;
  const assets::AssetStore& store = resources.assets();
  return resources.with_sprites([&](render::SpriteCache& cache) -> std::optional<BubbleParts> {
    BubbleParts parts;
    // slots[i] is filled from the path named bubble_part_names[i], so both lists must keep one
    // order: index 1 is edge_top in each. Reordering one alone would put sprites in the wrong
    // places without any error.
    SharedSprite* slots[] = {&parts.center,           &parts.edge_top,         &parts.edge_bottom,
                             &parts.edge_left,        &parts.edge_right,       &parts.corner_top_left,
                             &parts.corner_top_right, &parts.corner_bottom_left, &parts.corner_bottom_right};
    for (std::size_t i = 0; i < std::size(slots); ++i) {
      const auto path = paths.find(bubble_part_names[i]);
      // Giving up at the first gap is what lets the drawing code dereference the nine pointers
      // without checks.
      if (path == paths.end()) return std::nullopt;
      *slots[i] = cache.get_transformed(store, path->second.view(), glyph::GlyphTransform::None);
      if (*slots[i] == nullptr) return std::nullopt;
    }
    return parts;
  });
}

// A layer of the bubble's size drawn from its set's parts; none when the
// bubble has no area, its set no parts, or the buffer cannot be made.
template <typename Draw>
std::optional<LayerRequest> draw_bubble_layer(const SceneNode& bubble, const RenderContext& context, Draw&& draw) {
  const core::Size2i size = node_size(bubble);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const auto parts = load_parts(resolved_bubble_set(bubble, context.resources), context.resources);
  if (!parts) return std::nullopt;
  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  draw(*buffer, size, *parts);
  return LayerRequest::make(std::move(*buffer));
}

}  // namespace

// --- sets and parts ---

std::string BubbleCatalog::resolve(std::string_view name) const {
  // An alias wins over a set of the same name. If x is an alias for y, only y is looked up among
  // the sets, and when y is not one the result is default_set, even if x is a set. default_set
  // itself is returned without a lookup.
  std::string_view set = name;
  if (const auto alias = aliases.find(name); alias != aliases.end()) set = alias->second;
  if (sets.contains(set)) return std::string(set);
  return default_set;
}

attributes::NodeTypeId bubble_type() { return attributes::NodeTypeId("gui.bubble"); }
attributes::NodeTypeId bubble_overlay_type() { return attributes::NodeTypeId("gui.bubble_overlay"); }
attributes::AttributeId attr_bubble_tail_target() { return attributes::AttributeId("bubble.tail_target"); }
attributes::AttributeId attr_bubble_tail() { return attributes::AttributeId("bubble.tail"); }

std::vector<AttributeSpec> bubble_attributes() {
  return {
      spec::string_choice_attr(attr_bubble_set(), "bubble set", "", {}),
      spec::node_name_attr(attr_bubble_tail_target(), "tail target", ""),
      spec::node_name_attr(attr_bubble_tail(), "tail node override", ""),
  };
}

std::string bubble_set(const SceneNode& node) {
  const attributes::AttributeValue* value = node.stored_attribute(attr_bubble_set());
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  return text ? *text : std::string();
}

std::string resolved_bubble_set(const SceneNode& node, const RenderResources* resources) {
  const BubbleCatalog* catalog = resources ? resources->config<BubbleCatalog>() : nullptr;
  return catalog ? catalog->resolve(bubble_set(node)) : bubble_set(node);
}

std::optional<BubbleParts> load_parts(std::string_view set, RenderResources* resources) {
  if (resources == nullptr) return std::nullopt;
  thread_local KeptParts kept;
  // Compared before the search, because sprites kept under another version must not be handed out.
  // A moved version drops the whole store, not just the sets that changed.
  if (const resources::ResourceVersion version = resources->version(); kept.version != version) {
    kept.version = version;
    kept.sets.clear();
  }
  for (const auto& [name, parts] : kept.sets) {
    if (name == set) return parts;
  }
  std::optional<BubbleParts> parts = fetch_parts(set, *resources);
  if (kept.sets.size() >= kept_sets_limit) kept.sets.erase(kept.sets.begin());
  kept.sets.emplace_back(std::string(set), parts);
  return parts;
}

// Only one cell is sampled, so a centre with several backgrounds reports its top-left one. Missing
// parts, a missing cell or a cell without a background give no colour.
render::OptionalColor frame_colour(const SceneNode& node, RenderResources* resources) {
  const auto parts = load_parts(resolved_bubble_set(node, resources), resources);
  if (!parts) return std::nullopt;
  const render::Cell* first = parts->center->cell(0, 0);
  return first ? first->bg : std::nullopt;
}

BubbleDepth bubble_depth(const RenderResources* resources) {
  const BubbleDepth* stored = resources ? resources->config<BubbleDepth>() : nullptr;
  return stored ? *stored : BubbleDepth{};
}

// --- drawing ---

core::Rect2i bubble_aperture(std::int32_t width, std::int32_t height, const BubbleParts& parts) {
  // A 20 by 6 bubble with side edges 2 wide and top and bottom edges 1 high gets origin (2, 1) and
  // size 16 by 4. At width 3 the result 3 - 2 - 2 = -1 becomes 0. The origin is not limited to the
  // bubble and can lie past its far side.
  const std::int32_t left = parts.edge_left->width();
  const std::int32_t top = parts.edge_top->height();
  using core::saturating_sub;
  return {{left, top},
          {std::max(saturating_sub(saturating_sub(width, left), parts.edge_right->width()), 0),
           std::max(saturating_sub(saturating_sub(height, top), parts.edge_bottom->height()), 0)}};
}

void blit_sprite(render::Buffer& buffer, const render::Sprite& sprite, std::int32_t x, std::int32_t y,
                 const std::optional<core::Rect2i>& clip) {
  buffer.blit_rect(sprite.buffer(), {{0, 0}, sprite.size()}, {x, y}, clip, std::nullopt);
}

void tile_sprite(render::Buffer& buffer, const render::Sprite& sprite, const core::Rect2i& rect) {
  // A sprite without width or height would never advance the loops below.
  if (rect.size.width < 1 || rect.size.height < 1 || sprite.width() < 1 || sprite.height() < 1) return;
  // The sums are 64-bit so that origin plus size, and the last step past the edge, cannot
  // overflow. In a rectangle 10 wide, a sprite 4 wide is placed at offsets 0, 4 and 8, and the
  // clip cuts the last copy to 2 columns.
  const std::int64_t right = std::int64_t{rect.origin.x} + rect.size.width;
  const std::int64_t bottom = std::int64_t{rect.origin.y} + rect.size.height;
  for (std::int64_t y = rect.origin.y; y < bottom; y += sprite.height()) {
    for (std::int64_t x = rect.origin.x; x < right; x += sprite.width()) {
      blit_sprite(buffer, sprite, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rect);
    }
  }
}

void draw_bubble_frame(render::Buffer& buffer, std::int32_t w, std::int32_t h, const BubbleParts& p) {
  using core::saturating_sub;
  // Edge lengths come from the corner sprites, which may differ in size. In a bubble 20 wide with
  // top corners 3 wide, the top edge starts at 3 and runs 17 - 3 = 14 columns. Where corners meet
  // or overlap the length is 0 and tile_sprite draws nothing.
  const auto span = [](std::int32_t from, std::int32_t to) { return std::max(saturating_sub(to, from), 0); };
  const std::int32_t top_from = p.corner_top_left->width();
  const std::int32_t bottom_from = p.corner_bottom_left->width();
  const std::int32_t left_from = p.corner_top_left->height();
  const std::int32_t right_from = p.corner_top_right->height();
  tile_sprite(buffer, *p.edge_top,
              {{top_from, 0}, {span(top_from, saturating_sub(w, p.corner_top_right->width())), p.edge_top->height()}});
  tile_sprite(buffer, *p.edge_bottom,
              {{bottom_from, saturating_sub(h, p.edge_bottom->height())},
               {span(bottom_from, saturating_sub(w, p.corner_bottom_right->width())), p.edge_bottom->height()}});
  tile_sprite(buffer, *p.edge_left,
              {{0, left_from}, {p.edge_left->width(), span(left_from, saturating_sub(h, p.corner_bottom_left->height()))}});
  tile_sprite(buffer, *p.edge_right,
              {{saturating_sub(w, p.edge_right->width()), right_from},
               {p.edge_right->width(), span(right_from, saturating_sub(h, p.corner_bottom_right->height()))}});
  blit_sprite(buffer, *p.corner_top_left, 0, 0, std::nullopt);
  blit_sprite(buffer, *p.corner_top_right, saturating_sub(w, p.corner_top_right->width()), 0, std::nullopt);
  blit_sprite(buffer, *p.corner_bottom_left, 0, saturating_sub(h, p.corner_bottom_left->height()), std::nullopt);
  blit_sprite(buffer, *p.corner_bottom_right, saturating_sub(w, p.corner_bottom_right->width()),
              saturating_sub(h, p.corner_bottom_right->height()), std::nullopt);
}

// --- hooks ---

std::optional<LayerRequest> render_bubble(const Scene& scene, NodeId id, const RenderContext& context) {
  const SceneNode* node = scene.node(id);
  if (node == nullptr) return std::nullopt;
  return draw_bubble_layer(*node, context, [](render::Buffer& buffer, core::Size2i size, const BubbleParts& parts) {
    tile_sprite(buffer, *parts.center, bubble_aperture(size.width, size.height, parts));
  });
}

std::optional<LayerRequest> render_bubble_overlay(const Scene& scene, NodeId id, const RenderContext& context) {
  const SceneNode* overlay = scene.node(id);
  // Size and set are read from the parent, not the overlay, so the frame has the same measurements
  // as the filling. Under anything but a bubble the overlay draws nothing.
  const SceneNode* bubble = overlay && overlay->parent() ? scene.node(*overlay->parent()) : nullptr;
  if (bubble == nullptr || bubble->node_type() != bubble_type()) return std::nullopt;
  return draw_bubble_layer(*bubble, context, [](render::Buffer& buffer, core::Size2i size, const BubbleParts& parts) {
    draw_bubble_frame(buffer, size.width, size.height, parts);
  });
}

std::vector<NodeId> bubble_frame_dependencies(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (node == nullptr || !node->parent()) return {};
  return {*node->parent()};
}

// The steps run in order and the first failure is returned at once, with the earlier steps left
// applied.
SceneResult<void> sync_bubble_composite(Scene& scene, NodeId id, const scene::TypeRegistry& registry) {
  const SceneNode* node = scene.node(id);
  if (node == nullptr) return std::unexpected(SceneError::missing_node(id));
  const core::Size2i size = node_size(*node);
  RenderResources* resources = registry.resources().get();
  std::optional<BubbleParts> parts;
  if (size.width >= 1 && size.height >= 1) parts = load_parts(resolved_bubble_set(*node, resources), resources);
  // Without area or parts there is no frame to show, so the overlay goes and the sync ends before
  // clip or tail is touched.
  if (!parts) return remove_internal_overlay(scene, id);

  using core::saturating_sub;
  const core::Rect2i aperture = bubble_aperture(size.width, size.height, *parts);
  const std::int32_t left = aperture.origin.x;
  const std::int32_t top = aperture.origin.y;
  // The insets are what remains beyond the aperture, 20 - 2 - 16 = 2 in a wide bubble. They can be
  // smaller than the edge sprite: at width 3 with edges 2 wide the aperture is 0 and the right
  // inset 3 - 2 - 0 = 1. At width 1 it would be -1, hence the clamps below.
  const std::int32_t right = saturating_sub(saturating_sub(size.width, left), aperture.size.width);
  const std::int32_t bottom = saturating_sub(saturating_sub(size.height, top), aperture.size.height);
  if (auto done = scene.set_clip_children(id, true); !done) return done;
  if (auto done = scene.set_clip_offset(id, std::max(left, 0), std::max(top, 0)); !done) return done;
  if (auto done = scene.set_clip_inset(id, std::max(right, 0), std::max(bottom, 0)); !done) return done;
  if (auto done = sync_internal_overlay(scene, id, registry, size.width, size.height); !done) return done;
  return sync_default_tail(scene, id, registry);
}

std::optional<NodeId> find_internal_overlay(const Scene& scene, NodeId bubble) {
  return scene::internal_child(scene, bubble,
                               [](const SceneNode& child) { return child.node_type() == bubble_overlay_type(); });
}

SceneResult<void> remove_internal_overlay(Scene& scene, NodeId bubble) {
  if (const auto overlay = find_internal_overlay(scene, bubble)) return scene.remove_node_subtree(*overlay);
  return {};
}

// Reuses the overlay or adds one, then brings layer, position and bounds up to date on either
// path, so repeated calls settle on the same state.
SceneResult<void> sync_internal_overlay(Scene& scene, NodeId bubble, const scene::TypeRegistry& registry,
                                        std::int32_t width, std::int32_t height) {
  const BubbleDepth depth = bubble_depth(registry.resources().get());
  auto registration = registry.node_type_or_err(bubble_overlay_type());
  if (!registration) return std::unexpected(std::move(registration.error()));
  const core::Box3i box{{0, 0, 0}, {width, height, 1}};
  NodeId overlay_id;
  if (const auto found = find_internal_overlay(scene, bubble)) {
    overlay_id = *found;
  } else {
    auto added = scene.add_internal_typed_node(bubble, bubble_overlay_type(), {0, 0, 0}, box, (*registration)->specs);
    if (!added) return std::unexpected(std::move(added.error()));
    overlay_id = *added;
  }
  // Fetched only after a child may have been added, so no node pointer is held across that change.
  const SceneNode* owner = scene.node(bubble);
  if (owner == nullptr) return std::unexpected(SceneError::missing_node(bubble));
  // The overlay's box starts at zero, so the bubble's bounds origin has to be carried by the
  // overlay's position instead.
  const core::Vec3i origin = owner->effective_bounds().origin;
  SceneNode* overlay = scene.node_mut(overlay_id);
  if (overlay == nullptr) return std::unexpected(SceneError::missing_node(overlay_id));
  overlay->set_internal(true);
  if (overlay->layer() != depth.overlay) overlay->set_layer(depth.overlay);
  // The node's own setter moves the position only when it differs, clearing
  // any laid-out one and counting then.
  (void)overlay->set_attribute(scene::attr_local_position(), attributes::AttributeValue(origin));
  overlay->set_bounds(box);
  return {};
}

// Changes are made on copies, so the layers and positions stored in the scene stay as they are.
renderer::ChildVisual resolve_bubble_child(const Scene& scene, const SceneNode& bubble, const SceneNode& child,
                                           const renderer::ChildRenderState& state) {
  const BubbleDepth depth = bubble_depth(state.context.resources);
  if (child.node_type() == bubble_tail_type()) {
    std::optional<NodeId> override_tail;
    const std::string name = attributes::name_or_empty(bubble.stored_attribute(attr_bubble_tail()));
    // The override counts only if the name leads to a tail that is a direct child of this bubble.
    // An unknown name, another bubble's tail or a node of another type leaves it empty, and the
    // generated tail is used.
    if (const auto named = name.empty() ? std::nullopt : scene.find_by_name(name)) {
      const SceneNode* found = scene.node(*named);
      if (found && found->parent() == bubble.id() && found->node_type() == bubble_tail_type()) override_tail = *named;
    }
    // A valid override hides the generated tail; a tail that is neither stays hidden too.
    const bool shown = override_tail ? *override_tail == child.id() : is_generated_tail(child);
    if (!shown || !tail_geometry(scene, child.id())) return {};
    SceneNode copy = child;
    (void)copy.set_attribute(scene::attr_local_position(), attributes::AttributeValue(bubble.effective_bounds().origin));
    copy.set_layer(depth.tail);
    return {std::move(copy)};
  }
  // sync_internal_overlay has already given it its layer from the configured depths, so it is not
  // lifted again here.
  if (child.node_type() == bubble_overlay_type()) return {child};
  SceneNode copy = child;
  // Adding the same lift keeps the children's order among themselves. With the default depths,
  // layer 0 becomes 3, above tail and frame, while layer -2 becomes 1, level with the frame.
  copy.set_layer(core::saturating_add(child.layer(), depth.content));
  return {std::move(copy)};
}

scene::NodeTypeRegistration bubble_registration() {
  auto registration = scene::NodeTypeRegistration(bubble_type(), "bubble").with_attributes(bubble_attributes());
  registration.scene_render = render_bubble;
  registration.composite_sync = sync_bubble_composite;
  registration.resolve_child_visual = resolve_bubble_child;
  return registration;
}

// Lists no attributes, since the set and size it draws with are the parent bubble's.
scene::NodeTypeRegistration bubble_overlay_registration() {
  auto registration = scene::NodeTypeRegistration(bubble_overlay_type(), "bubble overlay");
  registration.scene_render = render_bubble_overlay;
  registration.frame_dependencies = bubble_frame_dependencies;
  registration.scroll_clip = 1;
  return registration;
}

}  // namespace qartore::gui
