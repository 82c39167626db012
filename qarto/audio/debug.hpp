// The audio system's diagnostics: "qarto audio: " lines on standard error,
// written only while "QARTO_AUDIO_DEBUG" is set (to any valid Unicode text,
// empty included). The variable is read on every call.
#pragma once

#include <string_view>

namespace qarto::audio {

void audio_debug(std::string_view message);

}  // namespace qarto::audio
