// Typed attributes: all node state of the system lives in them.
//   ids.hpp         AttributeId, NodeTypeId
//   kind.hpp        AttributeKind (21 kinds, lists nest) and its JSON form
//   value.hpp       AttributeValue, matches_kind, equality
//   error.hpp       AttributeError
//   access.hpp      AttributeAccess, AttrRead, SerializedAttrRead
//   attribute_map.hpp  AttributeMap: values by id, in id order
//   spec.hpp        AttributeSpec, EditorHint, builders, pair makers
//   value_json.hpp  the {"type", "value"} JSON form of a value
#pragma once

#include "qartore/attributes/access.hpp"
#include "qartore/attributes/attribute_map.hpp"
#include "qartore/attributes/error.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/attributes/value_json.hpp"
