// What the renderer hands a node type's child hooks, and what they answer:
// while layers are collected, a node whose type has a render-copy override or
// a resolve-child hook is asked, for each of its children, how that child is
// drawn (the GUI bubble draws its tail child this way). The answer is a node
// drawn in its place, a copy that never uses the render cache, or none, which
// hides the child and its subtree.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::renderer {

// The renderer's state for one child: the context its own render hook gets
// (the caller's context for the child, with the registry's depth weights and,
// when the caller gives none, the registry's resources).
struct ChildRenderState {
  RenderContext context;
};

// How a child is drawn: the node to draw in its place, or none to hide it.
struct ChildVisual {
  std::optional<scene::SceneNode> node;
};

}  // namespace qartore::renderer
