// The game's page preparation: its channel names in the CH fields, and the
// standard header every page of the built-in service carries:
// eight spaces, magenta "QARTO", white " _PN _DATE____  ", yellow "_TIME___".
#pragma once

#include <cstdint>

#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/service.hpp"

namespace qarto::teletext {

qartore::teletext::PreparedPage prepare_template_page(const qartore::teletext::PageRecord& page,
                                                      const qartore::teletext::TeletextManifest& manifest,
                                                      std::uint64_t seconds);

void set_standard_header(qartore::teletext::PageRecord& page);

}  // namespace qarto::teletext
