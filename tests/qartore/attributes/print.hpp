// Test failures show attribute values and kinds in their debug forms.
#pragma once

#include <ostream>

#include "qartore/attributes/value.hpp"

namespace qartore::attributes {

inline void PrintTo(const AttributeValue& v, std::ostream* os) { *os << core::debug(v); }
inline void PrintTo(const AttributeKind& k, std::ostream* os) { *os << core::debug(k); }

}  // namespace qartore::attributes
