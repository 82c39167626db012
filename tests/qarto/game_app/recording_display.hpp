// A display that shows nothing and counts what it is asked, for the
// application's and the loop's tests.
#pragma once

#include <optional>

#include "qartore/presentation/display.hpp"

namespace qarto::game_app::testing {

using qartore::render::OutputColorMode;

// Keeps its whole state in public fields: a test sets what the display reports, such as its size,
// and afterwards reads what it was sent; no method resets the counts.
class RecordingDisplay final : public qartore::presentation::Display {
 public:
  qartore::presentation::DisplaySize cells{80, 24};
  OutputColorMode capability = OutputColorMode::Truecolor;
  OutputColorMode mode = OutputColorMode::Truecolor;
  int presents = 0;
  int invalidations = 0;
  int restores = 0;
  std::optional<qartore::render::Buffer> last;
  // Empty until set_glyph_families is called, so a test can tell no call from one.
  std::optional<qartore::render::GlyphFamilies> glyphs;

  // The error every present returns, when set.
  std::optional<qartore::core::IoError> present_error;

  qartore::core::IoResult<void> present(const qartore::render::Buffer& frame) override {
    // Counted before the error check: with present_error set, two calls add 2 here while last
    // keeps the earlier frame.
    ++presents;
    if (present_error) return std::unexpected(*present_error);
    last = frame;
    return {};
  }
  void set_glyph_families(qartore::render::GlyphFamilies families) override { glyphs = families; }
  qartore::core::IoResult<qartore::presentation::DisplaySize> size() override { return cells; }
  OutputColorMode color_capability() const override { return capability; }
  OutputColorMode color_mode() const override { return mode; }
  // Taken without a check against capability, so Truecolor is stored even when capability is
  // Ansi16.
  void set_color_mode(OutputColorMode m) override { mode = m; }
  void invalidate() override { ++invalidations; }
  qartore::core::IoResult<void> restore() override {
    ++restores;
    return {};
  }
};

}  // namespace qarto::game_app::testing
