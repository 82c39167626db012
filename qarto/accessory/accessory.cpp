#include "qarto/accessory/accessory.hpp"

namespace qarto::accessory {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;

AttributeId attr_snake_accessories() { return AttributeId("snake.accessories"); }

std::vector<AttributeSpec> snake_accessory_attributes() {
  return {AttributeSpec{attr_snake_accessories(), "accessories", AttributeKind::list_of(KindIndex::String),
                        AttributeValue::list(KindIndex::String), EditorHint::of(EditorHint::Kind::AccessoryList), 0}};
}

}  // namespace qarto::accessory
