#include "qarto/render/resources.hpp"

#include <atomic>

#include "qarto/assets/stores.hpp"
#include "qarto/render/output_color.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::render {
namespace {

using qartore::resources::RenderResources;

std::atomic<ResourcesBuilder> installed_builder{nullptr};

// Set when the thread's slot is destroyed. A plain bool is trivially
// destructible, so it can still be read by code that runs during the
// thread's teardown after the slot is gone.
thread_local bool slot_destroyed = false;
// Set while this thread's slot is being filled: a builder that asks for the
// slot again would otherwise re-enter the slot's initialisation.
thread_local bool slot_building = false;

struct Slot {
  std::shared_ptr<RenderResources> held;
  Slot() {
    const ResourcesBuilder builder = installed_builder.load();
    slot_building = true;
    held = builder ? builder() : base_resources();
    slot_building = false;
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() { slot_destroyed = true; }
};

}  // namespace

void set_resources_builder(ResourcesBuilder builder) { installed_builder.store(builder); }

std::shared_ptr<RenderResources> base_resources() {
  const qartore::render::OutputColorMode mode = detect_output_color_mode();
  auto store = std::make_unique<qartore::assets::OverlayAssetStore>(assets::default_asset_store());
  auto built = std::make_shared<RenderResources>(std::move(store), mode);
  built->with_sprites([mode](qartore::render::SpriteCache& sprites) { sprites.set_mode(mode); });
  return built;
}

std::shared_ptr<RenderResources> resources() {
  if (slot_destroyed) return nullptr;
  if (slot_building) qartore::core::fatal("render resources asked for while they are being built");
  thread_local const Slot slot;
  return slot.held;
}

std::shared_ptr<RenderResources> live_resources() {
  auto held = resources();
  if (!held) qartore::core::fatal("render resources used after this thread's slot was destroyed");
  return held;
}

void with_sprite_cache(qartore::render::OutputColorMode mode) {
  with_render_resources([mode](RenderResources& resources) {
    resources.with_sprites([mode](qartore::render::SpriteCache& sprites) { sprites.set_mode(mode); });
  });
}

std::optional<qartore::renderer::LayerRequest> render_sprite_node(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext& context) {
  return with_render_resources([&](RenderResources& resources) {
    qartore::renderer::RenderContext own = context;
    own.resources = &resources;
    own.layer_weight = 1000;
    own.row_weight = 2;
    return qartore::sprite_node::render_sprite_node(node, own);
  });
}

void stamp_mover_row_depths(qartore::render::Buffer& buffer, std::int32_t depth) {
  buffer.stamp_row_depths(2, qartore::core::wrapping_add(qartore::core::wrapping_mul(2, depth), 1));
}

}  // namespace qarto::render
