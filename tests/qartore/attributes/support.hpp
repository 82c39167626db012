// Shared by the attribute tests: failures show values and kinds in their
// debug forms, and the list of kind texts that reader errors name.
#pragma once

#include <ostream>
#include <string_view>

#include "qartore/attributes/value.hpp"

namespace qartore::attributes {

inline void PrintTo(const AttributeValue& v, std::ostream* os) { *os << core::debug(v); }
inline void PrintTo(const AttributeKind& k, std::ostream* os) { *os << core::debug(k); }

inline constexpr std::string_view expected_kinds =
    "one of `bool`, `float`, `int`, `string`, `list`, `vec2i`, `vec3i`, `vec2f`, `vec3f`, `size2i`, `rect2i`, "
    "`box3i`, `depth`, `color`, `optional_color`, `material`, `depth_mode`, `node_name`, `node_id`, `asset_id`, "
    "`node_type_id`";

}  // namespace qartore::attributes
