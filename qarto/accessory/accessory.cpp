/*
 * Declares the list attribute under which a node names its accessories, and turns a stored value
 * back into asset paths. The spec and the reader take the key from the same id function, so the
 * two cannot drift apart.
 */
#include "qarto/accessory/accessory.hpp"

namespace qarto::accessory {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeList;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;

AttributeId attr_snake_accessories() { return AttributeId("snake.accessories"); }

std::vector<AttributeSpec> snake_accessory_attributes() {
  return {AttributeSpec{attr_snake_accessories(), "accessories", AttributeKind::list_of(KindIndex::String),
                        AttributeValue::list(KindIndex::String), EditorHint::of(EditorHint::Kind::AccessoryList), 0}};
}

std::vector<qartore::assets::AssetPath> snake_accessories_from_node(const qartore::scene::SceneNode& node) {
  std::vector<qartore::assets::AssetPath> paths;
  const AttributeValue* stored = node.stored_attribute(attr_snake_accessories());
  // Null covers both a missing value and one of another kind, so the loop below runs over a real
  // list.
  const AttributeList* list = stored ? stored->get_if<AttributeList>() : nullptr;
  if (!list) return paths;
  for (const AttributeValue& item : list->items) {
    const std::string* text = item.get_if<std::string>();
    if (!text) continue;
    if (auto path = qartore::assets::AssetPath::make(*text)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace qarto::accessory
