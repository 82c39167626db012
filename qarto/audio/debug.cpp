/*
 * Gates audio diagnostics behind an environment variable, so callers pass their message without
 * testing it themselves.
 */
#include "qarto/audio/debug.hpp"

#include "qarto/platform/environment.hpp"
#include "qartore/core/diagnostics.hpp"

namespace qarto::audio {

void audio_debug(std::string_view message) {
  if (platform::environment::var("QARTO_AUDIO_DEBUG")) qartore::core::report("qarto audio: ", message);
}

}  // namespace qarto::audio
