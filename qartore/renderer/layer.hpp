// What a node type's render hook answers the renderer: a picture (a buffer, or
// a viewport, tiled viewport or transition that the renderer resolves into
// one) and how it is placed, clipped, ordered and blended; and the resolved
// layer it becomes on the surface being composed.
//
// Header-only records: the scene's registry and layout pass hold hooks that
// return them, while the renderer proper (qartore/scene_renderer) reads scenes.
// Keeping these below the scene keeps the modules' dependencies one way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/material.hpp"
#include "qartore/render/transition.hpp"

namespace qartore::renderer {

// How a viewport's window is placed on its source picture.
struct ViewportCamera {
  // From the viewing node's render context; used instead of `target` when present.
  std::optional<core::Vec2f> context_target;
  // The point to centre on; a negative x or y means the picture's centre.
  core::Vec2f target;
  core::Vec2i offset;
  // When present, the window is first filled with spaces on this background.
  std::optional<render::Color> background;
  friend bool operator==(const ViewportCamera&, const ViewportCamera&) = default;
};

// A page transition between the pictures of two nodes.
struct TransitionLayer {
  std::optional<core::NodeId> from;
  std::optional<core::NodeId> to;
  // False: the `to` picture alone.
  bool active = false;
  float progress = 0.0f;
  render::TransitionStyle style = render::TransitionStyle::Builtin::Fade;
  render::Color fg;
  render::Color bg;
  std::uint32_t seed = 0;
  friend bool operator==(const TransitionLayer&, const TransitionLayer&) = default;
};

struct LayerSource {
  struct Plain {
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  struct Viewport {
    ViewportCamera camera;
    core::NodeId node;
    std::int32_t width = 1;
    std::int32_t height = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
  };
  struct TiledViewport {
    core::NodeId node;
    std::int32_t width = 1;
    std::int32_t height = 1;
    core::Vec2i scroll;
    friend bool operator==(const TiledViewport&, const TiledViewport&) = default;
  };
  struct Transition {
    TransitionLayer layer;
    friend bool operator==(const Transition&, const Transition&) = default;
  };

  std::variant<Plain, Viewport, TiledViewport, Transition> value;
  friend bool operator==(const LayerSource&, const LayerSource&) = default;
};

struct LayerRequest {
  LayerSource source;
  // The picture of a Plain source; for the others the shared placeholder that
  // resolution replaces. Copies share it.
  std::shared_ptr<const render::Buffer> buffer;
  // The part of `buffer` to paint.
  core::Rect2i src;
  // Where the top-left cell of `src` lands, relative to the node's origin.
  core::Vec2i offset;
  std::optional<core::Rect2i> clip;
  core::Depth depth;
  render::Material material;
  // False keeps the request out of the renderer's layer cache.
  bool cacheable = true;
  // True adds the node's screen row to the layer's sort key.
  bool depth_by_row = false;

  // A Plain request showing the whole of `buffer`.
  static LayerRequest make(render::Buffer buffer) {
    LayerRequest request;
    request.src = core::Rect2i{{0, 0}, buffer.size()};
    request.buffer = std::make_shared<const render::Buffer>(std::move(buffer));
    return request;
  }
  // Width and height are raised to at least 1. All share one blank 1 by 1
  // placeholder, made once: viewports, tilers and transitions ask for a
  // request every frame, and resolution replaces the placeholder anyway. No
  // cache may take its identity for the picture: the surface version gives
  // an override of these sources a fresh stamp instead. None only when the
  // placeholder cannot be made.
  static std::optional<LayerRequest> viewport(core::NodeId node, std::int32_t width, std::int32_t height,
                                              const ViewportCamera& camera) {
    return placeholder(LayerSource::Viewport{camera, node, at_least_one(width), at_least_one(height)});
  }
  static std::optional<LayerRequest> tiled_viewport(core::NodeId node, std::int32_t width, std::int32_t height,
                                                    std::int32_t scroll_x, std::int32_t scroll_y) {
    return placeholder(
        LayerSource::TiledViewport{node, at_least_one(width), at_least_one(height), {scroll_x, scroll_y}});
  }
  static std::optional<LayerRequest> transition(const TransitionLayer& layer) {
    return placeholder(LayerSource::Transition{layer});
  }

 private:
  static std::int32_t at_least_one(std::int32_t n) { return n < 1 ? 1 : n; }
  static const std::shared_ptr<const render::Buffer>& shared_placeholder() {
    static const std::shared_ptr<const render::Buffer> blank = [] {
      auto buffer = render::Buffer::make(1, 1);
      return buffer ? std::make_shared<const render::Buffer>(std::move(*buffer)) : nullptr;
    }();
    return blank;
  }
  template <typename Source>
  static std::optional<LayerRequest> placeholder(Source source) {
    const std::shared_ptr<const render::Buffer>& blank = shared_placeholder();
    if (!blank) return std::nullopt;
    LayerRequest request;
    request.src = core::Rect2i{{0, 0}, blank->size()};
    request.buffer = blank;
    request.source.value = std::move(source);
    return request;
  }
};

// One request placed on the surface being composed; layers are painted in
// ascending order of `key`.
struct ResolvedLayer {
  // The node whose request this is.
  core::NodeId node;
  // The request's picture, or the resolved viewport, tile or transition
  // picture, or a flipped copy. Shared, never copied.
  std::shared_ptr<const render::Buffer> buffer;
  // The part of `buffer` to paint.
  core::Rect2i src;
  // The surface cell on which the top-left cell of `src` lands.
  core::Vec2i dest;
  // The sort key, also added to every painted cell's depth in the depth test.
  core::Depth key;
  render::Material material;
  // In surface cells; none paints unclipped.
  std::optional<core::Rect2i> clip;
  friend bool operator==(const ResolvedLayer&, const ResolvedLayer&) = default;
};

}  // namespace qartore::renderer
