/*
 * Builds one registration per effect type, attaches the hooks that draw it, and hands the finished
 * records to the registry. A shared helper applies the application's options to each attribute
 * list and sets the default time dependence; hooks are added afterwards. Nothing reaches the
 * registry until all eight records are complete.
 */
#include "qartore/effect/register.hpp"

#include "qartore/effect/fills.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/effect/scrolly.hpp"
#include "qartore/effect/tiles.hpp"
#include "qartore/effect/transition.hpp"
#include "qartore/effect/tv_distort.hpp"

namespace qartore::effect {

using scene::NodeTypeRegistration;

namespace {

// Every list passes through `effect_attributes`, whether or not it has a font or style to adjust,
// so a new type built here gets the options' choices without further work.
NodeTypeRegistration effect_type(attributes::NodeTypeId id, std::string_view label,
                                 std::vector<attributes::AttributeSpec> specs, const EffectOptions& options,
                                 bool time_dependent) {
  NodeTypeRegistration r = NodeTypeRegistration(std::move(id), label).with_attributes(
      effect_attributes(std::move(specs), options));
  r.default_sensitivity.time = time_dependent;
  return r;
}

}  // namespace

scene::SceneResult<void> register_effect_types_with_options(scene::TypeRegistry& registry,
                                                            const EffectOptions& options) {
  NodeTypeRegistration box = effect_type(effect_box_type(), "effect box", effect_box_attributes(), options, false);
  box.render = render_effect_box;

  NodeTypeRegistration snow = effect_type(effect_static_type(), "static", effect_static_attributes(), options, true);
  snow.render = render_static;
  // The default set above says that snow depends on time; this hook answers for the single node,
  // so that switched-off snow can say no.
  snow.render_context_sensitivity = static_render_context_sensitivity;

  NodeTypeRegistration hole = effect_type(effect_hole_type(), "hole", effect_hole_attributes(), options, false);
  hole.render = render_hole;

  NodeTypeRegistration tiles = effect_type(effect_tiles_type(), "tiles", effect_tiles_attributes(), options, false);
  tiles.render = render_tiles;
  // The tiles' buffer is one repeat of the pattern, not the node's area, so the type reports its
  // bounds from the drawn buffer.
  tiles.intrinsic_bounds = tiles_intrinsic_bounds;

  NodeTypeRegistration tiler = effect_type(effect_tiler_type(), "tiler", effect_tiler_attributes(), options, true);
  // The tiler draws another node's picture, so it needs the scene to find that node and reports it
  // as a source.
  tiler.scene_render = render_tiler;
  tiler.render_sources = tiler_render_sources;
  tiler.render_context_sensitivity = tiler_render_context_sensitivity;

  NodeTypeRegistration tv =
      effect_type(effect_tv_distort_type(), "tv distort", effect_tv_distort_attributes(), options, true);
  tv.render = render_tv_distort;

  // The options serve twice here: their text becomes the default, then the helper applies their
  // choice lists.
  NodeTypeRegistration scrolly = effect_type(effect_scrolly_type(), "scrolly",
                                             effect_scrolly_attributes_with_text(options.scrolly_text), options, true);
  scrolly.render = render_scrolly;

  NodeTypeRegistration transition =
      effect_type(effect_transition_type(), "transition", effect_transition_attributes(), options, true);
  transition.scene_render = render_transition;
  transition.render_sources = transition_render_sources;
  transition.render_context_sensitivity = transition_render_context_sensitivity;

  // Pointers let the loop move each record out in turn; a braced list of the records themselves
  // would copy them.
  for (NodeTypeRegistration* type : {&box, &snow, &hole, &tiles, &tiler, &tv, &scrolly, &transition}) {
    if (auto registered = registry.register_type(std::move(*type)); !registered) return registered;
  }
  return {};
}

}  // namespace qartore::effect
