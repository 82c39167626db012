// The teletext options in force: the render resources' entry when they hold
// one, else the engine defaults.
#pragma once

#include "qartore/resources/resources.hpp"
#include "qartore/teletext/options.hpp"

namespace qartore::teletext::viewer {

TeletextOptions options(const resources::RenderResources* resources);

// The same without a copy: the entry itself (valid while the resources keep
// it) or the program's one record of the defaults.
const TeletextOptions& options_entry(const resources::RenderResources* resources);

}  // namespace qartore::teletext::viewer
