// The editor's own node types, the five its shell document uses beside the
// engine's layout and GUI types:
//
//   editor.canvas      "editor canvas"     the page canvas and other previews
//   editor.inspector   "editor inspector"  the attribute inspector
//   editor.tree        "editor tree"       a list of tree rows with a selection
//   editor.status      "editor status"     the status bar
//   editor.panel       "editor panel"      a titled frame holding content
//
// Each draws only a titled, bordered panel with an optional grey hint; what
// a tree or a canvas really shows is drawn by the editor each frame and put
// in place of the node's own picture. The tree turns keys and a few typed
// letters into "select" and tree actions; the canvas only swallows the
// release of a left click (the editor reads canvas pointers itself).
//
// These types live outside the game's registry chain: whoever builds an
// editor takes `qarto::registry::full_registry()` and then calls
// `register_editor_types`.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::editor {

qartore::attributes::NodeTypeId canvas_type();     // editor.canvas
qartore::attributes::NodeTypeId inspector_type();  // editor.inspector
qartore::attributes::NodeTypeId tree_type();       // editor.tree
qartore::attributes::NodeTypeId status_type();     // editor.status
qartore::attributes::NodeTypeId panel_type();      // editor.panel

qartore::attributes::AttributeId attr_editor_title();         // editor.title: String
qartore::attributes::AttributeId attr_editor_empty_text();    // editor.empty_text: String
qartore::attributes::AttributeId attr_editor_focus_within();  // editor.focus_within: Bool

// "editor.title" (default `title`), "editor.empty_text" "", "editor.focus_within" false.
std::vector<qartore::attributes::AttributeSpec> panel_attributes(std::string_view title);

// Registers canvas, inspector, tree, status and panel in that order. The
// first failure is returned; the types registered before it stay.
qartore::scene::SceneResult<void> register_editor_types(qartore::scene::TypeRegistry& registry);
// The game's whole registry with the editor's types after it.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> editor_registry();

// The render hook of all five: the panel over the node's current size, its
// title and focus flag, and "editor.empty_text" in grey at (1, 1) when the
// node is at least 3 rows high. None for a node without area.
std::optional<qartore::renderer::LayerRequest> render_panel_placeholder(const qartore::scene::SceneNode& node,
                                                                        const qartore::renderer::RenderContext& context);

// Keys up, down, home, end select rows (shift with up or down asks to move
// the node instead); left, right and enter ask to collapse, expand and open;
// typed " " and "o" open, "n" adds a child. The row is clamped to the
// "gui.content_len" rows before and after the key.
qartore::scene::EventResponse handle_tree_event(const qartore::scene::SceneNode& node,
                                                const qartore::scene::SceneEvent& event);
// A left-button release is handled, with no commands; nothing else is.
qartore::scene::EventResponse handle_canvas_event(const qartore::scene::SceneNode& node,
                                                  const qartore::scene::SceneEvent& event);

}  // namespace qarto::editor
