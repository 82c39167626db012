#include "qartore/scene_renderer/damage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "qartore/render/buffer.hpp"

namespace qartore::renderer {
namespace {

// Spans this close are repainted as one: the columns between cost less to
// paint again than a rectangle of their own.
constexpr std::int32_t merge_gap = 4;

// A lambda rather than a function, so that the sort inlines it instead of
// calling through a pointer at each of its comparisons.
constexpr auto by_place = [](const DamageSpan& a, const DamageSpan& b) {
  return a.row != b.row ? a.row < b.row : a.first < b.first;
};

// Spans of one place merge into the widest whatever their order, so spans
// that come in order (one layer's rows, one picture's marks) need no sort.
void sort_and_merge(std::vector<DamageSpan>& spans) {
  if (!std::ranges::is_sorted(spans, by_place)) std::ranges::sort(spans, by_place);
  std::size_t out = 0;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    DamageSpan& last = spans[out];
    const DamageSpan& s = spans[i];
    if (s.row == last.row && s.first <= last.end + merge_gap) {
      last.end = std::max(last.end, s.end);
    } else {
      spans[++out] = s;
    }
  }
  spans.resize(out + 1);
}

// The layers that reach each surface row, so that an edge is checked against
// the few layers on its row rather than every layer of the surface: a game
// frame settles a hundred spans over two hundred layers. Each layer's window
// is worked out once, where it is indexed, rather than at every edge. Kept
// per thread, so that settling allocates nothing once it has grown.
struct RowLayers {
  // Where a layer's window lies in its picture, and how far its cells move
  // to land on the surface.
  struct Placed {
    const render::Buffer* picture = nullptr;
    std::int64_t x0 = 0, x1 = 0;             // the window's columns in the picture
    std::int64_t to_column = 0, to_row = 0;  // picture position − surface position
  };
  // Row y's layers are at[first[y] ... first[y + 1] − 1], in layer order.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> at;
  std::vector<Placed> placed;
  // What was indexed last, so that a second settle over the same layers
  // takes the index again.
  const ResolvedLayer* of = nullptr;
  std::size_t count = 0;
  std::int32_t indexed_height = -1;

  bool holds(std::span<const ResolvedLayer> layers, std::int32_t rows_count) const {
    return of == layers.data() && count == layers.size() && indexed_height == rows_count;
  }
  void index(std::span<const ResolvedLayer> layers, std::int32_t height) {
    of = layers.data();
    count = layers.size();
    indexed_height = height;
    const auto rows = static_cast<std::size_t>(std::max(height, 0));
    first.assign(rows + 2, 0);
    place(layers, rows);
    // Counted one place ahead, summed, then filled (a counting sort).
    for (const Span& r : reach) {
      for (std::size_t y = r.top; y < r.bottom; ++y) ++first[y + 2];
    }
    for (std::size_t y = 2; y < first.size(); ++y) first[y] += first[y - 1];
    at.resize(first.back());
    for (std::size_t i = 0; i < reach.size(); ++i) {
      for (std::size_t y = reach[i].top; y < reach[i].bottom; ++y) at[first[y + 1]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::span<const std::uint32_t> on(std::int32_t row) const {
    const auto y = static_cast<std::size_t>(row);
    if (row < 0 || y + 1 >= first.size()) return {};
    return std::span(at).subspan(first[y], first[y + 1] - first[y]);
  }

 private:
  // Surface rows top ... bottom − 1 that a layer's window reaches.
  struct Span {
    std::size_t top = 0, bottom = 0;
  };
  std::vector<Span> reach;

  void place(std::span<const ResolvedLayer> layers, std::size_t rows) {
    placed.resize(layers.size());
    reach.resize(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const ResolvedLayer& l = layers[i];
      const render::Buffer& picture = *l.buffer;
      const std::int64_t x0 = std::max<std::int64_t>(l.src.origin.x, 0);
      const std::int64_t y0 = std::max<std::int64_t>(l.src.origin.y, 0);
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{l.src.origin.x} + l.src.size.width, picture.width());
      const std::int64_t y1 =
          std::min<std::int64_t>(std::int64_t{l.src.origin.y} + l.src.size.height, picture.height());
      placed[i] = {&picture, x0, x1, x0 - l.dest.x, y0 - l.dest.y};
      const std::int64_t top = std::max<std::int64_t>(l.dest.y, 0);
      const std::int64_t bottom =
          std::min<std::int64_t>(std::int64_t{l.dest.y} + (y1 - y0), static_cast<std::int64_t>(rows));
      reach[i] = top < bottom ? Span{static_cast<std::size_t>(top), static_cast<std::size_t>(bottom)} : Span{};
    }
  }
};

// Whether a layer on `row` puts a wide glyph on columns edge − 1 and edge
// of the row, as the composition would place it (clips aside, so possibly
// one it would not paint after all).
bool wide_pair_across(const RowLayers& rows, std::int32_t row, std::int32_t edge) {
  for (const std::uint32_t i : rows.on(row)) {
    const RowLayers::Placed& p = rows.placed[i];
    // The row lies in the window: the index holds only the rows it reaches.
    const std::int64_t sx = std::int64_t{edge} - 1 + p.to_column;
    if (sx < p.x0 || sx + 1 >= p.x1) continue;
    const std::int64_t sy = std::int64_t{row} + p.to_row;
    const auto cell = static_cast<std::size_t>(sy) * static_cast<std::size_t>(p.picture->width()) +
                      static_cast<std::size_t>(sx);
    if (p.picture->cells()[cell].glyph.is_wide()) return true;
  }
  return false;
}

// Whether two runs of marks are the same. Marks are plain words: compared
// as bytes, many at a step, where an element-wise loop takes one.
bool same_marks(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

}  // namespace

void add_layer_damage(const LayerStamp& layer, std::vector<DamageSpan>& spans) {
  if (layer.first_column >= layer.end_column) return;
  for (std::int32_t y = layer.first_row; y < layer.end_row; ++y) {
    spans.push_back({y, layer.first_column, layer.end_column});
  }
}

void add_mark_damage(const LayerStamp& now, std::span<const std::uint64_t> old_marks,
                     std::span<const std::uint64_t> now_marks, std::vector<DamageSpan>& spans) {
  if (now.first_column >= now.end_column) return;
  const std::int64_t picture_width = now.picture_size.width;
  const std::int64_t per_row = (picture_width + render::Buffer::kMarkSpan - 1) / render::Buffer::kMarkSpan;
  // The window's columns as the composition cuts them, and where they land.
  const std::int64_t x0 = std::max<std::int64_t>(now.src.origin.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{now.src.origin.x} + now.src.size.width, picture_width);
  const std::int64_t shift = std::int64_t{now.dest.x} - x0;
  const std::int64_t first_source = std::max<std::int64_t>(now.src.origin.y, 0) - std::int64_t{now.dest.y};
  // The rows' marks lie together: a picture that changed nowhere in them
  // (most pictures of most frames) is settled by one comparison.
  if (now.first_row < now.end_row) {
    const auto from = static_cast<std::size_t>((first_source + now.first_row) * per_row);
    const auto count = static_cast<std::size_t>((now.end_row - now.first_row) * per_row);
    if (same_marks(old_marks.subspan(from, count), now_marks.subspan(from, count))) return;
  }
  const auto push = [&](std::int32_t y, std::int64_t from, std::int64_t to) {
    const std::int64_t first = std::max<std::int64_t>(std::max(from, x0) + shift, now.first_column);
    const std::int64_t end = std::min<std::int64_t>(std::min(to, x1) + shift, now.end_column);
    if (first < end) spans.push_back({y, static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)});
  };
  for (std::int32_t y = now.first_row; y < now.end_row; ++y) {
    const auto at = static_cast<std::size_t>((first_source + y) * per_row);
    // Most rows of a changed picture are as they were: one comparison each.
    const auto n = static_cast<std::size_t>(per_row);
    if (same_marks(old_marks.subspan(at, n), now_marks.subspan(at, n))) continue;
    // Neighbouring changed spans go out as one.
    std::int64_t run = -1;
    for (std::int64_t s = 0; s < per_row; ++s) {
      const bool changed = old_marks[at + static_cast<std::size_t>(s)] != now_marks[at + static_cast<std::size_t>(s)];
      if (changed && run < 0) run = s;
      if (!changed && run >= 0) {
        push(y, run * render::Buffer::kMarkSpan, s * render::Buffer::kMarkSpan);
        run = -1;
      }
    }
    if (run >= 0) push(y, run * render::Buffer::kMarkSpan, picture_width);
  }
}

void settle_damage(std::vector<DamageSpan>& spans, std::span<const ResolvedLayer> layers, core::Size2i size,
                   bool whole, bool same_layers) {
  if (spans.empty()) return;
  if (whole) {
    spans.clear();
    for (std::int32_t y = 0; y < size.height; ++y) spans.push_back({y, 0, size.width});
    return;
  }
  for (DamageSpan& s : spans) {
    s.first = std::max(s.first - 1, 0);
    s.end = std::min(s.end + 1, size.width);
  }
  sort_and_merge(spans);
  thread_local RowLayers rows;
  if (!same_layers || !rows.holds(layers, size.height)) rows.index(layers, size.height);
  bool widened = false;
  for (DamageSpan& s : spans) {
    while (s.first > 0 && wide_pair_across(rows, s.row, s.first)) --s.first, widened = true;
    while (s.end < size.width && wide_pair_across(rows, s.row, s.end)) ++s.end, widened = true;
  }
  if (widened) sort_and_merge(spans);
}

void split_damage(std::span<const DamageSpan> spans, std::span<const DamageSpan> cover,
                  std::vector<DamageSpan>& inside, std::vector<DamageSpan>& outside) {
  inside.clear();
  outside.clear();
  std::size_t c = 0;
  for (const DamageSpan& s : spans) {
    // Spans of `cover` that end before this one starts end before every later one of its row.
    while (c < cover.size() && (cover[c].row < s.row || (cover[c].row == s.row && cover[c].end <= s.first))) ++c;
    std::int32_t x = s.first;
    for (std::size_t i = c; i < cover.size() && cover[i].row == s.row && cover[i].first < s.end; ++i) {
      const DamageSpan& by = cover[i];
      if (by.first > x) outside.push_back({s.row, x, by.first});
      const std::int32_t first = std::max(x, by.first);
      const std::int32_t end = std::min(s.end, by.end);
      if (first < end) inside.push_back({s.row, first, end});
      x = std::max(x, by.end);
    }
    if (x < s.end) outside.push_back({s.row, x, s.end});
  }
}

void damage_rects(std::span<const DamageSpan> spans, std::vector<core::Rect2i>& rects,
                  std::vector<std::size_t>& open) {
  rects.clear();
  open.clear();
  // `open` holds, in column order, the rectangles that reach the row above.
  for (std::size_t i = 0; i < spans.size();) {
    const std::int32_t row = spans[i].row;
    const std::size_t n_open = open.size();
    std::size_t o = 0;
    for (; i < spans.size() && spans[i].row == row; ++i) {
      const DamageSpan& s = spans[i];
      while (o < n_open && rects[open[o]].origin.x < s.first) ++o;
      if (o < n_open) {
        core::Rect2i& r = rects[open[o]];
        if (r.origin.x == s.first && r.size.width == s.end - s.first && r.origin.y + r.size.height == row) {
          ++r.size.height;
          open.push_back(open[o++]);
          continue;
        }
      }
      rects.push_back({{s.first, row}, {s.end - s.first, 1}});
      open.push_back(rects.size() - 1);
    }
    open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(n_open));
  }
}

}  // namespace qartore::renderer
