// Pictures that show a subtree (a page transition, a viewport) fold its
// nodes into their own version and then compose it as a picture of its own,
// under the same context and override functions: a renderer that runs
// frames finds every change of a shown node's context or override in both,
// and draws what a fresh renderer draws.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

// R (12 × 3) holds a transition x from a box z to a page P, and a viewport
// v onto P. P (outside R) holds boxes and timed digits. Each node of P may
// see a time of its own and be overridden.
struct ShownPage {
  std::shared_ptr<resources::RenderResources> resources = test_resources();
  TypeRegistry registry = test_registry();
  Scene scene;
  NodeId r, x, v, z, p;
  std::vector<NodeId> page;
  float time = 0.0f;
  std::map<std::uint64_t, float> own_time;
  std::map<std::uint64_t, LayerRequest> overrides;
  Renderer kept;

  ShownPage() {
    registry.set_resources(resources);
    r = *scene.add_node(scene.root(), {}, box(0, 0, 12, 3));
    p = *scene.add_node(scene.root(), {}, box(0, 0, 6, 2));
    for (int i = 0; i < 6; ++i) {
      const std::string letter(1, static_cast<char>('a' + i));
      page.push_back(add(scene, p, {"test.box", letter.c_str(), box(i, 0, 1, 1)}));
      page.push_back(add(scene, p, {"test.timed", "t", box(i, 1, 1, 1)}));
    }
    z = add(scene, scene.root(), {"test.box", "z", box(0, 0, 6, 2)});
    x = add(scene, r, {"test.transition", "x", box(0, 0, 6, 2)});
    set_source(scene, x, p);
    set_int(scene, x, from_id, static_cast<std::int32_t>(z.value));
    v = add(scene, r, {"test.viewport", "v", box(6, 0, 6, 3)});
    set_source(scene, v, p);
  }

  SharedBuffer render(Renderer& renderer) {
    const auto context_of = [this](NodeId id) {
      RenderContext c;
      const auto own = own_time.find(id.value);
      c.time = own != own_time.end() ? own->second : time;
      return c;
    };
    const auto override_of = [this](NodeId id) -> std::optional<LayerRequest> {
      const auto found = overrides.find(id.value);
      if (found == overrides.end()) return std::nullopt;
      return found->second;
    };
    return renderer.render_scene_with_overrides(scene, registry, r, 12, 3, context_of, override_of);
  }
  std::vector<std::string> next_frame() {
    kept.begin_frame();
    const SharedBuffer picture = render(kept);
    kept.end_frame();
    return picture ? render::frame_rows(*picture) : std::vector<std::string>{};
  }
  std::vector<std::string> fresh() {
    Renderer renderer;
    const SharedBuffer picture = render(renderer);
    return picture ? render::frame_rows(*picture) : std::vector<std::string>{};
  }
};

LayerRequest overriding(const char* row, bool cacheable) {
  LayerRequest request = LayerRequest::make(render::picture({row}));
  request.cacheable = cacheable;
  return request;
}

// Each change reaches only nodes of P, so that only the shown picture's
// own words tell the frames apart.
TEST(ShownSubtree, PicturesFollowEveryChangeOfTheShownNodesContextsAndOverrides) {
  ShownPage x;
  std::mt19937 rng(21);
  const auto any_of_page = [&] { return x.page[rng() % x.page.size()]; };
  for (int frame = 0; frame < 300; ++frame) {
    switch (rng() % 7) {
      case 0: x.own_time[any_of_page().value] = static_cast<float>(rng() % 10) / 60.0f; break;
      case 1: x.own_time.clear(); break;
      case 2: x.overrides[any_of_page().value] = overriding(rng() % 2 ? "O" : "Q", true); break;
      case 3: x.overrides[any_of_page().value] = overriding("N", false); break;
      case 4: x.overrides.clear(); break;
      case 5: {
        const NodeId n = any_of_page();
        x.scene.node_mut(n)->set_hidden(!x.scene.node(n)->hidden());
        break;
      }
      default: x.time = static_cast<float>(frame % 10) / 60.0f; break;
    }
    EXPECT_EQ(x.next_frame(), x.fresh()) << "frame " << frame;
  }
}

}  // namespace
}  // namespace scene_render_test
