// The item widgets that share one vocabulary (`gui.items`, `gui.selected`,
// `gui.offset`, `gui.hovered`):
//
//   gui.list          a vertical list of text rows with a selected row,
//                     scrolled by `gui.offset` rows
//   gui.asset_picker  the same widget under its own id; whoever opens it
//                     fills its items (paths, possibly tens of thousands)
//   gui.tabs          the items side by side as tab labels on one line
//   gui.menu_bar      a container that paints its background; its entries
//   gui.context_menu  are children laid out as a row (bar) or column (menu)
//
// Choosing works in two steps: the selection records the current item, and
// activation also emits an activate event with `gui.action` and the index.
// Keys move a list's selection only; tabs activate at once. Nothing here
// changes `gui.offset`: keeping the selection in view is the owner's call.
// No widget of this file is ever disabled.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId list_type();          // gui.list
attributes::NodeTypeId tabs_type();          // gui.tabs
attributes::NodeTypeId menu_bar_type();      // gui.menu_bar
attributes::NodeTypeId context_menu_type();  // gui.context_menu
attributes::NodeTypeId asset_picker_type();  // gui.asset_picker

// items [], selected 0, offset 0, font "plain", fg white, bg black: the list
// and the asset picker.
std::vector<attributes::AttributeSpec> list_attributes();
// The list's six, then hovered −1.
std::vector<attributes::AttributeSpec> tabs_attributes();
// bg (48, 48, 64).
std::vector<attributes::AttributeSpec> menu_bar_attributes();
// bg (48, 48, 64), then `node.render_boundary` true: a context menu stays out
// of its parent's picture until something shows it, or its node says false.
std::vector<attributes::AttributeSpec> context_menu_attributes();

// One row per item from `gui.offset` on, each a line of the node's font
// high; the selected row black on white. Plain rows are cut with "…".
std::optional<renderer::LayerRequest> render_list(const scene::SceneNode& node,
                                                  const renderer::RenderContext& context);
// The tab labels (" item ") left to right until the width is used; the
// selected tab black on cyan when focused, else on white; the hovered one (only
// while the context's hover flag is set) white on (72, 72, 96), bold.
std::optional<renderer::LayerRequest> render_tabs(const scene::SceneNode& node,
                                                  const renderer::RenderContext& context);
// `fill_menu_background`; the context is not read.
std::optional<renderer::LayerRequest> render_menu_bar(const scene::SceneNode& node,
                                                      const renderer::RenderContext& context);
// Spaces over the node's area on `gui.bg` (no background when it is unset);
// none for a node without area.
std::optional<renderer::LayerRequest> fill_menu_background(const scene::SceneNode& node);

// The rows of one line of text in the node's font: the height of "Mg", at least 1.
std::int32_t gui_text_line_height(const scene::SceneNode& node, const renderer::RenderContext& context);
// The tab whose label spans the column (labels measured in the node's font,
// also those past the right edge); none before the first or after the last.
std::optional<std::int32_t> index_from_tab_position(const scene::SceneNode& node, std::int32_t column,
                                                    const renderer::RenderContext& context);
// Handled. For an index among the items: `gui.selected` set to it, then an
// activate event with `gui.action` (empty when none) and the index, both to
// `target`; an index outside them changes nothing.
scene::EventResponse select_and_activate(const scene::SceneNode& node, core::NodeId target, std::int32_t index);
// Keys, clicks and pointer moves of lists, asset pickers and tabs.
scene::EventResponse handle_selectable_list_event(const scene::SceneNode& node, const scene::SceneEvent& event,
                                                  const renderer::RenderContext& context);

scene::NodeTypeRegistration list_registration();
scene::NodeTypeRegistration tabs_registration();
scene::NodeTypeRegistration menu_bar_registration();
scene::NodeTypeRegistration context_menu_registration();
scene::NodeTypeRegistration asset_picker_registration();

}  // namespace qartore::gui
