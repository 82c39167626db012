/*
 * Defines the instance node type and its source attribute, whose empty default makes
 * expand_instance leave the node without a copy.
 */
#include "qartore/scene/instance_attributes.hpp"

namespace qartore::scene {

attributes::NodeTypeId instance_node_type() { return attributes::NodeTypeId("scene.instance"); }

attributes::AttributeId attr_instance_source() { return attributes::AttributeId("instance.source"); }

std::vector<attributes::AttributeSpec> instance_attributes() {
  return {attributes::spec::node_name_attr(attr_instance_source(), "source", "")};
}

}  // namespace qartore::scene
