// The attributes the game gives the page node type: what the shell reads to
// build, host, score and move between its pages.
#pragma once

#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"

namespace qarto::scene {

qartore::attributes::AttributeId attr_page_kind();
qartore::attributes::AttributeId attr_page_hosts();
qartore::attributes::AttributeId attr_page_music();
qartore::attributes::AttributeId attr_page_background();
qartore::attributes::AttributeId attr_page_background_target();
qartore::attributes::AttributeId attr_page_auto_advance();
qartore::attributes::AttributeId attr_page_auto_advance_to();
qartore::attributes::AttributeId attr_page_rows();
qartore::attributes::AttributeId attr_page_carousel();
qartore::attributes::AttributeId attr_page_focus();
qartore::attributes::AttributeId attr_page_activate();

// The eleven page specs in declaration order: texts and node names empty,
// page.auto_advance 0.0, all plain and none running state.
std::vector<qartore::attributes::AttributeSpec> page_attributes();

}  // namespace qarto::scene
