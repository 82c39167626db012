#include "qarto/simulation/index.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/fatal.hpp"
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

// The contact settings, read for every region of every node that changed at
// every index build. Snakes, the other region nodes and the owners of areas
// keep slots of their own, as their maps are laid out differently.
struct ContactSlots {
  AttributeSlot shape{attr_contact_shape()};
  AttributeSlot enabled{attr_contact_enabled()};
  AttributeSlot solid{attr_contact_solid()};
  AttributeSlot sensor{attr_contact_sensor()};
  AttributeSlot pass_width{attr_contact_pass_width()};
  AttributeSlot break_width{attr_contact_break_width()};
  AttributeSlot break_part{attr_contact_break_part()};
  AttributeSlot broken{attr_contact_broken()};
  AttributeSlot category{attr_contact_category()};
  AttributeSlot filter{attr_contact_filter()};
  AttributeSlot position{attr_sim_position()};
  AttributeSlot height{attr_chicken_height()};
};

enum class SlotsOf { Regions, Snakes, Owners };

const ContactSlots& contact_slots(SlotsOf which) {
  thread_local const ContactSlots regions, snakes, owners;
  switch (which) {
    case SlotsOf::Snakes: return snakes;
    case SlotsOf::Owners: return owners;
    case SlotsOf::Regions: break;
  }
  return regions;
}

const std::string* slot_text(const AttributeSlot& slot, const SceneNode& node) {
  const AttributeValue* value = slot.find(node);
  return value ? value->get_if<std::string>() : nullptr;
}

// Reads as the Bool false, not merely as something other than true.
bool reads_false(const SceneNode& node, const AttributeSlot& slot) { return !slot.read_bool(node, true); }

Vec3f region_position(const Scene& scene, const SceneNode& owner, std::optional<NodeId> world) {
  const AttributeValue* stored = contact_slots(SlotsOf::Owners).position.find(owner);
  if (const Vec3f* position = stored ? stored->get_if<Vec3f>() : nullptr) return *position;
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

// A rectangle without area overlaps nothing: otherwise a zero-width box would
// meet whatever it lies inside, yet the index, which buckets a box at a whole
// coordinate into no cell, could never find it.
bool has_area(const BodyBounds& r) { return r.left < r.right && r.top < r.bottom; }

bool strictly_overlap(const BodyBounds& a, const BodyBounds& b) {
  return has_area(a) && has_area(b) && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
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
  const auto same_mask = [&] { return a.mask == b.mask || (a.mask && b.mask && *a.mask == *b.mask); };
  const auto same_damage = [&] { return a.damage == b.damage || (a.damage && b.damage && *a.damage == *b.damage); };
  // Where a region stands changes most often: it is compared first.
  return a.position == b.position && a.bounds == b.bounds && a.key == b.key && a.segment == b.segment &&
         a.owner == b.owner && a.categories == b.categories && a.filter == b.filter && a.top_z == b.top_z &&
         a.base_z == b.base_z && a.pass_width == b.pass_width && a.break_width == b.break_width &&
         a.break_any_part == b.break_any_part && a.broken == b.broken && a.enabled == b.enabled &&
         a.solid == b.solid && a.sensor == b.sensor && same_mask() && same_damage();
}

namespace {

ContactResponse read_response(const SceneNode& node, const ContactSlots& slots) {
  ContactResponse response;
  response.pass_width = slots.pass_width.read_int(node, 0);
  response.break_width = slots.break_width.read_int(node, 0);
  response.break_any_part = slots.break_part.read_str(node, "head") == "any";
  response.broken = slots.broken.read_bool(node, false);
  return response;
}

}  // namespace

ContactResponse ContactResponse::read(const SceneNode& node) { return read_response(node, contact_slots(SlotsOf::Regions)); }

std::optional<BodySnapshot> BodySnapshot::read(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  const Vec3f* position = node ? stored_vec3f(*node, attr_sim_position()) : nullptr;
  if (!position) return std::nullopt;
  const Vec3f* velocity = stored_vec3f(*node, attr_sim_velocity());
  return BodySnapshot{id, *position, velocity ? *velocity : Vec3f{}};
}

namespace {

// What a region does on contact, and its heights.
void read_contact_properties(const Scene& scene, NodeId id, const SceneNode& node, const SceneNode& owner,
                             RegionSnapshot& region) {
  const ContactSlots& slots = contact_slots(SlotsOf::Regions);
  region.solid = slots.solid.read_bool(node, false);
  region.sensor = slots.sensor.read_bool(node, false);
  const ContactResponse response = read_response(node, slots);
  region.pass_width = response.pass_width;
  region.break_width = response.break_width;
  region.break_any_part = response.break_any_part;
  region.broken = response.broken;
  region.categories = slots.category.read_str(node, "body");
  region.filter = slots.filter.read_str(node, "body");
  region.enabled = !reads_false(node, slots.enabled) &&
                   !reads_false(owner, contact_slots(SlotsOf::Owners).enabled);

  const auto global = scene.global_position(id);
  const float z = static_cast<float>(qartore::core::wrapping_add(global ? global->z : 0, node.bounds().origin.z));
  std::int32_t height = 0;
  if (owner.node_type() == snake_type()) height = snake_width(owner);
  else if (owner.node_type() == chicken_type()) height = contact_slots(SlotsOf::Owners).height.read_int(owner, 1);
  if (height > 0) region.top_z = static_cast<float>(height) + z;
  region.base_z = z;
  region.damage = contact_effect(scene, id);
}

// Hands each region of one non-snake node to `emit`, those too large for the
// index left out; a snake's segments are not handled here (false). Without
// `full`, only what places them (key, owner, position, bounds) is read; the
// rest keeps its defaults, for callers that only measure. Without
// `positioned` either, the position is left out too: a measure of the
// node's own extent does not walk its ancestors.
template <typename Emit>
bool emit_regions(const Scene& scene, const SceneNode& node, std::optional<NodeId> world, bool full, Emit&& emit,
                  bool positioned = true) {
  const NodeId id = node.id();
  const std::string* shape = slot_text(contact_slots(SlotsOf::Regions).shape, node);
  if (shape && *shape == "snake") return false;
  if (!shape || *shape == "none") return true;
  const std::optional<NodeId> owner_id = contact_owner(scene, id);
  const SceneNode* owner = owner_id ? scene.node(*owner_id) : nullptr;
  if (!owner) return true;

  RegionSnapshot region;
  region.key = RegionKey::node_key(id);
  region.owner = *owner_id;
  if (full || positioned) region.position = region_position(scene, *owner, world);
  if (*shape == "feet") {
    region.bounds = {{0, 0, 0}, {2, 1, 1}};
  } else {
    region.bounds = node.bounds();
    if (node.node_type() == area_type() && *shape == "bounds") {
      region.bounds.origin += node.local_position();
    }
  }
  if (full) read_contact_properties(scene, id, node, *owner, region);

  if (*shape == "sprite-mask") {
    const auto compiled = node.runtime_cache<CompiledContact>();
    if (!compiled || !compiled->rectangles) return true;
    float base = region.base_z;
    if (full) {
      if (const auto source_bounds = scene.global_bounds(compiled->source)) {
        base = static_cast<float>(source_bounds->origin.z);
      }
    }
    for (const MaskRectangle& part : *compiled->rectangles) {
      RegionSnapshot piece = region;
      piece.bounds = {{part.rect.origin.x, part.rect.origin.y, 0}, {part.rect.size.width, part.rect.size.height, 1}};
      piece.top_z.reset();
      piece.base_z = base + static_cast<float>(part.headroom);
      if (sized_for_the_index(piece)) emit(std::move(piece));
    }
  } else if (sized_for_the_index(region)) {
    emit(std::move(region));
  }
  return true;
}

void append_regions(const Scene& scene, NodeId id, std::optional<NodeId> world, bool full,
                    std::vector<RegionSnapshot>& out) {
  const SceneNode* node = scene.node(id);
  if (!node) return;
  if (!emit_regions(scene, *node, world, full, [&](RegionSnapshot&& r) { out.push_back(std::move(r)); })) {
    ShapeMap states;
    const NodeId one[] = {id};
    append_snake_segments_with_states(scene, one, states, out);
  }
}

std::vector<RegionSnapshot> read_regions(const Scene& scene, NodeId id, std::optional<NodeId> world, bool full) {
  std::vector<RegionSnapshot> out;
  append_regions(scene, id, world, full, out);
  return out;
}

}  // namespace

std::vector<RegionSnapshot> read_all_with_world(const Scene& scene, NodeId id, std::optional<NodeId> world) {
  return read_regions(scene, id, world, true);
}

void append_all_with_world(const Scene& scene, NodeId id, std::optional<NodeId> world,
                           std::vector<RegionSnapshot>& out) {
  append_regions(scene, id, world, true, out);
}

std::vector<RegionSnapshot> read_region_bounds(const Scene& scene, NodeId id) {
  return read_regions(scene, id, std::nullopt, false);
}

std::optional<Box3i> contact_local_bounds(const Scene& scene, NodeId id) {
  // Traffic measures every vehicle every step: fold the boxes as they come
  // rather than gathering the regions first.
  std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  bool any = false;
  const auto fold = [&](const RegionSnapshot& r) {
    const Box3i& b = r.bounds;
    x0 = std::min<std::int64_t>(x0, b.origin.x);
    y0 = std::min<std::int64_t>(y0, b.origin.y);
    x1 = std::max<std::int64_t>(x1, std::int64_t{b.origin.x} + b.size.width);
    y1 = std::max<std::int64_t>(y1, std::int64_t{b.origin.y} + b.size.height);
    any = true;
  };
  const SceneNode* node = scene.node(id);
  if (!node) return std::nullopt;
  if (!emit_regions(scene, *node, std::nullopt, false, fold, false)) {
    for (const RegionSnapshot& r : read_region_bounds(scene, id)) fold(r);
  }
  if (!any) return std::nullopt;
  using qartore::core::clamp_cast;
  return Box3i{{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0},
               {clamp_cast<std::int32_t>(x1 - x0), clamp_cast<std::int32_t>(y1 - y0), 1}};
}

std::vector<RegionSnapshot> snake_segments_with_states(const Scene& scene, std::span<const NodeId> snakes,
                                                       ShapeMap& states) {
  std::vector<RegionSnapshot> out;
  append_snake_segments_with_states(scene, snakes, states, out);
  return out;
}

void append_snake_segments_with_states(const Scene& scene, std::span<const NodeId> snakes, ShapeMap& states,
                                       std::vector<RegionSnapshot>& out) {
  for (const NodeId id : snakes) {
    if (std::optional<SnakeShapeState> state = append_snake_segments(scene, id, out)) {
      states.insert_or_assign(id, *std::move(state));
    }
  }
}

std::optional<SnakeShapeState> append_snake_segments(const Scene& scene, NodeId id,
                                                     std::vector<RegionSnapshot>& out) {
  const SceneNode* node = scene.node(id);
  if (!node || node->node_type() != snake_type()) return std::nullopt;
  const ContactSlots& slots = contact_slots(SlotsOf::Snakes);
  if (reads_false(*node, slots.enabled)) return std::nullopt;
  const std::string* shape = slot_text(slots.shape, *node);
  if (!shape || *shape == "none") return std::nullopt;
  SnakeShapeState state = SnakeShapeState::read(*node);
  std::vector<RegionSnapshot> regions = state.regions(id);
  if (regions.empty()) return std::nullopt;

  const bool solid = slots.solid.read_bool(*node, true);
  const ContactResponse response = read_response(*node, slots);
  const bool sensor = slots.sensor.read_bool(*node, false);
  const std::shared_ptr<const RegionEffect> damage = contact_effect(scene, id);
  const SmallString categories(slots.category.read_str(*node, "body|snake"));
  const SmallString filter(slots.filter.read_str(*node, "body"));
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
  return state;
}

std::vector<RegionSnapshot> collect(const Scene& scene, std::optional<NodeId> world, ShapeMap& states) {
  const auto scope = qarto::perf::scope("index.snapshots");
  if (world) return snapshots::collect(scene, world, *shared_world_node_ids(scene, *world), states);
  return snapshots::collect(scene, world, scene.node_ids(), states);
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
  std::vector<Vec2i> out;
  for_each_cell_of(b, [&](Vec2i cell) { out.push_back(cell); });
  return out;
}

std::vector<Vec2i> occupied_cells(const RegionSnapshot& region) {
  std::vector<Vec2i> cells;
  for_each_occupied_cell(region, [&](Vec2i c) { cells.push_back(c); });
  return cells;
}

CellSet occupied_cell_set(std::span<const RegionSnapshot> regions) {
  CellSet out;
  for (const RegionSnapshot& region : regions) {
    for (const Vec2i cell : occupied_cells(region)) out.insert(cell);
  }
  return out;
}

WorldRuns::WorldRuns(const RegionSnapshot& region)
    : mask_(region.mask.get()), offset_(xy(region.position)), whole_(mask_ ? BodyBounds{} : world_bounds(region)) {}

BodyBounds WorldRuns::operator[](std::size_t i) const { return mask_ ? placed(mask_->runs[i], offset_) : whole_; }

WorldRuns world_runs(const RegionSnapshot& region) { return WorldRuns(region); }

// ---- The world index ----

namespace {

std::int64_t floor_cell64(float v) { return floor_to_cell(v); }
std::int64_t ceil_cell64(float v) { return ceil_to_cell(v); }

// The cell ranges of a rectangle, upper ends exclusive.
struct CellRange {
  std::int64_t x0, x1, y0, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Rows top to bottom, then columns left to right.
bool cell_row_major_less(Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

CellRange cell_range(const BodyBounds& b) {
  return {floor_cell64(b.left), ceil_cell64(b.right), floor_cell64(b.top), ceil_cell64(b.bottom)};
}

// A side this many times longer than the bucket entries (plus some slack)
// is sorted by comparison instead of by counting: a counting table would be
// mostly empty columns or rows.
constexpr std::uint64_t counted_cells_per_entry = 16;
constexpr std::uint64_t counted_slack_cells = 4096;

std::uint32_t narrow_index(std::size_t i) {
  if (i > std::numeric_limits<std::uint32_t>::max()) qartore::core::fatal("world index too large");
  return static_cast<std::uint32_t>(i);
}

// Calls `visit(cell, region)` for every cell of every region, regions in
// order, rows then columns within one.
template <typename Visit>
void for_each_cell(const std::vector<CellRange>& ranges, Visit&& visit) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const CellRange& r = ranges[i];
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
      for (std::int64_t x = r.x0; x < r.x1; ++x) visit(x, y, static_cast<std::uint32_t>(i));
    }
  }
}

// Lists a bucketing fills and drops; it calls out to nothing, so one set per
// thread serves and a steady step reuses their storage.
struct Placed {
  Vec2i cell;
  std::uint32_t region;
};
// A region whose cells changed since the part bucketed before: where it is
// bucketed now and where it was.
struct Move {
  std::uint32_t region;
  CellRange now, was;
};
struct BucketScratch {
  std::vector<std::pair<NodeId, std::uint32_t>> owner_pairs;
  std::vector<Move> moves;
  std::vector<CellRange> ranges;
  std::vector<std::uint32_t> cursor;
  std::vector<Placed> placed;         // a full bucketing's entries by column
  std::vector<Placed> fresh;          // the moved regions' entries
  std::vector<std::uint8_t> left;     // one per region bucketed before
  std::vector<std::uint8_t> touched;  // one per row
};

BucketScratch& bucket_scratch() {
  thread_local BucketScratch scratch;
  return scratch;
}

// Spatial parts kept per thread with their lists' storage. A part whose only
// holder is this list is held by no index any more: it is emptied and filled
// again, so that a steady step buckets without allocating. A part some index
// (on any thread) still holds is passed over, and when every kept part is
// held a new one is made, kept while the list has room.
constexpr std::size_t max_spare_spatial_parts = 8;

std::shared_ptr<SpatialIndex> spare_spatial() {
  thread_local std::vector<std::shared_ptr<SpatialIndex>> parts;
  for (const std::shared_ptr<SpatialIndex>& part : parts) {
    if (part.use_count() != 1) continue;
    // The last other holder may have let go on another thread: its reads of
    // the part happen before the writes below.
    std::atomic_thread_fence(std::memory_order_acquire);
    SpatialIndex& s = *part;
    // The entries keep their length: a bucketing writes every one, and
    // sizing them up from empty would first fill them with zeros. The
    // regions stay too: a collection writes over them (see
    // `snapshots::collect_into`), and most are as it would write them.
    s.row_starts.clear();
    s.owners.clear();
    s.owned.clear();
    s.occupied_min = {};
    s.occupied_max = {};
    return part;
  }
  auto part = std::make_shared<SpatialIndex>();
  if (parts.size() < max_spare_spatial_parts) parts.push_back(part);
  return part;
}

// Each region's owner at the same place as in `before`: then so are the
// owner lists, and they are copied rather than sorted again.
bool same_owners(const SpatialIndex& spatial, const SpatialIndex& before) {
  return std::ranges::equal(spatial.regions, before.regions, {}, &RegionSnapshot::owner, &RegionSnapshot::owner);
}

void bucket_owners(SpatialIndex& spatial) {
  std::vector<std::pair<NodeId, std::uint32_t>>& pairs = bucket_scratch().owner_pairs;
  pairs.clear();
  pairs.reserve(spatial.regions.size());
  for (std::size_t i = 0; i < spatial.regions.size(); ++i) pairs.emplace_back(spatial.regions[i].owner, narrow_index(i));
  std::ranges::sort(pairs);
  // No more owners than regions: one allocation instead of a doubling series.
  spatial.owners.reserve(pairs.size());
  spatial.owned.reserve(pairs.size());
  for (const auto& [owner, i] : pairs) {
    if (spatial.owners.empty() || spatial.owners.back().node != owner) {
      spatial.owners.push_back({owner, narrow_index(spatial.owned.size()), narrow_index(spatial.owned.size())});
    }
    spatial.owned.push_back(i);
    ++spatial.owners.back().end;
  }
}

// The cells a region is bucketed in; none without area.
CellRange bucket_range(const RegionSnapshot& region) {
  const CellRange range = cell_range(world_bounds(region));
  return range.empty() ? CellRange{0, 0, 0, 0} : range;
}

std::uint64_t cell_count(const CellRange& r) {
  return static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
}

// The part's entries sized for `total` entries, every one of which the
// bucketing then writes.
void size_entries(SpatialIndex& spatial, std::uint64_t total) {
  narrow_index(total);
  spatial.entries.resize(total);
  spatial.entry_cells.resize(total);
}

// Whether rows and columns this far apart are counted rather than sorted.
bool countable(std::uint64_t width, std::uint64_t height, std::uint64_t total) {
  const std::uint64_t most = total * counted_cells_per_entry + counted_slack_cells;
  return width <= most && height <= most;
}

// How the regions of a bucketing line up with those of the part bucketed
// before: the first `head` are at the same places, the rest stand `shift`
// places later (earlier when negative) but for those that came or went
// between them. Entries keep their order when renumbered so.
struct Lineup {
  std::uint32_t head = 0;
  std::int64_t shift = 0;
  std::uint32_t now_of(std::uint32_t before) const {
    return before < head ? before : static_cast<std::uint32_t>(before + shift);
  }
};

// The entries of the regions that kept their cells, as `before` holds them
// (renumbered by the lineup), with those of the regions that moved or came
// (the scratch's `moves`) placed anew, and without those of the regions
// `before` held that moved or went (flagged in `left`): the order a
// bucketing of every region gives. A row no such region left or entered is
// copied from `before` whole, so that a step, which moves a few regions of
// many, costs about as many instructions as it moved cells. Both parts count
// their rows; this one's entries are sized.
void merge_moved(SpatialIndex& spatial, const SpatialIndex& before, const Lineup& lineup, std::uint64_t height) {
  BucketScratch& scratch = bucket_scratch();
  const std::vector<std::uint8_t>& left = scratch.left;
  const std::int64_t top = spatial.occupied_min.y;
  const auto rows_here = [&](std::int64_t y0, std::int64_t y1) {
    return std::pair{std::max(y0, top) - top, std::min(y1, top + static_cast<std::int64_t>(height)) - top};
  };
  std::vector<std::uint8_t>& touched = scratch.touched;
  touched.assign(height, 0);
  std::vector<Placed>& fresh = scratch.fresh;
  fresh.clear();
  for (const Move& move : scratch.moves) {
    for (const CellRange& rows : {move.now, move.was}) {
      const auto [from, to] = rows_here(rows.y0, rows.y1);
      for (std::int64_t k = from; k < to; ++k) touched[static_cast<std::size_t>(k)] = 1;
    }
    const CellRange& r = move.now;
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
      for (std::int64_t x = r.x0; x < r.x1; ++x) {
        fresh.push_back({{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, move.region});
      }
    }
  }
  const auto in_order = [](const Placed& a, const Placed& b) {
    return cell_row_major_less(a.cell, b.cell) || (a.cell == b.cell && a.region < b.region);
  };
  std::ranges::sort(fresh, in_order);

  const std::int64_t before_top = before.occupied_min.y;
  const auto before_height = static_cast<std::int64_t>(before.row_starts.size()) - 1;
  std::vector<std::uint32_t>& starts = spatial.row_starts;
  starts.assign(height + 1, 0);
  std::size_t k = 0, f = 0;
  const auto put = [&](Vec2i cell, std::uint32_t region) {
    spatial.entries[k] = region;
    spatial.entry_cells[k] = cell;
    ++k;
  };
  for (std::size_t row = 0; row < height; ++row) {
    starts[row] = static_cast<std::uint32_t>(k);
    const std::int64_t at = top + static_cast<std::int64_t>(row) - before_top;
    std::size_t from = 0, to = 0;  // `before`'s entries of the row
    if (at >= 0 && at < before_height) {
      from = before.row_starts[static_cast<std::size_t>(at)];
      to = before.row_starts[static_cast<std::size_t>(at) + 1];
    }
    if (!touched[row]) {
      const auto first = before.entries.begin() + static_cast<std::ptrdiff_t>(from);
      const auto last = before.entries.begin() + static_cast<std::ptrdiff_t>(to);
      const auto out = spatial.entries.begin() + static_cast<std::ptrdiff_t>(k);
      if (lineup.shift == 0) std::copy(first, last, out);
      else std::transform(first, last, out, [&](std::uint32_t i) { return lineup.now_of(i); });
      std::copy(before.entry_cells.begin() + from, before.entry_cells.begin() + to, spatial.entry_cells.begin() + k);
      k += to - from;
      continue;
    }
    for (std::size_t e = from; e < to; ++e) {
      if (left[before.entries[e]]) continue;
      const Placed kept{before.entry_cells[e], lineup.now_of(before.entries[e])};
      for (; f < fresh.size() && in_order(fresh[f], kept); ++f) put(fresh[f].cell, fresh[f].region);
      put(kept.cell, kept.region);
    }
    const std::int64_t y = top + static_cast<std::int64_t>(row);
    for (; f < fresh.size() && fresh[f].cell.y == y; ++f) put(fresh[f].cell, fresh[f].region);
  }
  starts[height] = static_cast<std::uint32_t>(k);
  if (k != spatial.entries.size() || f != fresh.size()) qartore::core::fatal("world index entries counted");
}

// Buckets the part's regions from `before`, the part bucketed from the
// regions of the step before, when that serves. The two lists are lined up:
// position by position when as long, else by their common head (the same
// keys) and what follows aligned from the end, so that a region that came
// or went between them leaves the rest matched. A matched region with the
// same box at the same place is in the same cells, so the kept regions are
// not measured; the entry count and the occupied box follow from the moved
// ones alone, and the entries are merged. False, with no entry written, when
// a region that moved or went was at an edge of `before`'s box (the box may
// shrink, and only measuring every region tells), when the rows lie too far
// apart to count, or when so many cells moved that counting them all is
// cheaper than sorting the moved ones.
bool match_kept(SpatialIndex& spatial, const SpatialIndex& before) {
  if (before.entries.empty() || before.row_starts.empty()) return false;
  BucketScratch& scratch = bucket_scratch();
  const std::vector<RegionSnapshot>& regions = spatial.regions;
  const std::vector<RegionSnapshot>& was_regions = before.regions;
  const std::size_t count = regions.size(), was_count = was_regions.size();
  const std::size_t shorter = std::min(count, was_count);
  std::size_t head = shorter;
  if (count != was_count) {
    head = 0;
    while (head < shorter && regions[head].key == was_regions[head].key) ++head;
  }
  const Lineup lineup{narrow_index(head), static_cast<std::int64_t>(count) - static_cast<std::int64_t>(was_count)};
  scratch.left.assign(was_count, 0);
  scratch.moves.clear();
  const Vec2i edge_lo = before.occupied_min, edge_hi = before.occupied_max;
  Vec2i lo = edge_lo, hi = edge_hi;
  std::uint64_t total = before.entries.size(), moved_cells = 0;
  // Notes a region (at `i` now) that came to `now`, and one (at `j` before)
  // that left `then`; false when it left an edge of the box.
  const auto came = [&](std::size_t i, const CellRange& now) {
    const std::uint64_t cells = cell_count(now);
    total += cells;
    moved_cells += cells;
    scratch.moves.push_back({static_cast<std::uint32_t>(i), now, CellRange{0, 0, 0, 0}});
    if (now.empty()) return;
    lo = {std::min(lo.x, static_cast<std::int32_t>(now.x0)), std::min(lo.y, static_cast<std::int32_t>(now.y0))};
    hi = {std::max(hi.x, static_cast<std::int32_t>(now.x1 - 1)), std::max(hi.y, static_cast<std::int32_t>(now.y1 - 1))};
  };
  const auto went = [&](std::size_t j, const CellRange& then) {
    scratch.left[j] = 1;
    if (then.empty()) return true;
    if (then.x0 == edge_lo.x || then.y0 == edge_lo.y || then.x1 - 1 == edge_hi.x || then.y1 - 1 == edge_hi.y) return false;
    // `then`'s entries are among `before`'s, so the count never falls below zero.
    total -= cell_count(then);
    scratch.moves.push_back({0, CellRange{0, 0, 0, 0}, then});
    return true;
  };
  const auto match = [&](std::size_t i, std::size_t j) {
    const RegionSnapshot& region = regions[i];
    const RegionSnapshot& was = was_regions[j];
    if (region.bounds == was.bounds && region.position.x == was.position.x && region.position.y == was.position.y) {
      return true;
    }
    const CellRange now = bucket_range(region), then = bucket_range(was);
    if (now.x0 == then.x0 && now.x1 == then.x1 && now.y0 == then.y0 && now.y1 == then.y1) return true;
    if (!went(j, then)) return false;
    came(i, now);
    return true;
  };
  for (std::size_t i = 0; i < head; ++i) {
    if (!match(i, i)) return false;
  }
  for (std::size_t i = head; i + was_count < head + count; ++i) came(i, bucket_range(regions[i]));
  for (std::size_t j = head; j + count < head + was_count; ++j) {
    if (!went(j, bucket_range(was_regions[j]))) return false;
  }
  for (std::size_t i = count - (shorter - head); i < count; ++i) {
    if (!match(i, static_cast<std::size_t>(static_cast<std::int64_t>(i) - lineup.shift))) return false;
  }
  const std::uint64_t width = static_cast<std::uint64_t>(std::int64_t{hi.x} - lo.x + 1);
  const std::uint64_t height = static_cast<std::uint64_t>(std::int64_t{hi.y} - lo.y + 1);
  // Sorting the moved entries costs more than counting them once they are many.
  if (total == 0 || !countable(width, height, total) || moved_cells * 4 > total) return false;
  spatial.occupied_min = lo;
  spatial.occupied_max = hi;
  size_entries(spatial, total);
  merge_moved(spatial, before, lineup, height);
  return true;
}

// Every region bucketed anew. Two stable counting sorts of the entries as
// the regions list them, by column and then by row, leave them in cell order
// with each cell's regions ascending. Only the occupied columns and rows are
// counted, never every cell of the box between them (a world's box holds
// some twenty times more cells than entries), and each region counts its
// columns and rows once rather than cell by cell. Rows too far apart to
// count are sorted by comparison instead.
void bucket_all(SpatialIndex& spatial) {
  BucketScratch& scratch = bucket_scratch();
  std::vector<CellRange>& ranges = scratch.ranges;
  ranges.clear();
  ranges.reserve(spatial.regions.size());
  std::uint64_t total = 0;
  bool any = false;
  for (const RegionSnapshot& region : spatial.regions) {
    const CellRange range = bucket_range(region);
    ranges.push_back(range);
    if (range.empty()) continue;
    total += cell_count(range);
    const Vec2i lo{static_cast<std::int32_t>(range.x0), static_cast<std::int32_t>(range.y0)};
    const Vec2i hi{static_cast<std::int32_t>(range.x1 - 1), static_cast<std::int32_t>(range.y1 - 1)};
    spatial.occupied_min = any ? Vec2i{std::min(spatial.occupied_min.x, lo.x), std::min(spatial.occupied_min.y, lo.y)} : lo;
    spatial.occupied_max = any ? Vec2i{std::max(spatial.occupied_max.x, hi.x), std::max(spatial.occupied_max.y, hi.y)} : hi;
    any = true;
  }
  size_entries(spatial, total);
  if (!any) return;

  const Vec2i lo = spatial.occupied_min;
  const std::uint64_t width = static_cast<std::uint64_t>(std::int64_t{spatial.occupied_max.x} - lo.x + 1);
  const std::uint64_t height = static_cast<std::uint64_t>(std::int64_t{spatial.occupied_max.y} - lo.y + 1);
  if (!countable(width, height, total)) {
    std::vector<Placed> placed;
    placed.reserve(total);
    for_each_cell(ranges, [&](std::int64_t x, std::int64_t y, std::uint32_t i) {
      placed.push_back({{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, i});
    });
    std::ranges::stable_sort(placed, cell_row_major_less, &Placed::cell);
    for (std::size_t k = 0; k < placed.size(); ++k) {
      spatial.entries[k] = placed[k].region;
      spatial.entry_cells[k] = placed[k].cell;
    }
    return;
  }
  std::vector<std::uint32_t>& cursor = scratch.cursor;
  std::vector<std::uint32_t>& rows = spatial.row_starts;
  cursor.assign(width, 0);
  rows.assign(height + 1, 0);
  for (const CellRange& r : ranges) {
    if (r.empty()) continue;
    const auto across = static_cast<std::uint32_t>(r.x1 - r.x0), down = static_cast<std::uint32_t>(r.y1 - r.y0);
    for (std::int64_t x = r.x0; x < r.x1; ++x) cursor[static_cast<std::size_t>(x - lo.x)] += down;
    for (std::int64_t y = r.y0; y < r.y1; ++y) rows[static_cast<std::size_t>(y - lo.y) + 1] += across;
  }
  // Each column's count becomes where its entries start.
  std::uint32_t sum = 0;
  for (std::uint32_t& here : cursor) sum += std::exchange(here, sum);
  std::vector<Placed>& by_column = scratch.placed;
  by_column.resize(total);
  for_each_cell(ranges, [&](std::int64_t x, std::int64_t y, std::uint32_t i) {
    by_column[cursor[static_cast<std::size_t>(x - lo.x)]++] = {{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, i};
  });
  for (std::size_t k = 1; k < rows.size(); ++k) rows[k] += rows[k - 1];
  cursor.assign(rows.begin(), rows.end() - 1);
  for (const Placed& p : by_column) {
    const std::uint32_t k = cursor[static_cast<std::size_t>(p.cell.y - lo.y)]++;
    spatial.entries[k] = p.region;
    spatial.entry_cells[k] = p.cell;
  }
}

// Buckets the regions the part holds; its other lists hold nothing it
// reads. With `before`, the part bucketed from the regions of the step
// before, the entries of the regions whose cells did not change are taken
// from it, and its owner lists when every region's owner is as there.
void bucket(SpatialIndex* spatial, const SpatialIndex* before = nullptr) {
  const auto scope = qarto::perf::scope("index.buckets");
  narrow_index(spatial->regions.size());
  if (before == spatial) before = nullptr;
  if (before && before->regions.size() == spatial->regions.size() && same_owners(*spatial, *before)) {
    spatial->owners = before->owners;
    spatial->owned = before->owned;
  } else {
    bucket_owners(*spatial);
  }
  if (before && match_kept(*spatial, *before)) return;
  bucket_all(*spatial);
}

// From the end: the snakes' regions come last and change most often, so a
// changed world is told apart after a few rather than after every other
// node's regions.
bool same_regions(const std::vector<RegionSnapshot>& a, const std::vector<RegionSnapshot>& b) {
  return a.size() == b.size() && std::equal(a.rbegin(), a.rend(), b.rbegin());
}

}  // namespace

WorldIndex::WorldIndex(std::shared_ptr<const SpatialIndex> spatial, std::shared_ptr<ShapeMap> shapes,
                       SharedPreparedMoves moves)
    : spatial_(std::move(spatial)),
      snake_shapes_(std::move(shapes)),
      prepared_moves_(moves ? std::move(moves)
                            : std::make_shared<qartore::resources::BorrowCell<PreparedMoves>>(
                                  "world index prepared moves", PreparedMoves{})) {}

WorldIndex::WorldIndex(const WorldIndex& other)
    : spatial_(other.spatial_),
      snake_shapes_(other.snake_shapes_),
      prepared_moves_(other.prepared_moves_),
      moved_nodes_(other.moved_nodes_) {}

qartore::resources::BorrowCell<WorldIndex::Dedupe>& WorldIndex::dedupe() {
  thread_local qartore::resources::BorrowCell<Dedupe> scratch("world index candidate scratch", Dedupe{});
  return scratch;
}

ShapeMap& WorldIndex::edit_snake_shapes() {
  if (snake_shapes_.use_count() > 1) {
    snake_shapes_ = std::make_shared<ShapeMap>(*snake_shapes_);
    prepared_moves_ =
        std::make_shared<qartore::resources::BorrowCell<PreparedMoves>>("world index prepared moves", PreparedMoves{});
  }
  return *snake_shapes_;
}

WorldIndex WorldIndex::from_spatial(std::shared_ptr<const SpatialIndex> spatial) {
  return WorldIndex(std::move(spatial), std::make_shared<ShapeMap>());
}

WorldIndex WorldIndex::make(std::vector<RegionSnapshot> regions, const SpatialIndex* before) {
  std::shared_ptr<SpatialIndex> part = spare_spatial();
  part->regions = std::move(regions);
  bucket(part.get(), before);
  return from_spatial(std::move(part));
}

WorldIndex WorldIndex::build(const Scene& scene, std::optional<NodeId> world) {
  const auto scope = qarto::perf::scope("index.build");
  qarto::perf::count("index.builds", 1);
  std::shared_ptr<const PreparedWorldIndex> published;
  if (world) {
    if (const SceneNode* node = scene.node(*world)) {
      published = node->runtime_cache<PreparedWorldIndex>();
      if (published && (published->version != scene.identity() || !published->spatial)) published.reset();
    }
  }
  ShapeMap states;
  // The regions go straight into a spare part's list: bucketed, it is the
  // new index's spatial part with no list copied or allocated.
  std::shared_ptr<SpatialIndex> part = spare_spatial();
  bool handed = false;
  {
    const auto collecting = qarto::perf::scope("index.snapshots");
    const auto listed = world ? shared_world_node_ids(scene, *world)
                              : std::make_shared<const std::vector<NodeId>>(scene.node_ids());
    const std::vector<NodeId>& nodes = *listed;
    const bool compared = published && published->shapes;
    handed = snapshots::collect_into(scene, world, nodes, states, compared ? published->spatial : nullptr,
                                     compared ? published->shapes.get() : nullptr, part->regions);
  }
  if (!handed) {
    // Nothing changed since the published build: its parts serve as they are.
    qarto::perf::count("index.spatial_reused", 1);
    // Shared read-only: `edit_snake_shapes` copies before a change.
    return WorldIndex(published->spatial, std::const_pointer_cast<ShapeMap>(published->shapes), published->moves);
  }
  std::optional<WorldIndex> index;
  if (published && same_regions(published->spatial->regions, part->regions)) {
    qarto::perf::count("index.spatial_reused", 1);
    index.emplace(from_spatial(published->spatial));
  } else {
    // A step moves few of the regions the published part holds.
    bucket(part.get(), published ? published->spatial.get() : nullptr);
    index.emplace(from_spatial(std::move(part)));
    snapshots::note_bucketed(index->spatial_);
  }
  for (const SpatialIndex::Owner& owner : index->spatial_->owners) {
    if (states.contains(owner.node)) continue;
    const SceneNode* node = scene.node(owner.node);
    if (node && node->node_type() == snake_type()) states.emplace(owner.node, SnakeShapeState::read(*node));
  }
  *index->snake_shapes_ = std::move(states);
  return std::move(*index);
}

void WorldIndex::publish(Scene& scene, NodeId world) const {
  SceneNode* node = scene.node_mut(world);
  if (!node) return;
  // A step publishes the same parts several times while the world stands still.
  if (const auto current = node->runtime_cache<PreparedWorldIndex>();
      current && current->spatial == spatial_ && current->shapes == snake_shapes_ &&
      current->version == scene.identity()) {
    return;
  }
  node->set_runtime_cache(PreparedWorldIndex{spatial_, scene.identity(), snake_shapes_, prepared_moves_});
}

const RegionSnapshot& WorldIndex::region(std::size_t i) const {
  if (i >= spatial_->regions.size()) qartore::core::fatal("world index region out of range");
  return spatial_->regions[i];
}

std::span<const std::size_t> WorldIndex::owner_indices(NodeId owner) const {
  const auto& owners = spatial_->owners;
  const auto it = std::ranges::lower_bound(owners, owner, {}, &SpatialIndex::Owner::node);
  if (it == owners.end() || it->node != owner) return {};
  return std::span<const std::size_t>(spatial_->owned).subspan(it->first, it->end - it->first);
}

namespace {

// Calls `visit(from, to, filter_columns, range)` for each stretch of bucket
// entries under the rectangle, rows top to bottom; with `filter_columns` the
// stretch holds entries outside the rectangle's columns too. Stops at the
// first visit that returns false; false when stopped.
template <typename Visit>
bool for_each_stretch(const SpatialIndex& spatial, const BodyBounds& rect, Visit&& visit) {
  if (spatial.entries.empty()) return true;
  // Cells outside the occupied buckets' box hold nothing: clipping to it keeps
  // a huge query rectangle (a swept box, a footprint from data) cheap.
  CellRange range = cell_range(rect);
  range.x0 = std::max<std::int64_t>(range.x0, spatial.occupied_min.x);
  range.x1 = std::min<std::int64_t>(range.x1, std::int64_t{spatial.occupied_max.x} + 1);
  range.y0 = std::max<std::int64_t>(range.y0, spatial.occupied_min.y);
  range.y1 = std::min<std::int64_t>(range.y1, std::int64_t{spatial.occupied_max.y} + 1);
  if (range.empty()) return true;

  const Vec2i* cells = spatial.entry_cells.data();
  // The first entry of [from, to) at or past column x, the stretch in cell order.
  const auto column = [&](std::size_t from, std::size_t to, std::int64_t x) {
    return static_cast<std::size_t>(std::partition_point(cells + from, cells + to, [&](Vec2i c) { return c.x < x; }) - cells);
  };
  if (!spatial.row_starts.empty()) {
    // Each row's entries are a stretch of their own, in column order.
    for (std::int64_t y = range.y0; y < range.y1; ++y) {
      const auto row = static_cast<std::size_t>(y - spatial.occupied_min.y);
      const std::size_t end = spatial.row_starts[row + 1];
      const std::size_t from = column(spatial.row_starts[row], end, range.x0);
      if (!visit(from, column(from, end, range.x1), false, range)) return false;
    }
    return true;
  }
  // The first entry at or after cell (x, y) in row-then-column order.
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>(
        std::ranges::partition_point(spatial.entry_cells, [&](Vec2i c) { return c.y < y || (c.y == y && c.x < x); }) -
        spatial.entry_cells.begin());
  };
  const auto rows = static_cast<std::uint64_t>(range.y1 - range.y0);
  if (rows <= spatial.entries.size()) {
    for (std::int64_t y = range.y0; y < range.y1; ++y) {
      if (!visit(at(range.x0, y), at(range.x1, y), false, range)) return false;
    }
    return true;
  }
  // More rows than entries: walk the entries of the rows instead.
  const std::int64_t first_x = std::numeric_limits<std::int32_t>::min();
  return visit(at(first_x, range.y0), at(first_x, range.y1), true, range);
}

bool outside_columns(const SpatialIndex& spatial, std::size_t k, const CellRange& range) {
  const std::int32_t x = spatial.entry_cells[k].x;
  return x < range.x0 || x >= range.x1;
}

}  // namespace

void WorldIndex::candidate_indices_for_bounds(const BodyBounds& rect, std::vector<std::size_t>& out) const {
  out.clear();
  const SpatialIndex& spatial = *spatial_;
  if (spatial.entries.empty()) return;
  dedupe().write([&](Dedupe& dedupe) {
    // Zero stamps never match: the generation is at least 1 once raised.
    if (dedupe.stamps.size() < spatial.regions.size()) dedupe.stamps.resize(spatial.regions.size(), 0);
    if (++dedupe.generation == 0) {
      std::ranges::fill(dedupe.stamps, 0u);
      dedupe.generation = 1;
    }
    for_each_stretch(spatial, rect, [&](std::size_t from, std::size_t to, bool filter_columns, const CellRange& range) {
      for (std::size_t k = from; k < to; ++k) {
        if (filter_columns && outside_columns(spatial, k, range)) continue;
        const std::uint32_t i = spatial.entries[k];
        if (i >= dedupe.stamps.size()) qartore::core::fatal("world index region out of range");
        if (dedupe.stamps[i] == dedupe.generation) continue;
        dedupe.stamps[i] = dedupe.generation;
        // A query meets a few regions: one allocation rather than a doubling series.
        if (out.capacity() == 0) out.reserve(16);
        out.push_back(i);
      }
      return true;
    });
  });
}

std::vector<std::size_t> WorldIndex::candidate_indices_for_bounds(const BodyBounds& rect) const {
  std::vector<std::size_t> out;
  candidate_indices_for_bounds(rect, out);
  return out;
}

std::vector<const RegionSnapshot*> WorldIndex::contacts(const RegionSnapshot& query) const {
  // Nothing below queries an index again, so one scratch list per thread serves.
  thread_local std::vector<std::size_t> candidates;
  candidate_indices_for_bounds(world_bounds(query), candidates);
  std::vector<const RegionSnapshot*> out;
  for (const std::size_t i : candidates) {
    const RegionSnapshot& r = region(i);
    if (intersects(query, r)) out.push_back(&r);
  }
  return out;
}

bool WorldIndex::footprint_free(const BodyBounds& rect) const {
  // Whether any region overlaps does not depend on the order met or on
  // meeting one twice, so the buckets are walked as they are, with no list.
  const SpatialIndex& spatial = *spatial_;
  return for_each_stretch(spatial, rect, [&](std::size_t from, std::size_t to, bool filter_columns, const CellRange& range) {
    for (std::size_t k = from; k < to; ++k) {
      if (filter_columns && outside_columns(spatial, k, range)) continue;
      if (intersects_bounds(region(spatial.entries[k]), rect)) return false;
    }
    return true;
  });
}

std::vector<std::uint8_t> free_placements(std::span<const RegionSnapshot> regions, const BodyBounds& part,
                                          const Box3i& area) {
  const std::int64_t x0 = area.origin.x, y0 = area.origin.y;
  const std::int64_t width = std::max(area.size.width, 0), height = std::max(area.size.height, 0);
  std::vector<std::uint8_t> free(static_cast<std::size_t>(width * height), 1);
  if (free.empty()) return free;
  const std::int64_t x1 = x0 + width - 1, y1 = y0 + height - 1;
  const auto at = [&](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>((y - y0) * width + (x - x0)); };
  // The part's sides moved by a column or a row, as `moved` rectangles have them.
  const auto across = [&](std::int64_t x) {
    const float f = static_cast<float>(x);
    return std::pair{part.left + f, part.right + f};
  };
  const auto down = [&](std::int64_t y) {
    const float f = static_cast<float>(y);
    return std::pair{part.top + f, part.bottom + f};
  };
  // Within 2^22 a moved side is off by at most half a unit, so a region the
  // part can meet lies within a cell and a half of the bounds found in exact
  // arithmetic. Anything larger is asked cell by cell.
  constexpr double near = 4194304.0;
  const auto small = [&](double v) { return v > -near && v < near; };
  const bool bounded = small(static_cast<double>(x0)) && small(static_cast<double>(y0)) &&
                       small(static_cast<double>(x1 + 1)) && small(static_cast<double>(y1 + 1)) &&
                       small(part.left) && small(part.top) && small(part.right) && small(part.bottom);
  if (!bounded) {
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const auto [left, right] = across(x);
        const auto [top, bottom] = down(y);
        const BodyBounds r{left, top, right, bottom};
        free[at(x, y)] = std::ranges::none_of(regions, [&](const RegionSnapshot& region) { return intersects_bounds(region, r); });
      }
    }
    return free;
  }
  // The first and last cells of a range, clamped to [lo, hi] (empty past either end).
  const auto first = [](double v, std::int64_t lo, std::int64_t hi) {
    if (v <= static_cast<double>(lo)) return lo;
    return v > static_cast<double>(hi) ? hi + 1 : static_cast<std::int64_t>(std::floor(v));
  };
  const auto last = [](double v, std::int64_t lo, std::int64_t hi) {
    if (v >= static_cast<double>(hi)) return hi;
    return v < static_cast<double>(lo) ? lo - 1 : static_cast<std::int64_t>(std::ceil(v));
  };
  // A strict overlap is one on each axis (an empty side on either axis
  // overlaps nothing), so a region blocks exactly the cells whose column
  // meets it across and whose row meets it down: with a mask, both its
  // rectangle and one run. The columns and rows are judged on the moved
  // sides themselves, as `intersects_bounds` judges a moved rectangle.
  std::vector<std::uint8_t> columns, rows;
  const auto meets = [](std::pair<float, float> a, float lo, float hi) {
    return a.first < a.second && lo < hi && a.first < hi && lo < a.second;
  };
  for (const RegionSnapshot& region : regions) {
    const BodyBounds w = world_bounds(region);
    // A side that is NaN overlaps nothing (and fails both tests below).
    if (!(w.left < w.right) || !(w.top < w.bottom)) continue;
    const std::int64_t from_x = first(static_cast<double>(w.left) - part.right - 1.5, x0, x1);
    const std::int64_t to_x = last(static_cast<double>(w.right) - part.left + 1.5, x0, x1);
    const std::int64_t from_y = first(static_cast<double>(w.top) - part.bottom - 1.5, y0, y1);
    const std::int64_t to_y = last(static_cast<double>(w.bottom) - part.top + 1.5, y0, y1);
    if (from_x > to_x || from_y > to_y) continue;
    const auto mark = [&](const BodyBounds& piece) {
      columns.assign(static_cast<std::size_t>(to_x - from_x + 1), 0);
      rows.assign(static_cast<std::size_t>(to_y - from_y + 1), 0);
      bool any_column = false, any_row = false;
      for (std::int64_t x = from_x; x <= to_x; ++x) {
        const auto sides = across(x);
        const bool hit = meets(sides, w.left, w.right) && meets(sides, piece.left, piece.right);
        columns[static_cast<std::size_t>(x - from_x)] = hit;
        any_column = any_column || hit;
      }
      for (std::int64_t y = from_y; y <= to_y; ++y) {
        const auto sides = down(y);
        const bool hit = meets(sides, w.top, w.bottom) && meets(sides, piece.top, piece.bottom);
        rows[static_cast<std::size_t>(y - from_y)] = hit;
        any_row = any_row || hit;
      }
      if (!any_column || !any_row) return;
      for (std::int64_t y = from_y; y <= to_y; ++y) {
        if (!rows[static_cast<std::size_t>(y - from_y)]) continue;
        std::uint8_t* line = free.data() + static_cast<std::size_t>((y - y0) * width);
        for (std::int64_t x = from_x; x <= to_x; ++x) {
          if (columns[static_cast<std::size_t>(x - from_x)]) line[x - x0] = 0;
        }
      }
    };
    if (!region.mask) {
      mark(w);
    } else {
      const Vec2f offset = xy(region.position);
      for (const BodyBounds& run : region.mask->runs) mark(placed(run, offset));
    }
  }
  return free;
}

std::shared_ptr<const PreparedSnakeMove> WorldIndex::prepared_snake_move(NodeId snake, std::int32_t x, std::int32_t y,
                                                                         std::int32_t width) const {
  const PreparedMoveKey key{snake, {x, y}, width};
  if (auto hit = prepared_moves_->read([&](const PreparedMoves& prepared) -> std::shared_ptr<const PreparedSnakeMove> {
        const auto it = std::ranges::find(prepared.moves, key, &std::pair<PreparedMoveKey, std::shared_ptr<const PreparedSnakeMove>>::first);
        return it == prepared.moves.end() ? nullptr : it->second;
      })) {
    return hit;
  }
  const auto scope = qarto::perf::scope("shape.prepare_move");
  const auto shape = snake_shapes_->find(snake);
  if (shape == snake_shapes_->end()) return nullptr;
  const SnakeShapeState& current = shape->second;
  // The moved body takes the contact settings of the snake's head region.
  const RegionSnapshot* head = nullptr;
  for (const RegionSnapshot& r : owner_regions(snake)) {
    if (r.segment && r.segment->index == 0) {
      head = &r;
      break;
    }
  }

  std::shared_ptr<const PreparedSnakeMove> shared = current.prepare_move(snake, {x, y}, width, head);
  prepared_moves_->write([&](PreparedMoves& prepared) {
    const auto it = std::ranges::find(prepared.moves, key, &std::pair<PreparedMoveKey, std::shared_ptr<const PreparedSnakeMove>>::first);
    if (it != prepared.moves.end()) it->second = shared;
    else prepared.moves.emplace_back(key, shared);
  });
  return shared;
}

}  // namespace qarto::simulation
