/*
 * Turns a viewport node into a request to draw another node of the scene through a camera.
 * Drawing, measuring and reporting the source all go through resolve_viewport_source, so for the
 * same scene they agree on the node. Camera settings are handed on as stored, while
 * viewport_camera_target works out the centre fallback separately. Only the attribute keys are
 * kept between calls.
 */
#include "qartore/gui/viewport.hpp"

#include "qartore/attributes/access.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using renderer::LayerRequest;
using renderer::RenderContext;
namespace spec = attributes::spec;

namespace {

// Read of every viewport every frame: the keys are made once.
struct Keys {
  attributes::AttributeKey source{attr_gui_viewport_source()};
  attributes::AttributeKey target{attr_gui_camera_target()};
  attributes::AttributeKey offset{attr_gui_camera_offset()};
};
// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe.
const Keys& keys() {
  static const Keys table;
  return table;
}

core::Vec2f raw_camera_target(const scene::SceneNode& node) {
  // The fallback is not negative, so it counts as a real target at the origin, unlike the
  // attribute's default of (−1, −1).
  return attributes::vec2f_or(node.stored_attribute(keys().target), {0.0f, 0.0f});
}

}  // namespace

attributes::NodeTypeId viewport_type() { return attributes::NodeTypeId("gui.viewport"); }

std::vector<AttributeSpec> viewport_attributes() {
  return {
      spec::node_name_attr(attr_gui_viewport_source(), "source", ""),
      AttributeSpec{attr_gui_viewport_bg(), "background", KindIndex::OptionalColor,
                    AttributeValue(render::OptionalColor()), EditorHint::of(EditorHint::Kind::Color), 0},
      AttributeSpec{attr_gui_camera_offset(), "camera offset", KindIndex::Vec2i, AttributeValue(core::Vec2i{0, 0}),
                    EditorHint::plain(), 0},
      AttributeSpec{attr_gui_camera_target(), "camera target", KindIndex::Vec2f,
                    AttributeValue(core::Vec2f{-1.0f, -1.0f}), EditorHint::plain(), 0},
  };
}

std::optional<core::NodeId> resolve_viewport_source(const scene::Scene& scene, core::NodeId viewport) {
  const scene::SceneNode* node = scene.node(viewport);
  if (node == nullptr) return std::nullopt;
  return scene.resolve_named_source(viewport,
                                    attributes::name_or_empty(node->stored_attribute(keys().source)));
}

core::Vec2f viewport_camera_target(const scene::SceneNode& node, std::int32_t width, std::int32_t height) {
  const core::Vec2f target = raw_camera_target(node);
  // One negative coordinate discards both: in an 80 by 24 box, (10, −1) gives (40, 12), not (10,
  // 12). NaN fails the comparison and gives the centre too.
  if (target.x >= 0.0f && target.y >= 0.0f) return target;
  return {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
}

std::optional<LayerRequest> render_viewport(const scene::Scene& scene, core::NodeId viewport,
                                            const RenderContext& context) {
  const scene::SceneNode* node = scene.node(viewport);
  if (node == nullptr) return std::nullopt;
  const std::optional<core::NodeId> source = resolve_viewport_source(scene, viewport);
  if (!source) return std::nullopt;
  // The viewport's own size, not the source's.
  const core::Size2i size = node_size(*node);
  renderer::ViewportCamera camera;
  camera.context_target = context.camera_target;
  camera.background = optional_color_attr(*node, attr_gui_viewport_bg());
  // Passed raw: the centre from viewport_camera_target would hide from the renderer that no target
  // was set.
  camera.target = raw_camera_target(*node);
  camera.offset = attributes::vec2i_or(node->stored_attribute(keys().offset), {0, 0});
  return LayerRequest::viewport(*source, size.width, size.height, camera);
}

std::optional<core::Size2i> viewport_intrinsic_size(const scene::Scene& scene, core::NodeId viewport) {
  const std::optional<core::NodeId> source = resolve_viewport_source(scene, viewport);
  // An unresolved source and a missing node both become null, so one check covers them.
  const scene::SceneNode* node = source ? scene.node(*source) : nullptr;
  if (node == nullptr) return std::nullopt;
  const core::Size2i size = node_size(*node);
  // One empty side is enough to give no size: 0 by 5 yields nothing.
  if (size.width < 1 || size.height < 1) return std::nullopt;
  return size;
}

std::vector<core::NodeId> viewport_render_sources(const scene::Scene& scene, core::NodeId viewport) {
  if (const auto source = resolve_viewport_source(scene, viewport)) return {*source};
  return {};
}

scene::NodeTypeRegistration viewport_registration() {
  auto registration =
      scene::NodeTypeRegistration(viewport_type(), "viewport").with_attributes(viewport_attributes());
  // Uses the scene-level hook because finding the source takes the whole scene, not just the node.
  registration.scene_render = render_viewport;
  registration.render_sources = viewport_render_sources;
  registration.intrinsic_size = viewport_intrinsic_size;
  // render_viewport copies the context's camera target into its request, so its result depends on
  // that target.
  registration.default_sensitivity.camera_target = true;
  return registration;
}

}  // namespace qartore::gui
