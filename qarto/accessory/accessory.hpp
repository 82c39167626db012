// Snake accessories (hats and crowns drawn on a snake's head): the attribute
// that lists a snake's accessory objects by asset path.
#pragma once

#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"

namespace qarto::accessory {

qartore::attributes::AttributeId attr_snake_accessories();  // snake.accessories

// The one spec of `snake.accessories`: a list of String, empty by default,
// shown to editors as an accessory list. Node types that wear accessories
// take it into their own lists.
std::vector<qartore::attributes::AttributeSpec> snake_accessory_attributes();

}  // namespace qarto::accessory
