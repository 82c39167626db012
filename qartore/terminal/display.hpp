// The terminal display: the `Display` of the terminal host. It takes the
// terminal over at start (raw mode, alternate screen, hidden cursor, cleared
// screen, bracketed paste and focus reports, Alt sent as ESC, optional mouse
// capture, and standard error diverted when asked), hands every frame to the
// terminal writer, and gives the terminal back exactly once: on `restore`,
// when dropped, or from a signal handler (signals.hpp) when the process is
// stopped, killed or crashes. After a stop and continue it takes the
// terminal again and repaints everything.
//
// The display owns the whole screen: a cell without colours of its own is
// written in light grey on black, never in the terminal's default colours,
// which a light theme would show as a white frame around the page.
#pragma once

#include "qartore/core/io_error.hpp"
#include "qartore/presentation/display.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/terminal/raw_mode.hpp"

namespace qartore::terminal {

struct TerminalOptions {
  bool capture_mouse = false;
  render::OutputColorMode color_mode = render::detect_terminal_color_mode();
  render::OutputColorMode color_capability = render::detect_terminal_color_mode();
  // The mosaic characters the terminal shows; the rest are replaced before
  // the writer compares frames.
  render::GlyphFamilies glyph_families = render::glyph_families_for(render::read_terminal_identity());
  // Where standard error goes while the display holds the terminal (a log
  // the caller opened), so that no diagnostic line is drawn over a frame;
  // -1 leaves it alone. Not owned: it stays open while the display lives.
  int diagnostics_fd = -1;
};

// Refuses with "standard output is not a terminal" or "standard input is
// not a terminal" (raw mode on a file would fail as "Inappropriate ioctl for
// device"): what `TerminalDisplay::start` checks first, for a program that
// would rather refuse before it builds anything.
core::IoResult<void> check_standard_streams();

// The colours of cells that have none of their own.
inline constexpr render::CellFill display_fill{render::Color{192, 192, 192}, render::Color{0, 0, 0}};

class TerminalDisplay final : public presentation::Display {
 public:
  // Raw mode on standard input, the bytes to standard output; refuses as
  // `check_standard_streams` does before anything is sent.
  static core::IoResult<TerminalDisplay> start(const TerminalOptions& options);
  // Raw mode and the size from `terminal_fd`, the bytes to `out_fd`; neither
  // is owned. A failing step returns its error after the terminal was given
  // back as far as that goes.
  static core::IoResult<TerminalDisplay> start(const TerminalOptions& options, int terminal_fd, int out_fd);

  TerminalDisplay(TerminalDisplay&& other) noexcept;
  TerminalDisplay& operator=(TerminalDisplay&&) = delete;
  // Gives the terminal back when `restore` has not; errors are dropped.
  ~TerminalDisplay() override;

  // Draws the changed cells (everything after a continue). Nothing is shown
  // while a stop has given the terminal away. A failed write is "cannot
  // write to the terminal: {reason}" (a reader that left a pipe: Broken pipe).
  core::IoResult<void> present(const render::Buffer& frame) override;
  // The terminal's size, each side at least 1.
  core::IoResult<presentation::DisplaySize> size() override;
  render::OutputColorMode color_capability() const override { return capability_; }
  render::OutputColorMode color_mode() const override { return renderer_.color_mode(); }
  void set_color_mode(render::OutputColorMode mode) override { renderer_.set_color_mode(mode); }
  void invalidate() override { renderer_.invalidate(); }
  void set_glyph_families(render::GlyphFamilies families) override { glyph_families_ = families; }
  render::GlyphFamilies glyph_families() const { return glyph_families_; }
  // Raw mode off, mouse capture off, Alt as before, paste and focus reports
  // off, cursor shown, main screen, standard error back where it was. The
  // first failing step returns its error and a later call starts again
  // (standard error comes back all the same); once done, a call sends nothing.
  core::IoResult<void> restore() override;

  bool mouse_captured() const { return mouse_captured_; }

 private:
  TerminalDisplay(RawMode raw, const TerminalOptions& options, int out_fd);

  core::IoResult<void> send(std::string_view bytes);
  core::IoResult<void> flush();
  core::IoResult<void> take_over(const TerminalOptions& options);
  core::IoResult<void> give_back();
  core::IoResult<void> give_back_screen();
  core::IoResult<void> divert_stderr(int to);
  void return_stderr();

  RawMode raw_;
  render::TerminalRenderer renderer_;
  render::FdTerminalOutput out_;
  int out_fd_;
  bool mouse_captured_;
  bool restored_ = false;
  render::OutputColorMode capability_;
  render::GlyphFamilies glyph_families_;
  int stderr_own_ = -1;  // standard error as it was, while diverted
};

}  // namespace qartore::terminal
