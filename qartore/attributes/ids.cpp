/*
 * Converts ids to and from JSON strings; reading passes the node's own error on unchanged when it
 * holds no string.
 */
#include "qartore/attributes/ids.hpp"

#include "qartore/json/read.hpp"

namespace qartore::attributes {

json::Value write_id(const AttributeId& id) { return json::Value::string(std::string(id.as_str())); }
json::Value write_id(const NodeTypeId& id) { return json::Value::string(std::string(id.as_str())); }

json::Result<NodeTypeId> read_node_type_id(const json::Node& node) {
  auto text = node.read_string();
  if (!text) return std::unexpected(text.error());
  return NodeTypeId(*text);
}

}  // namespace qartore::attributes
