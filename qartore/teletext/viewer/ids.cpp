/*
 * Builds each node type and attribute id from its fixed string, so that registration, drawing and
 * region lookup agree on the spelling by calling the same functions.
 */
#include "qartore/teletext/viewer/ids.hpp"

namespace qartore::teletext::viewer {

attributes::NodeTypeId teletext_type() { return attributes::NodeTypeId("teletext.viewer"); }
attributes::NodeTypeId teletext_hotspot_type() { return attributes::NodeTypeId("teletext.hotspot"); }
attributes::NodeTypeId teletext_fasttext_type() { return attributes::NodeTypeId("teletext.fasttext"); }
attributes::NodeTypeId teletext_region_type() { return attributes::NodeTypeId("teletext.region"); }

attributes::AttributeId attr_teletext_source() { return attributes::AttributeId("teletext.source"); }
attributes::AttributeId attr_teletext_page() { return attributes::AttributeId("teletext.page"); }
attributes::AttributeId attr_teletext_subpage() { return attributes::AttributeId("teletext.subpage"); }
attributes::AttributeId attr_teletext_reveal() { return attributes::AttributeId("teletext.reveal"); }
// The registered default is -1, for no page being received; the renderer acts on 0 to 0xFFFF and
// passes over other values.
attributes::AttributeId attr_teletext_received_page() { return attributes::AttributeId("teletext.received_page"); }
attributes::AttributeId attr_teletext_received_subpage() {
  return attributes::AttributeId("teletext.received_subpage");
}
// Held as text: anything that does not parse as seconds makes the renderer use the clock.
attributes::AttributeId attr_teletext_header_time() { return attributes::AttributeId("teletext.header_time"); }
attributes::AttributeId attr_teletext_page_input() { return attributes::AttributeId("teletext.page_input"); }

}  // namespace qartore::teletext::viewer
