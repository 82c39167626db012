// What the window host is given: the window's options and the optional
// companion for a platform text-input method.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/fb/fonts.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/image/image.hpp"
#include "qartore/input/method.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/presentation/display.hpp"

namespace qartore::host::window {

using FontLoader = std::function<std::expected<fb::fonts::FontStack, fb::fonts::FontError>()>;

struct WindowOptions {
  std::string title = "qarto";
  // Called when the window comes up; its error ends the run.
  FontLoader font_loader;
  // Logical pixels; the window is made this size and may be resized.
  double width = 960.0;
  double height = 720.0;
  // Where the atlas reports glyphs no font covers; none: nowhere.
  std::function<void(std::string_view)> log;
  std::uint32_t target_fps = 60;
  // The window's icon, the same picture at several sizes (each drawn for
  // its size), smallest first; none: the window library's.
  std::vector<image::RgbaImage> icons;
  // The smallest grid the handler lays its pages out on; none: any. With
  // one, the window starts at the largest zoom level that gives at least
  // this grid (without, at level 2), steps out by itself when a resize
  // leaves less, zooms in only while the grid still fits, and asks the
  // window manager for no less than this grid of the smallest cells.
  std::optional<presentation::DisplaySize> least_grid;
};

// A platform text-input method beside the window; the game has none. The
// host calls it in these places only.
class InputMethodBridge {
 public:
  virtual ~InputMethodBridge() = default;
  // After each frame that succeeded: its answer and where the grid sits.
  virtual void apply(const FrameControl& control, const input::method::InputMethodGeometry& geometry) = 0;
  // At the start of every window event and every frame; each becomes an
  // `InputMethod` packet.
  virtual std::vector<input::method::InputMethodEvent> drain_events() = 0;
  // Each pointer packet, just before the frame that receives it.
  virtual void pointer(const input::InputPacket::Pointer& pointer) = 0;
  virtual void suspend() = 0;  // the window is about to hide
  virtual void resume() = 0;   // the window shows again
};

}  // namespace qartore::host::window
