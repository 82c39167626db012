// A registry with the core, widget and teletext types, render resources over a
// small service of our own (a settings index, a page of widgets with two
// subpages, a page of flashing text) and a manifest placing a slider, a label
// and a plain area over its marker fields.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qartore/gui/register.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/teletext/options.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/register.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace viewer_test {

using namespace qartore;
using core::NodeId;

// 14:05:09 on Sunday, 6 December 2026, UTC.
inline constexpr std::uint64_t kSunday = 1796565909;

// The literals are split after \x1B because a hex escape takes in all the hex digits that follow:
// an E or C written directly after it would become part of the number. An escape and its letter
// fill one cell. The fields are as long as their values: _DATE____ has 9 cells for "Sun06 Dec" and
// _TIME___ has 8 for "14:05:09".
inline const std::string kHeader = "OL,0,        \x1B" "EQARTO\x1B" "G _PN _DATE____  \x1B" "C_TIME___\n";

// The last two digits of a PN line are the subpage, so 80100 and 80101 are both page 801, and the
// four PN lines give the four pages that the cache test counts. Row 6 of the index names 899,
// which has no page here; tests use that number for a missing page, so adding it would break them.
inline const std::string kService =
    "PN,80000\n" + kHeader +
    "OL,2,\x1B" "CSETTINGS\n"
    "OL,4,Sound levels          801\n"
    "OL,5,Controls              802\n"
    "OL,6,Nothing here          899\n"
    "OL,24,\x1B" "A\x1B" "]Sound  \x1B" "B\x1B" "]Keys  \x1B" "\\\n"
    "FL,801,802,0,0,0,800\n"
    "PN,80100\n" + kHeader +
    "OL,3,Volume  _VOL________________\n"
    "OL,5,Speed   _SPEED_\n"
    "OL,8,_AREA_______________\n"
    "OL,12,\x1B" "Fsaved \x1B" "Hnow\n"
    "PN,80101\n" + kHeader +
    "OL,3,Second  _VOL________________\n"
    "PN,80200\n" + kHeader +
    "OL,2,\x1B" "F\x1B" "Hkeys flash\n";

// Template names match the markers without their underscores. The widths of 1 are placeholders
// that the marker's length replaces: the slider becomes 40 columns wide. The label's position of 2
// is an offset from its marker, not a place on the page.
inline const std::string kManifest = R"({
  "source": "teletext/test.tti",
  "home_page": 800,
  "templates": {
    "VOL": {"node_type": "gui.slider", "attributes": {
      "gui.action": {"type": "string", "value": "settings.master_volume"},
      "gui.value": {"type": "float", "value": 0.5},
      "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [1, 1, 1]]}}},
    "SPEED": {"node_type": "gui.label", "attributes": {
      "gui.text": {"type": "string", "value": "60"},
      "node.local_position": {"type": "vec3i", "value": [2, 0, 0]},
      "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [1, 1, 1]]}}},
    "AREA": {"node_type": "scene.node", "attributes": {
      "node.name": {"type": "string", "value": "area"},
      "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [1, 3, 1]]}},
      "children": [{"node_type": "gui.label", "attributes": {
        "gui.text": {"type": "string", "value": "inside"},
        "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [6, 1, 1]]}}}]}
  }
})";

// The fixed clock makes the header's date and time repeatable. The default page stays at 100,
// which the service does not have, so tests choose a page before they draw.
inline teletext::TeletextOptions test_options() {
  teletext::TeletextOptions options;
  options.manifest = "teletext/test.json";
  options.channel_names = {"QARTO", "QART", "QAR"};
  options.clock = [] { return kSunday; };
  return options;
}

// Without options the files are still in the store, but no teletext entry is found and the
// viewer's lookup gives its defaults.
inline std::shared_ptr<resources::RenderResources> service_resources(bool with_options = true) {
  auto store = std::make_unique<cache_test::MemoryStore>();
  store->add("teletext/test.tti", kService);
  store->add("teletext/test.json", kManifest);
  auto resources = std::make_shared<resources::RenderResources>(std::move(store), render::OutputColorMode::Truecolor);
  if (with_options) resources->insert_config(test_options());
  return resources;
}

// The options are used twice: here they set the attribute defaults of the types, while drawing
// reads the clock from the entry in the resources. Both come from test_options(), which keeps them
// in agreement.
inline scene::TypeRegistry viewer_registry(std::shared_ptr<resources::RenderResources> resources) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(gui::register_gui_types_with_options(*registry, {}));
  EXPECT_TRUE(teletext::viewer::register_teletext_types_with_options(*registry, test_options()));
  registry->set_resources(std::move(resources));
  return std::move(*registry);
}

// A scene with one viewer of 80 by 25 cells at the origin.
struct ViewerScene {
  // Members are initialised in the order of declaration, and each needs those before it: the
  // registry takes the resources, and the viewer is made by add(), which uses both the registry
  // and the scene. Keep this order.
  std::shared_ptr<resources::RenderResources> resources = service_resources();
  scene::TypeRegistry registry = viewer_registry(resources);
  scene::Scene scene;
  NodeId viewer = add(teletext::viewer::teletext_type(), scene.root(), {0, 0, 0}, {80, 25, 1});

  NodeId add(const attributes::NodeTypeId& type, NodeId parent, core::Vec3i at, core::Size3i size) {
    const auto* registration = registry.node_type(type);
    EXPECT_NE(registration, nullptr);
    // The registered specs go in with the node, so it starts with its type's default attributes.
    auto id = scene.add_typed_node(parent, type, at, {{0, 0, 0}, size}, registration->specs);
    EXPECT_TRUE(id);
    return *id;
  }
  void set(NodeId node, const attributes::AttributeId& id, attributes::AttributeValue value) {
    EXPECT_TRUE(scene.node_mut(node)->set_attribute(id, std::move(value))) << id.as_str();
  }
  // The id must belong to a live node, as the pointer is dereferenced unchecked; tests that expect
  // a node to be gone ask scene.node() instead.
  const scene::SceneNode& node(NodeId id) const { return *scene.node(id); }
};

}  // namespace viewer_test
