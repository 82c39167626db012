/*
 * Answers two layout questions without keeping state: the order of the region nodes under a
 * viewer, from their positions in the scene, and the extent of the fastext boxes, from the control
 * codes in a page's row.
 */
#include "qartore/teletext/viewer/regions.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "qartore/teletext/viewer/ids.hpp"

namespace qartore::teletext::viewer {

namespace {

// The order is that of the page's links: the box of colour i gets link i.
constexpr std::array<std::uint8_t, 4> kBoxColours{0x01, 0x02, 0x03, 0x06};  // red, green, yellow, cyan
constexpr std::uint8_t kNewBackground = 0x1D;
constexpr std::uint8_t kBlackBackground = 0x1C;

}  // namespace

std::vector<core::NodeId> interactive_regions(const scene::Scene& scene, core::NodeId viewer) {
  struct Found {
    core::NodeId id;
    core::Vec3i position;
  };
  std::vector<Found> found;
  // The type index, in ascending id order as the scene's own walk: a page
  // at rest asks again whenever its clock changes the scene.
  for (const core::NodeId id : scene.nodes_of_type(teletext_region_type())) {
    if (id == viewer || !scene.is_descendant_of(id, viewer)) continue;
    const auto position = scene.global_position(id);
    if (!position) continue;
    found.push_back({id, *position});
  }
  // Regions at the same position keep their ascending id order, so the result does not vary
  // between calls.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.position.y != b.position.y ? a.position.y < b.position.y : a.position.x < b.position.x;
  });
  std::vector<core::NodeId> ids;
  ids.reserve(found.size());
  for (const auto& f : found) ids.push_back(f.id);
  return ids;
}

std::vector<FasttextRegion> fasttext_pointer_regions(const PageRecord& page) {
  if (!page.links) return {};
  const auto& row = page.rows[kFastextRow];
  std::array<std::optional<int>, 4> starts{};
  for (std::size_t i = 0; i < kBoxColours.size(); ++i) {
    // Stops one column early because a box start needs two cells; the first match for a colour
    // wins.
    for (int p = 0; p + 1 < kColumns; ++p) {
      if (row[p] == kBoxColours[i] && row[p + 1] == kNewBackground) {
        starts[i] = p;
        break;
      }
    }
  }
  std::vector<FasttextRegion> regions;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (!starts[i]) continue;
    const int p = *starts[i];
    int end = kColumns;
    for (std::size_t j = i + 1; j < starts.size(); ++j) {
      if (starts[j]) {
        end = std::min(end, *starts[j]);
        break;
      }
    }
    // Begins behind the two codes that open the box. With red at 0, green at 10 and black
    // background at 8, red ends at 8 and is 16 buffer columns wide; without the black background
    // it would be 20.
    for (int c = p + 2; c < kColumns; ++c) {
      if (row[c] == kBlackBackground) {
        end = std::min(end, c);
        break;
      }
    }
    regions.push_back({(*page.links)[i], 2 * p, std::max(2 * (end - p), 1)});
  }
  return regions;
}

}  // namespace qartore::teletext::viewer
