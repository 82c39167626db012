// The ids of the teletext node types and of the viewer's attributes.
#pragma once

#include "qartore/attributes/ids.hpp"

namespace qartore::teletext::viewer {

attributes::NodeTypeId teletext_type();           // teletext.viewer
attributes::NodeTypeId teletext_hotspot_type();   // teletext.hotspot
attributes::NodeTypeId teletext_fasttext_type();  // teletext.fasttext
attributes::NodeTypeId teletext_region_type();    // teletext.region

attributes::AttributeId attr_teletext_source();            // teletext.source
attributes::AttributeId attr_teletext_page();              // teletext.page
attributes::AttributeId attr_teletext_subpage();           // teletext.subpage
attributes::AttributeId attr_teletext_reveal();            // teletext.reveal
attributes::AttributeId attr_teletext_received_page();     // teletext.received_page
attributes::AttributeId attr_teletext_received_subpage();  // teletext.received_subpage
attributes::AttributeId attr_teletext_header_time();       // teletext.header_time
attributes::AttributeId attr_teletext_page_input();        // teletext.page_input

}  // namespace qartore::teletext::viewer
