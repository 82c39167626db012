/*
 * Finds the teletext options for callers that may have no resources at all; the copying form goes
 * through the reference form.
 */
#include "qartore/teletext/viewer/options.hpp"

namespace qartore::teletext::viewer {

const TeletextOptions& options_entry(const resources::RenderResources* resources) {
  if (resources) {
    if (const auto* entry = resources->config<TeletextOptions>()) return *entry;
  }
  static const TeletextOptions defaults;
  return defaults;
}

TeletextOptions options(const resources::RenderResources* resources) { return options_entry(resources); }

}  // namespace qartore::teletext::viewer
