// Prints the input packets and the routed action of whatever is typed,
// clicked, scrolled, pasted or focused in the terminal it runs in, one line
// each, until a routed Quit (Ctrl+C, or a close signal).
//
//   build/tools/input_probe
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "qarto/input/routing.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qartore/terminal/modes.hpp"
#include "qartore/terminal/raw_mode.hpp"

namespace {

namespace modes = qartore::terminal::modes;

// Mouse presses, drags and motion in SGR form, bracketed paste, focus reports.
const std::string modes_on = std::string(modes::mouse_capture_on) + std::string(modes::paste_and_focus_on);
const std::string modes_off = std::string(modes::paste_and_focus_off) + std::string(modes::mouse_capture_off);

void say(std::string_view text) {
  // Raw mode does not turn a line feed into a new line: the carriage return is ours.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto raw = qartore::terminal::RawMode::enable(STDIN_FILENO);
  if (!raw) {
    std::fprintf(stderr, "input_probe: %s\n", raw.error().message().c_str());
    return 1;
  }
  auto device = qarto::input::terminal::TerminalInputDevice::open(STDIN_FILENO);
  if (!device) {
    std::fprintf(stderr, "input_probe: %s\n", device.error().message().c_str());
    return 1;
  }
  say(modes_on + "Type, click, scroll, paste or switch focus; Ctrl+C quits.");
  const qarto::input::routing::InputRouter router;
  int status = 0;
  for (bool quit = false; !quit;) {
    auto packets = device->poll(std::chrono::seconds(1));
    if (!packets) {
      say("error: " + packets.error().message());
      status = 1;
      break;
    }
    for (const auto& packet : *packets) {
      const auto action = router.route_action(packet);
      say(qartore::core::debug(packet) + "  ->  " + (action ? qartore::core::debug(*action) : "none"));
      quit = quit || (action && std::holds_alternative<qarto::input::routing::RoutedAction::Quit>(action->value));
    }
  }
  std::fwrite(modes_off.data(), 1, modes_off.size(), stdout);
  std::fflush(stdout);
  return status;
}
