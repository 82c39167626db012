/*
 * Checks what registering the teletext types adds to a scene registry. Each test starts from a
 * registry with the core types, runs the registration and reads the stored entries back: labels,
 * attribute specs with their defaults, and which callbacks are set. The second test makes one
 * registration fail midway to show what remains afterwards.
 */
#include "qartore/teletext/viewer/register.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/gui/attrs.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qartore/teletext/viewer/viewer_scene.hpp"

namespace viewer_test {
namespace {

using namespace teletext::viewer;

// Keeps the registered order, so the comparisons below pin the order of the specs too; the checks
// by index, such as specs[4] for the received page, rely on it.
std::vector<std::string> spec_ids(const scene::NodeTypeRegistration& r) {
  std::vector<std::string> ids;
  for (const auto& spec : r.specs) ids.emplace_back(spec.id.as_str());
  return ids;
}

TEST(TeletextRegistration, FourTypesWithTheOptionsDefaults) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({}).value();
  const auto revision = registry.version().revision;
  ASSERT_TRUE(register_teletext_types_with_options(registry, test_options()));
  // The revision rises by one for each of the four types.
  EXPECT_EQ(registry.version().revision, revision + 4);

  const auto* viewer = registry.node_type(teletext_type());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->label, "teletext viewer");
  EXPECT_EQ(spec_ids(*viewer),
            (std::vector<std::string>{"teletext.source", "teletext.page", "teletext.subpage", "teletext.reveal",
                                      "teletext.received_page", "teletext.received_subpage", "teletext.header_time",
                                      "teletext.page_input"}));
  EXPECT_EQ(viewer->specs[0].default_value, attributes::AttributeValue::string("teletext/test.json"));
  EXPECT_EQ(viewer->specs[1].default_value, attributes::AttributeValue(100));
  // -1 stands for no received page; the header then shows the wanted one.
  EXPECT_EQ(viewer->specs[4].default_value, attributes::AttributeValue(-1));
  EXPECT_NE(viewer->render, nullptr);
  EXPECT_NE(viewer->composite_sync, nullptr);
  EXPECT_TRUE(viewer->default_sensitivity.time);
  EXPECT_TRUE(viewer->default_sensitivity.focused);

  for (const auto& [type, label] : {std::pair{teletext_hotspot_type(), "teletext hotspot"},
                                    std::pair{teletext_region_type(), "teletext region"}}) {
    const auto* r = registry.node_type(type);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->label, label);
    EXPECT_EQ(spec_ids(*r), (std::vector<std::string>{"gui.action", "gui.enabled", "gui.font"}));
    EXPECT_EQ(r->specs[2].default_value, attributes::AttributeValue::string("plain"));
    EXPECT_NE(r->render, nullptr);
    EXPECT_NE(r->event_handler, nullptr);
  }
  // A fasttext link handles events but has no render callback, and so it has no font attribute
  // either.
  const auto* fasttext = registry.node_type(teletext_fasttext_type());
  ASSERT_NE(fasttext, nullptr);
  EXPECT_EQ(fasttext->label, "teletext fasttext link");
  EXPECT_EQ(spec_ids(*fasttext), (std::vector<std::string>{"gui.action", "gui.enabled"}));
  EXPECT_EQ(fasttext->render, nullptr);
  EXPECT_NE(fasttext->event_handler, nullptr);
}

// Registration goes viewer, hotspot, fasttext, region. The taken fasttext name stops it at the
// third, so the region is missing, while the first two stay registered: nothing is rolled back.
TEST(TeletextRegistration, ADuplicateStopsTheList) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({}).value();
  ASSERT_TRUE(registry.register_type(scene::NodeTypeRegistration(teletext_fasttext_type(), "taken")));
  const auto done = register_teletext_types_with_options(registry, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is<scene::SceneError::DuplicateNodeType>());
  EXPECT_NE(registry.node_type(teletext_type()), nullptr);
  EXPECT_NE(registry.node_type(teletext_hotspot_type()), nullptr);
  EXPECT_EQ(registry.node_type(teletext_region_type()), nullptr);
}

}  // namespace
}  // namespace viewer_test
