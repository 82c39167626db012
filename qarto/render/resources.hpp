// The game's render resources for the current thread: built on first use over
// the default asset store and the colour mode detected for the terminal, then
// kept for the thread's lifetime and shared with the thread's registries.
#pragma once

#include <memory>

#include "qartore/resources/resources.hpp"

namespace qarto::render {

std::shared_ptr<qartore::resources::RenderResources> resources();

}  // namespace qarto::render
