/*
 * Sorts assets by path, names them for the browser and its search, decides which editor opens
 * them, and decodes their bytes into typed previews. Kinds are plain strings that other functions
 * here compare, so their wording is part of the logic. Listing relies on sorted paths, because
 * layers of one texture are folded into a single entry by binary search. Previews carry failures
 * as an Error value, and the text functions at the end work from the preview alone. Apart from
 * reads through the asset store, results depend only on the arguments.
 */
#include "qarto/editor/assets/asset_browser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qarto/glyph_raster/glyph_raster.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_import/image_prep.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/page_render.hpp"

namespace qarto::editor {
namespace {

using qartore::render::Color;

AssetPreview error(std::string message) { return AssetPreview{AssetPreview::Error{std::move(message)}}; }

// Searches the whole path and not just the file name: "a.b/file" gives "b/file", which matches no
// known kind.
std::string_view extension_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// The first step widens each byte to 32 unsigned bits, so shifting the top byte by 24 can't run
// into a sign bit. The caller must have checked that four bytes are available.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The offset must leave room for the whole id, since the comparison doesn't look at the end of the
// buffer.
bool has_id(std::span<const std::uint8_t> bytes, std::uint64_t at, std::string_view id) {
  return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The chunk walk adds sizes in 64 bits: a chunk claiming nearly 4 GiB cannot
// wrap its end round to a small offset.
AssetPreview wav_preview(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < 12 || !has_id(bytes, 0, "RIFF") || !has_id(bytes, 8, "WAVE")) return error("not a RIFF/WAVE file");
  // From 12 to 19 bytes the file header is complete but no chunk header fits behind it.
  if (size < 20) return error("missing WAV fmt chunk");
  std::optional<AssetPreview::Audio> format;
  std::optional<std::uint32_t> data;
  // Starts right after the file header. The loop condition subtracts unsigned values, so at must
  // not exceed size when it is evaluated.
  for (std::uint64_t at = 12; size - at >= 8;) {
    const std::uint32_t length = le32(bytes, at + 4);
    const std::uint64_t start = at + 8;
    const std::uint64_t end = start + length;
    // Tested before any field of the chunk is read, so a claimed length is never followed past the
    // buffer.
    if (end > size) return error("truncated WAV chunk");
    // Other chunk types are stepped over by their length. A format chunk under 16 bytes is treated
    // the same way, as its bits field would lie outside it.
    if (has_id(bytes, at, "fmt ") && length >= 16) {
      format = AssetPreview::Audio{le32(bytes, start + 4), le32(bytes, start + 8), le16(bytes, start + 2),
                                   le16(bytes, start + 14), 0};
    } else if (has_id(bytes, at, "data")) {
      data = length;
    }
    // Adds the pad byte that follows a chunk of odd length: 7 bytes starting at 44 end at 51, and
    // the next header is at 52.
    at = end + (length & 1u);
    if (at > size) break;
  }
  // Judged after the whole walk, so the two chunks may come in either order.
  if (!format) return error("missing WAV fmt chunk");
  if (!data) return error("missing WAV data chunk");
  format->data_bytes = *data;
  return AssetPreview{*format};
}

// The work control goes to the decoder only; shrinking, masking and rendering run without it.
// Errors from decoding and from rendering both end up as the preview's message.
AssetPreview image_preview(std::span<const std::uint8_t> bytes, qartore::core::WorkControl* control) {
  auto decoded = qartore::sprite_import::decode_bytes_and_key(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), control);
  if (!decoded) return error(decoded.error().message());
  // Source dimensions decide the grid, and the same columns and rows must go to both the shrinking
  // and the rendering step so that pixels and cells match.
  const auto [columns, rows] = image_preview_grid(decoded->width, decoded->height);
  const qartore::image::RgbaImage shrunk = qartore::sprite_import::downscale_to_cells(*decoded, columns, rows);
  const auto mask = qartore::sprite_import::alpha_mask_from(shrunk);
  auto sprite = glyph_raster::render(shrunk, mask, columns, rows, 0.1f);
  if (!sprite) return error(sprite.error().message());
  return AssetPreview{AssetPreview::Image{decoded->width, decoded->height, bytes.size(), std::move(*sprite)}};
}

// An empty service is turned away before the first page is taken, since front() needs an element.
// The path goes to the parser along with the bytes.
AssetPreview teletext_preview(std::string_view path, std::span<const std::uint8_t> bytes) {
  auto service = qartore::teletext::parse_service(path, bytes);
  if (!service) return error(service.error().message());
  if (service->pages.empty()) return error("teletext service has no pages");
  const auto& first = service->pages.front();
  return AssetPreview{AssetPreview::Teletext{first.code.value_or(0), service->pages.size(),
                                             qartore::teletext::render_page(first, false, 0.0f)}};
}

// Falls back to a text preview when the bytes are not UTF-8 or form no sprite, so an odd file
// still shows its size.
AssetPreview sprite_preview(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (qartore::core::is_valid_utf8(text)) {
    if (auto sprite = qartore::render::Sprite::from_ansi(text)) {
      return AssetPreview{AssetPreview::AnsiSprite{bytes.size(), std::move(*sprite)}};
    }
  }
  return AssetPreview{AssetPreview::Text{bytes.size()}};
}

std::string optional_text(const auto& value) { return value ? fmt::format("{}", *value) : std::string("?"); }

// A path ending in a slash gives an empty piece; one without a slash is returned whole. The result
// is a view into the argument.
std::string_view last_piece(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An unsigned 32-bit decimal number, one leading "+" allowed.
bool is_frame_number(std::string_view text) {
  // Removed by hand because from_chars accepts no plus sign. Only one is taken off, so "++7"
  // fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached, which rejects "12a", and the error code rejects 4294967296 as too
  // large. Leading zeros are fine, so "007" passes.
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Joins the path's pieces with dots and rewrites a numbered last piece: "hero/walk/3.left.ans"
// becomes "hero · walk · frame 3 (left)". If the stem is no number the file name stays complete,
// as in "hero · idle.ans".
std::string sprite_search_label(std::string_view rest) {
  std::vector<std::string> pieces;
  // Adds a piece before it tests for the end, so even an empty string yields one and back() below
  // is valid. Doubled slashes give empty pieces.
  for (std::size_t start = 0;;) {
    const std::size_t slash = rest.find('/', start);
    pieces.emplace_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string& last = pieces.back();
  if (std::string_view(last).ends_with(".ans")) {
    const std::string_view name = std::string_view(last).substr(0, last.size() - 4);
    const std::size_t dot = name.find('.');
    // Without a dot the position is npos and substr takes the whole name, so "12.ans" has the stem
    // "12" and no suffix.
    const std::string_view stem = name.substr(0, dot);
    const std::string_view suffix = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (is_frame_number(stem)) {
      // Both views point into last. The new text is built completely before it is assigned, so
      // they are still valid while being read.
      last = suffix.empty() ? fmt::format("frame {}", stem) : fmt::format("frame {} ({})", stem, suffix);
    }
  }
  return fmt::format("{}", fmt::join(pieces, " · "));
}

}  // namespace

// The returned words are compared in asset_opening and asset_kind_glyph, so a change of wording
// has to be made there too. They are literals, so the views don't depend on the path.
std::string_view asset_kind(std::string_view path) {
  const std::string_view extension = extension_of(path);
  if (extension == "ans") return "ansi sprite";
  if (extension == "png") return "source image";
  if (extension == "wav" || extension == "ogg") return "audio";
  if (extension == "tti" || extension == "t42") return "teletext";
  if (extension == "json") return "scene/json";
  return "asset";
}

// Tests go from the cheap to the costly and from the special to the general. Endings that settle
// the matter come first, and only a .json path makes the store be read.
AssetOpening asset_opening(const qartore::assets::AssetStore& store, std::string_view path) {
  const bool json = path.size() >= 5 && path.ends_with(".json");
  if (path.ends_with(".ans")) return AssetOpening::Texture;
  if (path.ends_with(".tti") || path.ends_with(".t42")) return AssetOpening::Teletext;
  // An asset that cannot be read here is no manifest; opening it tells why.
  if (const auto asset = qartore::assets::AssetPath::make(std::string(path)); json && asset) {
    if (const auto bytes = store.read(*asset)) {
      const auto data = bytes->bytes();
      const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
      // Only whether it parses matters here; the parsed manifest is thrown away.
      if (qartore::teletext::parse_manifest(text, 2000, 100)) return AssetOpening::Teletext;
    }
  }
  const std::string_view kind = asset_kind(path);
  if (kind == "audio") return AssetOpening::Sound;
  if (kind == "source image") return AssetOpening::SourceImage;
  return json ? AssetOpening::SceneDocument : AssetOpening::NoEditor;
}

// Teletext, scenes and unknown assets share the last glyph.
std::string_view asset_kind_glyph(std::string_view kind) {
  if (kind == "ansi sprite") return "🧩";
  // The trailing U+FE0F asks for the colour emoji form of a character that also has a plain text
  // form.
  if (kind == "source image") return "🖼\uFE0F";
  if (kind == "audio") return "🔊";
  return "📄";
}

// Gives the name to list, or nothing if the path is a secondary layer whose base is listed. The
// listing must be sorted by path for the search to work. The name is a view into path, which must
// outlive it.
std::optional<std::string_view> asset_entry_name(std::string_view path,
                                                 std::span<const qartore::assets::AssetPath> listing) {
  if (const auto stem = qartore::render::texture_stem(path)) {
    // Each layer of a texture leads to the same truecolor path, which stands for the whole texture
    // in the list. That layer is shown by its stem, without the layer's ending.
    const std::string base = qartore::render::base_layer_path(*stem, qartore::render::OutputColorMode::Truecolor);
    // The stem is the front of the path, so its last piece is a part of the path too.
    if (base == path) return last_piece(path.substr(0, stem->size()));
    // lower_bound finds the first path not less than the base, which may be a different one, hence
    // the equality test. When the base isn't listed, the layer falls through and appears under its
    // full file name.
    const auto listed = std::ranges::lower_bound(listing, std::string_view(base), {}, &qartore::assets::AssetPath::str);
    // The other layers of a texture are edited with it, not listed apart.
    if (listed != listing.end() && listed->str() == base) return std::nullopt;
  }
  return last_piece(path);
}

// Hands the same span on as the listing, so the input must be sorted; the entries keep its order.
// Path, name and kind are copied into strings, which lets the entries outlive the input.
std::vector<AssetEntry> asset_entries(std::span<const qartore::assets::AssetPath> paths) {
  std::vector<AssetEntry> entries;
  // An upper bound, as secondary layers are skipped.
  entries.reserve(paths.size());
  for (const auto& asset : paths) {
    const std::string_view path = asset.str();
    if (const auto name = asset_entry_name(path, paths)) {
      entries.push_back(AssetEntry{std::string(path), std::string(*name), std::string(asset_kind(path))});
    }
  }
  return entries;
}

// Sprites lose their common 8-character prefix and are split into pieces. Elsewhere only the last
// slash is replaced: "audio/ui/click.wav" becomes "audio/ui · click.wav".
std::string asset_search_label(std::string_view path) {
  if (path.starts_with("sprites/")) return sprite_search_label(path.substr(8));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return fmt::format("{} · {}", path.substr(0, slash), path.substr(slash + 1));
}

// Accepts the path itself, the path without its ending, or a folder above it. "sprites/hero/"
// matches "sprites/hero.ans" and "sprites/hero/1.ans" but not "sprites/heroine.ans", because a dot
// or slash must follow the match.
bool string_refers_to_asset(std::string_view text, std::string_view path) {
  while (text.ends_with('/')) text.remove_suffix(1);
  // Counted after the slashes are gone. Very short text such as "a" would otherwise match anything
  // below a folder of that name.
  if (text.size() < 3) return false;
  if (text == path) return true;
  // The length comparison comes first, so the index of the following character is in range.
  return path.size() > text.size() && path.starts_with(text) && (path[text.size()] == '.' || path[text.size()] == '/');
}

// Width is tried first: 800x200 has an aspect of 4, and 48 / 8 gives 6 rows, so 48x6. At 300x600
// that would be 48 rows, too many, so the height is held at 18 and 36 * 0.5 gives 18 columns. The
// factor of 2 allows for cells being twice as tall as wide.
qartore::core::Size2i image_preview_grid(std::uint32_t width, std::uint32_t height) {
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
  const auto rows = qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(48.0f / (2.0f * aspect)));
  // A very wide strip can round to 0 rows; it still gets one, as the later steps need a grid with
  // cells in it.
  if (rows <= 18) return {48, std::max(rows, 1)};
  const auto columns = qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(36.0f * aspect));
  return {std::max(columns, 1), 18};
}

// A failed read becomes an Error preview with a fixed text; the store's own reason is not passed
// on.
AssetPreview load_asset_preview(const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path) {
  auto bytes = store.read(path);
  if (!bytes) return error("unable to read asset");
  return asset_preview_from_bytes(path.str(), bytes->bytes());
}

// The control is used for PNG alone; the other branches ignore it. Unknown endings, including
// upper-case ones, yield just the size.
AssetPreview asset_preview_from_bytes(std::string_view path, std::span<const std::uint8_t> bytes,
                                      qartore::core::WorkControl* control) {
  const std::string_view extension = extension_of(path);
  if (extension == "json" || extension == "txt") return AssetPreview{AssetPreview::Text{bytes.size()}};
  if (extension == "png") return image_preview(bytes, control);
  if (extension == "wav") return wav_preview(bytes);
  if (extension == "ogg") {
    // The size is held to the 32-bit maximum before the cast, so a 5 GiB file reads 4294967295
    // bytes instead of wrapping to a small number.
    const auto capped = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size(), 0xFFFFFFFFu));
    return AssetPreview{AssetPreview::Audio{std::nullopt, std::nullopt, std::nullopt, std::nullopt, capped}};
  }
  if (extension == "ans") return sprite_preview(bytes);
  if (extension == "tti" || extension == "t42") return teletext_preview(path, bytes);
  return AssetPreview{AssetPreview::Other{bytes.size()}};
}

// An empty optional means no selection, which is different from a preview that failed: that one
// holds an Error and is shown with its message.
std::string asset_preview_summary(const std::optional<AssetPreview>& preview) {
  if (!preview) return "select an asset";
  return std::visit(
      qartore::core::Overloaded{
          [](const AssetPreview::Teletext& t) {
            return fmt::format("page {:03X} · {} pages/subpages · Enter to open", t.first_page, t.page_count);
          },
          [](const AssetPreview::Image& i) {
            return fmt::format("{}x{} cell fast preview", i.sprite.width(), i.sprite.height());
          },
          [](const AssetPreview::AnsiSprite& s) { return fmt::format("{}x{} cells", s.sprite.width(), s.sprite.height()); },
          [](const AssetPreview::Audio& a) {
            // Length is data size over byte rate, so it comes from the header and not from
            // decoding: 24000 bytes at 48000 per second read 0.50s.
            const float seconds =
                a.byte_rate ? static_cast<float>(a.data_bytes) / static_cast<float>(*a.byte_rate) : 0.0f;
            return fmt::format("{:.2f}s, {} Hz, {} ch", seconds, optional_text(a.sample_rate), optional_text(a.channels));
          },
          [](const AssetPreview::Text& t) { return fmt::format("{} bytes", t.bytes); },
          [](const AssetPreview::Other& o) { return fmt::format("{} bytes", o.bytes); },
          [](const AssetPreview::Error& e) { return "error: " + e.message; },
      },
      preview->value);
}

std::vector<std::string> asset_detail_lines(const std::optional<AssetPreview>& preview) {
  if (!preview) return {"preview: none"};
  return std::visit(
      qartore::core::Overloaded{
          [](const AssetPreview::Teletext&) {
            return std::vector<std::string>{"Open in Teletext to browse and edit pages"};
          },
          [](const AssetPreview::Image& i) {
            return std::vector<std::string>{fmt::format("source: {}x{} px, {} bytes", i.width, i.height, i.bytes),
                                            "preview is downscaled; cellarize picks the real cell size"};
          },
          [](const AssetPreview::AnsiSprite& s) { return std::vector<std::string>{fmt::format("file: {} bytes", s.bytes)}; },
          [](const AssetPreview::Audio& a) {
            // The sample width tells a parsed WAV from an ogg, for which the number is the file's
            // size and not that of its samples.
            if (a.bits_per_sample) {
              return std::vector<std::string>{
                  fmt::format("{}-bit, {} bytes of samples", *a.bits_per_sample, a.data_bytes)};
            }
            return std::vector<std::string>{fmt::format("file: {} bytes", a.data_bytes)};
          },
          [](const AssetPreview::Text& t) { return std::vector<std::string>{fmt::format("size: {} bytes", t.bytes)}; },
          [](const AssetPreview::Other& o) { return std::vector<std::string>{fmt::format("size: {} bytes", o.bytes)}; },
          [](const AssetPreview::Error& e) { return std::vector<std::string>{"error: " + e.message}; },
      },
      preview->value);
}

// Only the given colour is set; the space has no strokes that would need another.
qartore::render::Cell backdrop_cell(Color color) { return qartore::render::Cell::narrow(" ", std::nullopt, color, 0); }

}  // namespace qarto::editor
