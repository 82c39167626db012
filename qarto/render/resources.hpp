// The game's render resources for the current thread: built on first use over
// the default asset store and the colour mode detected for the terminal, then
// kept for the thread's lifetime and shared with the thread's registries.
#pragma once

#include <memory>
#include <utility>

#include "qartore/resources/resources.hpp"

namespace qarto::render {

std::shared_ptr<qartore::resources::RenderResources> resources();

// Runs `f(RenderResources&)` with the current thread's render resources, held
// for the call.
template <typename F>
decltype(auto) with_render_resources(F&& f) {
  const std::shared_ptr<qartore::resources::RenderResources> held = resources();
  return std::forward<F>(f)(*held);
}

// Runs `f(const AssetStore&)` with the asset store of the current thread's
// render resources.
template <typename F>
decltype(auto) with_render_assets(F&& f) {
  const std::shared_ptr<qartore::resources::RenderResources> held = resources();
  return std::forward<F>(f)(held->assets());
}

}  // namespace qarto::render
