// Fonts by which text is drawn, and the one entry that draws a text with a
// font into a fresh cell buffer: the plain font writes one row of ordinary
// cells, a font file goes through the font cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/subpixel.hpp"

namespace qartore::text {

// The plain font (no file), or a figlet or TOIlet font file.
class Font {
 public:
  static Font plain() { return Font(std::nullopt); }
  static Font asset(assets::AssetPath path) { return Font(std::move(path)); }

  bool is_plain() const { return !path_; }
  // The font file, or nullptr for the plain font.
  const assets::AssetPath* path() const { return path_ ? &*path_ : nullptr; }

  friend bool operator==(const Font&, const Font&) = default;

 private:
  explicit Font(std::optional<assets::AssetPath> path) : path_(std::move(path)) {}
  std::optional<assets::AssetPath> path_;
};

// Plain; Asset("fonts/future.tlf")
core::DebugRepr debug_repr(const Font& font);

struct TextStyle {
  // Plain text's cell background; figlet fonts paint their spaces with it.
  std::optional<render::Color> background;
  // Sub-cell fonts only: a one-pixel drop shadow.
  std::optional<render::Color> shadow;
  // Sub-cell fonts only; none keeps the font's own choice.
  std::optional<Kern> kern;
  render::Color foreground;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The text drawn in `font` into a new buffer that holds exactly it. The plain
// font gives one row as wide as the text (at least one cell; a newline is a
// character like any other). A font file is drawn as a sub-cell font when it
// has a sub-cell part (the background is not used), else as figlet art (the
// shadow and kerning are not used). None when the font file cannot be had,
// or when the picture is too large for a buffer.
std::optional<render::Buffer> render_text_buffer(const Font& font, std::string_view text, const TextStyle& style,
                                                 FontCache& fonts, const assets::AssetStore& store);

}  // namespace qartore::text
