/*
 * Turns the bytes of an asset into a small typed preview and then into text for the browser panel.
 * The path's extension picks a decoder; each decoder returns either its own kind of preview or an
 * Error holding a message, so failures travel as ordinary values. The summary and detail functions
 * read only that preview, never the bytes, and accept an empty optional for "nothing selected". No
 * state is kept between calls.
 */
#include "qarto/editor/asset_browser.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qarto/glyph_raster/glyph_raster.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/sprite_import/image_prep.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/page_render.hpp"

namespace qarto::editor {
namespace {

using qartore::render::Color;

AssetPreview error(std::string message) { return AssetPreview{AssetPreview::Error{std::move(message)}}; }

// Everything after the last dot, in its original case, so "a.tar.png" gives "png" and "A.PNG"
// gives "PNG". A path without a dot comes back whole, which makes a file named just "png" count as
// one.
std::string_view extension_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// Reads four bytes without a bounds check, so the caller must know that at + 3 is inside. Building
// the number byte by byte makes it independent of the host's byte order and alignment: 78 56 34 12
// gives 0x12345678.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Compares id.size() bytes and checks no bounds; the callers make sure beforehand that the four
// bytes are there.
bool has_id(std::span<const std::uint8_t> bytes, std::uint64_t at, std::string_view id) {
  return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The chunk walk adds sizes in 64 bits: a chunk claiming nearly 4 GiB cannot
// wrap its end round to a small offset.
AssetPreview wav_preview(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < 12 || !has_id(bytes, 0, "RIFF") || !has_id(bytes, 8, "WAVE")) return error("not a RIFF/WAVE file");
  // The 12-byte file header and one 8-byte chunk header need 20 bytes, so anything shorter can't
  // hold a chunk.
  if (size < 20) return error("missing WAV fmt chunk");
  std::optional<AssetPreview::Audio> format;
  std::optional<std::uint32_t> data;
  // The subtraction is unsigned and would wrap if at passed size; the check at the end of the body
  // prevents that. Fewer than 8 bytes left over can't form a chunk header and are ignored.
  for (std::uint64_t at = 12; size - at >= 8;) {
    const std::uint32_t length = le32(bytes, at + 4);
    const std::uint64_t start = at + 8;
    const std::uint64_t end = start + length;
    // Besides catching cut-off files, this makes the field reads below valid, as the whole chunk
    // is now known to lie in the buffer.
    if (end > size) return error("truncated WAV chunk");
    // The last field read ends at byte 15, hence the minimum of 16. A shorter chunk is skipped and
    // later shows up as a missing one. If a chunk type occurs twice, the later one counts.
    if (has_id(bytes, at, "fmt ") && length >= 16) {
      // Sample rate is at offset 4, bytes per second at 8, channels at 2 and bits per sample at
      // 14. The final zero is filled in after the walk, since the data chunk may come before or
      // after this one.
      format = AssetPreview::Audio{le32(bytes, start + 4), le32(bytes, start + 8), le16(bytes, start + 2),
                                   le16(bytes, start + 14), 0};
    } else if (has_id(bytes, at, "data")) {
      data = length;
    }
    // Chunks are padded to an even length: with a start of 20 and a length of 5, the end is 25 and
    // the next header is at 26. A last chunk without its pad byte puts at one past the size, so
    // the walk stops there.
    at = end + (length & 1u);
    if (at > size) break;
  }
  if (!format) return error("missing WAV fmt chunk");
  if (!data) return error("missing WAV data chunk");
  format->data_bytes = *data;
  return AssetPreview{*format};
}

// The image is shrunk to one of the small grids below before the glyph renderer sees it. The
// width, height and byte count kept in the result are those of the source, while the sprite has
// the size of the grid.
AssetPreview image_preview(std::span<const std::uint8_t> bytes) {
  auto decoded = qartore::sprite_import::decode_bytes_and_key(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!decoded) return error(decoded.error().message());
  const auto [columns, rows] = image_preview_grid(decoded->width, decoded->height);
  const qartore::image::RgbaImage shrunk = qartore::sprite_import::downscale_to_cells(*decoded, columns, rows);
  const auto mask = qartore::sprite_import::alpha_mask_from(shrunk);
  auto sprite = glyph_raster::render(shrunk, mask, columns, rows, 0.1f);
  if (!sprite) return error(sprite.error().message());
  return AssetPreview{AssetPreview::Image{decoded->width, decoded->height, bytes.size(), std::move(*sprite)}};
}

// Only the first page is drawn, while the count covers the whole service. A page without a code is
// reported as 0.
AssetPreview teletext_preview(std::string_view path, std::span<const std::uint8_t> bytes) {
  auto service = qartore::teletext::parse_service(path, bytes);
  if (!service) return error(service.error().message());
  if (service->pages.empty()) return error("teletext service has no pages");
  const auto& first = service->pages.front();
  return AssetPreview{AssetPreview::Teletext{first.code.value_or(0), service->pages.size(),
                                             qartore::teletext::render_page(first, false, 0.0f)}};
}

// Bytes that aren't UTF-8, or that don't parse as a sprite, are shown as plain text with their
// size instead of an error.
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

}  // namespace

// Fits an image into 48 by 18 cells, taking a cell as twice as tall as wide. At 480x320 the aspect
// is 1.5 and 48 / 3 gives 16 rows, so 48x16. A square would need 24 rows, so the height is fixed
// at 18 and the width becomes 36. A zero height counts as 1, and neither side falls below 1.
qartore::core::Size2i image_preview_grid(std::uint32_t width, std::uint32_t height) {
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
  const auto rows = qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(48.0f / (2.0f * aspect)));
  if (rows <= 18) return {48, std::max(rows, 1)};
  const auto columns = qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(36.0f * aspect));
  return {std::max(columns, 1), 18};
}

AssetPreview load_asset_preview(const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path) {
  auto bytes = store.read(path);
  if (!bytes) return error("unable to read asset");
  return asset_preview_from_bytes(path.str(), bytes->bytes());
}

// The extension alone selects the decoder, and the comparison is case-sensitive: "PNG" ends up in
// Other.
AssetPreview asset_preview_from_bytes(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string_view extension = extension_of(path);
  if (extension == "json" || extension == "txt") return AssetPreview{AssetPreview::Text{bytes.size()}};
  if (extension == "png") return image_preview(bytes);
  if (extension == "wav") return wav_preview(bytes);
  if (extension == "ogg") {
    // Ogg files aren't decoded, so the four format fields stay empty and the file size stands in
    // for the data size. It is capped rather than cut to 32 bits; plain truncation would make a
    // file just over 4 GiB look tiny.
    const auto capped = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size(), 0xFFFFFFFFu));
    return AssetPreview{AssetPreview::Audio{std::nullopt, std::nullopt, std::nullopt, std::nullopt, capped}};
  }
  if (extension == "ans") return sprite_preview(bytes);
  if (extension == "tti" || extension == "t42") return teletext_preview(path, bytes);
  return AssetPreview{AssetPreview::Other{bytes.size()}};
}

// The visitor has one lambda for each kind of preview, so adding a kind means extending both this
// function and the one below.
std::string asset_preview_summary(const std::optional<AssetPreview>& preview) {
  if (!preview) return "select an asset";
  return std::visit(
      qartore::core::Overloaded{
          [](const AssetPreview::Teletext& t) {
            // Page codes are printed in hexadecimal with at least three digits: a stored 256 reads
            // "100".
            return fmt::format("page {:03X} · {} pages/subpages · Enter to open", t.first_page, t.page_count);
          },
          [](const AssetPreview::Image& i) {
            return fmt::format("{}x{} cell fast preview", i.sprite.width(), i.sprite.height());
          },
          [](const AssetPreview::AnsiSprite& s) { return fmt::format("{}x{} cells", s.sprite.width(), s.sprite.height()); },
          [](const AssetPreview::Audio& a) {
            // 88200 data bytes at 44100 bytes per second give 2.00s. Without a byte rate, as for
            // ogg, the length reads 0.00s.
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
            // Only WAV previews carry a sample width; without it the number is the size of the
            // file, hence the other wording.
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

// Writes inside a one-cell margin and drops the lines that don't fit.
void write_panel_lines(qartore::render::BufferBuilder& builder, std::span<const std::string> lines) {
  // Clamped while still signed: a height of 1 gives -1, which would turn into a huge row count as
  // size_t.
  const std::size_t rows = static_cast<std::size_t>(std::max(builder.height() - 2, 0));
  const std::size_t columns = static_cast<std::size_t>(std::max(builder.width() - 2, 0));
  const qartore::render::TextStyle style{Color{255, 255, 255}, Color{0, 0, 0}, 0, {}};
  for (std::size_t i = 0; i < std::min(rows, lines.size()); ++i) {
    // Cut at a character boundary, counting characters rather than columns.
    const std::string& line = lines[i];
    // A byte offset, moved on by one whole character per call, while count is held against the
    // panel width.
    std::size_t end = 0;
    for (std::size_t count = 0; count < columns && end < line.size(); ++count) {
      qartore::core::next_code_point_lossy(line, end);
    }
    builder.write_text(1, static_cast<std::int32_t>(i) + 1, std::string_view(line).substr(0, end), style);
  }
}

// A space draws no glyph, so one colour is enough and the other is left unset.
qartore::render::Cell backdrop_cell(Color color) { return qartore::render::Cell::narrow(" ", std::nullopt, color, 0); }

}  // namespace qarto::editor
