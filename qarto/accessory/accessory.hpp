// Snake accessories (hats and crowns drawn on a snake's head): the attribute
// that lists a snake's accessory objects by asset path, and its reading. The
// module's other parts, one header each:
//   catalog.hpp   the per-thread catalog the objects are loaded through
//   layers.hpp    a snake's accessory layers composed around its picture
//   preview.hpp   `accessory.preview`, a sample snake for authoring them
#pragma once

#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::accessory {

qartore::attributes::AttributeId attr_snake_accessories();  // snake.accessories

// The one spec of `snake.accessories`: a list of String, empty by default,
// shown to editors as an accessory list. Node types that wear accessories
// take it into their own lists.
std::vector<qartore::attributes::AttributeSpec> snake_accessory_attributes();

// The node's accessories in order: each entry of `snake.accessories` that is
// a valid asset path; other entries, and the whole list when it is absent or
// not a list, are dropped silently.
std::vector<qartore::assets::AssetPath> snake_accessories_from_node(const qartore::scene::SceneNode& node);

}  // namespace qarto::accessory
