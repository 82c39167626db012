// Draws frames in the alternate screen (a title, a frame counter and a dot
// running along the bottom row) until q, Ctrl+C or a close signal, then gives
// the terminal back. Ctrl+Z suspends it as it suspends the game. Besides the
// ordinary ways out it has three hard ones, so that each can be tried by hand
// and by the terminal display's tests:
//   h  hangs in the frame (a second close signal then ends the program)
//   f  stops through core::fatal
//   s  faults (SIGSEGV)
//
//   build/tools/terminal_demo [--mouse]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "qartore/core/fatal.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/terminal/terminal.hpp"

namespace {

namespace terminal = qartore::terminal;
namespace render = qartore::render;

std::atomic<bool> closing{false};

enum class Action { None, Quit, Suspend, Hang, Fatal, Fault };

Action action_of(const terminal::TerminalEvent& event) {
  const auto* key = std::get_if<terminal::KeyEvent>(&event);
  if (key == nullptr || key->key.kind != terminal::TerminalKey::Kind::Char) return Action::None;
  switch (key->key.character) {
    case 'c': return key->modifiers.ctrl ? Action::Quit : Action::None;
    case 'z': return key->modifiers.ctrl ? Action::Suspend : Action::None;
    case 'q': return Action::Quit;
    case 'h': return Action::Hang;
    case 'f': return Action::Fatal;
    case 's': return Action::Fault;
    default: return Action::None;
  }
}

[[noreturn]] void hang() {
  for (;;) ::pause();
}

[[noreturn]] void fault() {
  // A page nobody may touch: the store faults for certain.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
  qartore::core::fatal("terminal_demo: the fault did not happen");
}

// The title only changes on a full repaint's screen; the counter and the
// dot change every frame.
render::Buffer draw(qartore::presentation::DisplaySize size, std::uint64_t frame) {
  const auto width = static_cast<std::int32_t>(std::min<std::uint32_t>(size.columns, 4096));
  const auto height = static_cast<std::int32_t>(std::min<std::uint32_t>(size.rows, 4096));
  auto builder = render::BufferBuilder::make(width, height).value();
  const render::TextStyle title{render::Color{255, 200, 0}, std::nullopt, 0, render::Modifier::BOLD};
  builder.write_text(1, 0, "qarto terminal demo", title);
  builder.write_text(1, 1, "frame " + std::to_string(frame) + "  (q quits)", render::TextStyle{});
  const auto column = static_cast<std::int32_t>(frame % static_cast<std::uint64_t>(width));
  (void)builder.write_cell(column, height - 1, render::Cell::narrow("o", render::Color{0, 220, 90}, std::nullopt, 0));
  return std::move(builder).into_buffer();
}

int fail(std::string_view what, const qartore::core::IoError& error) {
  std::fprintf(stderr, "terminal_demo: %.*s: %s\n", static_cast<int>(what.size()), what.data(), error.text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  terminal::TerminalOptions options;
  options.capture_mouse = argc > 1 && std::string_view(argv[1]) == "--mouse";
  if (auto installed = terminal::signals::install_close_handlers(closing); !installed) {
    return fail("signals", installed.error());
  }
  auto display = terminal::TerminalDisplay::start(options);
  if (!display) return fail("start", display.error());
  auto reader = terminal::EventReader::open(STDIN_FILENO);
  if (!reader) return fail("input", reader.error());

  int status = 0;
  for (std::uint64_t frame = 1;; ++frame) {
    if (closing.exchange(false)) break;
    auto ready = reader->poll(std::chrono::milliseconds(50));
    Action action = Action::None;
    while (ready && *ready && action == Action::None) {
      action = action_of(reader->read());
      ready = reader->poll(std::chrono::nanoseconds::zero());
    }
    if (!ready) {
      status = 2;
      break;
    }
    if (action == Action::Quit) break;
    if (action == Action::Suspend) terminal::signals::suspend();
    if (action == Action::Hang) hang();
    if (action == Action::Fatal) qartore::core::fatal("terminal_demo: fatal stop asked for");
    if (action == Action::Fault) fault();

    auto size = display->size();
    if (!size) {
      status = 2;
      break;
    }
    if (!display->present(draw(*size, frame))) {
      status = 2;
      break;
    }
  }
  if (auto restored = display->restore(); !restored) return fail("restore", restored.error());
  return status;
}
