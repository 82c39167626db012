#include "qarto/simulation/index.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "qarto/perf/perf.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

Vec3f to_float(Vec3i v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

const Vec3f* stored_vec3f(const SceneNode& node, const AttributeId& id) {
  const AttributeValue* value = node.stored_attribute(id);
  return value ? value->get_if<Vec3f>() : nullptr;
}

const std::string* stored_text(const SceneNode& node, const AttributeId& id) {
  const AttributeValue* value = node.stored_attribute(id);
  return value ? value->get_if<std::string>() : nullptr;
}

// Reads as the Bool false, not merely as something other than true.
bool reads_false(const SceneNode& node, const AttributeId& id) { return !node.attr_bool(id, true); }

Vec3f region_position(const Scene& scene, const SceneNode& owner, std::optional<NodeId> world) {
  if (const Vec3f* position = stored_vec3f(owner, attr_sim_position())) return *position;
  const auto global = scene.global_position(owner.id());
  if (world) {
    const auto origin = scene.global_position(*world);
    if (global && origin) return to_float(*global - *origin);
    return to_float(owner.local_position());
  }
  return global ? to_float(*global) : to_float(owner.local_position());
}

std::atomic<bool> said_region_too_large{false};

bool sized_for_the_index(const RegionSnapshot& region) {
  const Box3i& b = region.bounds;
  if (b.size.width <= max_region_side && b.size.height <= max_region_side) return true;
  if (!said_region_too_large.exchange(true)) {
    qartore::core::report("qarto world: ", "contact region of " + qartore::core::debug_repr(region.key.node).compact() +
                                               " spans more than 4096 x 4096 cells and is left out");
  }
  return false;
}

void keep_sized(std::vector<RegionSnapshot>& regions) {
  std::erase_if(regions, [](const RegionSnapshot& r) { return !sized_for_the_index(r); });
}

bool strictly_overlap(const BodyBounds& a, const BodyBounds& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

BodyBounds placed(const BodyBounds& r, Vec2f at) { return {r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}; }

BodyBounds bounds_at(const RegionSnapshot& region, Vec2f at) {
  const Box3i& b = region.bounds;
  const float x0 = static_cast<float>(b.origin.x) + at.x, y0 = static_cast<float>(b.origin.y) + at.y;
  return {x0, y0, x0 + static_cast<float>(b.size.width), y0 + static_cast<float>(b.size.height)};
}

Vec2f xy(Vec3f v) { return {v.x, v.y}; }

// Some mask rectangle of `region`, placed at `at`, overlaps `rect`.
bool mask_meets(const RegionSnapshot& region, Vec2f at, const BodyBounds& rect) {
  return std::ranges::any_of(region.mask->runs, [&](const BodyBounds& r) { return strictly_overlap(placed(r, at), rect); });
}

}  // namespace

bool operator==(const RegionSnapshot& a, const RegionSnapshot& b) {
  const auto same_mask = a.mask == b.mask || (a.mask && b.mask && *a.mask == *b.mask);
  const auto same_damage = a.damage == b.damage || (a.damage && b.damage && *a.damage == *b.damage);
  return a.key == b.key && a.segment == b.segment && a.categories == b.categories && a.filter == b.filter &&
         a.owner == b.owner && a.bounds == b.bounds && same_mask && same_damage && a.top_z == b.top_z &&
         a.base_z == b.base_z && a.pass_width == b.pass_width && a.break_width == b.break_width &&
         a.break_any_part == b.break_any_part && a.broken == b.broken && a.position == b.position &&
         a.enabled == b.enabled && a.solid == b.solid && a.sensor == b.sensor;
}

ContactResponse ContactResponse::read(const SceneNode& node) {
  ContactResponse response;
  response.pass_width = node.attr_int(attr_contact_pass_width(), 0);
  response.break_width = node.attr_int(attr_contact_break_width(), 0);
  response.break_any_part = node.attr_str(attr_contact_break_part(), "head") == "any";
  response.broken = node.attr_bool(attr_contact_broken(), false);
  return response;
}

std::optional<BodySnapshot> BodySnapshot::read(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  const Vec3f* position = node ? stored_vec3f(*node, attr_sim_position()) : nullptr;
  if (!position) return std::nullopt;
  const Vec3f* velocity = stored_vec3f(*node, attr_sim_velocity());
  return BodySnapshot{id, *position, velocity ? *velocity : Vec3f{}};
}

std::vector<RegionSnapshot> read_all_with_world(const Scene& scene, NodeId id, std::optional<NodeId> world) {
  const SceneNode* node = scene.node(id);
  if (!node) return {};
  const std::string* shape = stored_text(*node, attr_contact_shape());
  if (shape && *shape == "snake") {
    ShapeMap states;
    const NodeId one[] = {id};
    return snake_segments_with_states(scene, one, states);
  }
  if (!shape || *shape == "none") return {};
  const std::optional<NodeId> owner_id = contact_owner(scene, id);
  const SceneNode* owner = owner_id ? scene.node(*owner_id) : nullptr;
  if (!owner) return {};

  RegionSnapshot region;
  region.key = RegionKey::node_key(id);
  region.owner = *owner_id;
  region.position = region_position(scene, *owner, world);
  const Box3i node_bounds = node->bounds();
  if (*shape == "feet") {
    region.bounds = {{0, 0, 0}, {2, 1, 1}};
  } else {
    region.bounds = node_bounds;
    if (node->node_type() == area_type() && *shape == "bounds") {
      region.bounds.origin += node->local_position();
    }
  }
  region.solid = node->attr_bool(attr_contact_solid(), false);
  region.sensor = node->attr_bool(attr_contact_sensor(), false);
  const ContactResponse response = ContactResponse::read(*node);
  region.pass_width = response.pass_width;
  region.break_width = response.break_width;
  region.break_any_part = response.break_any_part;
  region.broken = response.broken;
  region.categories = node->attr_str(attr_contact_category(), "body");
  region.filter = node->attr_str(attr_contact_filter(), "body");
  region.enabled = !reads_false(*node, attr_contact_enabled()) && !reads_false(*owner, attr_contact_enabled());

  const auto global = scene.global_position(id);
  const float z = static_cast<float>(qartore::core::wrapping_add(global ? global->z : 0, node_bounds.origin.z));
  std::int32_t height = 0;
  if (owner->node_type() == snake_type()) height = snake_width(*owner);
  else if (owner->node_type() == chicken_type()) height = owner->attr_int(attr_chicken_height(), 1);
  if (height > 0) region.top_z = static_cast<float>(height) + z;
  region.base_z = z;
  region.damage = contact_effect(scene, id);

  std::vector<RegionSnapshot> out;
  if (*shape == "sprite-mask") {
    const auto compiled = node->runtime_cache<CompiledContact>();
    if (!compiled || !compiled->rectangles) return {};
    const auto source_bounds = scene.global_bounds(compiled->source);
    const float base = source_bounds ? static_cast<float>(source_bounds->origin.z) : z;
    out.reserve(compiled->rectangles->size());
    for (const MaskRectangle& part : *compiled->rectangles) {
      RegionSnapshot piece = region;
      piece.bounds = {{part.rect.origin.x, part.rect.origin.y, 0}, {part.rect.size.width, part.rect.size.height, 1}};
      piece.top_z.reset();
      piece.base_z = base + static_cast<float>(part.headroom);
      out.push_back(std::move(piece));
    }
  } else {
    out.push_back(std::move(region));
  }
  keep_sized(out);
  return out;
}

std::vector<RegionSnapshot> snake_segments_with_states(const Scene& scene, std::span<const NodeId> snakes,
                                                       ShapeMap& states) {
  std::vector<RegionSnapshot> out;
  for (const NodeId id : snakes) {
    const SceneNode* node = scene.node(id);
    if (!node || node->node_type() != snake_type()) continue;
    if (reads_false(*node, attr_contact_enabled())) continue;
    const std::string* shape = stored_text(*node, attr_contact_shape());
    if (!shape || *shape == "none") continue;
    SnakeShapeState state = SnakeShapeState::read(*node);
    std::vector<RegionSnapshot> regions = state.regions(id);
    if (regions.empty()) continue;
    states.insert_or_assign(id, std::move(state));

    const bool solid = node->attr_bool(attr_contact_solid(), true);
    const ContactResponse response = ContactResponse::read(*node);
    const bool sensor = node->attr_bool(attr_contact_sensor(), false);
    const std::shared_ptr<const RegionEffect> damage = contact_effect(scene, id);
    const SmallString categories(node->attr_str(attr_contact_category(), "body|snake"));
    const SmallString filter(node->attr_str(attr_contact_filter(), "body"));
    const auto global = scene.global_position(id);
    const float z = static_cast<float>(global ? global->z : 0);
    for (RegionSnapshot& region : regions) {
      if (!region.segment) qartore::core::fatal("snake segment region without segment");
      region.solid = solid;
      region.pass_width = response.pass_width;
      region.break_width = response.break_width;
      region.break_any_part = response.break_any_part;
      region.broken = response.broken;
      region.sensor = sensor;
      region.damage = damage;
      region.categories = categories;
      region.filter = filter;
      const std::int32_t width = region.segment->width;
      region.top_z = width > 0 ? std::optional<float>(static_cast<float>(width) + z) : std::nullopt;
      region.base_z = z;
    }
    out.insert(out.end(), std::make_move_iterator(regions.begin()), std::make_move_iterator(regions.end()));
  }
  return out;
}

std::vector<RegionSnapshot> collect(const Scene& scene, std::optional<NodeId> world, ShapeMap& states) {
  const auto scope = qarto::perf::scope("index.snapshots");
  const std::vector<NodeId> nodes = world ? world_node_ids(scene, *world) : scene.node_ids();
  return snapshots::collect(scene, world, nodes, states);
}

std::vector<RegionSnapshot> all(const Scene& scene, NodeId world) {
  ShapeMap states;
  return collect(scene, world, states);
}

BodyBounds world_bounds(const RegionSnapshot& region) { return bounds_at(region, xy(region.position)); }

bool intersects_at(const RegionSnapshot& a, Vec2f at_a, const RegionSnapshot& b, Vec2f at_b) {
  const BodyBounds wa = bounds_at(a, at_a), wb = bounds_at(b, at_b);
  if (!strictly_overlap(wa, wb)) return false;
  if (!a.mask && !b.mask) return true;
  if (!b.mask) return mask_meets(a, at_a, wb);
  if (!a.mask) return mask_meets(b, at_b, wa);
  return a.mask->intersects(at_a, *b.mask, at_b);
}

bool intersects(const RegionSnapshot& a, const RegionSnapshot& b) {
  return intersects_at(a, xy(a.position), b, xy(b.position));
}

bool intersects_bounds(const RegionSnapshot& region, const BodyBounds& rect) {
  if (!strictly_overlap(rect, world_bounds(region))) return false;
  if (!region.mask) return true;
  return mask_meets(region, xy(region.position), rect);
}

std::vector<Vec2i> cells_for_bounds(const BodyBounds& b) {
  const auto lo = [](float v) { return qartore::core::saturating_cast<std::int32_t>(std::floor(v)); };
  const auto hi = [](float v) { return qartore::core::saturating_cast<std::int32_t>(std::ceil(v)); };
  std::vector<Vec2i> out;
  const std::int64_t y0 = lo(b.top), y1 = hi(b.bottom), x0 = lo(b.left), x1 = hi(b.right);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  }
  return out;
}

std::vector<Vec2i> occupied_cells(const RegionSnapshot& region) {
  std::vector<Vec2i> cells = cells_for_bounds(world_bounds(region));
  std::erase_if(cells, [&](Vec2i c) {
    const float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
    return !intersects_bounds(region, {x, y, x + 1.0f, y + 1.0f});
  });
  return cells;
}

CellSet occupied_cell_set(std::span<const RegionSnapshot> regions) {
  CellSet out;
  for (const RegionSnapshot& region : regions) {
    for (const Vec2i cell : occupied_cells(region)) out.insert(cell);
  }
  return out;
}

std::vector<BodyBounds> world_runs(const RegionSnapshot& region) {
  if (!region.mask) return {world_bounds(region)};
  std::vector<BodyBounds> out;
  out.reserve(region.mask->runs.size());
  for (const BodyBounds& r : region.mask->runs) out.push_back(placed(r, xy(region.position)));
  return out;
}

}  // namespace qarto::simulation
