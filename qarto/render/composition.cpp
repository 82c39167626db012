/*
 * Forwards painting to the engine, choosing between its plain and its counting resolve on each
 * call.
 */
#include "qarto/render/composition.hpp"

#include "qarto/perf/game_perf.hpp"

namespace qarto::render {

void Composition::resolve(qartore::render::Buffer& target) {
  if (!perf::enabled()) {
    engine_.resolve(target);
    return;
  }
  // This call paints as well; the counts are reported afterwards.
  const qartore::render::CompositionStats stats = engine_.resolve_with_stats(target);
  perf::count("compose.backdrop_clones", stats.backdrop_clones);
  perf::count("compose.cells_visited", stats.cells_visited);
  perf::count("compose.cells_written", stats.cells_written);
}

}  // namespace qarto::render
