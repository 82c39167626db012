// Snakes drawn by a renderer kept from beat to beat: the snake's hook is
// asked again only at the beats where its picture can change, and every
// frame is the one a fresh renderer draws at that beat.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2i;
using qartore::render::frame_rows;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::renderer::Renderer;
using qartore::renderer::SharedBuffer;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::SceneNode;
using qartore::scene::TypeRegistry;

// The crowns' catalog, for the crowned snakes.
const bool crowns_installed = (qarto::game_resources::install(), true);

std::uint64_t snake_hook_calls = 0;

std::optional<LayerRequest> counted_render_snake(const SceneNode& node, const RenderContext& context) {
  ++snake_hook_calls;
  return render_snake(node, context);
}

// The world's types with the snake's render hook counted.
TypeRegistry counting_registry() {
  const TypeRegistry world = world_test::world_registry();
  auto registry = qarto::scene::core_registry_without_resources();
  EXPECT_TRUE(registry);
  for (const auto& [id, registration] : world.types()) {
    if (registry->node_type(id) != nullptr) continue;
    NodeTypeRegistration copy = registration;
    if (id == snake_type()) copy.render = counted_render_snake;
    EXPECT_TRUE(registry->register_type(std::move(copy))) << id.as_str();
  }
  return std::move(*registry);
}

constexpr std::int32_t frame_width = 16;
constexpr std::int32_t frame_height = 6;

// A world with one snake, drawn at a beat by the kept renderer or a fresh one.
struct BeatWorld {
  TypeRegistry registry = counting_registry();
  qartore::scene::Scene scene;
  NodeId s;
  Renderer kept;

  explicit BeatWorld(std::int32_t width) {
    const auto* type = registry.node_type(snake_type());
    s = scene.add_typed_node(scene.root(), snake_type(), {0, 0, 0}, box(frame_width, frame_height), type->specs)
            .value();
    set(attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{6, 2}, {4, 2}, {2, 2}, {0, 2}, {0, 3}}));
    set(attr_snake_width(), AttributeValue(width));
    set(attr_snake_max_width(), AttributeValue(8));
  }
  void set(const qartore::attributes::AttributeId& id, AttributeValue value) {
    auto written = scene.node_mut(s)->set_attribute(id, std::move(value));
    ASSERT_TRUE(written) << written.error().message();
  }
  SharedBuffer draw(Renderer& renderer, std::uint64_t beat) {
    RenderContext context = registry.render_context();
    context.beat = beat;
    return renderer.render_scene(scene, registry, scene.root(), frame_width, frame_height,
                                 [&](NodeId) { return context; });
  }
  // The kept renderer's frame at `beat`, and how often it asked the snake's hook.
  std::pair<SharedBuffer, std::uint64_t> kept_frame(std::uint64_t beat) {
    const std::uint64_t before = snake_hook_calls;
    kept.begin_frame();
    SharedBuffer frame = draw(kept, beat);
    kept.end_frame();
    return {std::move(frame), snake_hook_calls - before};
  }
  SharedBuffer fresh_frame(std::uint64_t beat) {
    // Nothing the snakes' own pictures keep either.
    forget_kept_snake_pictures();
    Renderer fresh;
    return draw(fresh, beat);
  }
};

// Runs the kept renderer over `beats` beats from `first`, `change` applied
// before each, and checks each frame against a fresh renderer's; the beats
// at which the hook was asked.
std::vector<std::uint64_t> asked_beats(BeatWorld& w, std::uint64_t first, std::uint64_t beats, const char* name,
                                       const std::function<void(BeatWorld&, std::uint64_t)>& change = {}) {
  std::vector<std::uint64_t> asked;
  for (std::uint64_t b = first; b < first + beats; ++b) {
    if (change) change(w, b);
    const auto [kept, calls] = w.kept_frame(b);
    const SharedBuffer fresh = w.fresh_frame(b);
    EXPECT_TRUE(kept && fresh) << name << ": beat " << b;
    if (!kept || !fresh) return asked;
    EXPECT_TRUE(*kept == *fresh) << name << ": beat " << b << "\n"
                                 << testing::PrintToString(frame_rows(*kept)) << "\n"
                                 << testing::PrintToString(frame_rows(*fresh));
    EXPECT_LE(calls, 1u) << name << ": beat " << b;
    if (calls > 0) asked.push_back(b);
  }
  return asked;
}

TEST(KeptSnakePictures, TheHookIsAskedOnlyWhereThePictureCanChange) {
  ASSERT_TRUE(crowns_installed);
  const AttributeId animation = qartore::animator::attr_actor_animation();
  const struct {
    const char* name;
    std::int32_t width;
    std::vector<std::pair<AttributeId, AttributeValue>> attributes;
    bool every_beat;
  } cases[] = {
      {"narrow", 1, {}, false},
      {"narrow, named, variant 3", 1, {{qartore::scene::attr_node_name(), text("ana")}, {attr_snake_variant(), AttributeValue(3)}}, false},
      {"wide", 4, {{qartore::scene::attr_node_name(), text("bo")}}, false},
      {"narrow, zapped", 1, {{animation, text("zap")}}, true},
      {"wide, zapped", 4, {{animation, text("zap")}}, true},
      {"narrow, spotlit", 1, {{attr_actor_spotlight(), AttributeValue(true)}}, true},
      {"narrow, crowned", 1, {{attr_snake_accessories(), accessories({"accessories/king-crown.json"})}}, true},
      {"wide, crowned", 4, {{attr_snake_accessories(), accessories({"accessories/king-crown.json"})}}, true},
  };
  for (const auto& c : cases) {
    BeatWorld w(c.width);
    for (const auto& [id, value] : c.attributes) w.set(id, value);
    const SnakeBeatReading reading = snake_beat_reading(*w.scene.node(w.s));
    ASSERT_EQ(reading.every_beat, c.every_beat) << c.name;
    // Two whole blink cycles, from a beat well into the game.
    constexpr std::uint64_t first = 1000;
    constexpr std::uint64_t beats = 2 * qarto::skins::blink_cycle;
    const std::vector<std::uint64_t> asked = asked_beats(w, first, beats, c.name);
    // The picture can change at the first beat drawn and wherever the
    // reading foresees a change; a picture that reads every beat is asked
    // at every beat.
    std::vector<std::uint64_t> may_change{first};
    for (std::uint64_t b = first; b + 1 < first + beats; ++b) {
      if (snake_next_look_change(reading, b) == b + 1) may_change.push_back(b + 1);
    }
    for (const std::uint64_t b : asked)
      EXPECT_TRUE(std::ranges::find(may_change, b) != may_change.end()) << c.name << ": asked at beat " << b;
    if (c.every_beat) {
      EXPECT_EQ(asked.size(), beats) << c.name;
    } else {
      // Asked when the eyes shut, twice in the two cycles; opened again they
      // show the picture kept from before the blink.
      EXPECT_GE(asked.size(), 2u) << c.name;
      EXPECT_LE(asked.size(), 5u) << c.name;
    }
  }
}

TEST(KeptSnakePictures, AChangeOfTheSnakeBetweenBeatsIsDrawnAtOnce) {
  ASSERT_TRUE(crowns_installed);
  const struct {
    const char* name;
    std::int32_t width;
    std::function<void(BeatWorld&, std::uint64_t)> change;
    // The beats, from the first, at which the change is made; the hook is asked then.
    std::vector<std::uint64_t> changed;
  } cases[] = {
      {"moves on",
       1,
       [](BeatWorld& w, std::uint64_t b) {
         if (b == 7 || b == 30)
           w.set(attr_snake_trail(),
                 vec2i_list(std::vector<Vec2i>{{static_cast<std::int32_t>(b % 4) * 2 + 6, 2}, {4, 2}, {2, 2}}));
       },
       {7, 30}},
      {"spotlit, then not",
       1,
       [](BeatWorld& w, std::uint64_t b) {
         if (b == 5) w.set(attr_actor_spotlight(), AttributeValue(true));
         if (b == 11) w.set(attr_actor_spotlight(), AttributeValue(false));
       },
       {5, 6, 7, 8, 9, 10, 11}},
      {"zapped, then not",
       4,
       [](BeatWorld& w, std::uint64_t b) {
         if (b == 3) w.set(qartore::animator::attr_actor_animation(), text("zap"));
         if (b == 8) w.set(qartore::animator::attr_actor_animation(), text("idle"));
       },
       {3, 4, 5, 6, 7, 8}},
      {"crowned, then bare",
       1,
       [](BeatWorld& w, std::uint64_t b) {
         if (b == 20) w.set(attr_snake_accessories(), accessories({"accessories/king-crown.json"}));
         if (b == 24) w.set(attr_snake_accessories(), accessories({}));
       },
       {20, 21, 22, 23, 24}},
      {"another skin", 1,
       [](BeatWorld& w, std::uint64_t b) {
         if (b == 12) w.set(attr_snake_skin(), text("noodle"));
       },
       {12}},
  };
  for (const auto& c : cases) {
    BeatWorld w(c.width);
    const std::uint64_t first = 2000;
    const std::vector<std::uint64_t> asked =
        asked_beats(w, first, qarto::skins::blink_cycle, c.name,
                    [&](BeatWorld& world, std::uint64_t b) { c.change(world, b - first); });
    for (const std::uint64_t b : c.changed)
      EXPECT_TRUE(std::ranges::find(asked, first + b) != asked.end()) << c.name << ": not asked at beat " << b;
    // Otherwise only the first beat and the blinks ask it (a snake blinks
    // at most twice in one cycle's beats).
    EXPECT_LE(asked.size(), c.changed.size() + 3) << c.name;
  }
}

}  // namespace
