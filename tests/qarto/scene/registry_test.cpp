// The game's core registry: its revisions, context numbers, performance hooks
// and resources, and the page attribute list.
#include <gtest/gtest.h>

#include "qarto/render/resources.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/scene/registry.hpp"

namespace {

using namespace qarto::scene;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;

TEST(CoreRegistry, RevisionsContextNumbersAndResources) {
  // Both kinds of registry are made side by side: they agree on types, context numbers and
  // performance hooks, and differ in resources, revision and identity.
  auto with = core_registry();
  auto without = core_registry_without_resources();
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->version().revision, 13u);
  EXPECT_EQ(without->version().revision, 12u);
  // The identities must differ as well as the revisions, so that something kept for one registry
  // is not taken as valid for the other.
  EXPECT_NE(with->version().identity, without->version().identity);

  // Walks over pointers, so the two registries are looked at in place and not copied into the
  // list.
  for (const auto* registry : {&*with, &*without}) {
    EXPECT_EQ(registry->context_pair(), (qartore::scene::ContextPair{1000, 2}));
    ASSERT_TRUE(registry->perf());
    EXPECT_EQ(registry->types().size(), 11u);
    EXPECT_EQ(registry->node_type(NodeTypeId("scene.page"))->specs, page_attributes());
  }
  EXPECT_FALSE(without->resources());
  // Every registry of the thread shares the thread's one resources.
  EXPECT_EQ(with->resources(), qarto::render::resources());
  // A registry made anew still hands out the same resources, so they are not created per registry.
  EXPECT_EQ(core_registry()->resources(), with->resources());
  EXPECT_EQ(with->resource_version(), qarto::render::resources()->version());
}

TEST(PageAttributes, ElevenPlainSpecsInOrder) {
  const struct {
    const char* id;
    KindIndex kind;
    const char* label;
  } want[] = {
      {"page.kind", KindIndex::String, "kind"},
      {"page.hosts", KindIndex::String, "hosts"},
      {"page.music", KindIndex::String, "music"},
      {"page.background", KindIndex::NodeName, "background"},
      {"page.background_target", KindIndex::NodeName, "background target"},
      {"page.auto_advance", KindIndex::Float, "auto advance"},
      {"page.auto_advance_to", KindIndex::NodeName, "auto advance to"},
      {"page.rows", KindIndex::String, "rows"},
      {"page.carousel", KindIndex::NodeName, "carousel"},
      {"page.focus", KindIndex::NodeName, "focus"},
      {"page.activate", KindIndex::String, "activate"},
  };
  const auto specs = page_attributes();
  // The loop below uses one index for both lists, so a difference in length has to stop the test
  // first.
  ASSERT_EQ(specs.size(), std::size(want));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& s = specs[i];
    EXPECT_EQ(s.id.as_str(), want[i].id);
    EXPECT_EQ(s.kind, AttributeKind(want[i].kind)) << want[i].id;
    EXPECT_EQ(s.label, want[i].label);
    EXPECT_EQ(s.editor_hint, EditorHint::plain()) << want[i].id;
    EXPECT_EQ(s.runtime_state, 0) << want[i].id;
    // The expected default follows from the kind: an empty text, an empty node name, or 0.0 for
    // what is left. The last branch relies on the table holding no kind but String, NodeName and
    // Float.
    const AttributeValue fallback = want[i].kind == KindIndex::String     ? AttributeValue::string("")
                                    : want[i].kind == KindIndex::NodeName ? AttributeValue::node_name("")
                                                                          : AttributeValue(0.0f);
    EXPECT_EQ(s.default_value, fallback) << want[i].id;
  }
  // The named accessor and the list must agree on the id, or a lookup by accessor would miss the
  // declared attribute.
  EXPECT_EQ(attr_page_focus().as_str(), "page.focus");
}

}  // namespace
