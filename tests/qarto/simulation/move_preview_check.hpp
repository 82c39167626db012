// A prepared move checked against the same move made from nothing: on a
// thread of its own, whose coverage cache is empty, the moved body is
// sampled whole and its regions made afresh before the move is prepared,
// so nothing of the current body can be reused there.
#pragma once

#include <fmt/core.h>

#include <future>
#include <string>

#include "qarto/simulation/shape.hpp"

namespace qarto::simulation::testing_support {

// Empty when the move prepared on this thread (its cache as play left it)
// equals the move prepared from a whole resample; else what differs first.
inline std::string prepared_move_difference(const SnakeShapeState& state, NodeId owner, Vec2i to,
                                            std::int32_t width) {
  // The current body first, as play has it cached before any preview.
  (void)state.regions(owner);
  const auto made = state.prepare_move(owner, to, width, nullptr);
  const auto whole = std::async(std::launch::async, [&] {
                       const SnakeShapeState after = state.preview(to, width);
                       const CoverageList sampled = sample_coverage(after);
                       // Cached whole before the move is prepared, so the
                       // move takes them.
                       (void)after.regions(owner);
                       auto move = state.prepare_move(owner, to, width, nullptr);
                       return std::pair{sampled, move};
                     }).get();
  const auto& [sampled, fresh] = whole;
  if (*made->new_coverage != sampled) return "coverage differs from the whole sample";
  if (*fresh->new_coverage != sampled) return "the fresh thread's coverage differs from its sample";
  if (*made->old_coverage != *fresh->old_coverage) return "current coverage";
  if (made->regions != fresh->regions) return fmt::format("regions ({} and {})", made->regions.size(), fresh->regions.size());
  if (made->fresh_regions != fresh->fresh_regions) return "fresh regions";
  if (made->fresh_coverage != fresh->fresh_coverage) return "fresh coverage";
  if (*made->old_cells != *fresh->old_cells) return "current pixels";
  if (made->length != fresh->length || made->moved != fresh->moved || made->jump != fresh->jump) return "move facts";
  return {};
}

}  // namespace qarto::simulation::testing_support
