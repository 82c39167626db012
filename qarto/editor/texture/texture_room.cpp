// The Texture workspace as the core sees it: each of the core's questions
// answered from the workspace's own operations, and the events on its own
// widgets, recognised by their shell node names.
#include <array>
#include <string_view>

#include "qarto/editor/texture/texture.hpp"

namespace qarto::editor {

namespace {

using qartore::scene::KeyPhase;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEventKind;

// Connects the editor core to the Texture workspace, mostly by handing each request on to one
// operation. `dispatch_workspace_event` splits an event first by its kind and then by its target,
// which is looked up by node name. A branch that knows the target calls a handler and returns an
// empty success; otherwise the result is empty, which means the event was not taken here. The
// handlers work on the shared `texture` state. The tables give the names used for focus stops and
// for layer buttons.
constexpr std::array<NamedStop, 9> texture_stops{{
    {"editor.texture_open", "open texture"},
    {"editor.texture_tool", "tool"},
    {"editor.texture_palette", "view"},
    {"editor.texture_layer_hits", "layers"},
    {"editor.texture_glyph_family", "brush glyph"},
    {"editor.texture_glyph_picker", "glyph picker"},
    {"editor.texture_glyph", "glyph"},
    {"editor.texture_fg", "brush colours"},
    {"editor.texture_canvas", "texture"},
}};

// The layer buttons, in button order.
constexpr std::array<std::string_view, 4> texture_layer_buttons{
    "editor.texture_layer_base", "editor.texture_layer_mask", "editor.texture_layer_hits",
    "editor.texture_layer_overlay"};

// A named key pressed or held down: its name, else null.
const std::string* held_key_name(const SceneEventKind::Key& key) {
  // Releases are dropped so that a key acts once when pressed and again for each repeat, but not
  // when let go.
  if (key.phase == KeyPhase::Release) return nullptr;
  return key.key.name();
}

}  // namespace

EditorResult<> TextureWorkspace::sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) {
  return sync_texture_widgets(registry);
}

EditorResult<> TextureWorkspace::render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                                          const qartore::renderer::RenderContext& frame,
                                                          OverrideMap& drawn) {
  return render_texture_widgets(registry, frame, drawn);
}

// Empty without an open texture; otherwise the stem and whether the history holds unsaved changes.
std::optional<std::pair<std::string, bool>> TextureWorkspace::workspace_file() const {
  if (!texture.stack) return std::nullopt;
  return std::pair{texture.stack->stem, texture.history.is_dirty()};
}

DocumentResult<> TextureWorkspace::save_workspace_file(const qartore::assets::AssetStore& store) {
  save_texture(store);
  return {};
}

// An empty optional means the command is not one of this workspace's, which differs from a result
// that holds success. A new texture command has to be listed in the switch, or it falls to the
// default and is never passed on.
std::optional<DocumentResult<>> TextureWorkspace::apply_workspace_command(const qartore::assets::AssetStore& store,
                                                                          EditorCommand command) {
  switch (command) {
    case EditorCommand::Save:
    case EditorCommand::Undo:
    case EditorCommand::Redo:
    case EditorCommand::Copy:
    case EditorCommand::Cut:
    case EditorCommand::Paste:
    case EditorCommand::TextureFramePrev:
    case EditorCommand::TextureFrameNext:
    case EditorCommand::TextureFrameAdd:
    case EditorCommand::TextureFramePlay:
      apply_texture_command(store, command);
      return DocumentResult<>{};
    default:
      return std::nullopt;
  }
}

void TextureWorkspace::open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) {
  open_texture_asset(store, path);
}

bool TextureWorkspace::cancel_workspace_step(qartore::gui::GuiState&) { return cancel_texture_step(); }

std::vector<std::pair<qartore::core::NodeId, std::string_view>> TextureWorkspace::workspace_focus_stops() const {
  return named_stops(texture_stops);
}

std::vector<FocusGroup> TextureWorkspace::workspace_focus_groups() const { return {}; }

void TextureWorkspace::workspace_focus_moved() {}

// Takes nothing at this stage; the workspace's widgets are served by `dispatch_workspace_event`.
bool TextureWorkspace::handle_workspace_event(qartore::gui::GuiState&, const qartore::scene::SceneEvent&) {
  return false;
}

std::optional<EditorResult<>> TextureWorkspace::dispatch_workspace_event(const qartore::scene::TypeRegistry&,
                                                                         const qartore::assets::AssetStore& store,
                                                                         const qartore::scene::SceneEvent& event) {
  // The name is resolved anew for each test, so no node id is kept that could go stale when the
  // widgets change. A name that is not found matches no event.
  const auto target_is = [&](std::string_view name) {
    const auto found = shell.find_by_name(name);
    return found && *found == event.target;
  };
  const auto& kind = event.kind;
  if (const auto* key = kind.get_if<SceneEventKind::Key>()) {
    const std::string* name = held_key_name(*key);
    // A release or a key without a name is left untaken, even when it is aimed at the canvas.
    if (name == nullptr) return std::nullopt;
    if (target_is("editor.texture_canvas")) {
      handle_texture_key(*name, key->modifiers.shift);
    } else if (target_is("editor.texture_glyph_picker")) {
      handle_glyph_picker_key(*name, key->modifiers.shift);
    } else {
      return std::nullopt;
    }
    return EditorResult<>{};
  }
  if (const auto* typed = kind.get_if<SceneEventKind::Text>()) {
    // A space typed on the picker is turned into the key name its handler knows, and toggles the
    // highlighted sub-cell. On the canvas the same space goes to `handle_texture_typed` and
    // stamps.
    if (typed->text == " " && target_is("editor.texture_glyph_picker")) {
      // Shift has no part in toggling, so false is passed whatever the modifiers were.
      handle_glyph_picker_key("space", false);
    } else if (typed->text.size() == 1 && target_is("editor.texture_canvas")) {
      handle_texture_typed(store, typed->text);
    } else {
      return std::nullopt;
    }
    return EditorResult<>{};
  }
  if (const auto* action = kind.get_if<SceneEventKind::Action>()) {
    if (target_is("editor.texture_open")) {
      texture_open_prompt();
    } else if (target_is("editor.texture_tool")) {
      choose_texture_tool(action->index);
    } else if (target_is("editor.texture_palette")) {
      choose_texture_palette(action->index);
    } else if (target_is("editor.texture_glyph_family")) {
      set_glyph_composer_family(action->index);
    } else if (target_is("editor.texture_fg") || target_is("editor.texture_bg")) {
      // Both colour buttons open the same modal; the flag is true for the background and false for
      // the foreground.
      pending_modal = ModalRequest{ModalRequest::BrushColor{target_is("editor.texture_bg")}};
    } else {
      // `target_is` serves as the predicate over the names, so the match found is the name of the
      // pressed button, which `toggle_texture_layer` compares again. No match means the action
      // came from a widget not handled here.
      const auto layer = std::ranges::find_if(texture_layer_buttons, target_is);
      if (layer == texture_layer_buttons.end()) return std::nullopt;
      toggle_texture_layer(*layer);
    }
    return EditorResult<>{};
  }
  if (const auto* change = kind.get_if<SceneEventKind::ValueChanged>()) {
    const auto* text = change->value.get_if<std::string>();
    // Both the type of the value and the target must fit; a change that carries no text is left
    // untaken.
    if (text == nullptr || !target_is("editor.texture_glyph")) return std::nullopt;
    handle_texture_glyph_input(*text);
    return EditorResult<>{};
  }
  if (const auto* pointer = kind.get_if<SceneEventKind::Pointer>()) {
    if (target_is("editor.texture_canvas")) {
      // The canvas needs every phase and button, because strokes, drags and hovering are told
      // apart in the handler.
      handle_texture_canvas_pointer(pointer->button, pointer->phase, pointer->position.x, pointer->position.y);
    } else if (target_is("editor.texture_glyph_picker")) {
      // The picker acts on the release of the primary button only. Its other pointer events still
      // count as taken, since the success below is returned for them too.
      if (pointer->button == PointerButton::Primary && pointer->phase == PointerPhase::Release) {
        handle_glyph_picker_click(pointer->position.x, pointer->position.y);
      }
    } else {
      return std::nullopt;
    }
    return EditorResult<>{};
  }
  return std::nullopt;
}

std::optional<std::optional<qartore::render::Color>> TextureWorkspace::brush_colour(bool background) const {
  // Two levels of empty are kept apart: the outer optional is always filled here, and an empty
  // inner one means the brush has no colour set and leaves the shown one. `std::in_place` builds
  // the inner value directly, so an unset colour does not empty the outer.
  return std::optional<std::optional<qartore::render::Color>>(std::in_place,
                                                              background ? texture.brush.bg : texture.brush.fg);
}

bool TextureWorkspace::set_brush_colour(bool background, std::optional<qartore::render::Color> colour) {
  (background ? texture.brush.bg : texture.brush.fg) = colour;
  // Changing the brush ends a running frame preview, as typing a new brush glyph does.
  texture.playback.reset();
  return true;
}

}  // namespace qarto::editor
