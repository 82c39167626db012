// The engine's effect node types: full-area visual effects placed in scenes
// like any other node, sized by their bounds and controlled by their
// "effect." attributes.
//
//   ids.hpp          the 8 type ids and 33 attribute ids
//   attributes.hpp   attribute declarations, `EffectOptions`
//   fills.hpp        effect.box, effect.static, effect.hole
//   tiles.hpp        effect.tiles, effect.tiler
//   tv_distort.hpp   effect.tv_distort
//   scrolly.hpp      effect.scrolly
//   transition.hpp   effect.transition
//   noise.hpp        the integer mixing of the static and the tv distort
#pragma once

#include "qartore/effect/attributes.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::effect {

// Registers box, static, hole, tiles, tiler, tv distort, scrolly and
// transition, in that order, with the options applied to their attributes;
// the five that change with the render time say so in their sensitivity. The
// first registry error is returned at once; the types before it stay.
scene::SceneResult<void> register_effect_types_with_options(scene::TypeRegistry& registry,
                                                            const EffectOptions& options);

}  // namespace qartore::effect
