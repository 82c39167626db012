// Context versions in two parts, for walks that hash the contexts of many
// nodes: the opening every sensitivity shares (the depth weights and the
// resources' version), taken once while a context stands, and the fields a
// sensitivity selects. Together they give `context_version` exactly.
#pragma once

#include <cstdint>

#include "qartore/renderer/context.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::renderer {

// The part of `context_version` every sensitivity shares. A walk sees one
// context for most of its nodes and several sensitivities among them, so it
// takes this once per context.
std::uint64_t context_opening(const RenderContext& context);
// `context_version` from the context's opening.
std::uint64_t context_version(std::uint64_t opening, const RenderContext& context,
                              const scene::RenderContextSensitivity& sensitivity);

}  // namespace qartore::renderer
