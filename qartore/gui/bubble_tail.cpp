/*
 * Reads tail presets from JSON, works out where a bubble's tail leaves its edge, and keeps a
 * generated tail node in step with the preset. sync_default_tail changes the scene, while the
 * hooks work per frame on copies and layers. Both drawing hooks start from tail_geometry, which
 * climbs from a node to its bubble, finds the target by name and passes its position to
 * tail_attachment. They must agree on the attach cell: resolve_tail_visual adds it to the visual's
 * position and render_pointer takes it off again in the layer offset. Their outcome hangs on nodes
 * outside the tail, hence tail_dependencies.
 */
#include "qartore/gui/bubble_tail.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_pointer.hpp"
#include "qartore/json/read.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene_renderer/node_space.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qartore::gui {

using attributes::AttributeValue;
using core::NodeId;
using json::Node;
using json::Result;
using resources::RenderResources;
using scene::Scene;
using scene::SceneError;
using scene::SceneNode;
using scene::SceneResult;

namespace {

// --- reading the presets ---

Result<core::Vec2i> read_anchor(const Node& node) {
  auto items = node.read_seq("a tuple of size 2");
  if (!items) return std::unexpected(items.error());
  if (items->size() != 2)
    return std::unexpected(node.error(fmt::format("invalid length {}, expected a tuple of size 2", items->size())));
  auto x = (*items)[0].read_i32();
  if (!x) return std::unexpected(x.error());
  auto y = (*items)[1].read_i32();
  if (!y) return std::unexpected(y.error());
  return core::Vec2i{*x, *y};
}

// The value read, stored into `out`; the reader's error otherwise.
template <typename T>
Result<void> store(Result<T> read, T& out) {
  if (!read) return std::unexpected(read.error());
  out = std::move(*read);
  return {};
}

// The index handed over by read_record is the position in `fields`, so the order of that array and
// the branches in the lambda must change together: 0 is the path, the other one the anchor.
Result<SpriteTailDefault> read_sprite_default(const Node& node) {
  static constexpr json::FieldSpec fields[] = {{"path"}, {"anchor"}};
  SpriteTailDefault out;
  auto done = json::read_record(node, {"struct SpriteTailDefault", fields},
                                [&](std::size_t index, const Node& field) -> Result<void> {
                                  if (index == 0) return store(field.read_string(), out.path);
                                  return store(read_anchor(field), out.anchor);
                                });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Later entries of a repeated key win.
template <typename T, typename ReadValue>
Result<std::map<std::string, T, std::less<>>> read_named(const Node& node, std::string_view expected,
                                                         ReadValue&& read_value) {
  auto entries = node.read_map(expected);
  if (!entries) return std::unexpected(entries.error());
  std::map<std::string, T, std::less<>> out;
  for (const json::MapEntry& entry : *entries) {
    // One bad entry fails the whole map, so a caller gets a complete map or an error, not a
    // partial one.
    auto value = read_value(entry.value);
    if (!value) return std::unexpected(value.error());
    out.insert_or_assign(std::string(entry.key), std::move(*value));
  }
  return out;
}

Result<TailDefault> read_tail_default(const Node& node) {
  static constexpr json::FieldSpec fields[] = {{"node_type"}, {"directions", false}};
  TailDefault out;
  auto done = json::read_record(node, {"struct TailDefault", fields},
                                [&](std::size_t index, const Node& field) -> Result<void> {
                                  if (index == 0) return store(field.read_string(), out.node_type);
                                  return store(read_named<SpriteTailDefault>(field, "a map", read_sprite_default),
                                               out.directions);
                                });
  if (!done) return std::unexpected(done.error());
  return out;
}

const SceneNode* bubble_node(const Scene& scene, NodeId node) {
  const auto bubble = owning_bubble(scene, node);
  return bubble ? scene.node(*bubble) : nullptr;
}

// An empty name counts as no target and isn't searched for. The name is looked up afresh on each
// call, so no stored id can go stale.
std::optional<NodeId> tail_target(const Scene& scene, const SceneNode& bubble) {
  const std::string name = attributes::name_or_empty(bubble.stored_attribute(attr_bubble_tail_target()));
  if (name.empty()) return std::nullopt;
  return scene.find_by_name(name);
}

// Chains are appended as they are, so an ancestor shared by bubble and target appears twice in the
// list.
void append_chain(const Scene& scene, NodeId id, std::vector<NodeId>& out) {
  if (auto chain = scene.parent_chain(id)) out.insert(out.end(), chain->begin(), chain->end());
}

// Asking for the marker as well as the type keeps other tails of the bubble out of reach:
// sync_default_tail retypes and removes only what this finds.
std::optional<NodeId> generated_tail(const Scene& scene, NodeId bubble) {
  return scene::internal_child(scene, bubble, [](const SceneNode& child) {
    return child.node_type() == bubble_tail_type() && is_generated_tail(child);
  });
}

}  // namespace

// --- presets ---

Result<BubbleTailPresets> BubbleTailPresets::from_json(std::string_view text) {
  return json::read_text<BubbleTailPresets>(text, [](const Node& root) -> Result<BubbleTailPresets> {
    auto sets = read_named<TailDefault>(root, "a map", read_tail_default);
    if (!sets) return std::unexpected(sets.error());
    return BubbleTailPresets{std::move(*sets)};
  });
}

// Missing resources, no loaded presets and an unknown set all come back as none. The preset is a
// copy, so callers hold nothing that points into the resources.
std::optional<TailDefault> default_tail(std::string_view set, const RenderResources* resources) {
  const BubbleTailPresets* presets = resources ? resources->config<BubbleTailPresets>() : nullptr;
  if (presets == nullptr) return std::nullopt;
  const auto found = presets->sets.find(set);
  if (found == presets->sets.end()) return std::nullopt;
  return found->second;
}

std::optional<SpriteTailDefault> default_sprite(std::string_view set, std::string_view direction,
                                                const RenderResources* resources) {
  const auto tail = default_tail(set, resources);
  if (!tail) return std::nullopt;
  const auto found = tail->directions.find(direction);
  if (found == tail->directions.end()) return std::nullopt;
  return found->second;
}

// --- geometry ---

std::string_view direction_text(TailSide side) {
  // The order matches TailSide, whose values index it: Bottom is 2 and gives "down". The mask
  // keeps the index within the four entries whatever value was cast to the enum.
  static constexpr std::array<std::string_view, 4> texts{"up", "right", "down", "left"};
  return texts[static_cast<std::size_t>(side) & 3u];
}

attributes::NodeTypeId bubble_tail_type() { return attributes::NodeTypeId("gui.bubble_tail"); }
attributes::NodeTypeId bubble_pointer_type() { return attributes::NodeTypeId("gui.bubble_pointer"); }
attributes::AttributeId default_marker() { return attributes::AttributeId("bubble_tail.generated_default"); }

// The true is what marks the node: sync_default_tail appends this spec to a new tail and sets no
// attribute afterwards.
attributes::AttributeSpec default_marker_spec() {
  return attributes::spec::running_state(attributes::spec::bool_attr(default_marker(), "generated default", true));
}

bool is_generated_tail(const SceneNode& node) {
  const AttributeValue* marker = node.stored_attribute(default_marker());
  const bool* on = marker ? marker->get_if<bool>() : nullptr;
  return on != nullptr && *on;
}

// Climbs parent by parent, beginning with the node itself. The walk stops after max_parent_walk
// steps, so a cycle or an overlong chain ends in none instead of looping on.
std::optional<NodeId> owning_bubble(const Scene& scene, NodeId node) {
  std::optional<NodeId> at = node;
  for (std::size_t walked = 0; at && walked < scene::max_parent_walk; ++walked) {
    const SceneNode* n = scene.node(*at);
    if (n == nullptr) return std::nullopt;
    if (n->node_type() == bubble_type()) return at;
    at = n->parent();
  }
  return std::nullopt;
}

// Measures how far the target lies outside on each axis, then compares twice the vertical distance
// with the horizontal one. With w 10, h 4 and a target at (15, 5) it is 6 right and 2 below: 4 <
// 6, so the side is Right and the point (9, 3). At (13, 5) it is 4 against 4, which isn't less,
// and the side is Bottom.
std::optional<TailAttachment> tail_attachment(std::int32_t w, std::int32_t h, std::int32_t tx, std::int32_t ty) {
  if (w < 1 || h < 1) return std::nullopt;
  if (tx >= 0 && tx < w && ty >= 0 && ty < h) return std::nullopt;
  // The distances are 64-bit because negating the smallest 32-bit integer, or subtracting from it,
  // would overflow.
  const std::int64_t left = std::max<std::int64_t>(-std::int64_t{tx}, 0);
  const std::int64_t right = std::max<std::int64_t>(std::int64_t{tx} - (w - 1), 0);
  const std::int64_t below = std::max<std::int64_t>(std::int64_t{ty} - (h - 1), 0);
  const std::int64_t above = std::max<std::int64_t>(-std::int64_t{ty}, 0);
  const std::int64_t horizontal = std::max(left, right);
  const std::int64_t vertical = std::max(above, below);
  TailSide side;
  if (2 * vertical < horizontal) side = right > 0 ? TailSide::Right : TailSide::Left;
  else if (ty < 0) side = TailSide::Top;
  else if (below > 0) side = TailSide::Bottom;
  else side = right > 0 ? TailSide::Right : TailSide::Left;
  return TailAttachment{{std::clamp(tx, 0, w - 1), std::clamp(ty, 0, h - 1)}, side};
}

std::optional<TailGeometry> tail_geometry(const Scene& scene, NodeId node) {
  const SceneNode* bubble = bubble_node(scene, node);
  if (bubble == nullptr) return std::nullopt;
  const auto target = tail_target(scene, *bubble);
  if (!target || *target == bubble->id()) return std::nullopt;
  // The target is represented by its own cell (0, 0), converted into the bubble's cells; its size
  // plays no part.
  const auto point = renderer::node_point_in(scene, *target, bubble->id(), 0, 0);
  if (!point) return std::nullopt;
  const core::Size3i size = bubble->effective_bounds().size;
  const auto attachment = tail_attachment(size.width, size.height, point->x, point->y);
  if (!attachment) return std::nullopt;
  return TailGeometry{bubble->id(), attachment->point, attachment->side, *point};
}

std::vector<NodeId> tail_dependencies(const Scene& scene, NodeId node) {
  const SceneNode* bubble = bubble_node(scene, node);
  if (bubble == nullptr) return {};
  std::vector<NodeId> out;
  append_chain(scene, bubble->id(), out);
  if (const auto target = tail_target(scene, *bubble)) append_chain(scene, *target, out);
  return out;
}

// --- the generated tail ---

SceneResult<void> sync_default_tail(Scene& scene, NodeId bubble, const scene::TypeRegistry& registry) {
  // Works in three steps: settle whether a tail should exist, clear out visuals of another type,
  // add the visual if it is missing. Each step looks at the scene first, so a second call with the
  // same preset changes nothing.
  const SceneNode* node = scene.node(bubble);
  if (node == nullptr) return std::unexpected(SceneError::missing_node(bubble));
  const RenderResources* resources = registry.resources().get();
  const auto preset = default_tail(resolved_bubble_set(*node, resources), resources);
  std::optional<NodeId> tail = generated_tail(scene, bubble);
  if (!preset) {
    if (tail) return scene.remove_node_subtree(*tail);
    return {};
  }
  const attributes::NodeTypeId visual_type(preset->node_type);
  const core::Box3i unit{{0, 0, 0}, {1, 1, 1}};
  if (!tail) {
    auto registration = registry.node_type_or_err(bubble_tail_type());
    if (!registration) return std::unexpected(std::move(registration.error()));
    std::vector<attributes::AttributeSpec> specs = (*registration)->specs;
    // The marker goes in with the registered specs, so generated_tail finds the node on the next
    // call; without it each sync would add another tail.
    specs.push_back(default_marker_spec());
    auto added = scene.add_internal_typed_node(bubble, bubble_tail_type(), {0, 0, 0}, unit, std::move(specs));
    if (!added) return std::unexpected(std::move(added.error()));
    tail = *added;
  }
  const SceneNode* tail_node = scene.node(*tail);
  if (tail_node == nullptr) core::fatal("bubble tail node vanished during its sync");
  // The loop walks a copy of the child list, since removing a child alters the list itself.
  // Children of the wanted type stay, with the attributes they have.
  for (const NodeId child : std::vector<NodeId>(tail_node->children())) {
    const SceneNode* c = scene.node(child);
    if (c == nullptr || c->node_type() == visual_type) continue;
    if (auto removed = scene.remove_node_subtree(child); !removed) return removed;
  }
  if (scene::internal_child(scene, *tail, [&](const SceneNode& c) { return c.node_type() == visual_type; }))
    return {};
  auto registration = registry.node_type_or_err(visual_type);
  if (!registration) return std::unexpected(std::move(registration.error()));
  auto added = scene.add_internal_typed_node(*tail, visual_type, {0, 0, 0}, unit, (*registration)->specs);
  if (!added) return std::unexpected(std::move(added.error()));
  return {};
}

// --- hooks ---

renderer::ChildVisual resolve_tail_visual(const Scene& scene, const SceneNode& tail, const SceneNode& child,
                                          const renderer::ChildRenderState& state) {
  // Changes go to a copy of the child, so each frame starts from the stored attributes; written to
  // the scene, the attach cell would be added again every time. If the direction or the preset
  // sprite can't be set, there is no visual for the frame.
  const auto geometry = tail_geometry(scene, tail.id());
  if (!geometry) return {};
  SceneNode copy = child;
  const std::string_view direction = direction_text(geometry->side);
  if (!copy.set_attribute(scene::attr_node_direction(), AttributeValue::string(std::string(direction)))) return {};
  if (is_generated_tail(tail)) {
    const SceneNode* bubble = scene.node(geometry->bubble);
    const RenderResources* resources = state.context.resources;
    const std::string set = bubble ? resolved_bubble_set(*bubble, resources) : std::string();
    // The preset sprite goes to generated tails alone, so another tail keeps its own. A direction
    // missing from the preset leaves path and anchor as they are.
    if (const auto sprite = default_sprite(set, direction, resources)) {
      if (!copy.set_attribute(sprite_node::attr_sprite_path(), AttributeValue::string(sprite->path))) return {};
      if (!copy.set_attribute(sprite_node::attr_sprite_anchor(), AttributeValue(sprite->anchor))) return {};
    }
  }
  // The child's own position acts as an offset from the attach cell: a child at (1, 0) with the
  // attach cell at (9, 3) ends up at (10, 3). Saturation keeps huge positions from wrapping.
  const core::Vec3i at = child.effective_position();
  (void)copy.set_attribute(scene::attr_local_position(),
                           AttributeValue(core::Vec3i{core::saturating_add(at.x, geometry->attach.x),
                                                      core::saturating_add(at.y, geometry->attach.y), at.z}));
  return {std::move(copy)};
}

std::optional<renderer::LayerRequest> render_pointer(const Scene& scene, NodeId node,
                                                     const renderer::RenderContext& context) {
  const auto geometry = tail_geometry(scene, node);
  if (!geometry) return std::nullopt;
  const SceneNode* bubble = scene.node(geometry->bubble);
  if (bubble == nullptr) return std::nullopt;
  const render::OptionalColor colour = frame_colour(*bubble, context.resources);
  if (!colour) return std::nullopt;
  const core::Size3i size = bubble->effective_bounds().size;
  const auto tail = speech_tail(size.width, size.height, geometry->target.x, geometry->target.y,
                                {geometry->attach, geometry->side}, *colour);
  if (!tail || tail->buffer->width() < 1 || tail->buffer->height() < 1) return std::nullopt;
  renderer::LayerRequest request = renderer::LayerRequest::make(render::Buffer(*tail->buffer));
  // resolve_tail_visual has already moved the node by the attach cell, while the tail's origin
  // counts from the bubble's corner; subtracting the cell keeps it from being counted twice.
  // Attach (9, 3) and origin (8, 3) give the offset (-1, 0).
  request.offset = {core::saturating_sub(tail->origin.x, geometry->attach.x),
                    core::saturating_sub(tail->origin.y, geometry->attach.y)};
  // Drawn from other nodes' geometry: the renderer must not keep it.
  request.cacheable = false;
  return request;
}

// The tail type gets the child hook and no render function, the pointer type the reverse. Both
// need tail_dependencies, because moving the target or one of its ancestors changes what they show
// without touching the tail nodes.
scene::SceneResult<void> register_bubble_tail_types(scene::TypeRegistry& registry) {
  auto tail = scene::NodeTypeRegistration(bubble_tail_type(), "bubble tail");
  tail.resolve_child_visual = resolve_tail_visual;
  tail.frame_dependencies = tail_dependencies;
  tail.scroll_clip = 2;
  if (auto done = registry.register_type(std::move(tail)); !done) return done;
  auto pointer = scene::NodeTypeRegistration(bubble_pointer_type(), "tapered pointer");
  pointer.scene_render = render_pointer;
  pointer.frame_dependencies = tail_dependencies;
  return registry.register_type(std::move(pointer));
}

}  // namespace qartore::gui
