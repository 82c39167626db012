// The instance node type and its one attribute: an instance names the
// template node whose copy it shows.
#pragma once

#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"

namespace qartore::scene {

attributes::NodeTypeId instance_node_type();  // scene.instance
attributes::AttributeId attr_instance_source();  // instance.source
// instance.source: a node name, empty by default, labelled "source".
std::vector<attributes::AttributeSpec> instance_attributes();

}  // namespace qartore::scene
