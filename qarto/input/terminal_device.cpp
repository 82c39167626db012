#include "qarto/input/terminal_device.hpp"

#include "qartore/input/terminal/map.hpp"
#include "qartore/terminal/signals.hpp"

namespace qarto::input::terminal {
namespace {

using qartore::core::IoResult;
using qartore::input::InputPacket;

std::vector<InputPacket> close_packet() { return {InputPacket{InputPacket::Close{}}}; }

}  // namespace

bool is_suspend_key(const qartore::terminal::TerminalEvent& event) {
  using qartore::terminal::KeyEvent;
  const auto* key = std::get_if<KeyEvent>(&event);
  return key != nullptr && key->kind == qartore::terminal::KeyEventKind::Press &&
         key->key == qartore::terminal::TerminalKey::of_char('z') &&
         key->modifiers == qartore::terminal::KeyModifiers{.shift = false, .ctrl = true, .alt = false};
}

IoResult<void> install_close_signal_handlers() {
  static IoResult<void> installed;
  std::call_once(INSTALL_CLOSE_SIGNAL_HANDLERS,
                 [] { installed = qartore::terminal::signals::install_close_handlers(CLOSE_SIGNAL); });
  return installed;
}

IoResult<TerminalInputDevice> TerminalInputDevice::open(int fd, Suspend suspend) {
  if (auto installed = install_close_signal_handlers(); !installed) return std::unexpected(installed.error());
  auto reader = qartore::terminal::EventReader::open(fd);
  if (!reader) return std::unexpected(reader.error());
  return TerminalInputDevice(std::move(*reader), suspend);
}

IoResult<std::vector<InputPacket>> TerminalInputDevice::poll(std::chrono::nanoseconds timeout) {
  if (CLOSE_SIGNAL.exchange(false)) return close_packet();
  auto ready = reader_.poll(timeout);
  if (!ready) return std::unexpected(ready.error());
  if (!*ready) {
    if (CLOSE_SIGNAL.exchange(false)) return close_packet();
    return std::vector<InputPacket>{};
  }
  std::vector<InputPacket> packets;
  do {
    qartore::terminal::TerminalEvent event = reader_.read();
    if (suspend_ != nullptr && is_suspend_key(event)) {
      // Returns once the program runs again.
      suspend_();
    } else {
      qartore::input::terminal::append_terminal_event(std::move(event), packets);
    }
    ready = reader_.poll(std::chrono::nanoseconds::zero());
    if (!ready) return std::unexpected(ready.error());
  } while (*ready);
  return packets;
}

}  // namespace qarto::input::terminal
