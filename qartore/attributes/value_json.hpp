// The JSON form of one attribute value: {"type": kind text, "value": payload},
// keys in either order with other keys skipped, or the array [kind, payload].
// Lists nest: each item is a complete value in this form.
//   {"type": "list", "value": {"kind": "int", "items": [{"type": "int", "value": 1}]}}
// The writer always writes the object form, "type" first. A written value
// always reads back: a float beyond the 32-bit range is written as a number
// that reads back as the same infinity, and NaN (which no JSON number spells)
// as 0.0.
#pragma once

#include "qartore/attributes/value.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::attributes {

json::Result<AttributeValue> read_attribute_value(const json::Node& node);
json::Value write_attribute_value(const AttributeValue& value);

}  // namespace qartore::attributes
