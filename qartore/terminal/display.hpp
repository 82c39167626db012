// The terminal display: the `Display` of the terminal host. It takes the
// terminal over at start (raw mode, alternate screen, hidden cursor, cleared
// screen, bracketed paste and focus reports, Alt sent as ESC, optional mouse
// capture, and standard error diverted when asked), hands every frame to the
// terminal writer, and gives the terminal back exactly once: on `restore`,
// when dropped, or from a signal handler (signals.hpp) when the process is
// stopped, killed or crashes. After a stop and continue it takes the
// terminal again and repaints everything.
//
// What differs between systems is the `TerminalHold`: a POSIX terminal in
// raw mode with the signal handlers' restore duty (display_posix.cpp), or a
// Windows console in its taken modes (display_windows.cpp). A console that
// does not understand escape sequences gets the same bytes carried out
// through its own calls (console_output.hpp), so the display's steps are
// one list on every system; its frames go to it as cells (console_frames.hpp).
//
// The display owns the whole screen: a cell without colours of its own is
// written in light grey on black, never in the terminal's default colours,
// which a light theme would show as a white frame around the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/console/console.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/presentation/display.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/terminal/console_frames.hpp"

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

struct TerminalSize {
  std::uint16_t columns = 0;  // as the terminal reports them: may be 0
  std::uint16_t rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The terminal as the display holds it, in raw mode from the moment it is
// made: the system's side of the display.
class TerminalHold {
 public:
  virtual ~TerminalHold() = default;

  // Where the display's bytes go.
  virtual render::TerminalOutput& output() = 0;
  // Whether the cursor may only be moved by absolute position and no rows
  // scrolled: a console told through its own calls.
  virtual bool absolute_moves() const = 0;
  // A console told through its own calls, to which frames go as cells
  // (console_frames.hpp); none where frames go to `output` as the writer's bytes.
  virtual console::ConsoleApi* cell_console() { return nullptr; }
  // Whether paste, focus, Alt and mouse reports are turned on by escape
  // sequences (a terminal), or are reported anyway (a console's records).
  virtual bool input_modes_by_sequence() const = 0;
  virtual core::IoResult<TerminalSize> size() = 0;
  // A count that moves whenever the size may have changed, for a terminal
  // every change of which this process is told of; none where the size must
  // be asked every time.
  virtual std::optional<std::uint64_t> resize_count() { return std::nullopt; }

  // Before the screen is taken: standard error to `diagnostics_fd` (when
  // not -1), and whatever gives the terminal back without the display (a
  // signal, a crash) told the bytes that leave and enter the screen.
  virtual core::IoResult<void> arm(int diagnostics_fd, std::string_view leave, std::string_view enter) = 0;
  // From here on the display gives the terminal back itself.
  virtual void disarm() = 0;
  // Mouse reports on or off where the console's input mode says so rather
  // than sequences; nothing where sequences do it.
  virtual core::IoResult<void> capture_mouse(bool on) = 0;
  // Raw mode off: the terminal's input settings from before.
  virtual core::IoResult<void> leave_raw() = 0;
  // Once the screen is given back: the rest of the settings from before (a
  // console's output modes, after which escape sequences are text again).
  virtual core::IoResult<void> finish() { return {}; }
  // Standard error back where it was, when `arm` moved it.
  virtual void return_diagnostics() = 0;
  // Whether a stop gave the terminal away and it is not yet taken again.
  virtual bool suspended() const { return false; }
  // True once after a continue took the terminal again.
  virtual bool take_repaint() { return false; }
};

// Refuses with "standard output is not a terminal" or "standard input is
// not a terminal" (raw mode on a file would fail as "Inappropriate ioctl for
// device"; on Windows "... is not a console"): what `TerminalDisplay::start` checks first, for a program that
// would rather refuse before it builds anything.
core::IoResult<void> check_standard_streams();
// Whether `fd` (0, 1 or 2) is a terminal, or on Windows a console.
bool is_terminal(int fd);

// The colours of cells that have none of their own.
inline constexpr render::CellFill display_fill{render::Color{192, 192, 192}, render::Color{0, 0, 0}};

class TerminalDisplay final : public presentation::Display {
 public:
  // Raw mode on standard input, the bytes to standard output; refuses as
  // `check_standard_streams` does before anything is sent.
  static core::IoResult<TerminalDisplay> start(const TerminalOptions& options);
  // Raw mode and the size from `terminal_fd`, the bytes to `out_fd`; neither
  // is owned (on Windows both are the C runtime's numbers of console handles).
  // A failing step returns its error after the terminal was given back as
  // far as that goes.
  static core::IoResult<TerminalDisplay> start(const TerminalOptions& options, int terminal_fd, int out_fd);
  // Over a terminal already held (in raw mode).
  static core::IoResult<TerminalDisplay> start(const TerminalOptions& options, std::unique_ptr<TerminalHold> hold);

  TerminalDisplay(TerminalDisplay&& other) noexcept;
  TerminalDisplay& operator=(TerminalDisplay&&) = delete;
  // Gives the terminal back when `restore` has not; errors are dropped.
  ~TerminalDisplay() override;

  // Draws the changed cells (everything after a continue). Nothing is shown
  // while a stop has given the terminal away. A frame whose span marks all
  // equal those of the frame drawn last holds the same cells: nothing is
  // compared or written for it. A failed write is "cannot
  // write to the terminal: {reason}" (a reader that left a pipe: Broken pipe).
  core::IoResult<void> present(const render::Buffer& frame) override;
  // The terminal's size, each side at least 1. Asked of the terminal again
  // only when its hold's resize count moved since (every time where it has none).
  core::IoResult<presentation::DisplaySize> size() override;
  render::OutputColorMode color_capability() const override { return capability_; }
  render::OutputColorMode color_mode() const override { return renderer_.color_mode(); }
  void set_color_mode(render::OutputColorMode mode) override {
    if (mode != renderer_.color_mode()) {
      drawn_.reset();
      console_frames_.invalidate();
    }
    renderer_.set_color_mode(mode);
  }
  void invalidate() override {
    drawn_.reset();
    shown_marks_.clear();
    renderer_.invalidate();
    console_frames_.invalidate();
    asked_.reset();
  }
  void set_glyph_families(render::GlyphFamilies families) override {
    if (families != glyph_families_) {
      drawn_.reset();
      shown_marks_.clear();
      renderer_.forget_marks();
    }
    glyph_families_ = families;
  }
  render::GlyphFamilies glyph_families() const { return glyph_families_; }
  // Raw mode off, mouse capture off, Alt as before, paste and focus reports
  // off, cursor shown, main screen, standard error back where it was. The
  // first failing step returns its error and a later call starts again
  // (standard error comes back all the same); once done, a call sends nothing.
  core::IoResult<void> restore() override;

  bool mouse_captured() const { return mouse_captured_; }

 private:
  TerminalDisplay(std::unique_ptr<TerminalHold> hold, const TerminalOptions& options);

  core::IoResult<void> send(std::string_view bytes);
  core::IoResult<void> flush();
  core::IoResult<void> take_over(const TerminalOptions& options);
  core::IoResult<void> give_back();
  core::IoResult<void> give_back_screen();
  // Whether `frame` is known to hold the cells the writer drew last.
  bool same_as_drawn(const render::Buffer& frame) const;
  // The frame with the mosaic characters the terminal lacks replaced: the
  // frame itself where none are, else `shown_`.
  const render::Buffer& shown_frame(const render::Buffer& frame);

  // The span marks of the frame the writer drew last, while the writer's
  // idea of the screen is that frame's.
  struct DrawnMarks {
    core::Size2i size;
    std::vector<std::uint64_t> marks;
    void reset() { marks.clear(); }
  };

  std::unique_ptr<TerminalHold> hold_;
  render::TerminalRenderer renderer_;
  ConsoleFrames console_frames_;  // frames on a console of cells; the renderer keeps mode and fill
  bool mouse_captured_;
  bool restored_ = false;
  render::OutputColorMode capability_;
  render::GlyphFamilies glyph_families_;
  DrawnMarks drawn_;
  // The last frame brought down to the glyph families. While frames come
  // with span marks it is kept and brought up to date in the spans whose
  // marks changed alone, so that a frame that changed a few cells costs a
  // few cells here, not a copy of the whole picture.
  std::optional<render::Buffer> shown_;
  // The marks of the frame `shown_` was brought down from; empty while it
  // stands for no marked frame.
  std::vector<std::uint64_t> shown_marks_;
  // The size last asked, with the hold's resize count from before the asking.
  std::optional<std::pair<std::uint64_t, TerminalSize>> asked_;
};

}  // namespace qartore::terminal
