/*
 * Defines the attribute ids of a page node and the table of specs that gives each one a label, a
 * value kind and a default. Each accessor builds its id from a fixed "page." key, and
 * page_attributes() goes through the accessors, so a key is spelled in one place only. The core
 * registry is created with this table.
 */
#include "qarto/scene/page.hpp"

namespace qarto::scene {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
namespace spec = qartore::attributes::spec;

AttributeId attr_page_kind() { return AttributeId("page.kind"); }
AttributeId attr_page_hosts() { return AttributeId("page.hosts"); }
AttributeId attr_page_music() { return AttributeId("page.music"); }
AttributeId attr_page_background() { return AttributeId("page.background"); }
AttributeId attr_page_background_target() { return AttributeId("page.background_target"); }
AttributeId attr_page_auto_advance() { return AttributeId("page.auto_advance"); }
AttributeId attr_page_auto_advance_to() { return AttributeId("page.auto_advance_to"); }
AttributeId attr_page_rows() { return AttributeId("page.rows"); }
AttributeId attr_page_carousel() { return AttributeId("page.carousel"); }
AttributeId attr_page_focus() { return AttributeId("page.focus"); }
AttributeId attr_page_activate() { return AttributeId("page.activate"); }

// Node references use node_name_attr and texts string_attr. "auto advance" has its spec written
// out: the default is 0.0f, a float, so that the stored value agrees with KindIndex::Float.
std::vector<AttributeSpec> page_attributes() {
  return {
      spec::string_attr(attr_page_kind(), "kind", ""),
      spec::string_attr(attr_page_hosts(), "hosts", ""),
      spec::string_attr(attr_page_music(), "music", ""),
      spec::node_name_attr(attr_page_background(), "background", ""),
      spec::node_name_attr(attr_page_background_target(), "background target", ""),
      AttributeSpec{attr_page_auto_advance(), "auto advance", qartore::attributes::KindIndex::Float,
                    qartore::attributes::AttributeValue(0.0f), {}, 0},
      spec::node_name_attr(attr_page_auto_advance_to(), "auto advance to", ""),
      spec::string_attr(attr_page_rows(), "rows", ""),
      spec::node_name_attr(attr_page_carousel(), "carousel", ""),
      spec::node_name_attr(attr_page_focus(), "focus", ""),
      spec::string_attr(attr_page_activate(), "activate", ""),
  };
}

}  // namespace qarto::scene
