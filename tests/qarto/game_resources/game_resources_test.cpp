// The game's whole render resources: what a thread's slot is filled with, the
// lookups the effect, text and accessory code make, the slot's lifetime.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "qarto/accessory/catalog.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/render/transition/snake_wipe.hpp"
#include "qarto/scene/registry.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/teletext/options.hpp"

namespace {

using qartore::resources::RenderResources;

// Installed before any test asks for the thread's resources.
const bool installed = (qarto::game_resources::install(), true);

// Runs f on a fresh thread and hands back its result. The result is default-constructed first, so
// f's return type must allow that, and the join before the return makes the thread's write visible
// here.
template <typename F>
auto on_new_thread(F&& f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

// Two calls on one thread must give the same object, and another thread must get its own.
TEST(GameResources, OneInstancePerThread) {
  ASSERT_TRUE(installed);
  const auto here = qarto::render::resources();
  EXPECT_EQ(qarto::render::resources(), here);
  EXPECT_NE(here->config<qarto::accessory::AttachmentCatalog>(), nullptr);
  // Only the address leaves the other thread, and it is compared but never dereferenced, because
  // the object may be gone once that thread ends. The comparison is sound because here still holds
  // this thread's object, so its address cannot have been reused.
  const RenderResources* there = on_new_thread([] { return qarto::render::resources().get(); });
  EXPECT_NE(there, here.get());
}

TEST(GameResources, FontsByName) {
  const auto resources = qarto::game_resources::resources();
  EXPECT_EQ(resources->font("plain"), qartore::text::Font::plain());
  // The name "block" is an alias: it leads to the same file as "rozuzozar" in the list below,
  // while the other listed names equal their file's name.
  EXPECT_EQ(resources->font("block"),
            qartore::text::Font::asset(qartore::assets::AssetPath::make("fonts/rozuzozar.tlf").value()));
  for (const char* name : {"doviduz", "smblock", "smbraille", "wideterm", "qart5050", "emboss2", "future", "vorla",
                           "letter", "rozuzozar"}) {
    // The expected path is built from the name, so "doviduz" must give the font of
    // "fonts/doviduz.tlf".
    const auto path = qartore::assets::AssetPath::make(std::string("fonts/") + name + ".tlf").value();
    EXPECT_EQ(resources->font(name), qartore::text::Font::asset(path)) << name;
  }
}

// Custom and built-in styles share one key space, so a single lookup serves both. A custom style
// carries its name, plan and step count behind custom().
TEST(GameResources, TransitionsByKey) {
  const auto resources = qarto::game_resources::resources();
  const auto wipe = resources->transition("snake_wipe_left");
  ASSERT_TRUE(wipe);
  ASSERT_NE(wipe->custom(), nullptr);
  EXPECT_EQ(wipe->custom()->name, "qarto.SnakeWipeLeft");
  // The plan is compared with wipe_left itself, so a style with the right name but another
  // direction's plan fails.
  EXPECT_EQ(wipe->custom()->plan, qarto::render::transition::wipe_left);
  EXPECT_EQ(wipe->custom()->steps, 80);
  using Builtin = qartore::render::TransitionStyle::Builtin;
  EXPECT_EQ(resources->transition("fade"), qartore::render::TransitionStyle(Builtin::Fade));
  // The direction is part of the key. Without it the lookup finds nothing rather than falling back
  // to some direction.
  EXPECT_FALSE(resources->transition("snake_wipe"));
}

TEST(GameResources, HoldTheGamesTeletextOptions) {
  const auto resources = qarto::game_resources::resources();
  // Configuration is looked up by its type alone, so the type named here is the whole key and the
  // result is null when nothing of that type is held.
  const auto* options = resources->config<qartore::teletext::TeletextOptions>();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->manifest, "teletext/qarto.json");
  EXPECT_EQ(options->hotspot_font, "wideterm");
  EXPECT_EQ(options->channel_names, (std::vector<std::string>{"QARTO", "QART", "QAR"}));
  // The clock is a callable, and its reading changes from run to run, so only a reading above zero
  // is asked for.
  EXPECT_GT(options->clock(), 0u);
  EXPECT_EQ(options->broadcast_cycle_ms, 2000u);
  EXPECT_EQ(options->home_page, 100);
  EXPECT_EQ(options->default_page, 100);
}

// The revision must rise by one for each thing inserted. Subtracting the base's revision leaves
// just the game's own insertions, 2 + 21 + 16 = 39, so adding a font or a transition means
// changing the sum here.
TEST(GameResources, EachInsertionCountsOnce) {
  const auto base = qarto::render::base_resources();
  const auto full = qarto::game_resources::resources();
  // Two configuration documents, 21 fonts, 16 transitions.
  EXPECT_EQ(full->version().resources.revision - base->version().resources.revision, 2u + 21u + 16u);
}

// Invalidating must change the version, so that holders of the old one can tell, without dropping
// what was inserted.
TEST(GameResources, InvalidatingKeepsFontsTransitionsAndConfiguration) {
  const auto resources = qarto::game_resources::resources();
  const auto* catalog = resources->config<qarto::accessory::AttachmentCatalog>();
  const auto before = resources->version();
  resources->invalidate();
  EXPECT_NE(resources->version(), before);
  // The same address as before shows that the catalog was kept in place, not rebuilt with equal
  // contents.
  EXPECT_EQ(resources->config<qarto::accessory::AttachmentCatalog>(), catalog);
  EXPECT_TRUE(resources->transition("snake_wipe_up"));
  EXPECT_EQ(resources->font("block"),
            qartore::text::Font::asset(qartore::assets::AssetPath::make("fonts/rozuzozar.tlf").value()));
}

// The catalog is itself held as configuration in the render resources, and its registry is
// expected to point back at none.
TEST(GameResources, TheCatalogHoldsEveryGameTypeAndNoResources) {
  const qarto::accessory::AttachmentCatalog catalog = qarto::game_resources::attachment_catalog();
  EXPECT_EQ(catalog.registry().resources(), nullptr);
  for (const char* type : {"object.asset", "object.variant", "accessory.preview", "sprite.node", "effect.transition"}) {
    EXPECT_NE(catalog.registry().node_type(qartore::attributes::NodeTypeId(type)), nullptr) << type;
  }
  EXPECT_FALSE(catalog.borrowed());
}

// Follows a style name all the way from JSON text through the serialized scene and the live scene
// to the layer request the effect hands the renderer. The string "snake_wipe_left" must end as the
// custom style of the same lookup tested above.
TEST(GameResources, TheTransitionEffectPlaysASnakeWipeFromADocument) {
  constexpr std::string_view document = R"({"root": {"node_type": "scene.root", "children": [
    {"node_type": "scene.page", "attributes": {"node.name": {"type": "string", "value": "old"}}},
    {"node_type": "scene.page", "attributes": {"node.name": {"type": "string", "value": "new"}}},
    {"node_type": "effect.transition", "attributes": {
      "effect.from": {"type": "node_name", "value": "old"},
      "effect.to": {"type": "node_name", "value": "new"},
      "effect.style": {"type": "string", "value": "snake_wipe_left"}}}]}})";
  auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry);
  const auto serialized = qartore::scene::SerializedScene::from_json_text(document);
  ASSERT_TRUE(serialized);
  const auto scene = qartore::scene::from_serialized(*registry, *serialized);
  ASSERT_TRUE(scene);
  const auto& transition = *registry->node_type(qartore::effect::effect_transition_type());
  ASSERT_NE(transition.scene_render, nullptr);
  // The effect is the root's last child in the document, after the two pages it names, so back()
  // finds it. Adding a node after it would make this pick the wrong one.
  const qartore::core::NodeId node = scene->node(scene->root())->children().back();
  // As the renderer draws it: with the resources the registry holds, the thread's.
  ASSERT_EQ(registry->resources(), qarto::render::resources());
  qartore::renderer::RenderContext context;
  // The context takes a bare pointer, so the registry that holds the resources has to stay alive
  // until the render below is done.
  context.resources = registry->resources().get();
  const auto request = transition.scene_render(*scene, node, context);
  ASSERT_TRUE(request);
  // The source is a variant, and get_if gives null if the effect asked for something other than a
  // transition layer.
  const auto* layer = std::get_if<qartore::renderer::LayerSource::Transition>(&request->source.value);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->layer.style.custom(), nullptr);
  EXPECT_EQ(layer->layer.style.custom()->name, "qarto.SnakeWipeLeft");
}

// Constructed before the slot on its thread, so destroyed after it.
struct LateReader {
  std::atomic<bool>* saw_nothing;
  // Runs while the thread shuts down and writes through the pointer, so the pointer must be set by
  // then and its target must outlive the thread.
  ~LateReader() { saw_nothing->store(qarto::render::resources() == nullptr); }
};

// The flag starts false, so the test passes only if the reader's destructor ran and found a null
// resource pointer.
TEST(GameResourcesSlot, GivesNothingOnceDestroyed) {
  std::atomic<bool> saw_nothing{false};
  std::thread([&] {
    // A thread's thread_local objects are destroyed in reverse order of construction. This
    // declaration has to come before the first resources() call below, or the reader would go
    // first and find the slot still there.
    thread_local LateReader reader{nullptr};
    reader.saw_nothing = &saw_nothing;
    ASSERT_NE(qarto::render::resources(), nullptr);
  }).join();
  // The join has already waited for the thread's destructors, so the flag is final here.
  EXPECT_TRUE(saw_nothing.load());
}

TEST(GameResourcesSlotDeathTest, UsersStopAfterTheSlotIsGoneAndBuildersMayNotReenter) {
  // The statements start threads, so the child process runs the test binary afresh instead of
  // continuing from a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        struct LateUser {
          // Asking for a pointer after the slot is gone gives null, as the test above shows, but
          // work that needs a reference has nothing to run on and must end the process.
          ~LateUser() { qarto::render::with_render_resources([](RenderResources&) {}); }
        };
        std::thread([] {
          // Declared before the first use of the resources for the same reason as the reader
          // above: its destructor must run after the slot's.
          thread_local LateUser user;
          (void)&user;
          (void)qarto::render::resources();
        }).join();
      },
      "render resources used after this thread's slot was destroyed");
  // The builder asks for the very resources it is building. A new thread is used because its slot
  // is still empty, so the builder has to run. The builder is replaced only in the death test's
  // child process, which leaves the installed one in place for other tests.
  EXPECT_DEATH(
      {
        qarto::render::set_resources_builder([] { return qarto::render::resources(); });
        std::thread([] { (void)qarto::render::resources(); }).join();
      },
      "render resources asked for while they are being built");
}

TEST(AttachmentCatalogDeathTest, ANestedBorrowStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const qarto::accessory::AttachmentCatalog catalog = qarto::game_resources::attachment_catalog();
  // The inner borrow starts while the outer callback is still running. The process that dies is
  // the child, so the catalog here is unchanged and can be borrowed below.
  EXPECT_DEATH(catalog.borrow([&](const auto&, auto&) { catalog.borrow([](const auto&, auto&) {}); }),
               "attachment catalog already borrowed");
  // The borrow lasts exactly as long as the callback: the mark is set inside it and cleared once
  // borrow returns.
  catalog.borrow([&](const auto&, auto&) { EXPECT_TRUE(catalog.borrowed()); });
  EXPECT_FALSE(catalog.borrowed());
}

}  // namespace
