// The scroll pane `gui.scroll_pane`: a container that shows its first child
// (the content) through a viewport, with a vertical bar "scroll_y" and a
// horizontal bar "scroll_x" (internal `gui.scrollbar` children) that appear
// while the content overflows. Placing and clipping the content, measuring
// it and keeping the stored offsets in range are the scroll layout's work
// (the type registers with `LayoutKind::Scroll`); the pane paints its
// background, keeps its bars in step in the composite sync, and turns keys,
// the wheel, clicks on the bar areas and its bars' value changes into new
// offsets. The main axis is vertical (rows), the cross axis horizontal.
//
// Keys: "up" "down" "left" "right" "home" "end" and the page keys, which it
// takes both as the scene names "page_up"/"page_down" that the input layer
// sends and as "pageup"/"pagedown".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::gui {

attributes::NodeTypeId scroll_pane_type();  // gui.scroll_pane

// The six scroll attributes of the layout, then fg white and bg black.
std::vector<attributes::AttributeSpec> scroll_pane_attributes();

// How the composite sync wants one internal bar.
struct ScrollbarSetup {
  std::string name;         // the bar's `gui.action`: "scroll_y" or "scroll_x"
  std::string orientation;  // "vertical" or "horizontal"
  core::Box3i bounds;
  core::Vec3i local_position;
  std::int32_t content_len = 0;
  std::int32_t visible_len = 0;
  std::int32_t offset = 0;
  render::Color fg;
  render::OptionalColor bg;
  friend bool operator==(const ScrollbarSetup&, const ScrollbarSetup&) = default;
};

std::optional<renderer::LayerRequest> render_scroll_pane(const scene::SceneNode& node,
                                                         const renderer::RenderContext& context);

// Brings both bars in line with the pane's size, content and raw offsets:
// each is created, updated or removed as the geometry shows it. Fails on a
// missing pane, an unregistered `gui.scrollbar` or a failed write; the first
// error ends the sync.
scene::SceneResult<void> sync_scroll_pane_composite(scene::Scene& scene, core::NodeId pane,
                                                    const scene::TypeRegistry& registry);
scene::SceneResult<void> sync_scrollbar(scene::Scene& scene, core::NodeId pane, const scene::TypeRegistry& registry,
                                        const ScrollbarSetup& setup);
// The pane's first internal `gui.scrollbar` child whose `gui.action` is `name`.
std::optional<core::NodeId> find_internal_scrollbar(const scene::Scene& scene, core::NodeId pane,
                                                    std::string_view name);
scene::SceneResult<void> remove_internal_scrollbar(scene::Scene& scene, core::NodeId pane, std::string_view name);
scene::SceneResult<void> set_scrollbar_attr(scene::SceneNode& bar, const attributes::AttributeId& id,
                                            attributes::AttributeValue value);

scene::EventResponse handle_scroll_pane_event(const scene::SceneNode& node, const scene::SceneEvent& event);
// Handled; one command setting the pane's attribute to `value` unless it
// holds it already (the value is not clamped: the layout does that).
scene::EventResponse scrollbar_offset_command(const scene::SceneNode& pane, const attributes::AttributeId& id,
                                              std::int32_t value);

scene::NodeTypeRegistration scroll_pane_registration();

}  // namespace qartore::gui
