/*
 * Turns an audio error into display text by visiting its variant with one lambda per alternative,
 * so an alternative added without a lambda does not compile.
 */
#include "qarto/audio/error.hpp"

#include "qartore/core/overloaded.hpp"

namespace qarto::audio {

std::string AudioError::message() const {
  return std::visit(qartore::core::Overloaded{
                        [](const Asset& e) { return "asset error: " + e.error.debug(); },
                        [](const DeviceUnavailable&) { return std::string("audio device unavailable"); },
                        [](const DecodeFailed& e) { return "audio decode failed: " + e.text; },
                    },
                    value);
}

}  // namespace qarto::audio
