// The editor as a program drives it: the command line, and the frame handler
// the engine's terminal loop calls. Each input packet becomes events of the
// shell scene (keys and text to the focused widget, else the root; a pointer
// to the widget under it, in that widget's own cells), is drained through the
// scene's hooks and handed to the editor's widget outcomes; then the frame is
// drawn at the display's size with the focus marked.
//
// A few keys are the host's own, before any widget sees them: Tab and
// Shift+Tab move the focus, Escape cancels one thing, Ctrl+S, Ctrl+Z and
// Ctrl+Y are the named commands "editor.save", "editor.undo" and
// "editor.redo" (the menus print those keys), and Ctrl+Q asks to quit.
//
// With a request socket, the requests that arrived are answered once a
// frame, after the input and before the drawing, so the frame shows them; a
// snapshot's PNG is painted and written off the frame and answered by a
// later frame. A conversion of the import sheet running off the frame is
// looked at once a frame too.
//
// An editor error is told on the status line and the editor goes on; only a
// failure of the display or the input ends the loop. A close signal ends it
// at once, with nothing saved: the program names what was left unsaved.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/host/host_socket.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"

namespace qarto::editor {

inline constexpr std::string_view editor_usage =
    "usage: qarto-editor [--root FOLDER] [--request-socket PATH] [DOCUMENT]\n"
    "       qarto-editor --help";
inline constexpr std::string_view default_editor_document = "game/main.json";

// What `qarto-editor [--root FOLDER] [DOCUMENT]` asks for.
struct EditorArgs {
  // Laid over the built-in files and written to; none keeps the editor read-only.
  std::optional<std::filesystem::path> root;
  // Where a driving program's teletext requests come in (host_socket.hpp).
  std::optional<std::filesystem::path> request_socket;
  qartore::assets::AssetPath document = qartore::assets::AssetPath::make(std::string(default_editor_document)).value();
  // "--help" or "-h": print the usage and stop.
  bool help = false;
  friend bool operator==(const EditorArgs&, const EditorArgs&) = default;
};

// The arguments after the program name. Refused with the reason: an
// option other than "--root" and "--request-socket", either of them twice or
// without its path (an empty one included), a second document, or a
// document that is no asset path.
std::expected<EditorArgs, std::string> parse_editor_args(std::span<const std::string> arguments);

// Why `--root FOLDER` cannot be used, when it cannot: a path that is not
// there ("no such folder") or is not a folder.
std::optional<std::string> check_root(const std::filesystem::path& root);

// The editor `args` ask for, before the terminal is taken, with the root
// (when given) as where saves go. A scene document is the editor's
// document from the start; any other DOCUMENT is opened over the default
// one as the asset browser opens it, by its kind (a teletext service or a
// texture in its workspace; a path the browser has no editor for is told
// on the status line, as there).
EditorResult<EditorApp> open_editor(const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& store, const EditorArgs& args);

class EditorFrameHandler final : public qartore::host::FrameHandler {
 public:
  // The frames run at this rate, so the pulsing backdrop and playback move.
  static constexpr std::uint32_t frame_rate = 30;

  // Borrows all three for as long as it lives.
  EditorFrameHandler(EditorApp& app, const qartore::scene::TypeRegistry& registry,
                     const qartore::assets::AssetStore& store)
      : app_(app), registry_(registry), store_(store) {}

  qartore::core::IoResult<qartore::host::FrameControl> frame(const qartore::host::FrameInput& input) override;

  // One packet through the editor; true when the editor should stop now.
  bool handle_packet(const qartore::input::InputPacket& packet);
  // Drains the events through the shell's hooks and hands what happened to
  // the editor; an error goes on the status line. True to stop.
  bool run_batch(std::vector<qartore::scene::SceneEvent> events);

  // Each frame, before it is drawn, answers the requests that arrived.
  void serve_requests(RequestSocket* socket) { requests_ = socket; }

  // A close signal ended the run.
  bool closed() const { return closed_; }
  qartore::gui::GuiState gui;

 private:
  bool handle_key(const qartore::input::InputPacket::Key& key);
  std::optional<qartore::scene::SceneEvent> pointer_event(const qartore::input::InputPacket::Pointer& pointer);
  qartore::core::NodeId key_target() const;
  // Inputs, buttons, selects, tabs, lists, trees and canvases take the keys.
  bool takes_keys(qartore::core::NodeId node) const;
  // The error's text on the status line: the editor goes on.
  void tell(const EditorError& error);

  EditorApp& app_;
  const qartore::scene::TypeRegistry& registry_;
  const qartore::assets::AssetStore& store_;
  qartore::scene::SceneRuntime runtime_;
  RequestSocket* requests_ = nullptr;
  std::uint64_t frames_ = 0;
  bool closed_ = false;
};

}  // namespace qarto::editor
