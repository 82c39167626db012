/*
 * Builds a throwaway director, queues one achievement toast, steps the toaster at time zero and
 * again at the wanted moment, and renders that frame.
 */
#include "qarto/shell/preview.hpp"

#include "qarto/scores/scores.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::shell {

qartore::core::IoResult<qartore::renderer::SharedBuffer> render_toast_preview(
    const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& assets, std::uint32_t width,
    std::uint32_t height, float seconds, std::uint64_t ticks) {
  auto made = Director::from_shell_asset(registry, assets);
  if (!made) return std::unexpected(std::move(made.error()));
  Director& director = *made;
  // NaN fails the comparison too and becomes 0.
  const float time = seconds > 0.0f ? seconds : 0.0f;
  director.toaster.push(ToastPerformance::achievement("A snaker's dozen"));
  director.toaster.step(director.scene, registry, FrameTimes{});
  // 1.5 seconds gives 1500 elapsed milliseconds; the ticks are the caller's and are not derived
  // from the time.
  const FrameTimes times{ticks, qartore::core::saturating_cast<std::uint64_t>(time * 1000.0f), time};
  director.toaster.step(director.scene, registry, times);
  const scores::HighScores empty;
  return director.render_frame(registry, empty, width, height, times);
}

}  // namespace qarto::shell
