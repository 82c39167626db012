/*
 * Turns a page change into the look of its transition. The specs are fixed pairs of colours under
 * a style name, apart from the attract wipe, whose style is picked by hashing the caller's seed.
 * The functions keep no state, so equal arguments give equal results.
 */
#include "qarto/shell/navigation.hpp"

#include <algorithm>
#include <cmath>

namespace qarto::shell {

using qartore::render::Color;

namespace spec {
TransitionSpec default_spec() { return {"vertical_shutter", Color{0, 128, 128}, Color{128, 0, 128}}; }
TransitionSpec game() { return {"horizontal_curtain", Color{0, 128, 128}, Color{128, 0, 128}}; }
TransitionSpec attract_wipe(std::uint64_t seed) {
  static constexpr std::array<std::string_view, 4> wipes{"snake_wipe_up", "snake_wipe_down", "snake_wipe_left",
                                                         "snake_wipe_right"};
  return {std::string(wipes[snake_wipe_index(seed)]), Color{0, 0, 128}, Color{0, 128, 128}};
}
TransitionSpec abandon() { return {"vertical_shutter", Color{128, 0, 0}, Color{128, 128, 0}}; }
TransitionSpec winner() { return {"checkerboard", Color{128, 128, 0}, Color{0, 0, 0}}; }
TransitionSpec none() { return {"none", Color{0, 0, 0}, Color{0, 0, 0}}; }
}  // namespace spec

std::uint32_t snake_wipe_index(std::uint64_t seed) {
  // Unsigned arithmetic wraps: the product is taken mod 2^64.
  const std::uint64_t mixed = seed * 5579833133ULL + 12740690255ULL;
  // Bits 32 and 33 of the mixed value pick the wipe, so the index is below 4 and fits the table.
  // Seed 0 gives 2 (left) and seed 1 gives 0 (up).
  return static_cast<std::uint32_t>((mixed >> 32) & 3U);
}

TransitionSpec auto_advance_spec(std::string_view from, std::string_view to, std::uint64_t seed) {
  const bool attract_pair = (from == pages::attract_full && to == pages::attract_scores) ||
                            (from == pages::attract_scores && to == pages::attract_full);
  return attract_pair ? spec::attract_wipe(seed) : spec::default_spec();
}

std::size_t fast_forward_step(float since_entered) {
  const float halves = std::floor(std::max(since_entered, 0.0f) * 2.0f);
  // NaN fails the comparison and counts as the first step.
  if (!(halves > 0.0f)) return 0;
  // The cap comes before the cast, so a huge or infinite time never reaches the integer
  // conversion. 1.3 seconds gives floor(2.6), step 2.
  return halves >= 4.0f ? 4 : static_cast<std::size_t>(halves);
}

}  // namespace qarto::shell
