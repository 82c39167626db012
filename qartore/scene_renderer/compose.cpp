// Scene rendering: a subtree's picture from the surface cache or composed
// afresh, and the composition of collected layers onto a surface.
#include <algorithm>
#include <compare>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/scene_renderer/damage.hpp"
#include "qartore/scene_renderer/kept_stack.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qartore::renderer {
namespace {

using core::wrapping_add;
using core::wrapping_sub;

constexpr auto no_override = [](core::NodeId) -> std::optional<LayerRequest> { return std::nullopt; };

// In key order, layers of one key in walk order. The keys are sorted with
// their places (eight bytes each, in kept storage) and the layers moved once
// into that order: a stable sort of the layers themselves asks for a buffer
// each time and moves every layer several times over.
void sort_by_key(std::vector<ResolvedLayer>& layers) {
  const auto by_key = [](const ResolvedLayer& a, const ResolvedLayer& b) { return a.key.value < b.key.value; };
  if (std::ranges::is_sorted(layers, by_key)) return;
  thread_local std::vector<std::pair<std::int32_t, std::uint32_t>> order;
  thread_local std::vector<ResolvedLayer> sorted;
  order.clear();
  for (std::size_t i = 0; i < layers.size(); ++i) order.emplace_back(layers[i].key.value, static_cast<std::uint32_t>(i));
  std::ranges::sort(order);
  sorted.clear();
  sorted.reserve(layers.size());
  for (const auto& [key, at] : order) sorted.push_back(std::move(layers[at]));
  layers.swap(sorted);
  sorted.clear();
}

// The composition of the sorted layers, moved by `shift`, in `composition`
// (emptied first: a renderer's compositions reuse one layer list).
render::Composition& composition_of(const std::vector<ResolvedLayer>& layers, core::Vec2i shift,
                                    render::Composition& composition) {
  composition.clear();
  for (const ResolvedLayer& l : layers) {
    std::optional<core::Rect2i> clip = l.clip;
    if (clip) clip->origin = {wrapping_add(clip->origin.x, shift.x), wrapping_add(clip->origin.y, shift.y)};
    composition.push({l.src,
                      {wrapping_add(l.dest.x, shift.x), wrapping_add(l.dest.y, shift.y)},
                      *l.buffer,
                      l.key,
                      l.material,
                      clip});
  }
  return composition;
}

// Hands a composition's counts to the registry's hooks.
void report_stats(const scene::TypeRegistry& registry, const render::CompositionStats& stats) {
  const auto& hooks = registry.perf();
  hooks->count("compose.backdrop_clones", stats.backdrop_clones);
  hooks->count("compose.cells_visited", stats.cells_visited);
  hooks->count("compose.cells_written", stats.cells_written);
}

bool recording(const scene::TypeRegistry& registry) {
  const auto& hooks = registry.perf();
  return hooks && hooks->enabled && hooks->count && hooks->enabled();
}

// Paints the sorted layers onto `target`, moved by `shift`, reporting the
// composition's counts through the registry's hooks when recording is on.
void paint(const scene::TypeRegistry& registry, const std::vector<ResolvedLayer>& layers, render::Buffer& target,
           core::Vec2i shift, render::Composition& kept) {
  render::Composition& composition = composition_of(layers, shift, kept);
  if (recording(registry)) {
    report_stats(registry, composition.resolve_with_stats(target));
  } else {
    composition.resolve(target);
  }
}

// What a layer paints onto a surface of `size`, for telling frames apart;
// the marks of a marked picture go to the end of `marks`.
LayerStamp stamp_of(const ResolvedLayer& l, core::Size2i size, std::vector<std::uint64_t>& marks) {
  LayerStamp stamp;
  stamp.picture_id = l.buffer->version().identity;
  stamp.picture_revision = l.buffer->version().revision;
  stamp.picture_size = l.buffer->size();
  stamp.src = l.src;
  stamp.dest = l.dest;
  stamp.key = l.key.value;
  stamp.set_material(l.material);
  stamp.set_clip(l.clip);
  if (const std::span<const std::uint64_t> spans = l.buffer->span_marks(); !spans.empty()) {
    stamp.picture_id = 0;
    stamp.picture_revision = 0;
    stamp.marked = true;
    stamp.marks_at = static_cast<std::uint32_t>(marks.size());
    marks.insert(marks.end(), spans.begin(), spans.end());
  }
  // The window (as the composition cuts it), then the clip and the surface.
  const std::int64_t x0 = std::max<std::int64_t>(l.src.origin.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{l.src.origin.x} + l.src.size.width, l.buffer->width());
  const std::int64_t y0 = std::max<std::int64_t>(l.src.origin.y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{l.src.origin.y} + l.src.size.height, l.buffer->height());
  std::int64_t first = l.dest.y;
  std::int64_t end = first + std::max<std::int64_t>(y1 - y0, 0);
  std::int64_t left = l.dest.x;
  std::int64_t right = left + std::max<std::int64_t>(x1 - x0, 0);
  if (l.clip) {
    const bool empty = l.clip->size.width <= 0 || l.clip->size.height <= 0;
    first = std::max<std::int64_t>(first, l.clip->origin.y);
    end = empty ? first : std::min<std::int64_t>(end, std::int64_t{l.clip->origin.y} + l.clip->size.height);
    left = std::max<std::int64_t>(left, l.clip->origin.x);
    right = empty ? left : std::min<std::int64_t>(right, std::int64_t{l.clip->origin.x} + l.clip->size.width);
  }
  first = std::clamp<std::int64_t>(first, 0, size.height);
  end = std::clamp<std::int64_t>(end, first, size.height);
  left = std::clamp<std::int64_t>(left, 0, size.width);
  right = std::clamp<std::int64_t>(right, left, size.width);
  stamp.first_row = static_cast<std::int32_t>(first);
  stamp.end_row = static_cast<std::int32_t>(end);
  stamp.first_column = static_cast<std::int32_t>(left);
  stamp.end_column = static_cast<std::int32_t>(right);
  return stamp;
}

// An entry found for many nodes or pictures need be dated once per hit. A
// game's frame draws on a hundred or so entries: each is hashed once and
// looked up in a small open table of those kept so far, rather than all of
// them sorted. The order kept is the order first used, which nothing reads.
std::vector<CacheUse> distinct_uses(std::vector<CacheUse>& uses) {
  // Kept from call to call: only the list that is stored is made anew. A
  // place holds one more than the index of the distinct use, 0 when free.
  thread_local std::vector<std::uint32_t> places;
  thread_local std::vector<std::size_t> hashes;
  std::size_t bits = 4;
  while ((std::size_t{1} << bits) < 2 * uses.size()) ++bits;
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  places.assign(mask + 1, 0);
  hashes.clear();
  std::vector<CacheUse> distinct;
  distinct.reserve(uses.size());
  for (CacheUse& use : uses) {
    const std::size_t h = CacheKeyHash{}(use);
    // The hash's high bits mixed down: FNV's low bits follow the keys' low bits alone.
    for (std::size_t at = (h * 0x9E3779B97F4A7C15ull) >> (64 - bits);; at = (at + 1) & mask) {
      const std::uint32_t place = places[at];
      if (place == 0) {
        places[at] = static_cast<std::uint32_t>(distinct.size() + 1);
        hashes.push_back(h);
        distinct.push_back(std::move(use));
        break;
      }
      if (hashes[place - 1] == h && distinct[place - 1] == use) break;
    }
  }
  return distinct;
}

// Whether `count` cells hold the same as `kept`. Cells are plain memory, so
// equal bytes are equal cells; only where the bytes differ (a glyph's unused
// bytes, an empty colour's leftovers) are the fields compared.
bool same_cells(const render::Cell* cells, const render::Cell* kept, std::size_t count) {
  if (std::memcmp(cells, kept, count * sizeof(render::Cell)) == 0) return true;
  // Cell by cell: the fields only where the bytes differ, so that a span
  // that changed is told apart at its first changed cell.
  for (std::size_t i = 0; i < count; ++i) {
    if (std::memcmp(&cells[i], &kept[i], sizeof(render::Cell)) != 0 && !(cells[i] == kept[i])) return false;
  }
  return true;
}

// The mark spans that `spans` (settled: in order, apart) reach on a surface
// of `per_row` spans a row, each once and in order.
void touched_spans(std::span<const DamageSpan> spans, std::size_t per_row, std::vector<TouchedSpan>& touched) {
  touched.clear();
  for (const DamageSpan& d : spans) {
    const std::size_t row = static_cast<std::size_t>(d.row) * per_row;
    const auto last = static_cast<std::size_t>((d.end - 1) / render::Buffer::kMarkSpan);
    for (auto s = static_cast<std::size_t>(d.first / render::Buffer::kMarkSpan); s <= last; ++s) {
      const auto index = static_cast<std::uint32_t>(row + s);
      // Spans of one row closer than a mark span share its mark.
      if (touched.empty() || touched.back().index < index) touched.push_back({index, true, 0});
    }
  }
}

// Whether a lone layer paints its whole picture, unmoved and unchanged,
// onto a blank surface of `size`: the window is the picture, it lands at
// the origin, nothing clips it, and its cells keep their depths under the
// plain material.
bool lone_picture(const ResolvedLayer& l, core::Size2i size) {
  if (!l.buffer || l.buffer->size() != size) return false;
  if (l.src != core::Rect2i{{0, 0}, size} || l.dest != core::Vec2i{0, 0}) return false;
  if (l.key.value != 0 || l.material != render::Material{}) return false;
  if (!l.clip) return true;
  return l.clip->origin.x <= 0 && l.clip->origin.y <= 0 &&
         std::int64_t{l.clip->origin.x} + l.clip->size.width >= size.width &&
         std::int64_t{l.clip->origin.y} + l.clip->size.height >= size.height;
}

constexpr std::size_t max_retained_per_slot = 6;
constexpr std::uint32_t no_stamp = UINT32_MAX;

}  // namespace

SharedBuffer Renderer::render_scene_with_overrides(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   core::NodeId root, std::int32_t width, std::int32_t height,
                                                   ContextFunction context, OverrideFunction overrides) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const SurfaceKey key{root, {width, height}, surface_version(scene, registry, root, context, overrides)};
  if (SharedBuffer hit = find_surface(key)) return hit;
  // The list of what this composition draws on is a spare one, given back
  // when its distinct entries are stored.
  open_uses();
  SharedBuffer surface = compose_surface(scene, registry, root, width, height, context, overrides, true);
  std::vector<CacheUse> uses = std::move(using_.back());
  using_.pop_back();
  if (surface && !last_cut_ && !last_lone_) store_surface(key, surface, distinct_uses(uses));
  uses.clear();
  spare_uses_.push_back(std::move(uses));
  return surface;
}

SharedBuffer Renderer::render_scene(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                    core::NodeId root, std::int32_t width, std::int32_t height,
                                    ContextFunction context) {
  return render_scene_with_overrides(scene, registry, root, width, height, context, no_override);
}

SharedBuffer Renderer::compose_surface(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                       core::NodeId root, std::int32_t width, std::int32_t height,
                                       ContextFunction context, OverrideFunction overrides, bool nested_cache) {
  // Only this composition may stand for its own picture, not those nested in it.
  const bool shown_cells_only = std::exchange(shown_cells_only_, false);
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > render::Buffer::kMaxCells) return nullptr;
  const scene::SceneNode* node = scene.node(root);
  if (node == nullptr) return nullptr;

  // The root's bounds origin lands on cell (0, 0) and its own layer counts as 0.
  const core::Vec3i p = node->effective_position();
  const core::Vec3i b = node->effective_bounds().origin;
  const CollectState start{{wrapping_sub(0, wrapping_add(b.x, p.x)), wrapping_sub(0, wrapping_add(b.y, p.y)),
                            wrapping_sub(0, wrapping_add(b.z, p.z))},
                           wrapping_sub(0, node->layer()),
                           core::Rect2i{{0, 0}, {width, height}},
                           false,
                           context,
                           overrides,
                           nested_cache,
                           FlipTransform{}};
  // Kept from composition to composition (one list per composition open at once).
  const KeptStack<ResolvedLayer> kept_layers;
  std::vector<ResolvedLayer>& layers = kept_layers.items;
  {
    const perf::Scope scope = perf::scope("render.collect");
    last_cut_ = collect_picture(scene, registry, root, start, layers);
  }
  last_lone_ = false;
  // One picture painted whole at the origin over blank cells: every cell
  // that shows something comes out as it is in the picture (same glyph,
  // colours, modifier and depth), but for the right half of a wide pair,
  // which takes its left half's, and only cells that show nothing lose
  // their depth and modifier. A consumer that copies shown cells alone sees
  // no difference, and the picture's own version and marks tell its frames
  // apart as well as a composed surface's would.
  if (shown_cells_only && !capture_ && layers.size() == 1 && lone_picture(layers.front(), {width, height}) &&
      pairs_as_composed(*layers.front().buffer)) {
    last_lone_ = true;
    count_layers_composited(1);
    return layers.front().buffer;
  }
  const perf::Scope scope = perf::scope("render.compose");
  sort_by_key(layers);
  count_layers_composited(layers.size());

  RetainedSurface* kept = retained_surface(root, {width, height});
  if (kept == nullptr) {
    auto surface = render::Buffer::make(width, height);
    if (!surface) return nullptr;
    paint(registry, layers, *surface, {0, 0}, composition_);
    capture_composed(scene, root, layers, *surface);
    return std::make_shared<const render::Buffer>(std::move(*surface));
  }

  const core::Size2i size{width, height};
  StampList& now = next_stamps_;
  now.clear();
  for (const ResolvedLayer& l : layers) now.layers.push_back(stamp_of(l, size, now.marks));
  render::Composition& composition = composition_of(layers, {0, 0}, composition_);
  // A distorting layer reads the backdrop away from its own cells: any change
  // repaints every cell, and only layers that all paint as before repaint none.
  const bool distorts = composition.distorts();
  render::Buffer& surface = *kept->surface;
  mark_damage(kept->valid ? &kept->shown : nullptr, now, size, damage_);
  settle_damage(damage_, layers, size, distorts);
  // What changed from the slot's newest picture: it dates the marks below,
  // and outside it the newest picture holds what painting now gives.
  const RetainedSurface* newest = newest_retained(root, size);
  const std::vector<DamageSpan>* changed = &damage_;
  if (newest != kept) {
    mark_damage(newest != nullptr ? &newest->shown : nullptr, now, size, newest_damage_);
    // Nothing has settled other damage since: the layers' rows stand.
    settle_damage(newest_damage_, layers, size, distorts, true);
    changed = &newest_damage_;
  }
  // A surface painted some frames ago (the pictures since are still held)
  // lags behind by every change since: where the newest picture already
  // paints as now, its cells are copied, and only what changed since it is
  // composed. A copied cell costs a fraction of a composed one.
  const bool copies = kept->valid && newest != nullptr && newest != kept && !distorts;
  std::span<const DamageSpan> composed = damage_;
  if (copies) {
    split_damage(damage_, newest_damage_, composed_damage_, copied_damage_);
    composed = composed_damage_;
  }
  damage_rects(composed, damage_rects_, open_rects_);
  const auto per_row = static_cast<std::size_t>(surface.mark_spans());
  const std::size_t span_count = per_row * static_cast<std::size_t>(height);
  // The repaint reaches past the cells that change (a column each side, and
  // the columns a merge joins): the cells it reaches are kept as they were,
  // so that spans whose cells come out the same keep their marks, and
  // whoever shows this picture does not repaint them in turn.
  const bool compare_spans = kept->valid && !distorts && kept->marks.size() == span_count;
  if (compare_spans) keep_repainted_cells(surface);
  if (copies) {
    for (const DamageSpan& d : copied_damage_) surface.copy_cells(*newest->surface, d.row, d.first, d.end);
  }
  render::CompositionStats stats;
  for (const core::Rect2i& area : damage_rects_) {
    surface.clear_rect(area);
    const render::CompositionStats part = composition.resolve_area_with_stats(surface, area);
    stats.backdrop_clones += part.backdrop_clones;
    stats.cells_visited += part.cells_visited;
    stats.cells_written += part.cells_written;
  }
  if (recording(registry)) report_stats(registry, stats);

  // Spans that paint as in the slot's newest picture keep its marks, so that
  // whoever shows these pictures repaints only what changed from one to the
  // next, whichever kept surface each landed in.
  // Each span the changes reach takes a fresh mark, or the mark this surface
  // gave it last when its cells are the ones it held then; every other span
  // takes the newest picture's mark. Only the reached spans are looked at.
  std::vector<TouchedSpan>& touched = touched_spans_;
  touched_spans(*changed, per_row, touched);
  std::vector<std::uint64_t>& marks = kept->marks;
  marks.resize(span_count);
  if (compare_spans) {
    std::vector<std::uint8_t>& differs = repainted_differs_;
    repainted_changes(surface, per_row, differs);
    for (TouchedSpan& t : touched) {
      t.differs = differs[t.index] != 0;
      t.own = marks[t.index];
    }
  }
  if (newest != nullptr && newest != kept && !newest->marks.empty()) {
    std::memcpy(marks.data(), newest->marks.data(), std::min(newest->marks.size(), span_count) * sizeof(std::uint64_t));
  }
  const auto fresh =
      static_cast<std::uint64_t>(std::ranges::count_if(touched, [](const TouchedSpan& t) { return t.differs; }));
  std::uint64_t next = fresh == 0 ? 0 : render::Buffer::fresh_marks(fresh);
  for (const TouchedSpan& t : touched) marks[t.index] = t.differs ? next++ : t.own;
  surface.set_span_marks(marks);
  std::swap(kept->shown, now);
  kept->valid = true;
  kept->painted = ++paints_;
  kept->last_used = frame_;
  if (!using_.empty()) note_use(SurfaceSlot{root, size});
  return kept->surface;
}

bool Renderer::pairs_as_composed(const render::Buffer& picture) {
  const auto per_row = static_cast<std::size_t>(picture.mark_spans());
  const std::size_t span_count = per_row * static_cast<std::size_t>(picture.height());
  const std::span<const std::uint64_t> marks = picture.span_marks();
  // Spans whose marks stand hold the cells they held; a right half in the
  // first column of a span pairs with the span before, so a span is looked
  // at again when it or the one before changed.
  const bool known = !marks.empty() && pair_check_size_ == picture.size() && pair_check_marks_.size() == span_count &&
                     pair_check_bad_.size() == span_count;
  if (!known) pair_check_bad_.assign(span_count, 0);
  bool whole = true;
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * per_row;
    // A row whose marks all stand keeps every answer: one comparison, and
    // its cells are not read.
    if (known &&
        std::memcmp(pair_check_marks_.data() + first, marks.data() + first, per_row * sizeof(std::uint64_t)) == 0) {
      const std::uint8_t* bad = pair_check_bad_.data() + first;
      if (std::find(bad, bad + per_row, std::uint8_t{1}) != bad + per_row) whole = false;
      continue;
    }
    const std::span<const render::Cell> row = picture.row(y);
    for (std::size_t s = 0; s < per_row; ++s) {
      const std::size_t at = first + s;
      const bool stands = known && pair_check_marks_[at] == marks[at] &&
                          (s == 0 || pair_check_marks_[at - 1] == marks[at - 1]);
      if (!stands) {
        const auto x0 = static_cast<std::int32_t>(s) * render::Buffer::kMarkSpan;
        const std::int32_t x1 = std::min(x0 + render::Buffer::kMarkSpan, picture.width());
        std::uint8_t bad = 0;
        for (std::int32_t x = x0; x < x1 && bad == 0; ++x) {
          const render::Cell& right = row[static_cast<std::size_t>(x)];
          if (!right.glyph.is_continuation()) continue;
          const render::Cell* left = x > 0 ? &row[static_cast<std::size_t>(x - 1)] : nullptr;
          if (left == nullptr || !left->glyph.is_wide() || left->fg != right.fg || left->bg != right.bg ||
              left->depth != right.depth || left->modifier != right.modifier)
            bad = 1;
        }
        pair_check_bad_[at] = bad;
      }
      if (pair_check_bad_[at] != 0) whole = false;
    }
  }
  pair_check_size_ = picture.size();
  pair_check_marks_.assign(marks.begin(), marks.end());
  if (marks.empty()) pair_check_marks_.clear();
  return whole;
}

void Renderer::keep_repainted_cells(const render::Buffer& surface) {
  // Cells are plain memory: copied as bytes into storage that only grows,
  // rather than constructed one by one into a list emptied every frame.
  std::size_t total = 0;
  for (const DamageSpan& d : damage_) total += static_cast<std::size_t>(d.end - d.first);
  if (kept_cells_.size() < total) kept_cells_.resize(total);
  render::Cell* out = kept_cells_.data();
  for (const DamageSpan& d : damage_) {
    const auto count = static_cast<std::size_t>(d.end - d.first);
    std::memcpy(static_cast<void*>(out), surface.row(d.row).data() + d.first, count * sizeof(render::Cell));
    out += count;
  }
}

void Renderer::repainted_changes(const render::Buffer& surface, std::size_t per_row,
                                 std::vector<std::uint8_t>& differs) const {
  differs.assign(per_row * static_cast<std::size_t>(surface.height()), 0);
  std::size_t at = 0;
  for (const DamageSpan& d : damage_) {
    const render::Cell* row = surface.row(d.row).data();
    const std::size_t first_mark = static_cast<std::size_t>(d.row) * per_row;
    // A mark span at a time: once one of its cells differs, the rest need no look.
    for (std::int32_t x = d.first; x < d.end;) {
      const std::int32_t s = x / render::Buffer::kMarkSpan;
      const std::int32_t end = std::min(d.end, (s + 1) * render::Buffer::kMarkSpan);
      const auto count = static_cast<std::size_t>(end - x);
      std::uint8_t& differ = differs[first_mark + static_cast<std::size_t>(s)];
      if (differ == 0 && !same_cells(row + x, kept_cells_.data() + at, count)) differ = 1;
      at += count;
      x = end;
    }
  }
}

const RetainedSurface* Renderer::newest_retained(core::NodeId root, core::Size2i size) const {
  const auto slot = retained_.find(SurfaceSlot{root, size});
  if (slot == retained_.end()) return nullptr;
  const RetainedSurface* newest = nullptr;
  for (const RetainedSurface& kept : slot->second) {
    if (kept.valid && (newest == nullptr || kept.painted > newest->painted)) newest = &kept;
  }
  return newest;
}

RetainedSurface* Renderer::retained_surface(core::NodeId root, core::Size2i size) {
  if (frame_ == 0 || capture_) return nullptr;
  const auto [slot_it, made_slot] = retained_.try_emplace(SurfaceSlot{root, size});
  // An empty slot goes at the frame's end unless a surface lands in it.
  if (made_slot) sweep_due_ = true;
  std::vector<RetainedSurface>& pool = slot_it->second;
  // The most recently painted free surface has the fewest rows to repaint.
  RetainedSurface* best = nullptr;
  RetainedSurface* oldest = nullptr;
  for (RetainedSurface& kept : pool) {
    if (kept.surface.use_count() == 1 && (best == nullptr || kept.painted > best->painted)) best = &kept;
    if (oldest == nullptr || kept.last_used < oldest->last_used) oldest = &kept;
  }
  if (best != nullptr) return best;
  // Every kept surface is still shown somewhere (the surface cache holds the
  // last few frames' pictures while a page animates): keep one more, or let
  // the longest unused go to whoever holds it. The new one starts as a copy
  // of the slot's newest picture, with what it shows, so that only the cells
  // whose layers changed since are composed; copying cells is far cheaper
  // than composing every layer over them again.
  const RetainedSurface* newest = nullptr;
  for (const RetainedSurface& kept : pool) {
    if (kept.valid && (newest == nullptr || kept.painted > newest->painted)) newest = &kept;
  }
  RetainedSurface seed;
  if (newest != nullptr) {
    seed.surface = std::make_shared<render::Buffer>(*newest->surface);
    seed.shown = newest->shown;
    seed.marks = newest->marks;
    seed.valid = true;
  } else {
    auto made = render::Buffer::make(size.width, size.height);
    if (!made) return nullptr;
    seed.surface = std::make_shared<render::Buffer>(std::move(*made));
  }
  RetainedSurface* slot = pool.size() < max_retained_per_slot ? &pool.emplace_back() : oldest;
  slot->surface = std::move(seed.surface);
  slot->shown = std::move(seed.shown);
  slot->valid = seed.valid;
  slot->marks = std::move(seed.marks);
  // Painted before any picture of the slot until composed, so that the
  // newest picture is still the one it was copied from.
  slot->painted = 0;
  return slot;
}

void Renderer::mark_damage(const StampList* before_list, const StampList& now_list, core::Size2i size,
                           std::vector<DamageSpan>& spans) {
  spans.clear();
  if (before_list == nullptr) {
    for (std::int32_t y = 0; y < size.height; ++y) spans.push_back({y, 0, size.width});
    return;
  }
  const std::vector<LayerStamp>& before = before_list->layers;
  const std::vector<LayerStamp>& now = now_list.layers;
  const std::span<const std::uint64_t> before_marks = before_list->marks;
  const std::span<const std::uint64_t> now_marks = now_list.marks;
  // A frame mostly paints the layers it painted before in the same order,
  // up to the few that changed: while the two lists agree, each layer is
  // matched with the one at its own place (every earlier stamp is taken by
  // then), so only the rest need the search below.
  std::size_t same = 0;
  while (same < before.size() && same < now.size() && before[same] == now[same]) {
    if (now[same].marked) {
      add_mark_damage(now[same], before_marks.subspan(before[same].marks_at), now_marks.subspan(now[same].marks_at),
                      spans);
    }
    ++same;
  }
  if (same == before.size() && same == now.size()) return;
  // The stamps of `before` past the agreeing ones, chained by hash in a
  // table of kept storage, each chain in place order: the layer of `now`
  // takes the first unused place of an equal stamp. A chain is walked
  // rather than the stamps sorted, so that the cost follows the layers
  // rather than their count times its logarithm, and a frame's comparison
  // allocates nothing.
  stamp_used_.assign(before.size(), 0);
  std::fill_n(stamp_used_.begin(), same, std::uint8_t{1});
  std::size_t slots = 16;
  while (slots < 2 * (before.size() - same)) slots *= 2;
  const std::size_t mask = slots - 1;
  stamp_heads_.assign(slots, no_stamp);
  stamp_order_.resize(before.size());
  const CacheKeyHash hash;
  for (std::size_t i = before.size(); i-- > same;) {
    const std::size_t h = hash(before[i]);
    std::uint32_t& head = stamp_heads_[h & mask];
    stamp_order_[i] = {h, head};
    head = static_cast<std::uint32_t>(i);
  }
  // A layer of `now` painted before, after every earlier one that is kept,
  // paints the same (a marked picture shown again in the same place, where
  // its marks are the same); any other layer marks what it reaches, and so
  // does every layer of `before` that is gone. A cell nothing marks has the
  // same layers in the same order as before, so it holds the same.
  std::int64_t last_kept = static_cast<std::int64_t>(same) - 1;
  for (const LayerStamp& l : std::span(now).subspan(same)) {
    const std::size_t h = hash(l);
    std::uint32_t i = no_stamp;
    for (std::uint32_t at = stamp_heads_[h & mask]; at != no_stamp; at = stamp_order_[at].second) {
      if (stamp_order_[at].first == h && stamp_used_[at] == 0 && before[at] == l) {
        i = at;
        break;
      }
    }
    if (i != no_stamp) stamp_used_[i] = 1;
    if (i != no_stamp && std::int64_t{i} > last_kept) {
      last_kept = i;
      if (l.marked) add_mark_damage(l, before_marks.subspan(before[i].marks_at), now_marks.subspan(l.marks_at), spans);
    } else {
      add_layer_damage(l, spans);
    }
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (stamp_used_[i] == 0) add_layer_damage(before[i], spans);
  }
}

std::optional<std::pair<render::Buffer, core::Vec2i>> Renderer::render_object(const scene::Scene& scene,
                                                                              const scene::TypeRegistry& registry,
                                                                              core::NodeId id,
                                                                              const RenderContext& context) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return std::nullopt;
  const auto same_context = [&context](core::NodeId) { return context; };
  const core::Vec3i p = node->effective_position();
  const CollectState start{{wrapping_sub(0, p.x), wrapping_sub(0, p.y), wrapping_sub(0, p.z)},
                           wrapping_sub(0, node->layer()),
                           std::nullopt,
                           false,
                           same_context,
                           no_override,
                           false,
                           FlipTransform{}};
  std::vector<ResolvedLayer> layers;
  (void)collect_picture(scene, registry, id, start, layers);
  if (layers.empty()) return std::nullopt;

  // The box around every layer's window, in 64 bits so that no edge wraps.
  std::int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
  for (const ResolvedLayer& l : layers) {
    min_x = std::min<std::int64_t>(min_x, l.dest.x);
    min_y = std::min<std::int64_t>(min_y, l.dest.y);
    max_x = std::max<std::int64_t>(max_x, std::int64_t{l.dest.x} + l.src.size.width);
    max_y = std::max<std::int64_t>(max_y, std::int64_t{l.dest.y} + l.src.size.height);
  }
  auto buffer =
      render::Buffer::make(core::clamp_cast<std::int32_t>(max_x - min_x), core::clamp_cast<std::int32_t>(max_y - min_y));
  if (!buffer) return std::nullopt;
  sort_by_key(layers);
  const core::Vec2i min{static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y)};
  paint(registry, layers, *buffer, {wrapping_sub(0, min.x), wrapping_sub(0, min.y)}, composition_);

  const core::Box3i b = node->effective_bounds();
  const std::int32_t ax = node->render_flip_x() ? wrapping_add(b.size.width, core::wrapping_mul(2, b.origin.x)) : 0;
  const std::int32_t ay =
      node->render_flip_y() ? wrapping_add(b.size.height, core::wrapping_mul(2, b.origin.y)) : 0;
  return std::pair{std::move(*buffer), core::Vec2i{wrapping_sub(ax, min.x), wrapping_sub(ay, min.y)}};
}

}  // namespace qartore::renderer
