/*
 * Loads the font stack, hands it to the engine's atlas and wraps that; a failure at either step
 * ends the making with its own error.
 */
#include "qarto/fb/atlas.hpp"

#include "qarto/fb/fonts.hpp"
#include "qarto/perf/game_perf.hpp"
#include "qarto/platform/diagnostics.hpp"

namespace qarto::fb::atlas {

std::expected<AtlasCache, FontError> AtlasCache::make(std::size_t cell_width, std::size_t cell_height) {
  auto stack = fonts::load_fonts();
  if (!stack) return std::unexpected(std::move(stack.error()));
  auto inner = qartore::fb::atlas::AtlasCache::make(cell_width, cell_height, std::move(*stack));
  if (!inner) return std::unexpected(std::move(inner.error()));
  inner->set_log(qarto::platform::log::info);
  return AtlasCache(std::move(*inner));
}

GlyphBitmap AtlasCache::glyph(std::string_view text, bool wide, bool bold) {
  const auto found = inner_.lookup(text, wide, bold);
  // Counted after the lookup, since its result says which of the two counters goes up by one.
  qarto::perf::count(found.hit ? "atlas.hit" : "atlas.miss", 1);
  return found.bitmap;
}

}  // namespace qarto::fb::atlas
