// The game's glyph atlas: the engine's atlas over the built-in faces, with
// uncovered glyphs reported to the game's log and every request counted
// ("atlas.hit", "atlas.miss") in the performance recorder.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "qartore/fb/atlas.hpp"
#include "qartore/fb/fonts.hpp"

namespace qarto::fb::atlas {

using qartore::fb::atlas::GlyphAtlas;
using qartore::fb::atlas::GlyphBitmap;
using qartore::fb::fonts::FontError;

class AtlasCache final : public GlyphAtlas {
 public:
  // The built-in font stack, then the engine's atlas at that cell size.
  static std::expected<AtlasCache, FontError> make(std::size_t cell_width, std::size_t cell_height);

  GlyphBitmap glyph(std::string_view text, bool wide, bool bold) override;
  std::size_t cell_width() const override { return inner_.cell_width(); }
  std::size_t cell_height() const override { return inner_.cell_height(); }
  void set_cell_size(std::size_t width, std::size_t height) { inner_.set_cell_size(width, height); }

  qartore::fb::atlas::AtlasCache& engine() { return inner_; }
  const qartore::fb::atlas::AtlasCache& engine() const { return inner_; }

 private:
  explicit AtlasCache(qartore::fb::atlas::AtlasCache inner) : inner_(std::move(inner)) {}
  qartore::fb::atlas::AtlasCache inner_;
};

}  // namespace qarto::fb::atlas
