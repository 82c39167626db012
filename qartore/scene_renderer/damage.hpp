// Where a kept surface must be repainted: the columns of each row whose
// layers paint differently from the layers it shows, as spans, grown until
// repainting them alone gives exactly what painting everything gives, then
// joined into rectangles of rows with the same spans.
//
//   DamageSpan            columns first ... end − 1 of one row
//   add_layer_damage      everything a layer can reach
//   add_mark_damage       the spans whose marks changed under a kept layer
//   settle_damage         sorted, grown, merged
//   split_damage          the parts of spans that other spans cover, and the rest
//   damage_rects          rows with the same spans joined
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qartore/core/rect.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene_renderer/cache.hpp"

namespace qartore::renderer {

struct DamageSpan {
  std::int32_t row = 0;
  std::int32_t first = 0;
  std::int32_t end = 0;
  friend constexpr bool operator==(const DamageSpan&, const DamageSpan&) = default;
};

// Every cell the layer can reach on the surface.
void add_layer_damage(const LayerStamp& layer, std::vector<DamageSpan>& spans);

// A marked layer that paints as before but for its picture's marks
// (`old_marks` and `now_marks` start at the picture's first mark): the
// cells its changed spans reach.
void add_mark_damage(const LayerStamp& layer, std::span<const std::uint64_t> old_marks,
                     std::span<const std::uint64_t> now_marks, std::vector<DamageSpan>& spans);

// Puts the spans in row and column order, one column wider on each side
// (a write reaches the neighbour it shares a wide pair with), wider still
// while a wide glyph of any of `layers` would straddle an edge, and merged
// where they touch or nearly touch. A surface repainted in these spans
// alone then holds what a fresh painting would: no wide pair crosses their
// edges, and the cells beside each edge are painted by the same layers as
// before. With `whole`, any damage at all is every cell of the surface.
// `same_layers` says that the layers are those of the last settle on this
// thread, unchanged since: the rows they reach, worked out then, stand.
void settle_damage(std::vector<DamageSpan>& spans, std::span<const ResolvedLayer> layers, core::Size2i size,
                   bool whole, bool same_layers = false);

// Cuts `spans` by `cover` (both in row and column order, apart): the parts
// that `cover` covers go to `inside`, the rest to `outside`, both in order.
// Every edge of a part is an edge of a span of either list, so that parts of
// spans settled over the same layers are settled as well.
void split_damage(std::span<const DamageSpan> spans, std::span<const DamageSpan> cover,
                  std::vector<DamageSpan>& inside, std::vector<DamageSpan>& outside);

// Settled spans as rectangles: a run of rows with the same span is one.
void damage_rects(std::span<const DamageSpan> spans, std::vector<core::Rect2i>& rects,
                  std::vector<std::size_t>& open_scratch);

}  // namespace qartore::renderer
