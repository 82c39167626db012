// The select `gui.select`: a one-line choice among the texts of `gui.items`,
// showing `gui.value` with a "v" marker at its right end. "left" and "right"
// cycle through the items in place (wrapping, also when disabled) and report
// each step as a value-changed event with `gui.action`; Enter, Space or a
// click ask the application to open a full list, with the activate event
// "gui.select.open" (index −1). `gui.selected` is written with the value and
// read by neither drawing nor cycling.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId select_type();  // gui.select

// The action of the activate event that asks for the full choice list.
inline constexpr std::string_view select_open_action = "gui.select.open";

// items [], value "", align "left", show marker, font "plain", selected 0,
// action "", fg black, bg white, enabled.
std::vector<attributes::AttributeSpec> select_attributes();

enum class CycleDirection : std::uint8_t { Forward, Backward };

// The index after (or before) the first item equal to the value, wrapping; a
// value among none counts as the first. `items` must not be empty.
std::size_t cycled_selection(const std::vector<std::string>& items, std::string_view value, CycleDirection direction);

scene::EventResponse handle_select_event(const scene::SceneNode& node, const scene::SceneEvent& event);

// The value in the node's font, aligned in the space left of the marker and
// cut at it (no ellipsis), over the palette's colours.
std::optional<renderer::LayerRequest> render_select(const scene::SceneNode& node,
                                                    const renderer::RenderContext& context);

scene::NodeTypeRegistration select_registration();

}  // namespace qartore::gui
