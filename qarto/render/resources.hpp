// The game's render resources for the current thread: built on first use,
// kept for the thread's lifetime and shared with the thread's registries, so
// that node render hooks, the renderer's caches and the accessory code all
// see one instance.
//
//   ResourcesBuilder, set_resources_builder   what a thread's slot is filled with
//   resources                                 the thread's slot
//   with_render_resources, with_render_assets, with_sprite_cache
//   render_sprite_node                        the sprite hook with the thread's resources
//   stamp_mover_row_depths                    row depths of a moving figure
//
// The game's full resources (its configuration documents, fonts and
// transitions) come from modules above this one: `qarto/game_resources`
// builds them and installs its builder here (`game_resources::install`, once
// at start). Until a builder is installed, a slot holds the default asset
// store and the detected colour mode only.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "qartore/render/buffer.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::render {

using ResourcesBuilder = std::shared_ptr<qartore::resources::RenderResources> (*)();

// Every slot filled after this call is built by `builder` (nullptr: the
// default). Slots already filled keep what they hold.
void set_resources_builder(ResourcesBuilder builder);

// Fresh resources over the default asset store and the detected colour mode,
// the mode handed to the sprite cache: the start of every builder.
std::shared_ptr<qartore::resources::RenderResources> base_resources();

// This thread's resources, built on the first call; the same instance on
// every later call. Nullptr once the thread's slot has been destroyed (while
// the thread ends).
std::shared_ptr<qartore::resources::RenderResources> resources();

// This thread's resources, or the program stops when the slot is gone.
std::shared_ptr<qartore::resources::RenderResources> live_resources();

// Runs `f(RenderResources&)` with the current thread's render resources, held
// for the call.
template <typename F>
decltype(auto) with_render_resources(F&& f) {
  const std::shared_ptr<qartore::resources::RenderResources> held = live_resources();
  return std::forward<F>(f)(*held);
}

// Runs `f(const AssetStore&)` with the asset store of the current thread's
// render resources.
template <typename F>
decltype(auto) with_render_assets(F&& f) {
  const std::shared_ptr<qartore::resources::RenderResources> held = live_resources();
  return std::forward<F>(f)(held->assets());
}

// Sets the colour mode of this thread's sprite cache, borrowed exclusively
// (a nested borrow stops the program); the application calls it while it is
// built, with the mode it settled on.
void with_sprite_cache(qartore::render::OutputColorMode mode);

// The engine's sprite node drawing with this thread's resources and the
// game's depth steps (1000 a layer, 2 a row); the rest of the context as
// given.
std::optional<qartore::renderer::LayerRequest> render_sprite_node(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext& context);

// Row i of the buffer gets the depth 2·depth + 1 + 2·i (wrapping), so that a
// moving figure sorts between the ground rows of the sprites around it.
void stamp_mover_row_depths(qartore::render::Buffer& buffer, std::int32_t depth);

}  // namespace qarto::render
