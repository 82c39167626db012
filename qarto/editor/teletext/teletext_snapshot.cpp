// The "snapshot" request: the page preview or the whole editor drawn with the
// window's own fonts and rasteriser into memory, a rectangle of cells cut
// out and written as a PNG. It builds its fonts and atlas every time: it is
// for a driving program's occasional look, not for every frame.
//
// It comes in two halves: the cells, drawn from the editor's state on the
// frame's thread, and the painting of those cells into pixels, the PNG and
// the file, which need nothing of the editor (`paint_snapshot`) and so may
// run on another thread while the frames go on.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "qarto/editor/teletext/teletext.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qarto/fb/atlas.hpp"
#include "qartore/core/atomic_write.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/image/image.hpp"
#include "qartore/json/codec.hpp"

namespace qarto::editor {

namespace {

using qartore::json::Value;

constexpr std::uint32_t cell_width = 10;
constexpr std::uint32_t cell_height = 24;
constexpr std::uint32_t widest_workspace = 320;
constexpr std::uint32_t tallest_workspace = 120;

Value number_pair(std::uint32_t a, std::uint32_t b) {
  auto out = Value::array();
  out.push(Value::unsigned_integer(a));
  out.push(Value::unsigned_integer(b));
  return out;
}

// The rectangle of whole cells, clamped to the image.
qartore::image::RgbaImage cut(const qartore::image::RgbaImage& image, const std::array<std::uint32_t, 4>& crop) {
  const std::uint64_t left = std::min<std::uint64_t>(image.width, std::uint64_t{cell_width} * crop[0]);
  const std::uint64_t top = std::min<std::uint64_t>(image.height, std::uint64_t{cell_height} * crop[1]);
  const std::uint64_t width = std::min<std::uint64_t>(image.width - left, std::uint64_t{cell_width} * crop[2]);
  const std::uint64_t height = std::min<std::uint64_t>(image.height - top, std::uint64_t{cell_height} * crop[3]);
  qartore::image::RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  out.pixels.resize(width * height * 4);
  for (std::uint64_t row = 0; row < height; ++row) {
    const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>(((top + row) * image.width + left) * 4);
    std::copy(from, from + static_cast<std::ptrdiff_t>(width * 4),
              out.pixels.begin() + static_cast<std::ptrdiff_t>(row * width * 4));
  }
  return out;
}

// The pixels of the last snapshot, kept for the next one on this thread: a
// whole-workspace picture is 37 MB, and that many fresh pages cost the
// system more than drawing into them does.
std::vector<std::uint8_t>& kept_pixels() {
  thread_local std::vector<std::uint8_t> pixels;
  return pixels;
}

}  // namespace

std::expected<void, std::string> paint_snapshot(SnapshotPaint paint) {
  using Refusal = std::unexpected<std::string>;
  const std::uint32_t columns = paint.columns;
  const std::uint32_t rows = paint.rows;
  const auto& crop = paint.crop;
  const auto& cells = paint.cells;
  auto atlas = qarto::fb::atlas::AtlasCache::make(cell_width, cell_height);
  if (!atlas) return Refusal(atlas.error().message());
  // A preview smaller than the grid leaves the rest of the frame black; a
  // larger one would overrun the frame, and neither renderer makes one.
  if (cells.width() > static_cast<std::int32_t>(columns) || cells.height() > static_cast<std::int32_t>(rows)) {
    return Refusal("render failed");
  }
  qartore::image::RgbaImage image{columns * cell_width, rows * cell_height, std::move(kept_pixels())};
  image.pixels.assign(std::size_t{image.width} * image.height * 4, 0);
  qartore::fb::raster::rasterize_changed(cells, nullptr, *atlas, image.pixels, std::size_t{image.width} * 4,
                                         qartore::render::OutputColorMode::Truecolor);
  const bool whole = crop == std::array<std::uint32_t, 4>{0, 0, columns, rows};
  const auto cropped = whole ? qartore::image::RgbaImage{} : cut(image, crop);
  const auto encoded_picture = [&] {
    return qartore::image::encode_png(whole ? image : cropped, qartore::image::PngEffort::Quickest);
  };

  if (!paint.path) {
    kept_pixels() = std::move(image.pixels);
    return Refusal("snapshot needs an output PNG path");
  }
  auto encoded = encoded_picture();
  kept_pixels() = std::move(image.pixels);
  if (!encoded) return Refusal(encoded.error().message());
  // A reader polling for the file never sees half an image.
  if (auto written = qartore::core::write_file_atomically(*paint.path, *encoded, qartore::core::document_mode);
      !written) {
    return Refusal(written.error().message());
  }
  return {};
}

std::expected<Value, std::string> TeletextWorkspace::teletext_snapshot(const qartore::scene::TypeRegistry& registry,
                                                               const TeletextRequest& request) {
  using Refusal = std::unexpected<std::string>;
  const auto [columns, rows] = request.workspace_size.value_or(std::array<std::uint32_t, 2>{80, 25});
  if (columns < 1 || columns > widest_workspace || rows < 1 || rows > tallest_workspace) {
    return Refusal("workspace snapshot size must be within 320x120 cells");
  }
  // The answer names the document's current page, so without one there is
  // nothing to answer with: refuse before anything is drawn or written.
  if (!teletext.model) return Refusal("no teletext document open");

  std::expected<qartore::render::Buffer, std::string> cells = Refusal("");
  if (request.workspace_size) {
    auto rendered = sync_and_render(registry, static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows));
    if (!rendered) return Refusal(rendered.error().debug());
    cells = std::move(*rendered);
  } else {
    cells = teletext_page_preview(request.overlay.value_or(true), registry, request.focus, 0.0f);
    if (!cells) return Refusal(std::move(cells.error()));
  }
  const auto crop = request.crop_cells.value_or(std::array<std::uint32_t, 4>{0, 0, columns, rows});
  if (auto inside = check_crop(crop, columns, rows); !inside) return Refusal(std::move(inside.error()));

  SnapshotPaint paint{std::move(*cells), columns, rows, crop, request.path};
  if (defer_snapshot_paint) {
    // The caller paints it, and answers by how that goes.
    deferred_snapshot_paint = std::move(paint);
  } else if (auto painted = paint_snapshot(std::move(paint)); !painted) {
    return Refusal(std::move(painted.error()));
  }

  const auto& page = teletext.model->service.pages.at(teletext.page_index);
  auto out = Value::object();
  out.insert("cell_pixels", number_pair(cell_width, cell_height));
  out.insert("coordinate_space", Value::string(request.workspace_size ? "workspace" : "overlay"));
  auto used = Value::array();
  for (const std::uint32_t n : crop) used.push(Value::unsigned_integer(n));
  out.insert("crop_cells", std::move(used));
  out.insert("flash_seconds", Value::unsigned_integer(0));
  out.insert("focus", request.focus ? Value::string(*request.focus) : Value::null());
  out.insert("normal_mosaic_pixel_pixels", number_pair(cell_width, 8));
  out.insert("overlay", Value::boolean(request.overlay.value_or(true)));
  out.insert("page", Value::string(teletext_page_text(page.code.value_or(0))));
  // A missing path is refused by the painting, before this answer is used.
  out.insert("path", request.path ? Value::string(*request.path) : Value::null());
  out.insert("subpage", Value::string(teletext_subpage_text(page.subpage.value_or(0))));
  return out;
}

}  // namespace qarto::editor
