// The records the contact-mask sync keeps in a contact node's runtime cache,
// from which the region reader takes a sprite mask's rectangles. The sync
// itself lives with the world's visuals; these are its stored forms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qarto/simulation/contact.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"

namespace qarto::simulation {

// The inputs a compiled contact was built from; equal stamps need no rebuild.
struct ContactStamp {
  std::optional<qartore::core::ContentVersion> asset_version;
  std::string sprite_path;
  std::string zone;
  std::uint64_t frame = 0;
  Vec2i anchor;  // as read, before mirroring
  Vec2i offset;  // the mask source's top-left cell relative to the owner
  Direction2 direction = Direction2::Right;
  friend bool operator==(const ContactStamp&, const ContactStamp&) = default;
};

// A sprite mask compiled into rectangles in its owner's cells.
struct CompiledContact {
  ContactStamp stamp;
  std::shared_ptr<const std::vector<MaskRectangle>> rectangles;  // never null once stored
  NodeId source;  // the node whose sprite the mask is taken from
};

}  // namespace qarto::simulation
