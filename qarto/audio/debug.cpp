#include "qarto/audio/debug.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/utf8.hpp"

namespace qarto::audio {
namespace {

// The one place the environment is read; to move onto the platform module's
// `environment::var` once that exists.
std::optional<std::string> environment_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !qartore::core::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

void audio_debug(std::string_view message) {
  if (environment_var("QARTO_AUDIO_DEBUG")) qartore::core::report("qarto audio: ", message);
}

}  // namespace qarto::audio
