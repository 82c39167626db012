// Where a viewer's interactive parts are: the regions below it in reading
// order (the shell's selectable rows), and the coloured fastext boxes of a
// page's bottom row.
#pragma once

#include <cstdint>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext::viewer {

// Every `teletext.region` at any depth below the viewer, sorted stably by its
// global position (y, then x); nodes whose chain cannot be walked are left out.
std::vector<core::NodeId> interactive_regions(const scene::Scene& scene, core::NodeId viewer);

struct FasttextRegion {
  std::uint16_t code = 0;
  // Buffer columns, two per teletext cell.
  std::int32_t x = 0;
  std::int32_t width = 1;
  friend bool operator==(const FasttextRegion&, const FasttextRegion&) = default;
};

// The red, green, yellow and cyan boxes of row 24 (a colour code followed by
// new background), each reaching to the next box, the first black background
// after it, or the end of the row; none when the page has no links.
std::vector<FasttextRegion> fasttext_pointer_regions(const PageRecord& page);

}  // namespace qartore::teletext::viewer
