#include "qartore/terminal/display.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "qartore/core/utf8.hpp"
#include "qartore/terminal/modes.hpp"

namespace qartore::terminal {
namespace {

core::IoError output_error(std::error_code error) {
  core::IoError failed = core::IoError::from_code(error);
  failed.text = "cannot write to the terminal: " + failed.text;
  return failed;
}

core::IoResult<void> from_code(std::error_code error) {
  if (error) return std::unexpected(output_error(error));
  return {};
}

// What a handler sends to give the screen back, and to take it again.
std::string leave_bytes(bool mouse, bool input_modes) {
  std::string bytes(modes::interrupt_output);
  if (input_modes) {
    if (mouse) bytes += modes::mouse_capture_off;
    bytes += modes::meta_escape_off;
    bytes += modes::paste_and_focus_off;
  }
  bytes += modes::show_cursor;
  bytes += modes::leave_alternate_screen;
  return bytes;
}

std::string enter_bytes(bool mouse, bool input_modes) {
  std::string bytes(modes::enter_alternate_screen);
  bytes += modes::hide_cursor;
  bytes += modes::clear_screen;
  if (input_modes) {
    bytes += modes::paste_and_focus_on;
    bytes += modes::meta_escape_on;
    if (mouse) bytes += modes::mouse_capture_on;
  }
  return bytes;
}

}  // namespace

TerminalDisplay::TerminalDisplay(std::unique_ptr<TerminalHold> hold, const TerminalOptions& options)
    : hold_(std::move(hold)),
      renderer_(options.color_mode),
      mouse_captured_(options.capture_mouse),
      capability_(options.color_capability),
      glyph_families_(options.glyph_families) {
  renderer_.set_fill(display_fill);
  renderer_.set_absolute_moves(hold_->absolute_moves());
}

TerminalDisplay::TerminalDisplay(TerminalDisplay&& other) noexcept
    : hold_(std::move(other.hold_)),
      renderer_(std::move(other.renderer_)),
      mouse_captured_(other.mouse_captured_),
      restored_(std::exchange(other.restored_, true)),
      capability_(other.capability_),
      glyph_families_(other.glyph_families_) {}

TerminalDisplay::~TerminalDisplay() {
  if (restored_ || !hold_) return;
  hold_->disarm();
  (void)give_back();
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options,
                                                       std::unique_ptr<TerminalHold> hold) {
  TerminalDisplay display(std::move(hold), options);
  if (auto taken = display.take_over(options); !taken) {
    // The cleanup stops at its first failure; dropping the display tries once more.
    display.hold_->disarm();
    (void)display.give_back();
    return std::unexpected(taken.error());
  }
  return display;
}

core::IoResult<void> TerminalDisplay::take_over(const TerminalOptions& options) {
  const bool input_modes = hold_->input_modes_by_sequence();
  // From here on a signal gives the terminal back; standard error moves
  // before the screen does, so that no line lands on the alternate screen.
  if (auto armed = hold_->arm(options.diagnostics_fd, leave_bytes(mouse_captured_, input_modes),
                              enter_bytes(mouse_captured_, input_modes));
      !armed) {
    return armed;
  }
  for (std::string_view step : {modes::enter_alternate_screen, modes::hide_cursor, modes::clear_screen}) {
    if (auto sent = send(step); !sent) return sent;
  }
  if (input_modes) {
    for (std::string_view step : {modes::paste_and_focus_on, modes::meta_escape_on}) {
      if (auto sent = send(step); !sent) return sent;
    }
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (options.capture_mouse) {
    if (input_modes) {
      if (auto sent = send(modes::mouse_capture_on); !sent) return sent;
    } else if (auto captured = hold_->capture_mouse(true); !captured) {
      return captured;
    }
    if (auto flushed = flush(); !flushed) return flushed;
  }
  return {};
}

core::IoResult<void> TerminalDisplay::restore() {
  if (restored_) return {};
  hold_->disarm();
  return give_back();
}

core::IoResult<void> TerminalDisplay::give_back() {
  auto given = give_back_screen();
  // Whatever became of the screen, messages go where they went before again
  // (the error that ended the game among them).
  hold_->return_diagnostics();
  if (given) restored_ = true;
  return given;
}

core::IoResult<void> TerminalDisplay::give_back_screen() {
  if (auto left = hold_->leave_raw(); !left) return left;
  const bool input_modes = hold_->input_modes_by_sequence();
  if (mouse_captured_) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (input_modes) {
      if (auto sent = send(modes::mouse_capture_off); !sent) return sent;
    } else if (auto released = hold_->capture_mouse(false); !released) {
      return released;
    }
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (input_modes) {
    for (std::string_view step : {modes::meta_escape_off, modes::paste_and_focus_off}) {
      if (auto sent = send(step); !sent) return sent;
    }
  }
  for (std::string_view step : {modes::show_cursor, modes::leave_alternate_screen}) {
    if (auto sent = send(step); !sent) return sent;
  }
  if (auto flushed = flush(); !flushed) return flushed;
  return hold_->finish();
}

core::IoResult<void> TerminalDisplay::present(const render::Buffer& frame) {
  if (hold_->suspended()) {
    invalidate();
    return {};
  }
  if (hold_->take_repaint()) invalidate();
  // A still screen comes back as a fresh picture every frame; its marks say
  // it is the one on the screen already, so neither the replacement below
  // nor the writer's comparison of every cell is needed.
  if (same_as_drawn(frame)) return {};
  drawn_.reset();
  // Replaced before the writer compares, so that the writer's idea of what
  // the screen shows is what the terminal really shows.
  const render::Buffer& shown = shown_frame(frame);
  auto drawn = [&] {
    if (console::ConsoleApi* cells = hold_->cell_console()) {
      return console_frames_.draw(*cells, shown, renderer_.color_mode(), renderer_.fill());
    }
    // The frame's marks tell the shown picture's spans apart too: equal
    // marks are brought down alike.
    return renderer_.draw(hold_->output(), shown, frame.span_marks());
  }();
  if (!drawn) return std::unexpected(output_error(drawn.error()));
  const std::span<const std::uint64_t> marks = frame.span_marks();
  drawn_.size = frame.size();
  drawn_.marks.assign(marks.begin(), marks.end());
  return {};
}

namespace {
// The cell written over whatever `shown` holds at (x, y), every channel
// of it: a write from the cell alone would paint over, keeping the glyph
// under an empty cell and colours the cell leaves unset.
void copy_cell(render::Buffer& shown, std::int32_t x, std::int32_t y, const render::Cell& cell, render::Glyph glyph) {
  render::CellWrite write;
  write.glyph = std::move(glyph);
  write.fg = cell.fg ? render::ColorWrite::set(*cell.fg) : render::ColorWrite::clear();
  write.bg = cell.bg ? render::ColorWrite::set(*cell.bg) : render::ColorWrite::clear();
  write.depth = cell.depth;
  write.modifier = cell.modifier;
  (void)shown.apply_write(x, y, std::move(write));
}

// Columns x0..x1 of row y of `shown` brought down from `frame`. With
// `copy` every cell that differs is written (a span that changed mostly
// holds the same cells), else `shown` holds the frame's cells already and
// only the replaced ones are written. A Continuation comes with its wide glyph.
void bring_down(render::Buffer& shown, const render::Buffer& frame, std::int32_t y, std::int32_t x0, std::int32_t x1,
                render::GlyphFamilies families, bool copy) {
  const std::span<const render::Cell> row = frame.row(y);
  const std::span<const render::Cell> held = shown.row(y);
  for (std::int32_t x = x0; x < x1; ++x) {
    const auto i = static_cast<std::size_t>(x);
    const render::Cell& cell = row[i];
    // Every character that may need replacing lies above U+FFFF.
    if (cell.glyph.is_narrow() && cell.glyph.text_size() == 4) {
      if (const auto c = cell.glyph.single_char()) {
        if (const char32_t replaced = render::replacement_glyph(*c, families); replaced != *c) {
          render::Cell with = cell;
          with.glyph = render::Glyph::narrow(core::encode_utf8(replaced).view());
          if (!(copy && held[i] == with)) copy_cell(shown, x, y, with, with.glyph);
          continue;
        }
      }
    }
    if (copy && !cell.glyph.is_continuation() && !(held[i] == cell)) copy_cell(shown, x, y, cell, cell.glyph);
  }
}
}  // namespace

const render::Buffer& TerminalDisplay::shown_frame(const render::Buffer& frame) {
  if (glyph_families_ == render::GlyphFamilies::Octants) return frame;
  const std::span<const std::uint64_t> marks = frame.span_marks();
  if (marks.empty()) {
    shown_marks_.clear();
    shown_ = render::reduce_glyph_families(frame, glyph_families_);
    return shown_ ? *shown_ : frame;
  }
  const std::int32_t spans = frame.mark_spans();
  if (shown_ && !shown_marks_.empty() && shown_->size() == frame.size() && shown_marks_.size() == marks.size()) {
    // Equal marks hold equal cells, and equal cells are brought down alike.
    for (std::int32_t y = 0; y < frame.height(); ++y) {
      for (std::int32_t s = 0; s < spans; ++s) {
        const auto m = static_cast<std::size_t>(y) * static_cast<std::size_t>(spans) + static_cast<std::size_t>(s);
        if (marks[m] == shown_marks_[m]) continue;
        const std::int32_t x0 = s * render::Buffer::kMarkSpan;
        bring_down(*shown_, frame, y, x0, std::min(frame.width(), x0 + render::Buffer::kMarkSpan), glyph_families_,
                   true);
      }
    }
  } else {
    if (shown_) *shown_ = frame;
    else shown_.emplace(frame);
    for (std::int32_t y = 0; y < frame.height(); ++y) bring_down(*shown_, frame, y, 0, frame.width(), glyph_families_, false);
  }
  shown_marks_.assign(marks.begin(), marks.end());
  return *shown_;
}

bool TerminalDisplay::same_as_drawn(const render::Buffer& frame) const {
  const std::span<const std::uint64_t> marks = frame.span_marks();
  return !marks.empty() && frame.size() == drawn_.size && std::ranges::equal(marks, drawn_.marks);
}

core::IoResult<presentation::DisplaySize> TerminalDisplay::size() {
  // The count is read before the terminal is asked: a resize that comes
  // while it answers moves the count past the one kept, and the next frame
  // asks again.
  const std::optional<std::uint64_t> resizes = hold_->resize_count();
  if (!resizes || !asked_ || asked_->first != *resizes) {
    auto size = hold_->size();
    if (!size) return std::unexpected(size.error());
    asked_.reset();
    if (resizes) asked_.emplace(*resizes, *size);
    return presentation::DisplaySize{std::max<std::uint32_t>(size->columns, 1),
                                     std::max<std::uint32_t>(size->rows, 1)};
  }
  const TerminalSize& size = asked_->second;
  return presentation::DisplaySize{std::max<std::uint32_t>(size.columns, 1), std::max<std::uint32_t>(size.rows, 1)};
}

core::IoResult<void> TerminalDisplay::send(std::string_view bytes) { return from_code(hold_->output().write(bytes)); }

core::IoResult<void> TerminalDisplay::flush() { return from_code(hold_->output().flush()); }

}  // namespace qartore::terminal
