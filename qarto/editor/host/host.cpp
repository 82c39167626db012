/*
 * Connects the editor to the program that runs it: reads the command line, opens the editor on a
 * document, and then drives it frame by frame. Each frame first turns input packets into focus
 * moves, commands or scene events, then serves outside requests and polls background work, and
 * last renders and presents the picture. Scene events go through `run_batch`, which drains them in
 * the shell scene and lets the app act on the outcome. Editor errors along the way end up in the
 * app's status text, while display errors are returned to the caller.
 */
#include "qarto/editor/host/host.hpp"

#include <fmt/format.h>

#include <utility>

#include "qarto/editor/assets/asset_browser.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/perf/game_perf.hpp"
#include "qartore/core/file_open.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/sprite_import/files.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::input::InputPacket;
using qartore::input::KeyName;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

// --- the command line ----------------------------------------------------------

std::expected<EditorArgs, std::string> parse_editor_args(std::span<const std::string> arguments) {
  EditorArgs args;
  // `open_editor` reads `args.document` whether or not one was given, so a separate flag has to
  // detect a second document.
  bool document_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Messages use the lossy form because an argument may hold bytes that are not valid UTF-8.
    const std::string shown = qartore::core::lossy_utf8(argument);
    if (argument == "--root" || argument == "--request-socket") {
      const bool root = argument == "--root";
      auto& target = root ? args.root : args.request_socket;
      if (target) return std::unexpected(fmt::format("{} given twice", argument));
      // The length test must come first, as it keeps `arguments[i + 1]` in range. An empty value
      // counts as missing.
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        return std::unexpected(fmt::format("{} needs a {}", argument, root ? "folder" : "path"));
      }
      // Arguments arrive as UTF-8 on every system; Windows would read a plain
      // string in its ANSI code page.
      target = qartore::core::path_from_utf8(arguments[++i]);
    } else if (argument == "--help" || argument == "-h") {
      args.help = true;
    } else if (argument.starts_with("-")) {
      return std::unexpected(fmt::format("unknown option: {}", shown));
    } else if (document_given) {
      return std::unexpected(fmt::format("more than one document: {}", shown));
    } else {
      auto document = qartore::assets::AssetPath::make(argument);
      if (!document) return std::unexpected(fmt::format("not an asset path: {}", shown));
      args.document = std::move(*document);
      document_given = true;
    }
  }
  return args;
}

std::optional<std::string> check_root(const std::filesystem::path& root) {
  std::error_code error;
  const auto status = std::filesystem::status(root, error);
  const std::string shown = qartore::core::path_to_utf8(root);
  if (!std::filesystem::exists(status)) {
    // A path that does not exist gets the plain message below; any other lookup failure, such as a
    // loop of symbolic links, keeps the system's own reason.
    if (error && error != std::errc::no_such_file_or_directory) {
      return fmt::format("--root {}: {}", shown, qartore::core::IoError::from_code(error).message());
    }
    return fmt::format("--root {}: no such folder", shown);
  }
  if (!std::filesystem::is_directory(status)) return fmt::format("--root {}: not a folder", shown);
  return std::nullopt;
}

// Loads the shell and a scene document first, then opens the requested asset on top if it is of
// another kind. Each failure names the asset being opened at that point, which for a failed load
// is the scene document, not necessarily the one asked for.
EditorResult<EditorApp> open_editor(const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& store, const EditorArgs& args) {
  // Any other kind is opened over the default scene document, so the Page
  // workspace always has one.
  const bool scene = asset_opening(store, args.document.str()) == AssetOpening::SceneDocument;
  const auto scene_path =
      scene ? args.document : qartore::assets::AssetPath::make(std::string(default_editor_document)).value();
  auto app = EditorApp::load(registry, store,
                             qartore::assets::AssetPath::make(std::string(editor_shell_asset)).value(), scene_path);
  if (!app) return std::unexpected(std::move(app.error()).about(fmt::format("open {}", scene_path.view())));
  // The root is set before `open_asset` runs, so an asset opened there already finds it. The
  // document's path comes from `scene_path`: when a texture is asked for, that is the default
  // scene, not the texture.
  if (args.root) {
    app->writable_root = *args.root;
    app->document.set_writable_path(qartore::sprite_import::asset_relative_to_fs(*args.root, scene_path.str()));
  }
  if (scene) return app;
  if (auto opened = app->open_asset(registry, store, std::string(args.document.str())); !opened) {
    return std::unexpected(std::move(opened.error()).about(fmt::format("open {}", args.document.view())));
  }
  return app;
}

// --- one packet ----------------------------------------------------------------

namespace {

qartore::scene::EventModifiers modifiers_of(const qartore::input::Modifiers& m) {
  return qartore::scene::EventModifiers{m.ctrl, m.shift, m.alt};
}

// The Ctrl shortcut a character key makes (Alt not held), else 0.
char32_t control_letter(const InputPacket::Key& key) {
  const auto* character = std::get_if<char32_t>(&key.code.value);
  if (character == nullptr || !key.modifiers.ctrl || key.modifiers.alt) return 0;
  // With Shift or Caps Lock the letter can arrive as a capital: 'S' is 83, and 83 - 65 + 97 gives
  // 115, 's'. The callers therefore compare with small letters only.
  return *character >= U'A' && *character <= U'Z' ? *character - U'A' + U'a' : *character;
}

bool is_named(const InputPacket::Key& key, KeyName::Code code) {
  const auto* name = std::get_if<KeyName>(&key.code.value);
  return name != nullptr && name->code() == code;
}

}  // namespace

// Decides whether a left press moves the keyboard focus. A press on a node of a type not listed
// here still sends its pointer event but leaves the focus where it was.
bool EditorFrameHandler::takes_keys(NodeId node) const {
  const auto* found = app_.shell.node(node);
  if (found == nullptr) return false;
  const auto& type = found->node_type();
  return type == qartore::gui::text_input_type() || type == qartore::gui::button_type() ||
         type == qartore::gui::select_type() || type == qartore::gui::tabs_type() ||
         type == qartore::gui::list_type() || type == tree_type() || type == canvas_type();
}

// The focused node may have left the shell since it was focused, so it is looked up before use.
// Without a usable focus, keys and text go to the root.
NodeId EditorFrameHandler::key_target() const {
  if (gui.focused && app_.shell.node(*gui.focused) != nullptr) return *gui.focused;
  return app_.shell.root();
}

void EditorFrameHandler::tell(const EditorError& error) { app_.status = error.status(); }

// Runs the events through the shell and lets the app act on what came out. True means the program
// should quit. A failure in either step is put in the status and returns false, so an error never
// ends the editor from here.
bool EditorFrameHandler::run_batch(std::vector<SceneEvent> events) {
  qartore::scene::PassthroughResolver resolver;
  auto outcome = qartore::scene::drain_events(runtime_, app_.shell, registry_, std::move(events), resolver);
  if (!outcome) {
    app_.status = outcome.error().message();
    return false;
  }
  auto quit = app_.handle_runtime_outcome(registry_, store_, gui, *outcome);
  if (!quit) {
    tell(quit.error());
    return false;
  }
  return *quit;
}

// Tries the editor's own keys in order: Tab, Escape, Ctrl+Q, then the save, undo and redo
// shortcuts. What is left goes to the focused widget as a scene event. True means quit, as in
// `run_batch`.
bool EditorFrameHandler::handle_key(const InputPacket::Key& key) {
  const bool pressed = key.state != qartore::input::KeyState::Release;
  // A held key that repeats counts as pressed here. Releases match none of the shortcuts: letting
  // go of Tab falls through and is sent on as a release event.
  if (pressed && !key.modifiers.ctrl && !key.modifiers.alt &&
      (is_named(key, KeyName::Code::Tab) || is_named(key, KeyName::Code::BackTab))) {
    // Terminals may report Shift+Tab as a key of its own, so BackTab means backward even without
    // the Shift modifier.
    app_.cycle_focus(gui, key.modifiers.shift || is_named(key, KeyName::Code::BackTab));
    return false;
  }
  if (pressed && is_named(key, KeyName::Code::Escape)) {
    if (auto back = app_.handle_back(registry_, gui); !back) tell(back.error());
    return false;
  }
  const char32_t letter = pressed ? control_letter(key) : 0;
  if (letter == U'q') {
    auto quit = app_.request_quit(registry_, store_, gui);
    if (!quit) tell(quit.error());
    // A request that fails or is turned down leaves the editor running; only a true answer quits.
    return quit && *quit;
  }
  const std::string_view command = letter == U's'   ? "editor.save"
                                   : letter == U'z' ? "editor.undo"
                                   : letter == U'y' ? "editor.redo"
                                                    : "";
  if (!command.empty()) {
    // The shortcut is sent to the root as a message with the command's name, so it works wherever
    // the focus is.
    return run_batch({SceneEvent{SceneEventKind{SceneEventKind::Message{std::string(command)}},
                                 runtime_.take_event_id(), app_.shell.root()}});
  }
  // A typed character also arrives as text, which is what widgets take: as
  // a key too it would be typed twice.
  if (std::holds_alternative<char32_t>(key.code.value) && !key.modifiers.ctrl && !key.modifiers.alt) return false;
  // Press, repeat and release stay distinct for widgets, although the shortcuts above treat press
  // and repeat alike.
  const auto phase = key.state == qartore::input::KeyState::Release  ? qartore::scene::KeyPhase::Release
                     : key.state == qartore::input::KeyState::Repeat ? qartore::scene::KeyPhase::Repeat
                                                                      : qartore::scene::KeyPhase::Press;
  return run_batch({SceneEvent{SceneEventKind{SceneEventKind::Key{qartore::scene::Key::from_code(key.code),
                                                                  modifiers_of(key.modifiers), phase}},
                               runtime_.take_event_id(), key_target()}});
}

// Builds the scene event for the node under the pointer, or nothing when no node is there.
// Positions are relative to the node's drawn corner: a press at column 12, row 5 on a node drawn
// at 10, 3 arrives as 2, 2. Without a drawn area the screen position is passed unchanged.
std::optional<SceneEvent> EditorFrameHandler::pointer_event(const InputPacket::Pointer& pointer) {
  const auto x = static_cast<std::int32_t>(pointer.column);
  const auto y = static_cast<std::int32_t>(pointer.row);
  const NodeId root = app_.shell.root();
  const auto under = app_.shell.pick_at_within(root, x, y);
  if (!under) return std::nullopt;
  const auto place = app_.shell.rendered_rect_within(root, *under);
  const qartore::core::Vec2i origin = place ? qartore::core::Vec2i{place->origin.x, place->origin.y}
                                            : qartore::core::Vec2i{0, 0};
  using qartore::input::PointerButton;
  using qartore::input::PointerKind;
  using Phase = qartore::scene::PointerPhase;
  using Button = qartore::scene::PointerButton;
  // A kind other than down, up or scroll counts as a move, and an unlisted button as none.
  const Phase phase = pointer.kind == PointerKind::Down ? Phase::Press
                      : pointer.kind == PointerKind::Up ? Phase::Release
                      : pointer.kind == PointerKind::Scroll ? Phase::Scroll
                                                            : Phase::Move;
  const Button button = pointer.button == PointerButton::Left    ? Button::Primary
                        : pointer.button == PointerButton::Right ? Button::Secondary
                        : pointer.button == PointerButton::Middle ? Button::Middle
                                                                  : Button::None;
  return SceneEvent{
      SceneEventKind{SceneEventKind::Pointer{{x - origin.x, y - origin.y},
                                             {pointer.scroll_x, pointer.scroll_y},
                                             phase,
                                             button,
                                             modifiers_of(pointer.modifiers)}},
      runtime_.take_event_id(), *under};
}

// Handles one packet and returns true when the program should end. Closing ends it at once and
// sets `closed_`, without the `request_quit` call that Ctrl+Q makes. Packets of a kind not handled
// here are ignored.
bool EditorFrameHandler::handle_packet(const InputPacket& packet) {
  if (std::holds_alternative<InputPacket::Close>(packet.value)) {
    closed_ = true;
    return true;
  }
  if (const auto* key = std::get_if<InputPacket::Key>(&packet.value)) return handle_key(*key);
  if (const auto* text = std::get_if<InputPacket::Text>(&packet.value)) {
    return run_batch(
        {SceneEvent{SceneEventKind{SceneEventKind::Text{text->text}}, runtime_.take_event_id(), key_target()}});
  }
  if (const auto* pointer = std::get_if<InputPacket::Pointer>(&packet.value)) {
    auto event = pointer_event(*pointer);
    if (!event) return false;
    // A left press gives the keyboard to the widget pressed, when it takes keys.
    if (pointer->kind == qartore::input::PointerKind::Down && pointer->button == qartore::input::PointerButton::Left &&
        takes_keys(event->target)) {
      // The focus moves before the event runs, so whatever handles the press already sees the new
      // focus. The target is also read before the event is moved away below.
      gui.set_focused(event->target);
    }
    return run_batch({std::move(*event)});
  }
  return false;
}

// --- the frame -----------------------------------------------------------------

qartore::core::IoResult<qartore::host::FrameControl> EditorFrameHandler::frame(const qartore::host::FrameInput& input) {
  qartore::host::FrameControl control;
  control.target_fps = frame_rate;
  // Spans under the game's names, so "QARTO_PERF" reads the editor's frames as the game's.
  {
    const auto scope = qarto::perf::scope("frame.input");
    for (const InputPacket& packet : input.input) {
      // Quitting skips the rest of the frame: later packets are not handled, requests are not
      // served and nothing is drawn.
      if (handle_packet(packet)) {
        control.quit = true;
        return control;
      }
    }
  }
  // Requests are served after input and before rendering, so a change they make shows in this
  // frame's picture. An answer that is not ready is handed to the socket as a `LaterAnswer`, and
  // the frame does not wait for it.
  if (requests_ != nullptr) {
    requests_->serve([&](std::string_view line) -> RequestSocket::Reply {
      auto answer = app_.answer_teletext_line_later(registry_, store_, line);
      if (auto* later = std::get_if<LaterAnswer>(&answer)) return RequestSocket::Reply(std::move(*later));
      return RequestSocket::Reply(std::get<std::string>(std::move(answer)));
    });
  }
  app_.poll_import_job(store_, gui);
  app_.poll_asset_preview();
  // The size is asked for on each frame, so a resized display is drawn at its new size. Failing to
  // get it ends the frame with an error, not a status message.
  auto size = input.display.size();
  if (!size) return std::unexpected(std::move(size.error()));
  qartore::renderer::RenderContext context = registry_.render_context();
  // Counted up before use, so each rendered frame gets a new beat, even one whose picture then
  // fails.
  context.beat = ++frames_;
  context.time = qartore::host::seconds(input.elapsed);
  // Held in an optional so the span can end at `reset()`, before presenting starts, while
  // `picture` stays in scope.
  std::optional<qartore::perf::Scope> render_scope(qarto::perf::scope("frame.render"));
  auto picture = app_.sync_and_render_focused(registry_, static_cast<std::int32_t>(size->columns),
                                              static_cast<std::int32_t>(size->rows), gui.focused, std::nullopt,
                                              true, context);
  render_scope.reset();
  // A render error does not stop the editor: the status now holds the reason, and the display
  // keeps what was presented before. The frame returns early, so `frame_end` is not reached for
  // it.
  if (!picture) {
    // Nothing to show this frame; the next one tells why.
    tell(picture.error());
    return control;
  }
  {
    const auto scope = qarto::perf::scope("frame.present");
    if (auto shown = input.display.present(*picture); !shown) return std::unexpected(std::move(shown.error()));
  }
  qarto::perf::frame_end(input.dt);
  return control;
}

}  // namespace qarto::editor
