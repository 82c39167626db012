#include "qarto/perf/game_perf.hpp"

#include "qarto/platform/diagnostics.hpp"
#include "qarto/platform/environment.hpp"
#include "qartore/perf/recorder.hpp"

namespace qarto::perf {

void read_environment() {
  if (auto target = platform::environment::var("QARTO_PERF")) {
    qartore::perf::enable(std::move(*target), platform::log::info, platform::log::info);
  }
}

void frame_end(float dt) {
  init();
  qartore::perf::frame_end(dt);
}

}  // namespace qarto::perf
