/*
 * Finds the window's fonts and emoji data by file name in a table linked into the program, and
 * builds the font stack from them. Each lookup returns a view of the embedded bytes, so the
 * sources are filled without copying a file.
 */
#include "qarto/fb/fonts.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "qarto/assets/embedded.hpp"

// The window table, assembled at build time like the asset tables.
extern "C" {
extern const qarto::assets::EmbeddedAssetEntry qarto_window_asset_entries[], qarto_window_asset_entries_end[];
extern const char qarto_window_asset_paths[], qarto_window_asset_paths_end[];
extern const std::uint8_t qarto_window_asset_bytes[], qarto_window_asset_bytes_end[];
}

namespace qarto::fb::fonts {

namespace {

const qarto::assets::EmbeddedAssetTable& window_table() {
  // Built on the first call and kept from then on; each pair of symbols marks the start and the
  // end of one block.
  static const qarto::assets::EmbeddedAssetTable table{
      {qarto_window_asset_entries, qarto_window_asset_entries_end},
      {qarto_window_asset_paths, qarto_window_asset_paths_end},
      {qarto_window_asset_bytes, qarto_window_asset_bytes_end}};
  return table;
}

// A file of the table; empty when absent, which the stack then refuses.
std::span<const std::uint8_t> file(std::string_view path) {
  const auto& table = window_table();
  // The binary search works only while the entries are sorted by path, in string_view's order. It
  // stops at the first path not less than the one asked for, so a missing name lands on a later
  // entry or on the end, and the test below turns both away.
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                                   [&](const qarto::assets::EmbeddedAssetEntry& e, std::string_view p) {
                                     return table.path(e) < p;
                                   });
  if (it == table.entries.end() || table.path(*it) != path) return {};
  return table.bytes(*it);
}

std::string_view text(std::string_view path) {
  const auto bytes = file(path);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

FontSources builtin_font_sources() {
  FontSources s;
  s.emoji_images = file("emoji-images.bin");
  s.mono_regular = file("qarto-mono-regular.ttf");
  s.mono_bold = file("qarto-mono-bold.ttf");
  s.symbols = file("qarto-symbols.ttf");
  s.fallback = file("qarto-fallback.ttf");
  s.extras = file("qarto-extras.ttf");
  s.cjk = file("qarto-cjk.otf");
  s.emoji_manifest = text("emoji-manifest.json");
  s.emoji_presentation = text("emoji-presentation.json");
  return s;
}

std::expected<FontStack, FontError> load_fonts() { return FontStack::make(builtin_font_sources()); }

}  // namespace qarto::fb::fonts
